/*
 * Turns typed text into a whole number held in a float: SliderNumberScan reads it and round
 * settles any fraction, so "2.6" becomes "3".
 */
#include "ui/toolkit/text/VXIntegerFormatter.h"

#include "ui/toolkit/slider/SliderNumberScan.h"

#include "platform/qt/QtLocalization.h"

#include <cmath>

namespace vx::ui {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float VXIntegerFormatter::round(double value) { return std::roundf(float(value)); }

std::optional<float> VXIntegerFormatter::objectValue(const QString& text) {
    auto number = SliderNumberScan::whole(text);
    if (!number) return std::nullopt;
    return round(*number);
}

QString VXIntegerFormatter::stringForObjectValue(const QString& text) {
    auto value = objectValue(text);
    if (!value) return QString();
    return QString::number(static_cast<long long>(*value));
}

bool VXIntegerFormatter::isPartialStringValid(const QString& text) {
    // Neither is a number yet, but refusing them would stop the user from clearing the field or
    // starting a negative value.
    if (text.isEmpty() || text == QStringLiteral("-")) return true;
    return SliderNumberScan::exact(text, true);
}

QString VXIntegerFormatter::errorDescription() {
    return vx::QtLocalization::localizedString(std::string_view("Couldn\u2019t convert to float"), "Error converting");
}

}  // namespace vx::ui
