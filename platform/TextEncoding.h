#pragma once
// Text from a photo's metadata as UTF-8 without NUL, the only text a property
// list carries: what a writer put in another encoding is converted rather
// than dropped. An XMP packet may be UTF-16 or UTF-32 (told by its byte-order
// mark or, without one, by where the zero bytes of its first "<" fall), and
// text of any kind may hold stray bytes of a single-byte encoding (a Latin-1
// "é"), which are read as Latin-1.

#include <string>
#include <string_view>

namespace vx {

class TextEncoding {
public:
    // UTF-8 as it is; each byte that does not begin a valid sequence read as
    // Latin-1; NUL bytes left out.
    static std::string utf8FromStrays(std::string_view bytes);
    // An XMP packet in any encoding its rules allow, as UTF-8 (the byte-order
    // mark left out, an XML declaration's encoding said as UTF-8).
    static std::string utf8FromXMP(std::string_view bytes);
    // Whether the bytes are UTF-8 without NUL already.
    static bool isCleanUTF8(std::string_view bytes);
};

}  // namespace vx
