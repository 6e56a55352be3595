/*
 * Paints one of two images given to it beforehand, chosen by the button's state at each repaint.
 */
#include "ui/panels/cells/VXSwatchButton.h"

#include <QPainter>

namespace vx::ui {

VXSwatchButton::VXSwatchButton(QWidget* parent) : VXButton(parent) {}

void VXSwatchButton::setImages(QImage normal, QImage pushed) {
    normal_ = std::move(normal);
    pushed_ = std::move(pushed);
    update();
}

// The image is stretched to the button's size; a null image draws nothing.
void VXSwatchButton::drawRect(QPainter& painter) {
    const QImage& image = pushed() || isHighlighted() ? pushed_ : normal_;
    if (!image.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), image);
}

}  // namespace vx::ui
