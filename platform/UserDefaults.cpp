/*
 * Keeps the one process-wide settings store and the typed reads built on objectForKey.
 */
#include "platform/UserDefaults.h"

#include <atomic>

#include "platform/InMemoryUserDefaults.h"

namespace vx {

namespace {
// Created at first use with an in-memory store, so a read before any setStandard() call still
// finds one.
std::atomic<std::shared_ptr<UserDefaults>>& standardSlot() {
    static std::atomic<std::shared_ptr<UserDefaults>> slot{std::make_shared<InMemoryUserDefaults>()};
    return slot;
}
}  // namespace

Dictionary UserDefaults::dictionaryForKey(std::string_view key) const {
    const Value v = objectForKey(key);
    if (const auto* d = v.dictionary()) return *d;
    return {};
}

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).toBool(false); }

std::shared_ptr<UserDefaults> UserDefaults::standard() { return standardSlot().load(); }

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    // Null installs a fresh, empty in-memory store, so standard() does not return null.
    standardSlot().store(defaults ? std::move(defaults) : std::make_shared<InMemoryUserDefaults>());
}

}  // namespace vx
