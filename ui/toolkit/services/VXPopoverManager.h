#pragma once
// The one popover shown at a time: showing another closes the first. The
// canvas shows the arrow cursor while popoverIsPresented().

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>

namespace vx::ui {

class VXPopoverViewController;

class VXPopoverManager {
public:
    static VXPopoverManager& sharedManager();

    bool popoverIsPresented() const { return current_ != nullptr; }
    VXPopoverViewController* presentedPopover() const { return current_; }

    // Shows the view in a popover of the manager's own.
    void showPopoverView(QWidget* view, QWidget* fromView, int position, QPointF offset,
                         std::function<void()> closeHandler);
    void dismissPopover();

    // Controllers report here.
    void popoverDidShow(VXPopoverViewController* controller);
    void popoverDidClose(VXPopoverViewController* controller);

private:
    VXPopoverViewController* current_ = nullptr;
    std::unique_ptr<VXPopoverViewController> owned_;
};

}  // namespace vx::ui
