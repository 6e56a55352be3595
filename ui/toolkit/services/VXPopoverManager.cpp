/*
 * Tracks the one presented popover, whether the manager made its controller or another controller
 * reported itself. Controllers call popoverDidShow and popoverDidClose, which set and clear
 * current_.
 */
#include "ui/toolkit/services/VXPopoverManager.h"

#include "ui/toolkit/services/VXPopoverViewController.h"

namespace vx::ui {

VXPopoverManager& VXPopoverManager::sharedManager() {
    static auto* manager = new VXPopoverManager;
    return *manager;
}

void VXPopoverManager::showPopoverView(QWidget* view, QWidget* fromView, int position, QPointF offset,
                                       std::function<void()> closeHandler) {
    // Must come before owned_ is replaced: destroying a controller that is still shown removes its
    // popover without calling the close handler.
    dismissPopover();
    owned_ = std::make_unique<VXPopoverViewController>(view);
    owned_->setPosition(position);
    owned_->setNeedsAnimations(false);
    owned_->setCloseHandler(std::move(closeHandler));
    owned_->showFromView(fromView, offset);
}

void VXPopoverManager::dismissPopover() {
    if (current_) current_->dismissAnimated(false);
}

void VXPopoverManager::popoverDidShow(VXPopoverViewController* controller) {
    if (current_ && current_ != controller) current_->dismissAnimated(false);
    current_ = controller;
}

void VXPopoverManager::popoverDidClose(VXPopoverViewController* controller) {
    // A controller that is not the current one must not clear the entry of another.
    if (current_ == controller) current_ = nullptr;
}

}  // namespace vx::ui
