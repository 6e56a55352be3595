#pragma once
// Roman numerals for the intensity zones: "0" for zero, the greedy form
// otherwise, with no upper limit (4000 is MMMM).

#include <cstdint>
#include <string>

namespace vx::ui {

class RomanNumerals {
public:
    static std::string romanNumeral(std::int64_t value);
};

}  // namespace vx::ui
