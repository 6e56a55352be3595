#pragma once
// Shots of the canvas held against the picture it shows: whether they show
// its pixels moved by whole pixels, how far apart two shots are, and what an
// exact bilinear filter would show.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vx::canvas::test {

inline int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The largest difference of two shots over `area`, and where it is.
inline int worstDifference(const QImage& a, const QImage& b, const QRect& area, QPoint* at) {
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const int d = channelDifference(a.pixel(x, y), b.pixel(x, y)); d > worst) worst = d, *at = QPoint(x, y);
    return worst;
}

// The whole-pixel shift at which `shot` shows `picture` exactly over a block
// around `probe`, searched within two pixels of `guess`; none when no whole
// shift shows it (a picture filtered between pixels shows at none).
inline std::optional<QPoint> pictureShift(const QImage& shot, const QImage& picture, QPointF guess, QPoint probe) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint shift(int(std::floor(guess.x())) + dx, int(std::floor(guess.y())) + dy);
            bool same = true;
            for (int y = probe.y() - 8; same && y < probe.y() + 8; ++y)
                for (int x = probe.x() - 8; same && x < probe.x() + 8; ++x) {
                    const QPoint in(x - shift.x(), y - shift.y());
                    same = picture.rect().contains(in) && channelDifference(shot.pixel(x, y), picture.pixel(in)) <= 1;
                }
            if (same) return shift;
        }
    return std::nullopt;
}

// The largest difference over `area` (but `skip`) between `shot` and
// `picture` moved by `shift`.
inline int worstAgainstPicture(const QImage& shot, const QImage& picture, QPoint shift, const QRect& area,
                               const QRect& skip, QPoint* at) {
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (skip.contains(x, y)) continue;
            const QPoint in(x - shift.x(), y - shift.y());
            const int d = picture.rect().contains(in) ? channelDifference(shot.pixel(x, y), picture.pixel(in)) : 255;
            if (d > worst) worst = d, *at = QPoint(x, y);
        }
    return worst;
}

// What a bilinear filter computed exactly shows of `level` on the pixels of
// a device of `size`, the level mapped by `levelToDevice` (its pixels'
// centres at half-integers, its edges clamped); black where no pixel centre
// lies inside the picture.
inline QImage exactBilinear(const QImage& level, const QTransform& levelToDevice, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    const QTransform toLevel = levelToDevice.inverted();
    const int lw = level.width(), lh = level.height();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QPointF p = toLevel.map(QPointF(x + 0.5, y + 0.5));
            if (p.x() < 0 || p.y() < 0 || p.x() >= lw || p.y() >= lh) continue;
            const double u = p.x() - 0.5, v = p.y() - 0.5;
            const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
            const double fu = u - u0, fv = v - v0;
            auto at = [&](int c, int r) { return level.pixel(std::clamp(c, 0, lw - 1), std::clamp(r, 0, lh - 1)); };
            auto mix = [&](int (*channel)(QRgb)) {
                const double top = channel(at(u0, v0)) * (1 - fu) + channel(at(u0 + 1, v0)) * fu;
                const double low = channel(at(u0, v0 + 1)) * (1 - fu) + channel(at(u0 + 1, v0 + 1)) * fu;
                return int(std::lround(top * (1 - fv) + low * fv));
            };
            out.setPixel(x, y, qRgb(mix(qRed), mix(qGreen), mix(qBlue)));
        }
    return out;
}

}  // namespace vx::canvas::test
