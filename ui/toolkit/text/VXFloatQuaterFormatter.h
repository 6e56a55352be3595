#pragma once
// The quarter-step formatter of the slider's value fields: numbers are kept in
// multiples of 0.25. Same contract as VXIntegerFormatter.

#include <QString>

#include <optional>

namespace vx::ui {

class VXFloatQuaterFormatter {
public:
    static std::optional<float> objectValue(const QString& text);
    static QString stringForObjectValue(const QString& text);
    // While typing: "", "-" or a floating-point number with nothing skipped.
    static bool isPartialStringValid(const QString& text);
    static QString errorDescription();
    static float round(double value);
};

}  // namespace vx::ui
