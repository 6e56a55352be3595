/*
 * Draws the thumbnail with the region frame and passes left-button mouse events to a ZoomViewCore,
 * which holds the geometry and the drag. Two pictures are kept: the working-space one as the
 * source, and a display copy that is emptied on a change and converted again when next asked for.
 * Points and bounds pass through the rotated surface, so the core works in unturned y-up
 * coordinates.
 */
#include "ui/canvas/overlays/VXZoomView.h"

#include "ui/canvas/display/DisplayColorMapping.h"

#include <QMouseEvent>
#include <QPainter>

namespace vx::canvas {

VXZoomView::VXZoomView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::ArrowCursor);
    core_.setNeedsDisplayHandler([this] { update(); });
    profileObserver_ = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        ui::DisplayColorMapping::kScreenProfileDidChangeNotification, nullptr, [this](const Notification&) {
            // Only the converted copy is dropped; the source stays, so the next paint can convert
            // it for the new profile.
            display_ = QImage();
            update();
        }));
    syncSize();
}

void VXZoomView::setImage(const QImage& workingSpaceImage, Size originalSize) {
    image_ = workingSpaceImage;
    display_ = QImage();
    // A null image reaches the core as an empty size, the same value that the core's own clear
    // stores.
    core().setImage(image_.isNull() ? Size() : Size{double(image_.width()), double(image_.height())}, originalSize);
}

void VXZoomView::clear() {
    if (image_.isNull()) return;
    image_ = QImage();
    display_ = QImage();
    core_.clear();
}

const QImage& VXZoomView::displayImage() {
    if (display_.isNull() && !image_.isNull())
        display_ = ui::DisplayColorMapping::shared().pictureInDisplaySpace(image_);
    return display_;
}

void VXZoomView::syncSize() {
    surface_.setWidgetSize(QSizeF(size()));
    const QSizeF logical = surface_.logicalSize();
    core_.setBounds({logical.width(), logical.height()});
}

void VXZoomView::setFrameCenterRotation(double degrees) {
    // The rotation comes first, since syncSize takes the logical size from the surface.
    surface_.setRotation(degrees);
    syncSize();
    update();
}

QPointF VXZoomView::widgetPoint(Point logical) const { return surface_.widgetFromLogical(QPointF(logical.x, logical.y)); }

Point VXZoomView::logicalPoint(QPointF widgetPoint) const {
    const QPointF p = surface_.logicalFromWidget(widgetPoint);
    return {p.x(), p.y()};
}

void VXZoomView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    syncSize();
    QPainter painter(this);
    painter.setTransform(surface_.logicalToWidget());
    const Rect image = core_.imageRect();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image's top row goes to the top of its rectangle in y-up space.
    painter.translate(image.x(), image.y() + image.height());
    // Flipping y here keeps the picture's rows upright under the y-up painter transform.
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), displayImage());
    painter.restore();

    const Rect r = core_.regionFrame();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(QRectF(r.x(), r.y(), r.width(), r.height()));
    painter.setPen(QPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f), 1));
    // The grey frame lies one unit inside the white one: 50 by 50 in white gives 48 by 48 in grey.
    painter.drawRect(QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2));
}

void VXZoomView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncSize();
}

void VXZoomView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) core().mouseDown(logicalPoint(event->position()));
}

void VXZoomView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) core().mouseDragged(logicalPoint(event->position()));
}

void VXZoomView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) core_.mouseUp();
}

}  // namespace vx::canvas
