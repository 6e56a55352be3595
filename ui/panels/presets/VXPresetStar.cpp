/*
 * Draws a five-pointed star into a new transparent image by joining ten vertices that alternate
 * between an outer and an inner radius.
 */
#include "ui/panels/presets/VXPresetStar.h"

#include "ui/toolkit/VXColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vx::ui {

QImage VXPresetStar::image(bool on, int points, double scale) {
    const int px = std::max(1, int(std::lround(points * scale)));
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // For 16 points the centre is 8, the outer radius 7.36 and the inner 3.312.
    const double c = points / 2.0, outer = points * 0.46, inner = outer * 0.45;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? inner : outer;
        // Starts straight up and turns 36 degrees a step; the tip lands at (8, 1.28), including
        // the 0.64 downward shift.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c + r * std::cos(a), c + r * std::sin(a) + points * 0.04);
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    if (on) {
        p.fillPath(path, VXColors::VXOrangeColor());
    } else {
        p.setPen(QPen(QColor(150, 150, 150), 1.0));
        p.drawPath(path);
    }
    return out;
}

}  // namespace vx::ui
