#pragma once
// Plain points, sizes and rectangles in double precision, in the engine's
// coordinates: origin at the bottom left, y growing upwards.

#include <algorithm>

struct VXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const VXPoint&) const = default;
};

struct VXSize {
    double width = 0;
    double height = 0;
    bool operator==(const VXSize&) const = default;
};

// A rectangle with a negative width or height still answers its true extremes.
struct VXRect {
    VXPoint origin;
    VXSize size;

    constexpr VXRect() = default;
    constexpr VXRect(VXPoint o, VXSize s) : origin(o), size(s) {}
    constexpr VXRect(double x, double y, double width, double height)
        : origin{x, y}, size{width, height} {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double width() const { return maxX() - minX(); }
    double height() const { return maxY() - minY(); }

    bool operator==(const VXRect&) const = default;
};
