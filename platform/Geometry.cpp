/*
 * Writes points, sizes and rectangles as braced text and reads them back. The three writers share
 * one number formatter, and a rectangle nests the text of its point and its size. The three
 * readers share one scanner that takes numbers in order, so "{{1, 2}, {3, 4}}" and "1 2 3 4" give
 * the same rectangle. Reading reports no failure: each reader zeroes its array first, and a slot
 * the text does not fill stays 0.
 */
#include "platform/Geometry.h"

#include <charconv>
#include <cmath>

namespace vx {

namespace {

std::string number(double v) {
    if (v == 0) v = 0;  // no "-0" in stored strings
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Reads up to `count` numbers from text into out, skipping everything that
// does not start a number.
void scanNumbers(std::string_view text, double* out, int count) {
    int found = 0;
    std::size_t i = 0;
    while (i < text.size() && found < count) {
        std::size_t start = i;
        bool negative = false;
        // The sign is taken by hand because std::from_chars accepts no leading '+'. A sign with no
        // number right after it is skipped as one character, so "--5" reads as -5.
        if (text[i] == '+' || text[i] == '-') {
            negative = text[i] == '-';
            ++start;
        }
        bool startsNumber = start < text.size() &&
                            ((text[start] >= '0' && text[start] <= '9') ||
                             (text[start] == '.' && start + 1 < text.size() && text[start + 1] >= '0' &&
                              text[start + 1] <= '9'));
        if (!startsNumber) {
            ++i;
            continue;
        }
        double v = 0;
        auto r = std::from_chars(text.data() + start, text.data() + text.size(), v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large reads as infinity, too small as zero.
            std::size_t end = start;
            bool negativeExponent = false;
            while (end < text.size() && std::string_view("0123456789.eE+-").find(text[end]) != std::string_view::npos) {
                if ((text[end] == 'e' || text[end] == 'E') && end + 1 < text.size() && text[end + 1] == '-')
                    negativeExponent = true;
                ++end;
            }
            // "1e400" gives infinity and "1e-400" gives 0. The sign is applied below, so "-1e400"
            // becomes negative infinity.
            v = negativeExponent ? 0.0 : HUGE_VAL;
            r.ptr = text.data() + end;
        } else if (r.ec != std::errc()) {
            ++i;
            continue;
        }
        out[found++] = negative ? -v : v;
        // Scanning resumes right behind the number, so "1-2" yields 1 and then -2.
        i = std::size_t(r.ptr - text.data());
    }
}

}  // namespace

std::string stringFromPoint(Point p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }

std::string stringFromSize(Size s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }

std::string stringFromRect(Rect r) {
    return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}

Point pointFromString(std::string_view text) {
    double v[2] = {0, 0};
    scanNumbers(text, v, 2);
    return {v[0], v[1]};
}

Size sizeFromString(std::string_view text) {
    double v[2] = {0, 0};
    scanNumbers(text, v, 2);
    return {v[0], v[1]};
}

Rect rectFromString(std::string_view text) {
    double v[4] = {0, 0, 0, 0};
    scanNumbers(text, v, 4);
    return {{v[0], v[1]}, {v[2], v[3]}};
}

}  // namespace vx
