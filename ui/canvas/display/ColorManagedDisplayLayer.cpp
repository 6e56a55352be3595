#include "ui/canvas/display/ColorManagedDisplayLayer.h"

#include "platform/Bitmap.h"
#include "platform/Parallel.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/GLDisplayRenderer.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vx::canvas {

void ColorManagedDisplayLayer::setScaleToFill(bool scaleToFill) {
    if (scaleToFill == layer_.scaleToFill()) return;
    layer_.setScaleToFill(scaleToFill);
    layer_.setNeedsDisplay();
}

void ColorManagedDisplayLayer::setContentsScale(double scale) {
    if (scale == layer_.contentsScale()) return;
    layer_.setContentsScale(scale);
    layer_.setNeedsDisplay();
}

namespace {

void convertWithCube(vx::Bitmap& picture, const vx::ui::ColorCube& cube) {
    if (!picture.data || picture.bitsPerComponent != 8 || picture.floatComponents ||
        picture.colorModel != vx::Bitmap::ColorModel::RGB)
        return;
    const std::size_t samples = picture.samplesPerPixel();
    if (samples != 3 && samples != 4) return;
    const std::size_t first = samples == 4 && vx::alphaComesFirst(picture.alphaInfo) ? 1 : 0;
    std::uint8_t* bits = picture.data.get();
    const std::size_t width = picture.width, bytesPerRow = picture.bytesPerRow;
    vx::parallelRows(picture.height, [&](std::size_t y) {
        std::uint8_t* p = bits + y * bytesPerRow + first;
        for (std::size_t x = 0; x < width; ++x, p += samples) {
            std::uint8_t c[4];
            cube.sample(p[0], p[1], p[2], c);
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    });
}

}  // namespace

void ColorManagedDisplayLayer::convertPictureToDisplay(vx::Bitmap& picture) const {
    convertWithCube(picture, *vx::ui::DisplayColorMapping::shared().cube());
}

std::function<void(vx::Bitmap&)> ColorManagedDisplayLayer::pictureConversion() const {
    return
        [cube = vx::ui::DisplayColorMapping::shared().cube()](vx::Bitmap& picture) { convertWithCube(picture, *cube); };
}

namespace {

// The layer and its image on the device's pixels: the layer on whole pixels,
// the image's lower-left corner on the whole pixel nearest, as the picture
// under it (CanvasPainter::onWholePixel). Both are told upright (x right, y
// down) in pixels that `turn`, a quarter turn or a mirror, takes onto the
// device's; the image as a rectangle in the layer's pixels from its
// lower-left corner, as the renderers take it.
struct DevicePlacement {
    QTransform turn;
    QRect layer;
    QRectF content;
};

double sign(double v) { return v < 0 ? -1 : 1; }

// The pixels whose centres an extent [a, b) covers (first, one past the
// last), told along an upright axis that runs with the device's (`forward`)
// or against it: the picture's painter takes a centre on the extent's first
// device edge and leaves one on its last, so a mirrored axis turns the sides.
std::pair<int, int> coveredPixels(double a, double b, bool forward) {
    if (forward) return {CanvasPainter::firstPixelAfter(a), CanvasPainter::firstPixelAfter(b)};
    return {-CanvasPainter::firstPixelAfter(-a), -CanvasPainter::firstPixelAfter(-b)};
}

std::optional<DevicePlacement> placeOnDevice(const QTransform& toDevice, const QRectF& target, const QRectF& content,
                                             const std::optional<QRectF>& photo) {
    if (!toDevice.isAffine()) return std::nullopt;
    DevicePlacement p;
    if (toDevice.m12() == 0 && toDevice.m21() == 0)
        p.turn = QTransform(sign(toDevice.m11()), 0, 0, sign(toDevice.m22()), 0, 0);
    else if (toDevice.m11() == 0 && toDevice.m22() == 0)
        p.turn = QTransform(0, sign(toDevice.m12()), sign(toDevice.m21()), 0, 0, 0);
    else
        return std::nullopt;
    const QTransform upright = toDevice * p.turn.inverted();
    if (upright.m12() != 0 || upright.m21() != 0 || !(upright.m11() > 0) || !(upright.m22() > 0)) return std::nullopt;
    const QRectF layer = upright.mapRect(target);
    const int x0 = int(CanvasPainter::onWholePixel(layer.left())), x1 = int(CanvasPainter::onWholePixel(layer.right()));
    const int y0 = int(CanvasPainter::onWholePixel(layer.top())), y1 = int(CanvasPainter::onWholePixel(layer.bottom()));
    QRectF c = upright.mapRect(content);
    const QPointF snap(CanvasPainter::onWholePixel(c.left()) - c.left(),
                       CanvasPainter::onWholePixel(c.bottom()) - c.bottom());
    c.translate(snap);
    // The overlay's frame is rounded to whole points, the photo's corner to
    // whole device pixels: the area drawn takes in every pixel of both, so
    // that the preview covers each pixel the picture covered and no other.
    int left = std::min(x0, int(std::floor(c.left()))), right = std::max(x1, int(std::ceil(c.right())));
    int top = std::min(y0, int(std::floor(c.top()))), bottom = std::max(y1, int(std::ceil(c.bottom())));
    if (photo) {
        // Within the photo's own pixels, as the picture lies on them.
        const QRectF ph = upright.mapRect(*photo).translated(snap);
        const bool diagonal = p.turn.m12() == 0;
        const auto [px0, px1] = coveredPixels(ph.left(), ph.right(), (diagonal ? p.turn.m11() : p.turn.m12()) > 0);
        const auto [py0, py1] = coveredPixels(ph.top(), ph.bottom(), (diagonal ? p.turn.m22() : p.turn.m21()) > 0);
        left = std::max(left, px0), right = std::min(right, px1);
        top = std::max(top, py0), bottom = std::min(bottom, py1);
    }
    p.layer = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    p.content = QRectF(c.left() - left, bottom - c.bottom(), c.width(), c.height());
    return p;
}

// The painter's own mapping onto the device's pixels, under its current transform.
QTransform deviceBase(const QPainter& painter) {
    return painter.worldTransform().inverted() * painter.deviceTransform();
}

}  // namespace

bool ColorManagedDisplayLayer::paintWithGL(QPainter& painter, const QRectF& target,
                                           const std::optional<QRectF>& content) {
    QPaintEngine* engine = painter.paintEngine();
    if (!glRenderer_ || !engine || engine->type() != QPaintEngine::OpenGL2 || !QOpenGLContext::currentContext())
        return false;
    // The renderer draws upright rectangles only, with the image's first row on top.
    const QTransform toDevice = painter.deviceTransform();
    if (!toDevice.isAffine() || toDevice.m12() != 0 || toDevice.m21() != 0 || !(toDevice.m11() > 0) ||
        !(toDevice.m22() > 0))
        return false;
    const QPaintDevice* device = painter.device();
    // GL window coordinates count pixels from the framebuffer's bottom edge,
    // which lies at the rounded device height, not at the view's bottom
    // times the pixel ratio.
    const int framebufferHeight = int(std::lround(device->height() * device->devicePixelRatioF()));
    QRect rect;
    const QPoint origin = deviceOrigin();
    if (const auto p = content ? placeOnDevice(toDevice * QTransform::fromTranslate(origin.x(), origin.y()), target,
                                               *content, photoIn(target))
                               : std::nullopt) {
        rect = p->layer.translated(-origin);
        layer_.setContentRect(p->content);
    } else {
        const QRectF r = toDevice.mapRect(target);
        const int x0 = int(std::lround(r.left())), x1 = int(std::lround(r.right()));
        const int y0 = int(std::lround(r.top())), y1 = int(std::lround(r.bottom()));
        rect = QRect(x0, y0, x1 - x0, y1 - y0);
        layer_.setContentRect(std::nullopt);
    }
    const QRect layerRect(rect.x(), framebufferHeight - (rect.y() + rect.height()), rect.width(), rect.height());
    if (layerRect.isEmpty()) return true;
    painter.beginNativePainting();
    QOpenGLContext::currentContext()->functions()->glDisable(GL_BLEND);
    const auto outcome = glRenderer_->draw(layer_, layerRect, false);
    painter.endNativePainting();
    using Outcome = vx::ui::GLDisplayRenderer::Outcome;
    return outcome == Outcome::Drawn || outcome == Outcome::Cleared;
}

void ColorManagedDisplayLayer::paint(QPainter& painter, const QRectF& target) {
    lastPaintUsedGL_ = false;
    if (!layer_.image() || target.isEmpty()) return;
    const std::optional<QRectF> content = contentIn(target);
    if (paintWithGL(painter, target, content)) {
        lastPaintUsedGL_ = true;
        return;
    }
    const auto cube = layer_.colorCube();
    const QTransform origin = QTransform::fromTranslate(deviceOrigin().x(), deviceOrigin().y());
    if (const auto placed =
            content ? placeOnDevice(painter.deviceTransform() * origin, target, *content, photoIn(target)) : std::nullopt) {
        // Drawn on the device's pixels one to one.
        const DevicePlacement& p = *placed;
        if (p.layer.isEmpty()) return;
        layer_.setContentRect(p.content);
        if (layer_.needsDisplay() || rendered_.size() != p.layer.size() || renderedCube_ != cube ||
            renderedContent_ != p.content) {
            if (rendered_.size() != p.layer.size())
                rendered_ = QImage(p.layer.size(), QImage::Format_ARGB32_Premultiplied);
            if (rendered_.isNull()) return;
            vx::ui::SoftwareDisplayRenderer::renderInto(layer_, cube, rendered_);
            renderedCube_ = cube;
            renderedContent_ = p.content;
            layer_.displayed();
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setTransform(p.turn * origin.inverted() * deviceBase(painter).inverted());
        painter.drawImage(QPointF(p.layer.topLeft()), rendered_);
        painter.restore();
        return;
    }
    // The layer in device pixels; the renderer places the image in it as the GL viewport would.
    layer_.setContentRect(std::nullopt);
    const double scale = layer_.contentsScale() > 0 ? layer_.contentsScale() : 1.0;
    const QSize pixels(int(std::lround(target.width() * scale)), int(std::lround(target.height() * scale)));
    if (pixels.isEmpty()) return;
    if (layer_.needsDisplay() || rendered_.size() != pixels || renderedCube_ != cube || renderedContent_) {
        if (rendered_.size() != pixels) rendered_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (rendered_.isNull()) return;
        vx::ui::SoftwareDisplayRenderer::renderInto(layer_, cube, rendered_);
        renderedCube_ = cube;
        renderedContent_.reset();
        layer_.displayed();
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, rendered_);
    painter.restore();
}

}  // namespace vx::canvas
