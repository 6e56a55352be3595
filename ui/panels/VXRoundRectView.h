#pragma once
// A black rounded rectangle (corner radius 2) over the view's bounds.

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXRoundRectView : public VXView {
public:
    using VXView::VXView;

protected:
    void drawRect(QPainter& painter) override;
};

}  // namespace vx::ui
