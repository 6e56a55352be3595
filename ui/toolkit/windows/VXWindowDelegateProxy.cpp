/*
 * Places a sheet vertically without consulting secondaryDelegate.
 */
#include "ui/toolkit/windows/VXWindowDelegateProxy.h"

#include "ui/toolkit/windows/VXWindow.h"

namespace vx::ui {

QRectF VXWindowDelegateProxy::windowWillPositionSheet(VXWindow* window, QRectF proposed) {
    // moveTop keeps x and size; height 600 and band 28 give y 572.
    proposed.moveTop(window->height() - window->titleBarHeight());
    return proposed;
}

}  // namespace vx::ui
