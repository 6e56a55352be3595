#include "ui/panels/brush/BrushCursor.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A colour with its alpha multiplied in, in 0..255.
struct Premultiplied {
    float r, g, b, a;
    static Premultiplied of(double r, double g, double b, double a) {
        const float s = float(a) * 255.0f;
        return {float(r) * s, float(g) * s, float(b) * s, s};
    }
};

// Source-over of `c` at `coverage` onto one premultiplied ARGB pixel.
inline void blend(QRgb& pixel, const Premultiplied& c, float coverage) {
    const float keep = 1.0f - c.a * coverage / 255.0f;
    auto channel = [&](int shift, float value) {
        const float v = value * coverage + float((pixel >> shift) & 0xff) * keep;
        return std::uint32_t(std::min(255.0f, v + 0.5f)) << shift;
    };
    pixel = channel(24, c.a) | channel(16, c.r) | channel(8, c.g) | channel(0, c.b);
}

// Paints the ring between radii `inner` and `outer` (points) about the centre
// (cx, cy) of the y-down image, each pixel covered by the share of its width
// that falls inside the ring along the radius. The circles of a cursor are
// concentric, smooth-edged and up to 800 pixels wide, and a cursor is made at
// every step of a size drag: rows are walked only over the ring's own spans.
void paintRing(QImage& image, double scale, double cx, double cy, double inner, double outer,
               const Premultiplied& color) {
    if (!(outer > inner) || outer <= 0) return;
    const double h = 0.5 / scale;  // half a pixel, in points
    const double reach = outer + h, hole = inner - h, solid = outer - h;
    const int width = image.width(), height = image.height();
    const int rowFrom = std::max(0, int(std::floor((cy - reach) * scale)));
    const int rowTo = std::min(height - 1, int(std::ceil((cy + reach) * scale)));
    auto column = [&](double x) { return (x + cx) * scale - 0.5; };  // x in points from the centre
    QRgb solidColor = 0;
    blend(solidColor, color, 1.0f);
    for (int j = rowFrom; j <= rowTo; ++j) {
        const double y = (j + 0.5) / scale - cy, y2 = y * y;
        if (y2 >= reach * reach) continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        const double xr = std::sqrt(reach * reach - y2);
        const int from = std::max(0, int(std::ceil(column(-xr)))), to = std::min(width - 1, int(std::floor(column(xr))));
        // Columns with no share of the ring (inside its hole), and for a disc
        // the columns wholly inside it.
        int holeFrom = to + 1, holeTo = to;
        if (hole > 0 && y2 < hole * hole) {
            const double xh = std::sqrt(hole * hole - y2);
            holeFrom = int(std::ceil(column(-xh)));
            holeTo = int(std::floor(column(xh)));
        }
        int solidFrom = to + 1, solidTo = to;
        if (inner <= 0 && solid > 0 && y2 < solid * solid) {
            const double xs = std::sqrt(solid * solid - y2);
            solidFrom = std::max(from, int(std::ceil(column(-xs))));
            solidTo = std::min(to, int(std::floor(column(xs))));
        }
        for (int i = from; i <= to; ++i) {
            if (i >= holeFrom && i <= holeTo) {
                i = holeTo;
                continue;
            }
            if (i >= solidFrom && i <= solidTo) {
                // Mostly still blank: the colour itself, worked out once.
                for (; i <= solidTo; ++i) {
                    if (line[i] == 0)
                        line[i] = solidColor;
                    else
                        blend(line[i], color, 1.0f);
                }
                --i;
                continue;
            }
            const double x = (i + 0.5) / scale - cx;
            const double r = std::sqrt(x * x + y2);
            const double share = (std::min(outer, r + h) - std::max(inner, r - h)) / (2 * h);
            if (share > 0) blend(line[i], color, float(std::min(1.0, share)));
        }
    }
}

// A stroke of `lineWidth` along the circle of radius `radius`.
void strokeCircle(QImage& image, double scale, double centre, double radius, double lineWidth,
                  const Premultiplied& color) {
    paintRing(image, scale, centre, centre, std::max(0.0, radius - lineWidth / 2), radius + lineWidth / 2, color);
}

}  // namespace

double BrushCursor::screenScale() {
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ratio >= 1.5 ? 2.0 : 1.0;
}

QImage BrushCursor::brushCursorImage(double d, double s, bool erase, bool showsAdjustArrows, double scale) {
    if (!std::isfinite(d) || d <= 0 || !std::isfinite(s)) return {};
    QImage image = blankImage(QSizeF(d, d), scale);
    // The circles share the centre of the d-point square.
    const double c = d / 2;
    // Outer ring, with the faint fill inside it.
    strokeCircle(image, scale, c, (d - 2) / 2, 1.5, Premultiplied::of(1, 1, 1, 0.7));
    paintRing(image, scale, c, c, 0, (d - 2) / 2, Premultiplied::of(1, 1, 1, 0.15));
    // Inner ring.
    strokeCircle(image, scale, c, (d - 4) / 2, 1.5, Premultiplied::of(0, 0, 0, 0.7));
    if (d > 20) {
        UpPainter p(image, d);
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
    if (k - 2 > 0) strokeCircle(image, scale, c, (k - 2) / 2, 1.0, Premultiplied::of(1, 1, 0, 0.5));
    return image;
}

QCursor BrushCursor::brushCursorWithDiameter(double d, double s, bool erase, bool showsAdjustArrows) {
    const double scale = screenScale();
    QImage image = brushCursorImage(d, s, erase, showsAdjustArrows, scale);
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    // Hot spots are in device-independent pixels for a pixmap with a ratio.
    // Handed over, the image becomes the pixmap without a copy.
    return QCursor(QPixmap::fromImage(std::move(image)), int(d / 2), int(d / 2));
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
