/*
 * Builds the top bar from one of two named interfaces, chosen by the build constant or by the
 * caller's flag. An interface that fails to load gives null, as does one without a bar.
 */
#include "ui/toolkit/windows/VXTopBarView.h"

#include "platform/BuildVariant.h"
#include "ui/toolkit/InterfaceRegistry.h"

namespace vx::ui {

std::unique_ptr<VXTopBarView> VXTopBarView::topBarViewWithOwner(QObject* owner) {
    return topBarViewWithOwner(owner, vx::kExtensionBuild);
}

std::unique_ptr<VXTopBarView> VXTopBarView::topBarViewWithOwner(QObject* owner, bool extensionBuild) {
    const auto nib = InterfaceRegistry::shared().load(extensionBuild ? kExtensionInterfaceName : kInterfaceName);
    if (!nib) return nullptr;
    return InterfaceRegistry::instantiateFirst<VXTopBarView>(*nib, owner);
}

}  // namespace vx::ui
