#pragma once
// The slider's drawing geometry, in model space (y up) of the part drawn: the
// value fill of the track, the tick marks of the grade, the gradient line, and
// which titles make a colour slider. The track and grade views paint with these.

#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

namespace vx::ui {

class VXSliderDrawing {
public:
    struct Tick {
        double x, y0, y1;
    };
    // The fill of a track of bounds b for the thumb position v and fill start d.
    static QRectF fillRect(const QRectF& b, double v, double d);
    // Whether the fill is drawn with round ends (it starts at an end of the track).
    static bool fillIsRounded(double d) { return d == 0.0 || d == 1.0; }
    static QColor fillColor() { return QColor(203, 159, 59); }
    // The nine tick marks of a grade of bounds g.
    static std::vector<Tick> ticks(const QRectF& g);
    // The gradient line's rectangle and corner radius for the screen scale.
    static QRectF gradientLineRect(const QRectF& r, double scale, double* radius);
    static std::vector<QColor> defaultColors() { return {QColor(27, 27, 27), QColor(75, 75, 75)}; }
    // Titles that show a colour scale in the track: no notch, a clear fill.
    static std::vector<QString> colorGradientSlidersNames();
    static bool isColorSlider(const QString& label);
    static bool drawsGradientLine(const QString& label, std::size_t colorCount);
};

}  // namespace vx::ui
