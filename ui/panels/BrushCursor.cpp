#include "ui/panels/BrushCursor.h"

#include "ui/toolkit/SkinProvider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace vx::ui {

namespace {

// Paints in y-up points on an image of `side` points: rectangles are given
// with their origin bottom-left, as the drawing rules state them.
class UpPainter {
public:
    UpPainter(QImage& image, double side) : painter_(&image), side_(side) {
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    QRectF flipped(double x, double y, double w, double h) const { return QRectF(x, side_ - y - h, w, h); }
    void strokeOval(QRectF upRect, double lineWidth, const QColor& color) {
        painter_.setPen(QPen(color, lineWidth));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawEllipse(flipped(upRect.x(), upRect.y(), upRect.width(), upRect.height()));
    }
    void fillOval(QRectF upRect, const QColor& color) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(color);
        painter_.drawEllipse(flipped(upRect.x(), upRect.y(), upRect.width(), upRect.height()));
    }
    void fillRect(double x, double y, double w, double h, const QColor& color) {
        // Marks are whole points: no smoothing, so they stay crisp.
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.fillRect(flipped(x, y, w, h), color);
        painter_.setRenderHint(QPainter::Antialiasing, true);
    }
    void drawImage(double x, double y, const QImage& image) {
        const QSizeF size = image.deviceIndependentSize();
        painter_.drawImage(flipped(x, y, size.width(), size.height()), image);
    }

private:
    QPainter painter_;
    double side_;
};

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QImage blankImage(QSizeF points, double scale) {
    QImage image(QSize(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace

double BrushCursor::screenScale() {
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ratio >= 1.5 ? 2.0 : 1.0;
}

QImage BrushCursor::brushCursorImage(double d, double s, bool erase, bool showsAdjustArrows, double scale) {
    if (!std::isfinite(d) || d <= 0 || !std::isfinite(s)) return {};
    QImage image = blankImage(QSizeF(d, d), scale);
    {
        UpPainter p(image, d);
        // Outer ring, with the faint fill inside it.
        p.strokeOval(QRectF(1, 1, d - 2, d - 2), 1.5, rgba(1, 1, 1, 0.7));
        p.fillOval(QRectF(1, 1, d - 2, d - 2), rgba(1, 1, 1, 0.15));
        // Inner ring.
        p.strokeOval(QRectF(2, 2, d - 4, d - 4), 1.5, rgba(0, 0, 0, 0.7));
        if (d > 20) {
            if (showsAdjustArrows) {
                const auto skins = SkinProvider::shared();
                const QImage arrows = skins ? skins->image("leftright_cursor", scale) : QImage();
                if (!arrows.isNull()) {
                    const QSizeF size = arrows.deviceIndependentSize();
                    p.drawImage(std::floor((d - size.width()) / 2), std::floor((d - size.height()) / 2), arrows);
                }
            } else {
                // Computed in single precision, as the mark's rules fix it.
                const double m = double(std::floor(float(d) / 2.0f));
                const QColor white = rgba(1, 1, 1, 0.7), black = rgba(0, 0, 0, 0.7);
                if (!erase) p.fillRect(m - 1, m - 3, 3, 7, white);
                p.fillRect(m - 3, m - 1, 7, 3, white);
                if (!erase) p.fillRect(m, m - 2, 1, 5, black);
                p.fillRect(m - 2, m, 5, 1, black);
            }
        }
        // Softness ring: the inner edge of the soft zone.
        const double k = d * (1 - 0.005 * s);
        if (k - 2 > 0) {
            const double origin = (d - k) / 2 + 1;
            p.strokeOval(QRectF(origin, origin, k - 2, k - 2), 1.0, rgba(1, 1, 0, 0.5));
        }
    }
    return image;
}

QCursor BrushCursor::brushCursorWithDiameter(double d, double s, bool erase, bool showsAdjustArrows) {
    const double scale = screenScale();
    const QImage image = brushCursorImage(d, s, erase, showsAdjustArrows, scale);
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    // Hot spots are in device-independent pixels for a pixmap with a ratio.
    return QCursor(QPixmap::fromImage(image), int(d / 2), int(d / 2));
}

QImage BrushCursor::rotatedImage(const QString& imageName, double radians, double scale) {
    auto skins = SkinProvider::shared();
    if (!skins || !std::isfinite(radians)) return {};
    const QImage source = skins->image(imageName.toStdString(), scale);
    if (source.isNull()) return {};
    const QSizeF size = source.deviceIndependentSize();
    QImage image = blankImage(size, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(size.width() / 2, size.height() / 2);
    // Counter-clockwise on the screen: y points down here.
    p.rotate(-radians * 180.0 / std::numbers::pi);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), source);
    p.end();
    return image;
}

QCursor BrushCursor::cursorWithImageName(const QString& imageName, double radians) {
    const QImage image = rotatedImage(imageName, radians, screenScale());
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    const QSizeF size = image.deviceIndependentSize();
    return QCursor(QPixmap::fromImage(image), int(size.width() / 2), int(size.height() / 2));
}

}  // namespace vx::ui
