#pragma once
// Paints a canvas layer tree with QPainter: shadows, whole-image pictures
// (from the level of the picture's pyramid nearest above the size shown) and
// the display layer of the preview overlay, each layer as presented at one
// moment of the animation clock.

#include <QTransform>

class QPainter;

namespace vx::canvas {

class CanvasLayer;
class DisplayLayer;

class CanvasPainter {
public:
    // `rootToWidget` maps the root layer's coordinates (y up) onto the painter's
    // device-independent coordinates; `displayLayer` paints `previewLayer`.
    static void paint(QPainter& painter, const CanvasLayer& root, const QTransform& rootToWidget, double now,
                      const CanvasLayer* previewLayer, DisplayLayer* displayLayer);

    // A black shadow of `rect` (widget coordinates) blurred by `radius` pixels, at `opacity`.
    static void paintShadow(QPainter& painter, const QRectF& rect, double radius, double opacity);
};

}  // namespace vx::canvas
