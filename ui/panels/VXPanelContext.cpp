#include "ui/panels/VXPanelContext.h"

#include "platform/Log.h"

namespace vx::ui {

namespace {
VXPanelContext::Hooks& hooks() {
    static VXPanelContext::Hooks h;
    return h;
}
VXPanelContext::WindowHooks& windowHooks() {
    static VXPanelContext::WindowHooks h;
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

void VXPanelContext::setWindowHooks(WindowHooks h) { windowHooks() = std::move(h); }

bool VXPanelContext::hasPendingCenterPick() {
    return windowHooks().hasPendingCenterPick && windowHooks().hasPendingCenterPick();
}

void VXPanelContext::pickCenterWithCallback(CenterPickCallback callback) {
    if (windowHooks().pickCenterWithCallback) windowHooks().pickCenterWithCallback(std::move(callback));
}

std::shared_ptr<VXLayerController> VXPanelContext::currentLayerController() {
    return windowHooks().currentLayerController ? windowHooks().currentLayerController() : nullptr;
}

}  // namespace vx::ui
