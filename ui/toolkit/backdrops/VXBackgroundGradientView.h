#pragma once
// Darkens the edges of its bounds with four soft gradients (black at 0.25
// alpha to clear, reaching 0.2 of the size past the centre).

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXBackgroundGradientView : public VXView {
public:
    using VXView::VXView;

protected:
    void drawRect(QPainter& painter) override;
};

}  // namespace vx::ui
