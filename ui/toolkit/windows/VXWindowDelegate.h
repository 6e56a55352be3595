#pragma once
// What a VXWindow tells its delegate. Every call has a do-nothing default, so a
// delegate overrides only what it wants. Sheet placement is never asked of the
// delegate: the window's delegate proxy answers it from the band's height.

#include <QRectF>

namespace vx::ui {

class VXWindow;

class VXWindowDelegate {
public:
    virtual ~VXWindowDelegate() = default;
    virtual void windowDidResize(VXWindow*) {}
    virtual void windowDidMove(VXWindow*) {}
    virtual void windowWillClose(VXWindow*) {}
    // Never called by the window (see above); here so that a delegate that has one can be shown to be bypassed.
    virtual QRectF windowWillPositionSheet(VXWindow*, QRectF proposed) { return proposed; }
};

}  // namespace vx::ui
