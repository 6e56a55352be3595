/*
 * Keeps settings in one dictionary behind a mutex that each method holds for its whole body, so
 * calls may come from several threads; storing a null removes the key, and an absent key reads as
 * null.
 */
#include "platform/InMemoryUserDefaults.h"

namespace vx {

Value InMemoryUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = values_.find(key);
    return v ? *v : Value();
}

void InMemoryUserDefaults::setObjectForKey(Value value, std::string_view key) {
    std::lock_guard lock(mutex_);
    if (value.isNull())
        values_.remove(key);
    else
        values_.set(std::string(key), std::move(value));
}

void InMemoryUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

bool InMemoryUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    ++synchronizeCount_;
    return true;
}

int InMemoryUserDefaults::synchronizeCount() const {
    std::lock_guard lock(mutex_);
    return synchronizeCount_;
}

}  // namespace vx
