#include "ui/canvas/CanvasPainter.h"

#include "platform/Parallel.h"
#include "ui/canvas/CanvasDrawing.h"
#include "ui/canvas/CanvasLayer.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/display/DisplayLayer.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx::canvas {

namespace {

// A layer's own coordinates to its superlayer's, as shown at `now`.
QTransform layerToSuperlayer(const CanvasLayer& layer, double now) {
    const CanvasTransform t = layer.presentationTransform(now);
    const Point p = layer.presentationPosition(now);
    const Rect b = layer.bounds();
    const double ax = b.x() + layer.anchorPoint().x * b.width();
    const double ay = b.y() + layer.anchorPoint().y * b.height();
    return QTransform::fromTranslate(-ax, -ay) * QTransform(t.m11, t.m12, t.m21, t.m22, t.m41, t.m42) *
           QTransform::fromTranslate(p.x, p.y);
}

double transformScale(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

// The blurred edge of a large black square: a (4m + 1)² image whose square
// runs from m to 3m + 1, so that each corner quarter is one slice.
const QImage& shadowTemplate(int margin) {
    static QHash<int, QImage> cache;
    auto it = cache.find(margin);
    if (it != cache.end()) return *it;
    const int size = 4 * margin + 1;
    const double sigma = std::max(0.5, margin / 3.0);
    const double x0 = margin, x1 = 3 * margin + 1;
    std::vector<double> profile(size);
    for (int i = 0; i < size; ++i) {
        const double c = i + 0.5;
        profile[i] = 0.5 * (std::erf((c - x0) / (sigma * std::sqrt(2.0))) - std::erf((c - x1) / (sigma * std::sqrt(2.0))));
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) row[x] = qRgba(0, 0, 0, int(std::lround(255 * profile[x] * profile[y])));
    }
    return *cache.insert(margin, image);
}

// The device pixels a painting lands on: the painter's own mapping of its
// coordinates onto them (the pixel ratio, a widget's place in its window).
struct PixelGrid {
    QTransform base;
};

bool isOnAxes(const QTransform& t) {
    return t.isAffine() && ((t.m12() == 0 && t.m21() == 0) || (t.m11() == 0 && t.m22() == 0));
}

// `toWidget` moved by less than a device pixel so that the point `anchor` (in
// the space it maps) lands on the whole device pixel nearest; unchanged when
// it turns by other than quarter turns or shears, which no grid fits.
QTransform onPixelGrid(const QTransform& toWidget, QPointF anchor, const PixelGrid& grid) {
    const QTransform toDevice = toWidget * grid.base;
    if (!isOnAxes(toDevice)) return toWidget;
    const QPointF at = toDevice.map(anchor);
    const QPointF shift(CanvasPainter::onWholePixel(at.x()) - at.x(), CanvasPainter::onWholePixel(at.y()) - at.y());
    if (!std::isfinite(shift.x()) || !std::isfinite(shift.y()) || shift.isNull()) return toWidget;
    return toDevice * QTransform::fromTranslate(shift.x(), shift.y()) * grid.base.inverted();
}

// `r` (the painter's current coordinates) widened or narrowed to the device
// pixels whose centres it covers, a centre on its first edge taken and one on
// its last left: a clip the raster engine rounds to whole pixels its own way
// would take or leave a row where an edge ends on half a pixel.
QRectF onCoveredPixels(const QPainter& painter, const QRectF& r) {
    const QTransform toDevice = painter.deviceTransform();
    if (!isOnAxes(toDevice) || !toDevice.isInvertible()) return r;
    const QRectF d = toDevice.mapRect(r);
    auto first = [](double v) { return double(CanvasPainter::firstPixelAfter(v)); };
    return toDevice.inverted().mapRect(
        QRectF(QPointF(first(d.left()), first(d.top())), QPointF(first(d.right()), first(d.bottom()))));
}

// One output pixel's two neighbouring source pixels along an axis, and the
// weight of the second.
struct Tap {
    int first, second;
    float weight;
};

// The taps of `count` output pixels whose centres fall at source coordinate
// start + step * (i + 0.5), clamped to the source's `size` pixels.
std::vector<Tap> tapsFor(int count, double start, double step, int size) {
    std::vector<Tap> taps(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const double at = start + step * (i + 0.5) - 0.5;
        const double floor = std::floor(at);
        const int first = int(floor);
        taps[std::size_t(i)] = {std::clamp(first, 0, size - 1), std::clamp(first + 1, 0, size - 1), float(at - floor)};
    }
    return taps;
}

// Draws `level` into `target` (the painter's current coordinates, its first
// row at the top) with the painter. On a raster device and at other than one
// device pixel per picture pixel the bilinear filter is computed here, in
// full precision, as the GL canvas's texture unit computes it: the raster
// engine's own filter rounds its weights so coarsely that a photo's
// one-pixel noise would look up to 7 levels unlike the GL canvas's.
void drawLevel(QPainter& painter, const QImage& level, const QRectF& target, const QRectF& cover,
               const PixelGrid& grid) {
    const int lw = level.width(), lh = level.height();
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = painter.device();
    const QTransform levelToDevice =
        QTransform(target.width() / lw, 0, 0, target.height() / lh, target.x(), target.y()) * painter.deviceTransform();
    const bool upright = levelToDevice.m12() == 0 && levelToDevice.m21() == 0;
    auto whole = [](double v) { return v == std::round(v); };
    const bool copy = upright && std::abs(levelToDevice.m11()) == 1 && std::abs(levelToDevice.m22()) == 1 &&
                      whole(levelToDevice.dx()) && whole(levelToDevice.dy());
    if (!engine || engine->type() != QPaintEngine::Raster || !device || lw <= 0 || lh <= 0 ||
        !isOnAxes(levelToDevice) || !isOnAxes(grid.base) || copy || level.format() != QImage::Format_RGB32) {
        // The painter is clipped to `cover`.
        painter.drawImage(target, level);
        return;
    }
    // The device pixels whose centres the picture covers, within the clip and the device.
    const QRectF shown = painter.deviceTransform().mapRect(cover);
    QRectF visible = grid.base.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) visible &= painter.deviceTransform().mapRect(painter.clipBoundingRect());
    const int x0 = std::max(CanvasPainter::firstPixelAfter(shown.left()), int(std::floor(visible.left())));
    const int x1 = std::min(CanvasPainter::firstPixelAfter(shown.right()), int(std::ceil(visible.right())));
    const int y0 = std::max(CanvasPainter::firstPixelAfter(shown.top()), int(std::floor(visible.top())));
    const int y1 = std::min(CanvasPainter::firstPixelAfter(shown.bottom()), int(std::ceil(visible.bottom())));
    if (x0 >= x1 || y0 >= y1) return;
    QImage out(x1 - x0, y1 - y0, QImage::Format_RGB32);
    if (out.isNull()) return;
    // Upright, columns walk the picture's columns; a quarter turn makes them walk its rows.
    const QTransform toLevel = levelToDevice.inverted();
    const std::vector<Tap> across = upright
                                        ? tapsFor(out.width(), toLevel.m11() * x0 + toLevel.dx(), toLevel.m11(), lw)
                                        : tapsFor(out.width(), toLevel.m12() * x0 + toLevel.dy(), toLevel.m12(), lh);
    const std::vector<Tap> down = upright ? tapsFor(out.height(), toLevel.m22() * y0 + toLevel.dy(), toLevel.m22(), lh)
                                          : tapsFor(out.height(), toLevel.m21() * y0 + toLevel.dx(), toLevel.m21(), lw);
    const uchar* bits = level.constBits();
    const std::size_t stride = std::size_t(level.bytesPerLine());
    auto at = [&](int column, int row) {
        return reinterpret_cast<const QRgb*>(bits + std::size_t(row) * stride)[column];
    };
    auto mix = [](QRgb a, QRgb b, QRgb c, QRgb d, float fx, float fy) {
        auto channel = [&](int shift) {
            const float top = float((a >> shift) & 0xff) * (1 - fx) + float((b >> shift) & 0xff) * fx;
            const float low = float((c >> shift) & 0xff) * (1 - fx) + float((d >> shift) & 0xff) * fx;
            return QRgb(top * (1 - fy) + low * fy + 0.5f) << shift;
        };
        return 0xff000000u | channel(16) | channel(8) | channel(0);
    };
    vx::parallelRows(std::size_t(out.height()), [&](std::size_t y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        const Tap& v = down[y];
        for (std::size_t x = 0; x < across.size(); ++x) {
            const Tap& u = across[x];
            row[x] = upright ? mix(at(u.first, v.first), at(u.second, v.first), at(u.first, v.second),
                                   at(u.second, v.second), u.weight, v.weight)
                             : mix(at(v.first, u.first), at(v.first, u.second), at(v.second, u.first),
                                   at(v.second, u.second), u.weight, v.weight);
        }
    });
    painter.save();
    // Device pixels one to one.
    painter.setTransform(grid.base.inverted());
    painter.drawImage(QPointF(x0, y0), out);
    painter.restore();
}

