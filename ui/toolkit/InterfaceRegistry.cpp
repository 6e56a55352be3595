/*
 * Keeps builders and load counts in two separate maps, so a count outlives the removal of its
 * builder.
 */
#include "ui/toolkit/InterfaceRegistry.h"

namespace vx::ui {

InterfaceRegistry& InterfaceRegistry::shared() {
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static auto* registry = new InterfaceRegistry;
    return *registry;
}

// Registering a name again replaces its builder.
void InterfaceRegistry::registerInterface(std::string name, Builder builder) {
    builders_[std::move(name)] = std::move(builder);
}

void InterfaceRegistry::unregisterInterface(std::string_view name) {
    if (auto it = builders_.find(name); it != builders_.end()) builders_.erase(it);
}

bool InterfaceRegistry::hasInterface(std::string_view name) const { return builders_.find(name) != builders_.end(); }

std::shared_ptr<const InterfaceRegistry::Nib> InterfaceRegistry::load(std::string_view name) {
    auto count = loads_.find(name);
    if (count == loads_.end()) count = loads_.emplace(std::string(name), 0).first;
    // Counted before the lookup, so failed loads count too.
    ++count->second;
    auto it = builders_.find(name);
    if (it == builders_.end()) return nullptr;
    // The Nib receives its own copy of the builder and still works after unregisterInterface().
    return std::make_shared<const Nib>(it->first, it->second);
}

int InterfaceRegistry::loadCount(std::string_view name) const {
    auto it = loads_.find(name);
    return it == loads_.end() ? 0 : it->second;
}

}  // namespace vx::ui
