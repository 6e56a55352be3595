/*
 * Converts a float image to an 8-bit picture when it is set and draws that picture with QPainter.
 * setImage does the conversion, so paint only works out where the picture goes: the content
 * rectangle if there is one, else the whole target when scaling to fill, else its own size from
 * the lower-left corner. The contents scale noted when the image was set is what later scale
 * changes are measured against.
 */
#include "ui/canvas/display/PlainDisplayLayer.h"

#include "engine/VXImage.h"
#include "ui/canvas/CanvasPainter.h"

#include <QPainter>

#include <cmath>

namespace vx::canvas {

unsigned char PlainDisplayLayer::byteFromSample(float value) {
    // Only NaN differs from itself. Saturating before the cast keeps it in range: 0.5 gives 127.5
    // and so 128, while 1.2 gives 306 and so 255.
    if (!(value == value)) return 0;
    const float scaled = std::nearbyint(value * 255.0f);
    if (scaled <= 0) return 0;
    if (scaled >= 255) return 255;
    return static_cast<unsigned char>(scaled);
}

QImage PlainDisplayLayer::pictureFromImage(const VXImage& image) {
    const auto w = int(image.imageWidth());
    const auto h = int(image.imageHeight());
    if (w <= 0 || h <= 0 || !image.data()) return {};
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        // Four floats to a pixel with no padding between rows; the first of the four is skipped,
        // and the next three are red, green and blue.
        const float* src = image.data() + std::size_t(y) * std::size_t(w) * 4;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x, src += 4)
            dst[x] = qRgb(byteFromSample(src[1]), byteFromSample(src[2]), byteFromSample(src[3]));
    }
    return out;
}

void PlainDisplayLayer::setImage(std::shared_ptr<VXImage> image) {
    // The same pointer returns early, so samples changed in place are not converted again.
    if (image == image_) return;
    image_ = std::move(image);
    imageContentScale_ = contentsScale_;
    picture_ = image_ ? pictureFromImage(*image_) : QImage();
}

void PlainDisplayLayer::paint(QPainter& painter, const QRectF& target) {
    if (picture_.isNull()) return;
    QRectF rect = target;
    if (const auto content = contentIn(target)) {
        rect = *content;
        // Its corner on the whole device pixel nearest, as the picture under it.
        const QTransform toDevice = painter.deviceTransform();
        // The corner is rounded in device space and mapped back, which needs an inverse; without
        // one the rectangle stays where it was.
        if (toDevice.isInvertible()) {
            const QPointF corner = toDevice.map(rect.bottomLeft());
            const QPointF placed(CanvasPainter::onWholePixel(corner.x()), CanvasPainter::onWholePixel(corner.y()));
            rect.translate(toDevice.inverted().map(placed) - rect.bottomLeft());
        }
    } else if (!scaleToFill_) {
        // Pixel size adjusted to the contents scale, from the lower-left corner.
        const double s = imageContentScale_ > 0 ? contentsScale_ / imageContentScale_ : 1;
        // A 300-pixel-wide picture set at scale 2 and painted at 1.5 has s = 0.75: 225 device
        // pixels, divided by 1.5 to give 150 logical units.
        const double dpr = contentsScale_ > 0 ? contentsScale_ : 1;
        const QSizeF size(std::round(picture_.width() * s) / dpr, std::round(picture_.height() * s) / dpr);
        rect = QRectF(QPointF(target.left(), target.bottom() - size.height()), size);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, picture_);
    painter.restore();
}

}  // namespace vx::canvas
