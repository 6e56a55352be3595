/*
 * Fills its rectangle with one colour, repainting when that changes; an invalid colour paints
 * nothing, and mouse events pass through.
 */
#include "ui/toolkit/slider/VXSliderColorView.h"

#include <QPainter>

namespace vx::ui {

VXSliderColorView::VXSliderColorView(QWidget* parent) : VXView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXSliderColorView::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void VXSliderColorView::drawRect(QPainter& p) {
    if (color_.isValid()) p.fillRect(rect(), color_);
}

}  // namespace vx::ui
