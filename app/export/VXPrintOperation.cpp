/*
 * Turns the export bitmap into one centred page. The constructor does the preparation: it converts
 * the pixels to a QImage, turns it and evens out the printer's margins, so paint() only has to
 * place and draw. A bitmap that imageForBitmap cannot take becomes a null image, which passes
 * through orientedImage unchanged and stops paint() before it draws. The printer is held by
 * reference and must outlive the operation.
 */
#include "app/export/VXPrintOperation.h"

#include <QColorSpace>
#include <QPainter>
#include <QPrinter>
#include <QTransform>

#include <algorithm>
#include <cstring>

double VXPrintOperation::Margins::largest() const { return std::max({left, bottom, right, top}); }

// On 595 × 842 paper, an area at (18, 36) sized 559 × 788 gives left 18, bottom 36, right 18 and
// top 18, so the largest is 36.
VXPrintOperation::Margins VXPrintOperation::marginsOfImageableArea(QSizeF paper, QRectF imageable) {
    Margins m;
    m.left = imageable.x();
    m.bottom = imageable.y();
    m.right = paper.width() - imageable.width() - imageable.x();
    m.top = paper.height() - imageable.height() - imageable.y();
    return m;
}

VXPrintOperation::VXPrintOperation(std::shared_ptr<const vx::Bitmap> image, QPrinter& printer, int orientation)
    : bitmap_(std::move(image)), printer_(printer) {
    if (bitmap_) image_ = orientedImage(imageForBitmap(*bitmap_), orientation);
    const QPageLayout layout = printer.pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    // The printable area in y-up page coordinates.
    const QRectF imageable(paint.x(), full.height() - paint.bottom(), paint.width(), paint.height());
    margin_ = marginsOfImageableArea(full.size(), imageable).largest();
    // With full page off, the painter's origin is the corner of the printable area, which is why
    // paint() passes on only that area's size and no offset.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(margin_, margin_, margin_, margin_), QPageLayout::Point);
}

QRectF VXPrintOperation::fittedRect(QSizeF imageSize, QSizeF printable, double unitsPerPoint) {
    const QSizeF natural = imageSize * unitsPerPoint;
    if (natural.isEmpty()) return {};
    // The 1.0 keeps small images from growing. A 3000 × 2000 image at 600 dpi is 25000 × 16667
    // device pixels; on a 4500 × 6000 area the scale is 0.18, giving 4500 × 3000 placed at (0,
    // 1500).
    const double scale = std::min({1.0, printable.width() / natural.width(), printable.height() / natural.height()});
    const QSizeF size = natural * scale;
    return QRectF(QPointF((printable.width() - size.width()) / 2, (printable.height() - size.height()) / 2), size);
}