void paintLayer(QPainter& painter, const CanvasLayer& layer, const QTransform& toWidget, double now,
                const CanvasLayer* previewLayer, DisplayLayer* displayLayer, double opacity,
                const CanvasPainter::LayerDrawer& drawLayer, const CanvasPainter::PictureDrawer& drawPicture,
                const PixelGrid& grid) {
    if (layer.isHidden()) return;
    opacity *= layer.opacity();
    const Rect b = layer.bounds();
    const QRectF bounds(b.x(), b.y(), b.width(), b.height());
    const bool isPreview = &layer == previewLayer;
    const bool hasContents = layer.contents() || (isPreview && displayLayer);

    // A layer with a picture puts its anchor on a whole device pixel, its
    // shadow with it: at one device pixel per picture pixel, a picture off the
    // pixel grid would be filtered (a one-pixel line drawn as two half-strength
    // ones) by one renderer and not by the other. The preview's layer stays
    // where it is; the display layer puts the preview's corner on the grid.
    const Point anchor = layer.pixelAnchor();
    const QTransform placed = layer.contents() ? onPixelGrid(toWidget, QPointF(anchor.x, anchor.y), grid) : toWidget;

    const CanvasShadow& shadow = layer.shadow();
    if (hasContents && shadow.pathIsBounds && shadow.opacity > 0 && !bounds.isEmpty()) {
        const QRectF cast = placed.mapRect(bounds.translated(shadow.offset.x, shadow.offset.y));
        painter.save();
        painter.setTransform(QTransform());
        CanvasPainter::paintShadow(painter, cast, shadow.radius * transformScale(placed), shadow.opacity * opacity);
        painter.restore();
    }

    // The picture's first row belongs at the top (the bounds' maxY).
    const QTransform rowsDown = QTransform(1, 0, 0, -1, b.x(), b.y() + b.height()) * placed;
    const QRectF target(0, 0, b.width(), b.height());
    if (layer.contents() && !bounds.isEmpty()) {
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const double scale = transformScale(toWidget) * dpr;
        const auto& levels = layer.contents()->levels();
        const QImage& level = layer.contents()->levelForSize(b.width() * scale * 0.999, b.height() * scale * 0.999);
        const std::size_t index = std::size_t(&level - levels.data());
        // Each pixel of a level stands for 2^index pixels of the full one,
        // the last one too: where the full picture's side is odd, a level
        // reaches past the picture's edge (its last pixel repeats the edge)
        // and is drawn so, at the picture's own scale, cut at the edge.
        const double reach = double(std::size_t(1) << std::min<std::size_t>(index, 30));
        const QRectF levelTarget(0, 0, b.width() * level.width() * reach / levels.front().width(),
                                 b.height() * level.height() * reach / levels.front().height());
        painter.save();
        painter.setOpacity(opacity);
        painter.setTransform(rowsDown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Cut on the device pixels whose centres the picture covers, whichever painter draws it.
        painter.setClipRect(onCoveredPixels(painter, target), Qt::IntersectClip);
        if (!drawPicture || !drawPicture(painter, layer.contents(), index, levelTarget))
            drawLevel(painter, level, levelTarget, target, grid);
        painter.restore();
    }
    if (isPreview && displayLayer && !bounds.isEmpty()) {
        painter.save();
        painter.setOpacity(opacity);
        painter.setTransform(rowsDown);
        displayLayer->paint(painter, target);
        painter.restore();
    }
    if (drawLayer && !layer.contents() && !isPreview && !bounds.isEmpty()) {
        CanvasDrawing drawing;
        if (drawLayer(layer, drawing)) {
            painter.save();
            painter.setOpacity(opacity);
            CanvasPainter::paintDrawing(painter, drawing, bounds, toWidget);
            painter.restore();
        }
    }

    if (layer.sublayers().empty()) return;
    painter.save();
    if (layer.masksToBounds()) {
        // On whole device pixels: an edge between two pixels (an odd height at
        // a pixel ratio of 1.5) would be covered by half on one renderer and
        // wholly on the other.
        const QRectF onDevice = (toWidget * grid.base).mapRect(bounds);
        const QRectF whole(
            QPointF(CanvasPainter::onWholePixel(onDevice.left()), CanvasPainter::onWholePixel(onDevice.top())),
            QPointF(CanvasPainter::onWholePixel(onDevice.right()), CanvasPainter::onWholePixel(onDevice.bottom())));
        painter.setTransform(grid.base.inverted());
        painter.setClipRect(whole, Qt::IntersectClip);
    }
    for (const auto& sub : layer.sublayers())
        paintLayer(painter, *sub, layerToSuperlayer(*sub, now) * toWidget, now, previewLayer, displayLayer, opacity,
                   drawLayer, drawPicture, grid);
    painter.restore();
}

}  // namespace

