/*
 * Puts the gradient handle on screen as a Qt widget. Mouse positions pass through surface_ into
 * the handle's y-up coordinates and on to the core, whose returned cursor apply() sets on the
 * widget. Painting goes the other way: the core's lines and the thumb are drawn in logical
 * coordinates under the surface's transform. syncSize() has to keep the core's size current, as
 * hit tests, drags and lines are all computed from it.
 */
#include "ui/canvas/overlays/VXGradientControlView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace vx::canvas {

VXGradientControlView::VXGradientControlView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is down; hover() would not run and a
    // press would find no part to drag.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    thumb_ = ui::SkinProvider::shared()->image("move_thumb");
    core_.setNeedsDisplayHandler([this] { update(); });
    syncSize();
}

void VXGradientControlView::syncSize() {
    surface_.setWidgetSize(QSizeF(size()));
    const QSizeF logical = surface_.logicalSize();
    core_.setSize({logical.width(), logical.height()});
}

void VXGradientControlView::setFrameCenterRotation(double degrees) {
    surface_.setRotation(degrees);
    // The core takes the rotation as the surface reports it, so the cursor angle and the transform
    // agree. Neither this setter nor setSize() asks for a redraw, hence the update() below.
    core_.setFrameRotation(surface_.rotation());
    syncSize();
    update();
}

QPointF VXGradientControlView::widgetPoint(Point logical) const {
    return surface_.widgetFromLogical(QPointF(logical.x, logical.y));
}

Point VXGradientControlView::logicalPoint(QPointF widgetPoint) const {
    const QPointF p = surface_.logicalFromWidget(widgetPoint);
    return {p.x(), p.y()};
}

QCursor VXGradientControlView::rotationCursor(double radians) {
    const QImage icon = ui::SkinProvider::shared()->image("gr_rotate_icon");
    if (icon.isNull()) return QCursor(Qt::SizeAllCursor);
    // Counter-clockwise in y-up space is clockwise-negative on the y-down pixmap.
    QTransform turn;
    // An angle of 7π/4 becomes -315 degrees, which shows the same as 45 degrees clockwise.
    turn.rotate(-radians * 180 / std::numbers::pi);
    const QImage turned = icon.transformed(turn, Qt::SmoothTransformation);
    // transformed() enlarges the image to hold the turned corners, so the hot spot is taken from
    // the turned size, not the icon's.
    return QCursor(QPixmap::fromImage(turned), turned.width() / 2, turned.height() / 2);
}

void VXGradientControlView::apply(const GradientControlCore::Cursor& cursor) {
    switch (cursor.kind) {
    case GradientControlCore::Cursor::Unchanged: break;
    case GradientControlCore::Cursor::Arrow: setCursor(Qt::ArrowCursor); break;
    case GradientControlCore::Cursor::OpenHand: setCursor(Qt::OpenHandCursor); break;
    case GradientControlCore::Cursor::ClosedHand: setCursor(Qt::ClosedHandCursor); break;
    case GradientControlCore::Cursor::Rotation: setCursor(rotationCursor(cursor.angle)); break;
    }
}

void VXGradientControlView::paintEvent(QPaintEvent*) {
    syncSize();
    QPainter painter(this);
    const QTransform toWidget = surface_.logicalToWidget();
    painter.setTransform(toWidget);
    const QColor shade = QColor::fromRgbF(0, 0, 0, 0.2f);
    for (const auto& line : core_.lines()) {
        painter.setPen(QPen(line.white ? QColor(Qt::white) : shade, 1));
        painter.drawLine(QPointF(line.from.x, line.from.y), QPointF(line.to.x, line.to.y));
    }
    if (!thumb_.isNull()) {
        const double dpr = thumb_.devicePixelRatio();
        // Dividing by the pixel ratio gives points: 48 pixels at ratio 2 take up 24.
        const Size s{thumb_.width() / dpr, thumb_.height() / dpr};
        const Point at = core_.thumbOrigin(s);
        // The image's top row goes to the top of its rectangle in y-up space.
        painter.translate(at.x, at.y + s.height);
        // From here y runs down from the translated top edge. With at.y = 40 and a height of 20
        // the image fills 60 down to 40; unflipped, it would stand on its head.
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, s.width, s.height), thumb_);
    }
}

void VXGradientControlView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncSize();
}

void VXGradientControlView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    apply(core().mouseDown(logicalPoint(event->position())));
}

void VXGradientControlView::mouseMoveEvent(QMouseEvent* event) {
    const Point p = logicalPoint(event->position());
    // A held left button means a drag, and hover() must not run then, since it would change state_
    // under way.
    if (event->buttons() & Qt::LeftButton)
        apply(core().mouseDragged(p));
    else
        apply(core().hover(window() ? std::optional<Point>(p) : std::nullopt));
}

void VXGradientControlView::mouseReleaseEvent(QMouseEvent* event) {
    // Turns the closed hand back into the open one after a move or edge drag.
    if (event->button() == Qt::LeftButton) apply(core_.mouseUp());
}

void VXGradientControlView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The pointer left the bounds: no hit.
    apply(core_.hover(Point{-1, -1}));
}

// Accepted so that the wheel does not go on to the parent widget.
void VXGradientControlView::wheelEvent(QWheelEvent* event) { event->accept(); }

bool VXGradientControlView::event(QEvent* event) {
    // Gestures also stop here; other events must reach QWidget::event(), which calls the handlers
    // above.
    if (event->type() == QEvent::NativeGesture || event->type() == QEvent::Gesture) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace vx::canvas
