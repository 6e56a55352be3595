#pragma once
// A widget that shows content turned by 0, 90, 180 or 270 degrees about its
// centre. The content keeps its own logical bounds (unrotated, y up); the
// widget's rectangle (y down) is their bounding box. Points, events and
// painting go through one transform:
//   logical = R(-r) · (flip(p) - c) + (w/2, h/2),
// with flip(p) = (p.x, H - p.y), c the widget's centre, (w, h) the logical
// size and positive r counter-clockwise in y-up coordinates.

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace vx::canvas {

class RotatedSurface {
public:
    // Degrees, taken to the nearest multiple of 90 and made 0..270.
    void setRotation(double degrees);
    int rotation() const { return rotation_; }
    void setWidgetSize(QSizeF size) { widgetSize_ = size; }
    QSizeF widgetSize() const { return widgetSize_; }
    // The logical size: the widget's, with width and height exchanged at 90 and 270.
    QSizeF logicalSize() const;

    QPointF logicalFromWidget(QPointF p) const;
    QPointF widgetFromLogical(QPointF p) const;
    // A movement of the pointer seen in logical coordinates.
    QPointF logicalDeltaFromWidgetDelta(QPointF d) const;
    // Maps logical coordinates onto the widget (for a painter).
    QTransform logicalToWidget() const;

private:
    int rotation_ = 0;
    QSizeF widgetSize_;
};

}  // namespace vx::canvas
