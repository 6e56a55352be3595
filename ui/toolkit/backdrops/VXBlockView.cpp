/*
 * Lets the base view draw, then covers everything with red.
 */
#include "ui/toolkit/backdrops/VXBlockView.h"

#include <QPainter>

namespace vx::ui {

void VXBlockView::drawRect(QPainter& painter) {
    VXView::drawRect(painter);
    painter.fillRect(rect(), Qt::red);
}

}  // namespace vx::ui