void VXPrintOperation::paint(QPainter& painter, QPrinter& printer) const {
    if (image_.isNull()) return;
    const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
    // A point is 1/72 inch, so the resolution over 72 is the number of device pixels to a point.
    const QRectF target = fittedRect(QSizeF(image_.size()), printable.size(), printer.resolution() / 72.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

bool VXPrintOperation::runOperation() {
    QPainter painter;
    if (!painter.begin(&printer_)) return false;
    paint(painter, printer_);
    return painter.end();
}

QImage VXPrintOperation::orientedImage(const QImage& image, int orientation) {
    if (image.isNull()) return image;
    // In the image's own y-down coordinates: where (x, y) goes.
    QTransform turn;
    // Qt maps x' = m11·x + m21·y and y' = m12·x + m22·y, so case 6 sends (1, 0) to (0, 1): right
    // becomes down. No offsets are needed, because transformed() shifts the result back into view
    // itself.
    switch (orientation) {
    case 2: turn = QTransform(-1, 0, 0, 1, 0, 0); break;   // mirrored left to right
    case 3: turn = QTransform(-1, 0, 0, -1, 0, 0); break;  // half round
    case 4: turn = QTransform(1, 0, 0, -1, 0, 0); break;   // mirrored top to bottom
    case 5: turn = QTransform(0, 1, 1, 0, 0, 0); break;    // transposed
    case 6: turn = QTransform(0, 1, -1, 0, 0, 0); break;   // a quarter clockwise
    case 7: turn = QTransform(0, -1, -1, 0, 0, 0); break;  // transposed the other way
    case 8: turn = QTransform(0, -1, 1, 0, 0, 0); break;   // a quarter counter-clockwise
    default: return image;
    }
    // Whole quarter turns and mirrors move pixels exactly.
    QImage turned = image.transformed(turn, Qt::FastTransformation);
    turned.setColorSpace(image.colorSpace());
    return turned;
}

QImage VXPrintOperation::imageForBitmap(const vx::Bitmap& bitmap) {
    const std::size_t samples = bitmap.samplesPerPixel();
    // Two samples are refused because the colour reads below take three in a row unless there is
    // just one.
    if (!bitmap.data || bitmap.floatComponents || (samples != 1 && samples < 3) ||
        (bitmap.bitsPerComponent != 8 && bitmap.bitsPerComponent != 16))
        return {};
    // A skipped fourth sample is padding, not transparency, so such a bitmap becomes plain RGB.
    const bool hasAlpha = samples == 4 && bitmap.alphaInfo != vx::kAlphaNone &&
                          bitmap.alphaInfo != vx::kAlphaNoneSkipFirst && bitmap.alphaInfo != vx::kAlphaNoneSkipLast;
    const bool alphaFirst = vx::alphaComesFirst(bitmap.alphaInfo);
    const bool premultiplied =
        bitmap.alphaInfo == vx::kAlphaPremultipliedFirst || bitmap.alphaInfo == vx::kAlphaPremultipliedLast;
    QImage image(int(bitmap.width), int(bitmap.height),
                 hasAlpha ? (premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888)
                          : QImage::Format_RGB888);
    if (image.isNull()) return {};
    const std::size_t bytes = bitmap.bitsPerComponent / 8;
    // 16-bit samples are native words, taken to the nearest 8-bit level (their
    // high byte alone would print half a level dark).
    auto sample = [&](const std::uint8_t* p, std::size_t index) -> std::uint8_t {
        if (bytes == 1) return p[index];
        std::uint16_t v;
        // Copied bytewise, since a row pointer need not be aligned for 16-bit reads.
        std::memcpy(&v, p + index * 2, 2);
        // 511 gives (130305 + 32767) / 65535 = 2, where its high byte is 1. The largest sum fits
        // easily in 32 bits.
        return std::uint8_t((std::uint32_t(v) * 255u + 32767u) / 65535u);
    };
    const std::size_t colourAt = (samples == 4 && alphaFirst) ? 1 : 0;
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = bitmap.data.get() + y * bitmap.bytesPerRow;
        // Both sides are addressed row by row because either may be padded: five RGB888 pixels
        // take 15 bytes, but QImage aligns the row to 16.
        std::uint8_t* out = image.scanLine(int(y));
        for (std::size_t x = 0; x < bitmap.width; ++x) {
            const std::uint8_t* p = row + x * samples * bytes;
            // A single grey sample is repeated in all three channels.
            const std::uint8_t r = sample(p, samples == 1 ? 0 : colourAt);
            const std::uint8_t g = sample(p, samples == 1 ? 0 : colourAt + 1);
            const std::uint8_t b = sample(p, samples == 1 ? 0 : colourAt + 2);
            *out++ = r;
            *out++ = g;
            *out++ = b;
            // Qt's RGBA8888 formats keep alpha last in memory, wherever the source had it.
            if (hasAlpha) *out++ = sample(p, alphaFirst ? 0 : 3);
        }
    }
    // This only labels the samples with their profile; their values are not converted.
    if (bitmap.colorSpace) {
        const auto& icc = bitmap.colorSpace->iccProfile();
        image.setColorSpace(QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(icc.data()), qsizetype(icc.size()))));
    }
    return image;
}
