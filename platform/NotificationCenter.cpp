#include "platform/NotificationCenter.h"

#include "platform/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vx {

namespace {
// Tokens are unique across centres, so a token never removes another centre's observer.
std::atomic<NotificationCenter::Token> g_nextToken{1};
}  // namespace

struct NotificationCenter::State {
    struct Entry {
        Token token;
        std::string name;
        const void* sender;
        Observer observer;
        // Read by deliveries already under way on this or another thread.
        std::atomic<bool> removed{false};
    };

    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;  // in the order they were added
};

NotificationCenter::NotificationCenter() : state_(std::make_unique<State>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers may be removed by objects that outlive static destruction.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* sender, Observer observer) {
    auto entry = std::make_shared<State::Entry>();
    entry->token = g_nextToken.fetch_add(1);
    entry->name = std::move(name);
    entry->sender = sender;
    entry->observer = std::move(observer);
    std::lock_guard lock(state_->mutex);
    state_->entries.push_back(entry);
    return entry->token;
}

void NotificationCenter::removeObserver(Token token) {
    if (token == 0) return;
    std::shared_ptr<State::Entry> removed;
    std::lock_guard lock(state_->mutex);
    auto& entries = state_->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e->token == token; });
    if (it == entries.end()) return;
    (*it)->removed.store(true);
    removed = std::move(*it);  // an observer's captures may die only after the lock is released
    entries.erase(it);
}

void NotificationCenter::post(Notification notification) {
    // Observers run without the lock, so they may add, remove and post; the
    // snapshot keeps out observers added during this delivery.
    std::vector<std::shared_ptr<State::Entry>> targets;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->entries)
            if (entry->name == notification.name && (!entry->sender || entry->sender == notification.object))
                targets.push_back(entry);
    }
    for (const auto& entry : targets)
        if (!entry->removed.load()) entry->observer(notification);
}

void NotificationCenter::post(std::string name, const void* sender, Dictionary userInfo) {
    Notification notification;
    notification.name = std::move(name);
    notification.object = sender;
    notification.userInfo = std::move(userInfo);
    post(std::move(notification));
}

void NotificationCenter::postOnMain(Notification notification) {
    if (isMainThread()) {
        post(std::move(notification));
        return;
    }
    DispatchQueue::main()->async([this, n = std::move(notification)]() mutable { post(std::move(n)); });
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        token_ = other.token_;
        other.token_ = 0;
    }
    return *this;
}

void ObserverToken::reset() {
    if (token_ == 0) return;
    NotificationCenter::defaultCenter().removeObserver(token_);
    token_ = 0;
}

}  // namespace vx
