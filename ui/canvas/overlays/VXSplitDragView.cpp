/*
 * Turns Qt mouse events into y-up points for a SplitDragTracker and keeps the widget's mask and
 * cursor on the line's zone. When the tracker refuses a press, a drag or a release, the event is
 * ignored and so goes on to the parent. The line may have moved in a drag, so the mask is cut
 * again at the release.
 */
#include "ui/canvas/overlays/VXSplitDragView.h"

#include <QMouseEvent>
#include <QRegion>

#include <cmath>

namespace vx::canvas {

VXSplitDragView::VXSplitDragView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves with no button down would not arrive and the cursor could not change
    // on hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

Point VXSplitDragView::modelPoint(QPointF qtPoint) const { return {qtPoint.x(), height() - qtPoint.y()}; }

void VXSplitDragView::updateCursor(Point p) {
    const auto zone = tracker_.cursorRect({double(width()), double(height())});
    const bool inside = zone && p.x >= zone->minX() && p.x < zone->maxX() && p.y >= zone->minY() && p.y < zone->maxY();
    if (inside)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void VXSplitDragView::updateHitZone() {
    const auto zone = tracker_.cursorRect({double(width()), double(height())});
    if (!zone || !(zone->width() > 0) || !(zone->height() > 0)) {
        // An empty mask would mean no mask at all: one pixel off the view takes nothing.
        setMask(QRegion(-2, -2, 1, 1));
        return;
    }
    // Rounds outwards so that no part of the zone is lost: x from 48.5 to 52.5 gives left 48 and
    // width 53 - 48 = 5.
    const int left = int(std::floor(zone->minX()));
    const int top = int(std::floor(height() - zone->maxY()));
    setMask(QRegion(left, top, int(std::ceil(zone->maxX())) - left, int(std::ceil(height() - zone->minY())) - top));
}

void VXSplitDragView::mousePressEvent(QMouseEvent* event) {
    clicks_.press(*event);
    const Point p = modelPoint(event->position());
    if (!tracker_.mouseDown(p)) {
        event->ignore();
        return;
    }
    updateHitZone();
    updateCursor(p);
}

// Qt sends this in place of the second press, so it has to reach the click counter as a press.
void VXSplitDragView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void VXSplitDragView::mouseMoveEvent(QMouseEvent* event) {
    const Point p = modelPoint(event->position());
    if (event->buttons() != Qt::NoButton && !tracker_.mouseDragged(p)) event->ignore();
    updateCursor(p);
}

void VXSplitDragView::mouseReleaseEvent(QMouseEvent* event) {
    const Point p = modelPoint(event->position());
    if (!tracker_.mouseUp(clicks_.clickCount())) event->ignore();
    updateHitZone();
    updateCursor(p);
}

}  // namespace vx::canvas
