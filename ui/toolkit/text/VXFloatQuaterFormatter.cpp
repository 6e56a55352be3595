/*
 * Reads typed text as a number and snaps it to the nearest multiple of 0.25, leaving the scanning
 * to SliderNumberScan.
 */
#include "ui/toolkit/text/VXFloatQuaterFormatter.h"

#include "ui/toolkit/slider/SliderNumberScan.h"
#include "ui/toolkit/text/VXIntegerFormatter.h"

#include <cmath>

namespace vx::ui {

// Scales to quarters, rounds halves away from zero and scales back: 1.3 gives 5.2, then 5, then
// 1.25.
float VXFloatQuaterFormatter::round(double value) { return std::roundf(float(value) * 4.0f) * 0.25f; }

std::optional<float> VXFloatQuaterFormatter::objectValue(const QString& text) {
    auto number = SliderNumberScan::whole(text);
    if (!number) return std::nullopt;
    return round(*number);
}

QString VXFloatQuaterFormatter::stringForObjectValue(const QString& text) {
    auto value = objectValue(text);
    if (!value) return QString();
    // Nine significant digits are enough to tell any two floats apart.
    return QString::number(double(*value), 'g', 9);
}

bool VXFloatQuaterFormatter::isPartialStringValid(const QString& text) {
    if (text.isEmpty() || text == QStringLiteral("-")) return true;
    return SliderNumberScan::exact(text, false);
}

QString VXFloatQuaterFormatter::errorDescription() { return VXIntegerFormatter::errorDescription(); }

}  // namespace vx::ui
