#pragma once
// Synchronous notifications by name. Observers are called on the posting
// thread, in the order they were added; an observer may remove itself or
// others, or post, while a notification is being delivered.

#include "platform/Value.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

struct Notification {
    std::string name;
    // Identity of the sender, compared by address; null for none.
    const void* object = nullptr;
    // Plain values ("value", "rect", ...).
    Dictionary userInfo;
    // Objects handed along (images, layers), each held as a std::shared_ptr<T>.
    std::map<std::string, std::any, std::less<>> objects;

    template <class T>
    std::shared_ptr<T> objectForKey(std::string_view key) const {
        auto it = objects.find(key);
        if (it == objects.end()) return nullptr;
        if (auto p = std::any_cast<std::shared_ptr<T>>(&it->second)) return *p;
        return nullptr;
    }
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // sender null: notifications of that name from any sender.
    Token addObserver(std::string name, const void* sender, Observer observer);
    void removeObserver(Token token);

    void post(Notification notification);
    void post(std::string name, const void* sender = nullptr, Dictionary userInfo = {});
    // On the main thread at once, otherwise asynchronously on the main queue.
    void postOnMain(Notification notification);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Removes its observer when destroyed; movable, for members of observing objects.
class ObserverToken {
public:
    ObserverToken() = default;
    explicit ObserverToken(NotificationCenter::Token token) : token_(token) {}
    ObserverToken(ObserverToken&& other) noexcept : token_(other.token_) { other.token_ = 0; }
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }
    void reset();

private:
    NotificationCenter::Token token_ = 0;
};

}  // namespace vx
