#pragma once
// Shots of the canvas held against the picture it shows: whether they show
// its pixels moved by whole pixels, and how far apart two shots are.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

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
inline int worstAgainstPicture(const QImage& shot, const QImage& picture, QPoint shift, const QRect& area, const QRect& skip,
                        QPoint* at) {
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

}  // namespace vx::canvas::test
