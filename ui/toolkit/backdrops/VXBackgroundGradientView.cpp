#include "ui/toolkit/backdrops/VXBackgroundGradientView.h"

#include <QLinearGradient>
#include <QPainter>

namespace vx::ui {

void VXBackgroundGradientView::drawRect(QPainter& painter) {
    const double w = width(), h = height(), mx = w * 0.5, my = h * 0.5;
    const QColor dark(0, 0, 0, 64);
    // Qt space (y down); the four runs are symmetric, so only the vertical ones swap ends.
    const QLineF runs[] = {{0, my, mx + 0.2 * w, my}, {w, my, mx - 0.2 * w, my}, {mx, 0, mx, my + 0.2 * h}, {mx, h, mx, my - 0.2 * h}};
    for (const QLineF& run : runs) {
        QLinearGradient g(run.p1(), run.p2());
        g.setColorAt(0, dark);
        g.setColorAt(1, Qt::transparent);
        g.setSpread(QGradient::PadSpread);
        painter.fillRect(rect(), g);
    }
}

}  // namespace vx::ui
