/*
 * Swaps between two images as the pointer enters and leaves, and performs the action on a left
 * release inside the widget.
 */
#include "ui/toolkit/buttons/VXMouseOverButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace vx::ui {

VXMouseOverButton::VXMouseOverButton(QWidget* parent) : VXView(parent) { setMouseTracking(true); }

void VXMouseOverButton::setNormalImage(const QImage& image) {
    normal_ = image;
    update();
}

void VXMouseOverButton::drawRect(QPainter& painter) {
    const QImage& img = shownImage();
    // The image keeps its own size in points at the top-left corner and is not stretched to the
    // widget.
    if (!img.isNull()) painter.drawImage(QRectF(QPointF(0, 0), img.deviceIndependentSize()), img);
}

void VXMouseOverButton::enterEvent(QEnterEvent*) {
    inside_ = true;
    update();
}

void VXMouseOverButton::leaveEvent(QEvent*) {
    inside_ = false;
    update();
}

// Accepting the press makes Qt deliver the matching release to this widget.
void VXMouseOverButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VXMouseOverButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        action_.perform(target_.data(), this);
}

}  // namespace vx::ui
