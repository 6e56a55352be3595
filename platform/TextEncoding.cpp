/*
 * Converts metadata bytes to UTF-8 without NUL. An XMP packet's encoding is told from its first
 * four bytes; wide units are then decoded to code points, while byte text is kept as it is when a
 * strict scan accepts it and repaired byte by byte when not. The scan and the repair share one
 * validator, and code points from wide units and from stray bytes go through one encoder. Nothing
 * is kept between calls.
 */
#include "platform/TextEncoding.h"

#include <cstdint>

namespace vx {

namespace {

// Drops NUL and turns surrogates and values above 0x10FFFF into U+FFFD, so the output stays valid
// whatever the input held. Example: 0xE9 is written as 0xC3 0xA9.
void append(std::string& out, std::uint32_t cp) {
    if (cp == 0) return;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at `i` other than NUL, or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return 0;
    if (c < 0x80) return 1;
    std::size_t extra;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only values past
    // 0x10FFFF; 0x80 to 0xBF are continuation bytes and begin nothing.
    if (c >= 0xC2 && c <= 0xDF)
        extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        extra = 3, cp = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is not valid. Callers keep `i` below the size, so
    // the subtraction cannot wrap.
    if (s.size() - i <= extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (cc & 0x3F);
    }
    // Refuses overlong forms: 0xE0 0x80 0x80 passes the checks above, yet its value 0 needs no
    // three bytes.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return extra + 1;
}

enum class Units { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

std::string decodeUnits(std::string_view s, Units units) {
    const bool wide = units == Units::UTF32BE || units == Units::UTF32LE;
    const bool big = units == Units::UTF16BE || units == Units::UTF32BE;
    const std::size_t width = wide ? 4 : 2;
    // Does not check bounds; the loop below asks only for whole units. The bytes 0x00 0x3C give
    // 0x3C in big-endian order and 0x3C00 in little-endian.
    auto unit = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < width; ++k)
            v |= std::uint32_t(static_cast<unsigned char>(s[at + k])) << (8 * (big ? width - 1 - k : k));
        return v;
    };
    std::string out;
    out.reserve(s.size() / width + s.size() / 8);
    std::size_t i = 0;
    // Bytes left at the end that do not fill a unit are dropped.
    for (; i + width <= s.size(); i += width) {
        std::uint32_t cp = unit(i);
        // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. A
        // half without its partner goes to append as it is and becomes U+FFFD, and the unit after
        // it is read on its own.
        if (!wide && cp >= 0xD800 && cp <= 0xDBFF && i + 2 * width <= s.size()) {
            const std::uint32_t low = unit(i + width);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += width;
            }
        }
        append(out, cp);
    }
    return out;
}

// An XML declaration at the start that names another encoding names UTF-8:
// the parser would otherwise read the converted text as what it names.
void declareUTF8(std::string& text) {
    if (text.rfind("<?xml", 0) != 0) return;
    const std::size_t end = text.find("?>");
    const std::size_t at = text.find("encoding", 0);
    // The word must stand inside the declaration; the same word later in the packet is left alone.
    if (end == std::string::npos || at == std::string::npos || at > end) return;
    const std::size_t open = text.find_first_of("\"'", at);
    if (open == std::string::npos || open > end) return;
    // Either kind of quote may open the value, and only the same kind closes it.
    const std::size_t close = text.find(text[open], open + 1);
    if (close == std::string::npos || close > end) return;
    text.replace(open + 1, close - open - 1, "UTF-8");
}

}  // namespace

bool TextEncoding::isCleanUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = sequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string TextEncoding::utf8FromStrays(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 16);
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t n = sequenceAt(bytes, i)) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // A Latin-1 byte's value is its code point. NUL bytes come here too and are dropped by
            // append. Only one byte is consumed, so a valid sequence right after a stray one is
            // still found.
            append(out, static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return out;
}

std::string TextEncoding::utf8FromXMP(std::string_view s) {
    // Past the end this gives 0x100, a value no byte has, so the comparisons with a given byte
    // fail there without reading outside a short packet.
    auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100u; };
    Units units = Units::UTF8;
    std::size_t skip = 0;
    // The order matters: the UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the
    // longer one is tested first. Likewise "<" as 3C 00 00 00 must be tried as UTF-32LE before
    // UTF-16LE.
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        skip = 3;
    else if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF)
        units = Units::UTF32BE, skip = 4;
    else if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0)
        units = Units::UTF32LE, skip = 4;
    else if (at(0) == 0xFE && at(1) == 0xFF)
        units = Units::UTF16BE, skip = 2;
    else if (at(0) == 0xFF && at(1) == 0xFE)
        units = Units::UTF16LE, skip = 2;
    else if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0)
        units = Units::UTF32BE;
    else if (at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0)
        units = Units::UTF32LE;
    else if (at(0) == 0 && at(1) != 0)
        units = Units::UTF16BE;
    else if (at(0) != 0 && at(0) != 0x100 && at(1) == 0)
        units = Units::UTF16LE;
    const std::string_view body = s.substr(skip);
    std::string text;
    if (units != Units::UTF8)
        text = decodeUnits(body, units);
    else if (isCleanUTF8(body))
        text = std::string(body);
    else
        text = utf8FromStrays(body);
    // Has to follow the conversion, since it searches for the declaration as single-byte text.
    declareUTF8(text);
    return text;
}

}  // namespace vx
