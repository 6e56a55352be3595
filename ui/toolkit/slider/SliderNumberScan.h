#pragma once
// Number scanning shared by the slider's value formatters (C locale, finite
// numbers only: "inf" and "nan" are not numbers a user types into a slider).

#include <QString>

#include <optional>

namespace vx::ui {

class SliderNumberScan {
public:
    // The whole text as one number, blanks before and after it allowed.
    static std::optional<double> whole(const QString& text);
    // The whole text as a number with nothing skipped; integerOnly refuses a
    // decimal point or an exponent.
    static bool exact(const QString& text, bool integerOnly);
};

}  // namespace vx::ui
