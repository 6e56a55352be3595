#pragma once
// Paints a canvas layer tree with QPainter: shadows, whole-image pictures
// (from the level of the picture's pyramid nearest above the size shown) and
// the display layer of the preview overlay, each layer as presented at one
// moment of the animation clock. A layer with a picture puts its pixel anchor
// (the corner of the preview that replaces the picture) on a whole device
// pixel, and the preview's own corner goes to the same pixel: the two land on
// the same pixels at every zoom, and at one device pixel per picture pixel each
// picture pixel is one pixel of the screen, whichever renderer draws it.

#include <QPoint>
#include <QTransform>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>

class QPainter;
class QRectF;

namespace vx::canvas {

class CanvasDrawing;
class CanvasLayer;
class CanvasPicture;
class DisplayLayer;

class CanvasPainter {
public:
    // `rootToWidget` maps the root layer's coordinates (y up) onto the painter's
    // device-independent coordinates; `displayLayer` paints `previewLayer`.
    // `drawLayer`, when given, records the picture of a layer drawn on demand
    // (it answers false for a layer it does not draw).
    // `drawPicture`, when given, draws a level of a layer's picture into a
    // rectangle of the painter's current coordinates, at the painter's
    // opacity (a GL host draws it from its textures); it answers false for a
    // painter it cannot draw on, and the painter draws the level itself.
    using LayerDrawer = std::function<bool(const CanvasLayer&, CanvasDrawing&)>;
    using PictureDrawer = std::function<bool(QPainter&, const std::shared_ptr<const CanvasPicture>&, std::size_t level,
                                             const QRectF& target)>;
    // `deviceOrigin` is where the painter's device pixel (0, 0) lies on the
    // window's device pixels (a GL surface's frame is a device of its own):
    // a corner halfway between two pixels goes to the one chosen on the
    // window's pixels, whichever device paints it.
    static void paint(QPainter& painter, const CanvasLayer& root, const QTransform& rootToWidget, double now,
                      const CanvasLayer* previewLayer, DisplayLayer* displayLayer, const LayerDrawer& drawLayer = {},
                      const PictureDrawer& drawPicture = {}, QPoint deviceOrigin = {});

    // Plays a recorded drawing back onto a transparent picture of the layer's
    // bounds (at the device's pixel ratio) and draws that through `layerToWidget`.
    static void paintDrawing(QPainter& painter, const CanvasDrawing& drawing, const QRectF& layerBounds,
                             const QTransform& layerToWidget);

    // The whole device pixel a picture's or a preview's corner goes to, from
    // where it lies on the device: the nearest, halves away from zero, so
    // that a quarter turn or a mirror of the device's axes chooses the same
    // pixel. Two ways of reaching one place differ by far less than the
    // margin kept for them here, so they choose the same pixel too.
    static double onWholePixel(double devicePixels) {
        const double whole = std::floor(std::abs(devicePixels) + 0.5 + 1e-6);
        return devicePixels < 0 ? -whole : whole;
    }

    // The first device pixel whose centre lies on or past an edge at
    // `devicePixels`: a picture covers the pixels from its first edge's to its
    // last edge's, a centre on the first edge taken and one on the last left.
    // Two ways of reaching an edge halfway between two centres differ by far
    // less than the margin kept here, so they take the same pixels.
    static int firstPixelAfter(double devicePixels) { return int(std::ceil(devicePixels - 0.5 - 1e-6)); }

    // A black shadow of `rect` (widget coordinates) blurred by `radius` pixels, at `opacity`.
    static void paintShadow(QPainter& painter, const QRectF& rect, double radius, double opacity);
};

}  // namespace vx::canvas
