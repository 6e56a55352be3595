/*
 * Maps class names to factories under a shared mutex: lookups may run side by side, while a
 * registration holds the lock alone. registerClass() rejects unusable names and empty factories
 * before it touches the map, and factoryForName() hands out a copy, so a factory runs with the
 * lock released and may itself use the registry.
 */
#include "platform/ClassRegistry.h"

#include <mutex>
#include <stdexcept>

namespace vx {

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

bool ClassRegistry::isFoundationClassName(std::string_view name) {
    for (std::string_view n : {"NSObject", "NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary",
                               "NSString", "NSMutableString", "NSData", "NSMutableData", "NSDate", "NSNumber"})
        if (n == name) return true;
    return false;
}

void ClassRegistry::registerClass(std::string name, Factory factory) {
    if (name.empty() || isFoundationClassName(name) || !factory)
        throw std::invalid_argument("ClassRegistry: cannot register class \"" + name + "\"");
    std::unique_lock lock(mutex_);
    factories_[std::move(name)] = std::move(factory);
}

ClassRegistry::Factory ClassRegistry::factoryForName(std::string_view name) const {
    std::shared_lock lock(mutex_);
    // The map has no lookup by string_view, so a temporary key is built.
    auto it = factories_.find(std::string(name));
    return it == factories_.end() ? Factory() : it->second;
}

bool ClassRegistry::isRegistered(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return factories_.count(std::string(name)) != 0;
}

}  // namespace vx
