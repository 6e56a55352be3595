#include "ui/panels/VXRoundRectView.h"

#include <QPainter>
#include <QPainterPath>

namespace vx::ui {

void VXRoundRectView::drawRect(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 2, 2);
    painter.fillPath(path, Qt::black);
}

}  // namespace vx::ui
