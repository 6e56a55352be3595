/*
 * Turns typed text into a finite double or refuses it. Both entry points copy the QString to bytes
 * and pass a byte range to the same strict helper: whole trims blanks first, while exact filters
 * the characters and trims nothing.
 */
#include "ui/toolkit/slider/SliderNumberScan.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vx::ui {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<double> scan(const std::string& s, std::size_t begin, std::size_t end) {
    if (begin >= end) return std::nullopt;
    // from_chars takes no leading '+'; a typed "+5" is still a number.
    if (s[begin] == '+') {
        ++begin;
        // from_chars takes a '-' itself, so without this test "+-5" would read as -5.
        if (begin >= end || s[begin] == '-' || s[begin] == '+') return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data() + begin, s.data() + end, value, std::chars_format::general);
    // "5x" stops before the x, "1e999" is out of range, and "inf" parses but is not finite.
    if (ec != std::errc() || ptr != s.data() + end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> SliderNumberScan::whole(const QString& text) {
    const std::string s = text.toStdString();
    std::size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return scan(s, begin, end);
}

bool SliderNumberScan::exact(const QString& text, bool integerOnly) {
    const std::string s = text.toStdString();
    if (integerOnly) {
        std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
        // Empty text or a lone sign has no digit to check.
        if (i == s.size()) return false;
        for (; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        return true;
    }
    // Order is not checked here: "1-2" passes this filter and fails in scan.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    return scan(s, 0, s.size()).has_value();
}

}  // namespace vx::ui