void CanvasPainter::paintShadow(QPainter& painter, const QRectF& rect, double radius, double opacity) {
    if (opacity <= 0 || rect.isEmpty()) return;
    // The layer radius is a blur radius of about two standard deviations.
    const int m = std::max(1, int(std::ceil(1.5 * radius)));
    const QImage& t = shadowTemplate(m);
    const QRectF outer = rect.adjusted(-m, -m, m, m);
    const double c = 2 * m;  // slice size in the template and on screen
    const double ow = outer.width(), oh = outer.height();
    const double cw = std::min(c, ow / 2), ch = std::min(c, oh / 2);
    const double l = outer.left(), r = outer.right(), top = outer.top(), bot = outer.bottom();
    const int ts = t.width();
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    auto slice = [&](QRectF dst, QRectF src) {
        if (dst.width() > 0 && dst.height() > 0) painter.drawImage(dst, t, src);
    };
    const double mid = 2 * m, one = 1;
    // Corners.
    slice(QRectF(l, top, cw, ch), QRectF(0, 0, cw, ch));
    slice(QRectF(r - cw, top, cw, ch), QRectF(ts - cw, 0, cw, ch));
    slice(QRectF(l, bot - ch, cw, ch), QRectF(0, ts - ch, cw, ch));
    slice(QRectF(r - cw, bot - ch, cw, ch), QRectF(ts - cw, ts - ch, cw, ch));
    // Edges, stretched from the template's one-pixel middle row and column.
    slice(QRectF(l + cw, top, ow - 2 * cw, ch), QRectF(mid, 0, one, ch));
    slice(QRectF(l + cw, bot - ch, ow - 2 * cw, ch), QRectF(mid, ts - ch, one, ch));
    slice(QRectF(l, top + ch, cw, oh - 2 * ch), QRectF(0, mid, cw, one));
    slice(QRectF(r - cw, top + ch, cw, oh - 2 * ch), QRectF(ts - cw, mid, cw, one));
    // The middle is covered by the layer itself, except where the offset shows it.
    painter.fillRect(QRectF(l + cw, top + ch, ow - 2 * cw, oh - 2 * ch), QColor(0, 0, 0));
    painter.restore();
}

