#pragma once
// Stands between a VXWindow and its delegate: passes every message on to the
// delegate (dropped when there is none) and answers sheet placement itself,
// putting the sheet's top edge under the window's title band.

#include "ui/toolkit/windows/VXWindowDelegate.h"

namespace vx::ui {

class VXWindowDelegateProxy final : public VXWindowDelegate {
public:
    VXWindowDelegate* secondaryDelegate = nullptr;

    void windowDidResize(VXWindow* w) override {
        if (secondaryDelegate) secondaryDelegate->windowDidResize(w);
    }
    void windowDidMove(VXWindow* w) override {
        if (secondaryDelegate) secondaryDelegate->windowDidMove(w);
    }
    void windowWillClose(VXWindow* w) override {
        if (secondaryDelegate) secondaryDelegate->windowWillClose(w);
    }
    // In the window's model space: y becomes the frame height less the band's height.
    QRectF windowWillPositionSheet(VXWindow* window, QRectF proposed) override;
};

}  // namespace vx::ui
