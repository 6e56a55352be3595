#pragma once
// Property lists. Binary ("bplist00") and XML are read through libplist after
// a structural check of our own; binary is written by our own writer so that
// the same Value always gives the same bytes (preset identifiers are digests
// of archive bytes); XML is written through libplist.
//
// Binary writing rules, fixed so the bytes never drift:
// - objects are numbered depth first in pre-order; a dictionary's keys come
//   before its values; equal strings, numbers, booleans, dates and UIDs are
//   stored once (data is never merged);
// - integers take the fewest bytes their value needs (1, 2, 4 or 8; negative
//   numbers 8); an unsigned value of 2^63 or more is a 16-byte integer;
// - a real that single precision holds exactly is a 4-byte real, any other an
//   8-byte real, so a float encoded by a coder stays a 4-byte real;
// - ASCII strings are 8-bit records, all others UTF-16 big-endian.
// A Value that reads back from binary differs only where the format cannot
// tell: an unsigned value below 2^63 reads back as a signed integer. XML keeps
// dates to the second and writes UIDs as {"CF$UID": n}, read back as UIDs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Value.h"

namespace vx {

class PropertyList {
public:
    enum class Format { Binary, Xml };

    // Containers nested deeper than this are refused on read and on write.
    static constexpr int kMaxDepth = 512;
    // libplist 2.2 finds the n-th dictionary entry by walking from the first,
    // so reading a dictionary costs the square of its size; larger ones are
    // refused on read. Keyed archives keep their dictionaries in arrays
    // ("NS.keys", "NS.objects"), which have no such limit.
    static constexpr int kMaxDictionaryEntries = 16384;

    // Reads either format (binary when the bytes start with "bplist").
    static Result<Value> read(const std::uint8_t* bytes, std::size_t size, Format* format = nullptr);
    static Result<Value> read(const Bytes& bytes, Format* format = nullptr) {
        return read(bytes.data(), bytes.size(), format);
    }

    // Fails for values a property list cannot hold (null, invalid UTF-8, a
    // NUL character in a string).
    static Result<Bytes> writeBinary(const Value& value);
    // Whether a string can be stored as a property-list string: valid UTF-8
    // without U+0000. Other text (a Linux file name, say) goes as data.
    static bool isStorableString(std::string_view s);
    static Result<std::string> writeXml(const Value& value);
};

}  // namespace vx
