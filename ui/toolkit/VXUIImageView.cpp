/*
 * Stretches an image over the whole view and can offer the image's own size as the size hint.
 * Changes to the image or to the resizing flag invalidate the hint, so that layouts ask for it
 * again.
 */
#include "ui/toolkit/VXUIImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vx::ui {

VXUIImageView::VXUIImageView(QWidget* parent) : VXView(parent) {}

void VXUIImageView::invalidateSize() {
    ++invalidations_;
    updateGeometry();
}

void VXUIImageView::setImage(const QImage& image) {
    image_ = image;
    invalidateSize();
    update();
}

void VXUIImageView::setImageResizesView(bool resizes) {
    if (resizes == imageResizesView_) return;
    imageResizesView_ = resizes;
    invalidateSize();
}

QSize VXUIImageView::sizeHint() const {
    // Pixels become logical size here: a 200x100 image with ratio 2 hints 100x50.
    if (imageResizesView_ && !image_.isNull()) return (QSizeF(image_.size()) / image_.devicePixelRatio()).toSize();
    return VXView::sizeHint();
}

void VXUIImageView::drawRect(QPainter& painter) {
    if (!image_.isNull()) painter.drawImage(QRectF(rect()), image_);
}

void VXUIImageView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && mouseDownCanMoveWindow())
        if (QWindow* w = window()->windowHandle()) w->startSystemMove();
}

void VXUIImageView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vx::ui
