/*
 * Raises child widgets in list order, so the last one ends on top, and can number a whole subtree
 * while doing so.
 */
#include "ui/toolkit/ViewZOrder.h"

#include <QVariant>
#include <QWidget>

namespace vx::ui {

QList<QWidget*> ViewZOrder::subviews(QWidget* view) {
    QList<QWidget*> children;
    if (!view) return children;
    // Collected into a separate list because raise() reorders the parent's children while the
    // callers loop.
    for (QObject* child : view->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) children.push_back(w);
    return children;
}

void ViewZOrder::fixZPosition(QWidget* view) {
    // Qt has no implicit animation to switch off: raising in list order is the whole restack.
    for (QWidget* child : subviews(view)) child->raise();
}

void ViewZOrder::fixSublayersPositions(QWidget* view) {
    if (!view) return;
    view->setProperty(kZPositionProperty, 1u);
    fixZPositionsForViews(subviews(view), 1);
}

unsigned ViewZOrder::fixZPositionsForViews(const QList<QWidget*>& views, unsigned start) {
    unsigned counter = start + 1;
    for (QWidget* view : views) {
        view->setProperty(kZPositionProperty, counter);
        view->raise();
        // From start 1, a view with one child gets 2, the child 3 and the next sibling 4; 5 is
        // returned.
        counter = fixZPositionsForViews(subviews(view), counter);
    }
    return counter;
}

}  // namespace vx::ui