void CanvasPainter::paint(QPainter& painter, const CanvasLayer& root, const QTransform& rootToWidget, double now,
                          const CanvasLayer* previewLayer, DisplayLayer* displayLayer, const LayerDrawer& drawLayer,
                          const PictureDrawer& drawPicture, QPoint deviceOrigin) {
    painter.save();
    PixelGrid grid;
    grid.base = painter.worldTransform().inverted() * painter.deviceTransform() *
                QTransform::fromTranslate(deviceOrigin.x(), deviceOrigin.y());
    paintLayer(painter, root, rootToWidget, now, previewLayer, displayLayer, 1.0, drawLayer, drawPicture, grid);
    painter.restore();
}

namespace {

QColor qColor(const CanvasColor& c) {
    QColor q;
    q.setRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
    return q;
}

}  // namespace

void CanvasPainter::paintDrawing(QPainter& painter, const CanvasDrawing& drawing, const QRectF& layerBounds,
                                 const QTransform& layerToWidget) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is drawn on its own transparent picture, as a layer of its own:
    // clearing a rectangle must not wipe what lies beneath.
    const QSize pixels(int(std::ceil(layerBounds.width() * dpr)), int(std::ceil(layerBounds.height() * dpr)));
    if (pixels.isEmpty()) return;
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Layer points (y up) onto the picture's pixels (y down).
        p.setTransform(QTransform::fromTranslate(-layerBounds.x(), -layerBounds.y()) *
                       QTransform(dpr, 0, 0, -dpr, 0, layerBounds.height() * dpr));
        for (const CanvasDrawing::Item& item : drawing.items()) {
            switch (item.kind) {
            case CanvasDrawing::Kind::FillRect:
            case CanvasDrawing::Kind::ClearRect: {
                p.setCompositionMode(QPainter::CompositionMode_Source);
                const QRectF r(item.rect.x(), item.rect.y(), item.rect.width(), item.rect.height());
                p.fillRect(r, item.kind == CanvasDrawing::Kind::ClearRect ? QColor(Qt::transparent) : qColor(item.fill));
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                break;
            }
            case CanvasDrawing::Kind::Line: {
                const Point a = item.from, b = item.to;
                if (a.y == b.y) {
                    p.fillRect(QRectF(std::min(a.x, b.x), a.y, std::abs(b.x - a.x), 1), qColor(item.stroke));
                } else if (a.x == b.x) {
                    p.fillRect(QRectF(a.x, std::min(a.y, b.y), 1, std::abs(b.y - a.y)), qColor(item.stroke));
                } else {
                    p.setPen(QPen(qColor(item.stroke), 1));
                    p.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
                }
                break;
            }
            case CanvasDrawing::Kind::Polygon: {
                QPolygonF polygon;
                for (const Point& pt : item.points) polygon << QPointF(pt.x, pt.y);
                p.setPen(QPen(qColor(item.stroke), 1));
                p.setBrush(Qt::NoBrush);
                p.drawPolygon(polygon);
                p.setPen(Qt::NoPen);
                p.setBrush(qColor(item.fill));
                p.drawPolygon(polygon);
                break;
            }
            }
        }
    }
    picture.setDevicePixelRatio(dpr);
    painter.save();
    painter.setTransform(QTransform(1, 0, 0, -1, layerBounds.x(), layerBounds.y() + layerBounds.height()) *
                         layerToWidget);
    painter.drawImage(QRectF(0, 0, layerBounds.width(), layerBounds.height()), picture);
    painter.restore();
}

}  // namespace vx::canvas
