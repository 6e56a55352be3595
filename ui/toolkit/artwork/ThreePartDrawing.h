#pragma once
// Three-part skins: a left cap, a stretched centre and a right cap ("%@_left",
// "%@_center", "%@_right"), or top, centre and bottom for vertical ones. Caps
// keep their own size in points; the centre fills what is left. A missing
// piece draws nothing where it would be.

#include <QImage>
#include <QRectF>

#include <string_view>

class QPainter;

namespace vx::ui {

class ThreePartDrawing {
public:
    // rect in the painter's (Qt) space.
    static void draw(QPainter& painter, const QRectF& rect, const QImage& start, const QImage& center,
                     const QImage& end, bool vertical = false);
    // The pieces of a base name from the shared skin provider: "<base>_left" ...
    // (pushed: "<base>_left_on" ... when onSuffix is true).
    static void drawNamed(QPainter& painter, const QRectF& rect, std::string_view base, bool pushed = false,
                          double scale = 1.0);
    // Whether all three pieces of the base name exist.
    static bool hasPieces(std::string_view base, bool pushed = false);
};

}  // namespace vx::ui
