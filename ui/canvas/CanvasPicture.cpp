/*
 * Turns an image into an opaque RGB32 picture with a chain of ever smaller copies, so that a
 * painter can start from a level close to the size shown. The constructor builds the whole chain
 * by repeated halving, full size first, and the lookup only reads it. Decoded bitmaps enter
 * through a factory that answers null for layouts it cannot read.
 */
#include "ui/canvas/CanvasPicture.h"

#include "platform/Bitmap.h"
#include "platform/Parallel.h"

#include <algorithm>

namespace vx::canvas {

namespace {

constexpr int kSmallestLevel = 32;

}  // namespace

CanvasPicture::CanvasPicture(QImage image) {
    if (image.isNull()) image = QImage(1, 1, QImage::Format_RGB32);
    if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
    levels_.push_back(std::move(image));
    // Stops once either side is 32 or less: 1000x500 gives 500x250, 250x125, 125x63 and 63x32.
    while (levels_.back().width() > kSmallestLevel && levels_.back().height() > kSmallestLevel)
        levels_.push_back(halved(levels_.back()));
}

std::shared_ptr<const CanvasPicture> CanvasPicture::fromBitmap(const vx::Bitmap& bitmap) {
    if (!bitmap.data || bitmap.bitsPerComponent != 8 || bitmap.width == 0 || bitmap.height == 0) return nullptr;
    const std::size_t samples = bitmap.samplesPerPixel();
    if (samples != 3 && samples != 4) return nullptr;
    const bool first = samples == 4 && vx::alphaComesFirst(bitmap.alphaInfo);
    QImage image(int(bitmap.width), int(bitmap.height), QImage::Format_RGB32);
    if (image.isNull()) return nullptr;
    vx::parallelRows(bitmap.height, [&](std::size_t y) {
        // With alpha first, one byte is skipped so that src[0] is red; alpha itself is dropped.
        const std::uint8_t* src = bitmap.data.get() + y * bitmap.bytesPerRow + (first ? 1 : 0);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::size_t x = 0; x < bitmap.width; ++x, src += samples) dst[x] = qRgb(src[0], src[1], src[2]);
    });
    return std::make_shared<CanvasPicture>(std::move(image));
}

QImage CanvasPicture::halved(const QImage& image) {
    const int w = image.width(), h = image.height();
    const int hw = std::max(1, (w + 1) / 2), hh = std::max(1, (h + 1) / 2);
    QImage out(hw, hh, QImage::Format_RGB32);
    vx::parallelRows(std::size_t(hh), [&](std::size_t row) {
        const int y = int(row);
        const auto* r0 = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y, h - 1)));
        const auto* r1 = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y + 1, h - 1)));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < hw; ++x) {
            // An odd side repeats its last pixel: at w = 5, x = 2 reads column 4 twice.
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const QRgb a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            // Adding 2 before the shift rounds the mean of four to nearest.
            const int red = (qRed(a) + qRed(b) + qRed(c) + qRed(d) + 2) >> 2;
            const int green = (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d) + 2) >> 2;
            const int blue = (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d) + 2) >> 2;
            dst[x] = qRgb(red, green, blue);
        }
    });
    return out;
}

// Searches from the smallest level up; a size beyond the full picture gets the full picture. The
// result must stay a reference into levels_, since CanvasPainter derives the level's index from
// its address.
const QImage& CanvasPicture::levelForSize(double deviceWidth, double deviceHeight) const {
    for (std::size_t i = levels_.size(); i-- > 0;) {
        const QImage& level = levels_[i];
        if (level.width() >= deviceWidth && level.height() >= deviceHeight) return level;
    }
    return levels_.front();
}

}  // namespace vx::canvas
