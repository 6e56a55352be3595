/*
 * Builds the numeral by taking amounts off the value, largest first, so 1994 goes M, CM, XC, IV.
 */
#include "ui/toolkit/RomanNumerals.h"

namespace vx::ui {

std::string RomanNumerals::romanNumeral(std::int64_t value) {
    if (value == 0) return "0";
    static constexpr std::pair<int, const char*> kSymbols[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    // A negative value enters no loop and gives an empty string.
    std::string out;
    for (const auto& [amount, symbol] : kSymbols)
        while (value >= amount) {
            out += symbol;
            value -= amount;
        }
    return out;
}

}  // namespace vx::ui
