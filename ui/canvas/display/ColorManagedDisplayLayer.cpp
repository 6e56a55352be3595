#include "ui/canvas/display/ColorManagedDisplayLayer.h"

#include "platform/Bitmap.h"
#include "platform/Parallel.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/GLDisplayRenderer.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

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

bool ColorManagedDisplayLayer::paintWithGL(QPainter& painter, const QRectF& target) {
    QPaintEngine* engine = painter.paintEngine();
    if (!glRenderer_ || !engine || engine->type() != QPaintEngine::OpenGL2 || !QOpenGLContext::currentContext())
        return false;
    // The renderer draws upright rectangles only, with the image's first row on top.
    const QTransform t = painter.transform();
    if (t.isRotating() || t.m11() <= 0 || t.m22() <= 0) return false;
    const QPaintDevice* device = painter.device();
    const double dpr = device->devicePixelRatioF();
    const QRectF r = t.mapRect(target);
    // GL window coordinates: in pixels, from the bottom edge.
    const QRect layerRect(int(std::lround(r.x() * dpr)), int(std::lround((device->height() - r.bottom()) * dpr)),
                          int(std::lround(r.width() * dpr)), int(std::lround(r.height() * dpr)));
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
    if (paintWithGL(painter, target)) {
        lastPaintUsedGL_ = true;
        return;
    }
    // The layer in device pixels; the renderer places the image in it as the GL viewport would.
    const double scale = layer_.contentsScale() > 0 ? layer_.contentsScale() : 1.0;
    const QSize pixels(int(std::lround(target.width() * scale)), int(std::lround(target.height() * scale)));
    if (pixels.isEmpty()) return;
    const auto cube = layer_.colorCube();
    if (layer_.needsDisplay() || rendered_.size() != pixels || renderedCube_ != cube) {
        if (rendered_.size() != pixels) rendered_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (rendered_.isNull()) return;
        vx::ui::SoftwareDisplayRenderer::renderInto(layer_, cube, rendered_);
        renderedCube_ = cube;
        layer_.displayed();
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, rendered_);
    painter.restore();
}

}  // namespace vx::canvas
