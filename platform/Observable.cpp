/*
 * Keeps observers in a registry that the object owns and its tokens refer to weakly, so a token
 * can outlive the object. A change notification copies the matching observers under the registry's
 * mutex, then calls them in the order they were added with the mutex released.
 */
#include "platform/Observable.h"

#include <algorithm>

namespace vx {

Observable::Observable() : registry_(std::make_shared<Registry>()) {}

Observable::~Observable() = default;

ObservationToken Observable::observe(std::string key, Observer observer) {
    std::lock_guard lock(registry_->mutex);
    std::uint64_t id = registry_->nextId++;
    // The callable is held by shared_ptr so that a notification's copy keeps it alive even if its
    // entry is erased while it runs.
    registry_->entries.push_back({id, std::move(key), std::make_shared<Observer>(std::move(observer))});
    return ObservationToken(registry_, id);
}

void Observable::didChangeValueForKey(std::string_view key) const {
    // Observers run outside the lock: they may observe, stop observing or set
    // other properties of this object.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> toCall;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& e : registry_->entries)
            if (e.key == key) toCall.emplace_back(e.id, e.observer);
    }
    for (const auto& [id, observer] : toCall) {
        // An earlier observer in this round may have ended this observation; ids are not reused,
        // so a missing id means just that.
        bool stillObserving;
        {
            std::lock_guard lock(registry_->mutex);
            stillObserving = std::any_of(registry_->entries.begin(), registry_->entries.end(),
                                         [id = id](const Registry::Entry& e) { return e.id == id; });
        }
        if (stillObserving) (*observer)(key);
    }
}

void Observable::Registry::remove(std::uint64_t id) {
    std::lock_guard lock(mutex);
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void ObservationToken::reset() {
    if (id_ == 0) return;
    // Fails once the object is gone, and its entries with it.
    if (auto registry = registry_.lock()) registry->remove(id_);
    registry_.reset();
    id_ = 0;
}

}  // namespace vx
