#include "ui/panels/VXPanelContext.h"

#include "platform/Log.h"

namespace vx::ui {

namespace {
VXPanelContext::Hooks& hooks() {
    static VXPanelContext::Hooks h;
    return h;
}
}  // namespace

void VXPanelContext::setHooks(Hooks h) { hooks() = std::move(h); }

QWidget* VXPanelContext::window() { return hooks().window ? hooks().window() : nullptr; }

void VXPanelContext::presentError(const vx::Error& error) {
    if (hooks().presentError) {
        hooks().presentError(error);
        return;
    }
    VX_LOG_WARNING("%s", error.localizedDescription().c_str());
}

bool VXPanelContext::isCropMode() { return hooks().isCropMode && hooks().isCropMode(); }

bool VXPanelContext::isGradientMode() { return hooks().isGradientMode && hooks().isGradientMode(); }

}  // namespace vx::ui
