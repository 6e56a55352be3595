#pragma once
// A small view that fills its bounds with solid red over whatever the base
// view draws: a marker for finding a view's frame while laying out a window.
// Nothing in the program makes one.

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXBlockView : public VXView {
public:
    using VXView::VXView;

protected:
    void drawRect(QPainter& painter) override;
};

}  // namespace vx::ui
