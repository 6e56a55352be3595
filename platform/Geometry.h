#pragma once
// Points, sizes and rectangles in the model's coordinates (origin bottom-left,
// y up), in double precision, and their text forms "{x, y}", "{w, h}" and
// "{{x, y}, {w, h}}" as archives and project files store them.

#include <string>
#include <string_view>

namespace vx {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Extremes that hold for a negative width or height too.
    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }

    bool operator==(const Rect&) const = default;
};

// Numbers print in their shortest exact form, so integral values have no
// decimals and every value parses back to itself.
std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(Rect r);

// Tolerant: the numbers are taken in order whatever the braces, commas and
// spaces around them; missing numbers read as 0, as stored files expect.
Point pointFromString(std::string_view text);
Size sizeFromString(std::string_view text);
Rect rectFromString(std::string_view text);

}  // namespace vx
