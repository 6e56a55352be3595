/*
 * Turns slider fractions and bounds into the shapes the track and grade views paint, and decides
 * from a title and colour count how a track looks. The functions are static and share no state;
 * the two colour tests compare against titles localized at the time of the call.
 */
#include "ui/toolkit/slider/VXSliderDrawing.h"

#include "platform/qt/QtLocalization.h"

#include <cmath>

namespace vx::ui {

// With a width of 100 and d at 0.5, v 0.75 gives x 52 and width 25, while v 0.25 gives x 24 and
// width 25.
QRectF VXSliderDrawing::fillRect(const QRectF& b, double v, double d) {
    const double w = b.width();
    const double width = std::fabs(v - d) * w;
    const double x = v > d ? d * w + 2 : d * w - std::fabs(v - d) * w - 1;
    return QRectF(b.x() + x, b.y() + 2, width, b.height() - 4);
}

// In y-up space top() is the lower edge. At height 7 the centre tick runs 0 to 7, the ends 2 to 7
// and the others 2 to 5.
std::vector<VXSliderDrawing::Tick> VXSliderDrawing::ticks(const QRectF& g) {
    const QRectF inner(g.x(), g.y(), g.width() - 1, g.height());
    const double s = inner.width() * 0.125;
    std::vector<Tick> out;
    for (int i = 0; i <= 8; ++i) {
        if (i == 4)
            out.push_back({std::floor(g.center().x() - 0.5), std::floor(inner.top()), std::floor(inner.bottom())});
        else if (i == 0 || i == 8)
            out.push_back({std::floor(s * i), std::floor(inner.top() + 2), std::floor(inner.bottom())});
        else
            out.push_back({std::floor(s * i), std::floor(inner.top() + 2), std::floor(inner.bottom() - 2)});
    }
    return out;
}

QRectF VXSliderDrawing::gradientLineRect(const QRectF& r, double scale, double* radius) {
    if (scale == 1.0) {
        if (radius) *radius = 3.0;
        return r.adjusted(0, 0, 1, 0);
    }
    if (radius) *radius = 1.5;
    return r;
}

std::vector<QString> VXSliderDrawing::colorGradientSlidersNames() {
    std::vector<QString> names;
    for (const char* key : {"Temperature", "Tint", "Vibrance", "Saturation", "Red", "Yellow", "Green", "Cyan", "Blue", "Violet"})
        names.push_back(vx::QtLocalization::localizedString(std::string_view(key), key));
    return names;
}

bool VXSliderDrawing::isColorSlider(const QString& label) {
    for (const QString& name : colorGradientSlidersNames())
        if (name == label) return true;
    return false;
}

// The two default colours alone do not qualify.
bool VXSliderDrawing::drawsGradientLine(const QString& label, std::size_t colorCount) {
    return colorCount > 2 || label == vx::QtLocalization::localizedString(std::string_view("Temperature"), "Temperature") ||
           label == vx::QtLocalization::localizedString(std::string_view("Tint"), "Tint");
}

}  // namespace vx::ui
