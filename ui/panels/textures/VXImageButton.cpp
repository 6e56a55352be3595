/*
 * Paints the current image stretched over the button's bounds, then lets VXButton draw on top;
 * both setters store their image and ask for a repaint.
 */
#include "ui/panels/textures/VXImageButton.h"

#include <QPainter>

namespace vx::ui {

void VXImageButton::setImage(const QImage& image) {
    image_ = image;
    update();
}

void VXImageButton::setAlternateImage(const QImage& image) {
    alternateImage_ = image;
    update();
}

void VXImageButton::drawRect(QPainter& painter) {
    const QImage& shown = shownImage();
    if (!shown.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), shown);
    VXButton::drawRect(painter);
}

}  // namespace vx::ui
