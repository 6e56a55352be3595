#pragma once
// The zoom control of the bars: its drop-down button pops a menu of preset
// percentages (50, 100, 200, each followed by the symbol) instead of a slider;
// a choice outside the range sets the nearest bound.

#include "ui/toolkit/infobar/VXInfoBarControlView.h"

class QAction;
class QMenu;

namespace vx::ui {

class VXInfoBarZoomControlView : public VXInfoBarControlView {
public:
    static constexpr const char* kClassName = "VXInfoBarZoomControlView";

    explicit VXInfoBarZoomControlView(QWidget* parent = nullptr);
    ~VXInfoBarZoomControlView() override;

    // Made on first use, from the symbol of that moment.
    QMenu* zoomMenu();
    void zoomMenuItemDidClick(QAction* item);
    // The drop-down button pops the menu up instead of a slider: its first
    // item at the button's origin moved by (-40, -5).
    void buttonPressed() override;

private:
    QMenu* menu_ = nullptr;
};

}  // namespace vx::ui
