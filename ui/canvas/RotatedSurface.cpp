/*
 * Turns a widget's content by quarter turns: rotation and widget size are the state,
 * logicalToWidget builds one transform from them, and the point mappings use it or its inverse, so
 * painting and pointer input agree.
 */
#include "ui/canvas/RotatedSurface.h"

#include <cmath>

namespace vx::canvas {

namespace {

void cosSin(int degrees, double* c, double* s) {
    switch (degrees) {
    case 90: *c = 0; *s = 1; break;
    case 180: *c = -1; *s = 0; break;
    case 270: *c = 0; *s = -1; break;
    default: *c = 1; *s = 0; break;
    }
}

}  // namespace

void RotatedSurface::setRotation(double degrees) {
    if (!std::isfinite(degrees)) degrees = 0;
    long quarter = std::lround(degrees / 90.0) % 4;
    // The remainder keeps its sign: -90 gives -1, made 3, hence 270.
    if (quarter < 0) quarter += 4;
    rotation_ = int(quarter) * 90;
}

QSizeF RotatedSurface::logicalSize() const {
    return rotation_ == 90 || rotation_ == 270 ? widgetSize_.transposed() : widgetSize_;
}

QTransform RotatedSurface::logicalToWidget() const {
    double c, s;
    cosSin(rotation_, &c, &s);
    const double W = widgetSize_.width(), H = widgetSize_.height();
    const QSizeF l = logicalSize();
    const double w = l.width(), h = l.height();
    // At 90 degrees a 200 × 100 widget has logical size 100 × 200, and logical (0, 0) lands on
    // widget (200, 100).
    return QTransform(c, -s, -s, -c, W / 2 - c * w / 2 + s * h / 2, H / 2 + s * w / 2 + c * h / 2);
}

QPointF RotatedSurface::widgetFromLogical(QPointF p) const { return logicalToWidget().map(p); }

QPointF RotatedSurface::logicalFromWidget(QPointF p) const { return logicalToWidget().inverted().map(p); }

QPointF RotatedSurface::logicalDeltaFromWidgetDelta(QPointF d) const {
    return logicalFromWidget(d) - logicalFromWidget(QPointF(0, 0));
}

}  // namespace vx::canvas
