#pragma once
// The whole-number formatter of the slider's value fields: it rounds dragged
// values, turns typed text into a number and refuses keystrokes that cannot
// lead to one. VXFloatQuaterFormatter is its quarter-step sibling.
//
// Numbers are read and written in the C locale whatever the user's locale, so
// "1.5" and "1,5" never change meaning between machines.

#include <QString>

#include <optional>

namespace vx::ui {

class VXIntegerFormatter {
public:
    // The whole text as one finite floating-point number (blanks around it
    // ignored), rounded half away from zero; nothing when it is not one.
    static std::optional<float> objectValue(const QString& text);
    // The text of objectValue's number, or a null string when it fails.
    static QString stringForObjectValue(const QString& text);
    // While typing: "", "-" or an integer with nothing skipped.
    static bool isPartialStringValid(const QString& text);
    // What a failed conversion reports.
    static QString errorDescription();
    // A value rounded as the formatter rounds it.
    static float round(double value);
};

}  // namespace vx::ui
