/*
 * Owns the single screen list, created on the first call because registrations run during static
 * initialization, in no fixed order across files.
 */
#include "tools/screens/ScreenRegistry.h"

namespace vx::screens {

std::vector<ScreenRegistry::Screen>& ScreenRegistry::screens() {
    // Not deleted, so the list stays valid until the process ends.
    static auto* list = new std::vector<Screen>;
    return *list;
}

}  // namespace vx::screens
