/*
 * Moves the panel by the distance between the pointer and the point where it was grabbed. A press
 * inside the drag area starts the gesture and stores that point, each move shifts the model frame
 * and clamps it, and the release ends it. An unset area contains no point, so awakeFromNib() must
 * run before the top strip can be grabbed.
 */
#include "ui/toolkit/VXDragView.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace vx::ui {

VXDragView::VXDragView(QWidget* parent) : VXView(parent) {
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

void VXDragView::awakeFromNib() {
    if (dragArea_ == QRectF())
        dragArea_ = QRectF(0, height() - kDefaultStripHeight, width(), kDefaultStripHeight);
}

QRectF VXDragView::validateFrame(const QRectF& frame, const QRectF& s) {
    auto clamp = [](double v, double lo, double size, double own) {
        // The lower limit comes second and wins when the frame is larger than the bounds: width
        // 300 in 200 gives -100, then 0.
        v = std::min(v, lo + size - own);
        v = std::max(v, lo);
        return std::round(v);  // halves away from zero
    };
    return {clamp(frame.x(), s.x(), s.width(), frame.width()), clamp(frame.y(), s.y(), s.height(), frame.height()),
            frame.width(), frame.height()};
}

QRectF VXDragView::validateFrame(const QRectF& frame) const {
    const QWidget* parent = parentWidget();
    return validateFrame(frame, parent ? QRectF(0, 0, parent->width(), parent->height()) : QRectF());
}

void VXDragView::dragMouseDown(QPointF p) {
    if (!dragArea_.contains(p)) return;
    dragging_ = true;
    dragOrigin_ = p;
}

void VXDragView::dragMouseDragged(QPointF p) {
    if (!dragging_) return;
    QRectF frame = modelFrame();
    // dragOrigin_ stays fixed because p is measured in the view, which moves too: grabbed at 10
    // and now at 15, the frame shifts by 5 and the pointer is over 10 again.
    frame.translate(p - dragOrigin_);
    setModelFrame(validateFrame(frame));
}

void VXDragView::mousePressEvent(QMouseEvent* event) {
    dragMouseDown(modelPointFromQt(event->position()));
    event->accept();
}

void VXDragView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) dragMouseDragged(modelPointFromQt(event->position()));
    event->accept();
}

void VXDragView::mouseReleaseEvent(QMouseEvent* event) {
    dragMouseUp();
    event->accept();
}

}  // namespace vx::ui
