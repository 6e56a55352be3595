#pragma once
// Observation of named properties ("value", "mask", "showMask", ...): an object
// announces that a property changed and its observers are called at once, on the
// thread that changed it. Observers that outlive the object are harmless: their
// tokens simply stop referring to anything.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class ObservationToken;

class Observable {
public:
    using Observer = std::function<void(std::string_view key)>;

    Observable();
    virtual ~Observable();
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // Observes one key; the token ends the observation when reset or destroyed.
    [[nodiscard]] ObservationToken observe(std::string key, Observer observer);

protected:
    void didChangeValueForKey(std::string_view key) const;

private:
    friend class ObservationToken;
    struct Registry {
        struct Entry {
            std::uint64_t id;
            std::string key;
            std::shared_ptr<Observer> observer;
        };
        std::mutex mutex;
        std::vector<Entry> entries;
        std::uint64_t nextId = 1;
        void remove(std::uint64_t id);
    };
    std::shared_ptr<Registry> registry_;
};

class ObservationToken {
public:
    ObservationToken() = default;
    ObservationToken(ObservationToken&& other) noexcept
        : registry_(std::move(other.registry_)), id_(other.id_) {
        other.id_ = 0;
    }
    ObservationToken& operator=(ObservationToken&& other) noexcept;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;
    ~ObservationToken() { reset(); }
    void reset();
    bool isActive() const { return !registry_.expired() && id_ != 0; }

private:
    friend class Observable;
    ObservationToken(std::weak_ptr<Observable::Registry> registry, std::uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    std::weak_ptr<Observable::Registry> registry_;
    std::uint64_t id_ = 0;
};

}  // namespace vx
