#pragma once
// Stacking order of sibling views. Qt stacks children in their list order, so
// "restacking" raises each child in turn; the z positions the original gave
// its layers are kept as the dynamic property "zPosition" for code that reads them.

#include <QList>

class QWidget;

namespace vx::ui {

class ViewZOrder {
public:
    static constexpr const char* kZPositionProperty = "zPosition";

    // Restacks the view's children in their own order, without animation.
    static void fixZPosition(QWidget* view);
    // The view gets z 1 and its subtree consecutive positions after it.
    static void fixSublayersPositions(QWidget* view);
    // Numbers the views and their subtrees depth-first from start + 1; returns the counter.
    static unsigned fixZPositionsForViews(const QList<QWidget*>& views, unsigned start);
    static QList<QWidget*> subviews(QWidget* view);
};

}  // namespace vx::ui
