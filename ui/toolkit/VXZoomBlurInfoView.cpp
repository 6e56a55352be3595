/*
 * Strokes a circle and derives its relative size from the parameter's current value.
 */
#include "ui/toolkit/VXZoomBlurInfoView.h"

#include "engine/VXParameter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vx::ui {

QSizeF VXZoomBlurInfoView::relativeSize() const {
    const double value = parameter() ? double(parameter()->value()) : 0.0;
    // Value 150 gives 1; without a parameter the value counts as 0 and gives 0.25.
    const double s = (value + 50) / 200;
    return {s, s};
}

QRectF VXZoomBlurInfoView::circleRect(const QRectF& b) {
    const double m = std::min(b.width(), b.height());
    // Bounds of 100x60 give (21, 1, 58, 58); the inset of 1 keeps the 2 wide stroke inside.
    return QRectF(b.x() + 1 + std::floor((b.width() - m) / 2), b.y() + 1 + std::floor((b.height() - m) / 2), m - 2, m - 2);
}

void VXZoomBlurInfoView::drawRect(QPainter& painter) {
    painter.save();
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(qtRectFromModel(circleRect(modelBounds())));
    painter.restore();
}

}  // namespace vx::ui
