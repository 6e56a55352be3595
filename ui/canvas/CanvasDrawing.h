#pragma once
// Drawing of a layer whose contents are made on demand, recorded as plain
// operations in the layer's own coordinates (y up, one unit per point) so
// that the core can draw without a graphics library and tests can read what
// was drawn. The Qt host plays the operations back onto a transparent layer
// image (CanvasPainter::paintDrawing), with antialiasing off.
//
// A line from `from` to `to` along one axis covers the one-point-wide strip
// [min, max) along that axis and [c, c + 1) across it; a slanted line is
// stroked as a one-point line. A polygon is outlined with a one-point line
// and then filled.

#include "platform/Geometry.h"

#include <vector>

namespace vx::canvas {

struct CanvasColor {
    double r = 0, g = 0, b = 0, a = 1;
    CanvasColor withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool operator==(const CanvasColor&) const = default;
};

class CanvasDrawing {
public:
    enum class Kind { FillRect, ClearRect, Line, Polygon };
    struct Item {
        Kind kind;
        Rect rect;
        Point from, to;
        std::vector<Point> points;
        CanvasColor fill;
        CanvasColor stroke;
    };

    void fillRect(Rect rect, CanvasColor color) { items_.push_back({Kind::FillRect, rect, {}, {}, {}, color, {}}); }
    // Makes the rectangle transparent again (a copying fill).
    void clearRect(Rect rect) { items_.push_back({Kind::ClearRect, rect, {}, {}, {}, {}, {}}); }
    void line(Point from, Point to, CanvasColor color) { items_.push_back({Kind::Line, {}, from, to, {}, {}, color}); }
    void polygon(std::vector<Point> points, CanvasColor fill, CanvasColor outline) {
        items_.push_back({Kind::Polygon, {}, {}, {}, std::move(points), fill, outline});
    }

    const std::vector<Item>& items() const { return items_; }
    void clear() { items_.clear(); }

private:
    std::vector<Item> items_;
};

}  // namespace vx::canvas
