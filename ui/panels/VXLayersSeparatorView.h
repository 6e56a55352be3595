#pragma once
// A divider of the side panel: a black column at its left edge and two
// engraved lines along its bottom edge.

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXLayersSeparatorView : public VXView {
public:
    using VXView::VXView;

protected:
    void drawRect(QPainter& painter) override;
};

}  // namespace vx::ui
