/*
 * Splits a run of bytes into the boxes of one level and finds boxes among them. A walk does not
 * descend: a caller passes a box's payload back to children() to read the level below. The first
 * box that cannot be read ends the walk with a reason, its position and, if known, its type, while
 * the boxes before it stay usable.
 */
#include "platform/metadata/BMFFBoxes.h"

#include <algorithm>
#include <iterator>

namespace vx {

namespace {

bool printableType(const ByteReader& type) {
    return std::all_of(type.data(), type.data() + type.size(), [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

// Keeps damage lines readable: a type with bytes outside printable ASCII is shown in hex, so 00 00
// 00 01 becomes 0x00000001.
std::string typeText(const ByteReader& type) {
    if (printableType(type)) return "\"" + std::string(type.text()) + "\"";
    static const char* kDigits = "0123456789abcdef";
    std::string hex = "0x";
    for (std::size_t i = 0; i < type.size(); ++i) {
        hex += kDigits[type.data()[i] >> 4];
        hex += kDigits[type.data()[i] & 15];
    }
    return hex;
}

}  // namespace

BMFFBoxes::Walk BMFFBoxes::children(const ByteReader& bytes) {
    Walk walk;
    // Box sizes are big-endian whatever order the caller's reader has.
    const ByteReader in = bytes.inOrder(true);
    std::uint64_t at = 0;
    auto stop = [&](std::string why, std::string type) {
        walk.damage = std::move(why);
        walk.damageAt = at;
        walk.damagedType = std::move(type);
    };
    while (at < in.size()) {
        if (walk.boxes.size() >= kMaxBoxes) {
            stop("more than " + std::to_string(kMaxBoxes) + " boxes stand side by side", {});
            break;
        }
        const auto size32 = in.u32(at);
        const auto type = in.sub(at + 4, 4);
        if (!size32 || !type) {
            stop("a box header is cut short", {});
            break;
        }
        // The size counts the header too: 24 with a plain 8-byte header leaves 16 bytes of
        // payload. With the 64-bit form the header is 16 bytes.
        std::uint64_t size = *size32, header = 8;
        if (size == 1) {
            const auto size64 = in.u64(at + 8);
            if (!size64) {
                stop("the 64-bit size of box " + typeText(*type) + " is cut short", std::string(type->text()));
                break;
            }
            size = *size64, header = 16;
        } else if (size == 0) {
            size = in.size() - at;
        }
        Box box;
        box.type = std::string(type->text());
        box.at = at;
        // The name counts as header, so a uuid box needs at least 24 bytes, or 32 with a 64-bit
        // size.
        if (box.type == "uuid") header += 16;
        // Rejecting sizes below the header keeps the subtraction below from wrapping and makes
        // `at` advance by at least 8 on each turn of the loop.
        if (size < header || !in.contains(at, size)) {
            stop("box " + typeText(*type) + " states " + std::to_string(size) + " bytes, " +
                     (size < header ? "fewer than its header" : "more than there are"),
                 box.type);
            break;
        }
        if (box.type == "uuid") std::copy_n(in.data() + at + header - 16, 16, box.uuid.begin());
        box.payload = *in.sub(at + header, size - header);
        walk.boxes.push_back(std::move(box));
        at += size;
    }
    return walk;
}

bool BMFFBoxes::isBMFF(const ByteReader& file) {
    static constexpr std::string_view kOpening[] = {"ftyp", "moov", "mdat", "free", "skip", "wide",
                                                    "pnot", "uuid", "junk", "PICT", "pict"};
    return std::any_of(std::begin(kOpening), std::end(kOpening),
                       [&](std::string_view type) { return file.startsWith(type, 4); });
}

std::optional<BMFFBoxes::Box> BMFFBoxes::find(const Walk& walk, std::string_view type, const UUID* uuid) {
    for (const Box& box : walk.boxes)
        if (box.type == type && (!uuid || box.uuid == *uuid)) return box;
    return std::nullopt;
}

}  // namespace vx
