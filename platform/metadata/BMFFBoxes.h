#pragma once
// The boxes of an ISO base media file: MP4 and QuickTime movies, HEIF and
// AVIF photos, a Canon CR3. Each box states its size (32 bits; 1: a 64-bit
// size follows the type; 0: the box runs to the end of its parent) and its
// type, four characters; a "uuid" box is named by the 16 bytes after its type.
//
// A walk reads one level of boxes through ByteReader: a box whose size is
// smaller than its header or runs past its parent ends the walk of that
// parent there, and is said; the boxes before it stand. At most kMaxBoxes
// are read on one level.

#include "platform/metadata/ByteReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class BMFFBoxes {
public:
    static constexpr std::size_t kMaxBoxes = 4096;

    using UUID = std::array<std::uint8_t, 16>;

    struct Box {
        std::string type;      // four characters
        UUID uuid{};           // a "uuid" box's name, else zeros
        std::uint64_t at = 0;  // where its header starts in the bytes walked
        ByteReader payload;    // what follows its header (and its name)
    };

    struct Walk {
        std::vector<Box> boxes;
        // Why the walk ended before the end of the bytes ("box \"moov\" states
        // 1200 bytes, more than there are"); empty when it did not.
        std::string damage;
        std::uint64_t damageAt = 0;  // where the box it could not read starts
        std::string damagedType;     // that box's type, when its header was there
    };
    // The boxes the bytes hold, one after the other.
    static Walk children(const ByteReader& bytes);

    // Whether the bytes start as an ISO base media file or a QuickTime movie
    // does: the type of a box that opens one at byte 4 ("ftyp", "moov",
    // "mdat", "free", ...), whatever its size says.
    static bool isBMFF(const ByteReader& file);

    // The first box of the type (and, for "uuid", the name) of a walk.
    static std::optional<Box> find(const Walk& walk, std::string_view type, const UUID* uuid = nullptr);
};

}  // namespace vx
