#include "ui/panels/VXLayersSeparatorView.h"

#include <QPainter>

namespace vx::ui {

void VXLayersSeparatorView::drawRect(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int w = width(), h = height();
    painter.fillRect(QRect(0, 0, 1, h), Qt::black);
    // y up: the bottom edge (y 0) in 97/255, the row above it (y 1) in 29/255.
    painter.fillRect(QRect(1, h - 1, w - 1, 1), QColor(97, 97, 97));
    painter.fillRect(QRect(1, h - 2, w - 1, 1), QColor(29, 29, 29));
}

}  // namespace vx::ui
