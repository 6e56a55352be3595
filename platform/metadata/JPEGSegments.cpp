/*
 * Walks the segments between a JPEG's start marker and its image data, and reads or rebuilds
 * metadata on the strength of that walk. The readers filter the list by marker and name: an XMP
 * extension is reassembled from its pieces, and Photoshop payloads are joined before the IPTC
 * resource is looked up in them. The two writers take positions from the same list and build a new
 * byte vector, handing back an unchanged copy when the input does not qualify. No state is kept
 * between calls, so an XMP extension finds its place behind the standard packet only if that
 * packet is already in the file.
 */
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/SizeText.h"

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/PSDResources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {

// The length is given because the name ends in a zero byte, at which a string_view made from the
// bare literal would stop.
constexpr std::string_view kExtensionName{"http://ns.adobe.com/xmp/extension/\0", 35};
// 35 + 32 + 8 = 75 bytes stand before the piece itself.
constexpr std::size_t kExtensionHeader = kExtensionName.size() + 32 + 8;  // name, GUID, length, offset

}  // namespace

std::vector<JPEGSegments::Segment> JPEGSegments::list(const ByteReader& bytes) {
    std::vector<Segment> segments;
    const ByteReader file = bytes.inOrder(true);
    if (!file.startsWith("\xFF\xD8")) return segments;
    std::uint64_t at = 2;
    for (;;) {
        // Bytes that are no marker between two segments are skipped, as the
        // decoders and the metadata library skip them.
        auto next = file.u8(at);
        while (next && *next != 0xFF) next = file.u8(++at);
        if (!next) break;
        // From here m is the marker's code, behind its last 0xFF. For FF E1 00 08 at offset 2, m
        // is 3, the payload starts at 6 with 6 bytes, and the next search starts at 3 + 1 + 8 =
        // 12.
        std::uint64_t m = at + 1;
        while (file.u8(m) == std::uint8_t(0xFF)) ++m;  // fill bytes
        const auto marker = file.u8(m);
        if (!marker || *marker == 0xDA || *marker == 0xD9) break;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {  // no length of their own
            at = m + 1;
            continue;
        }
        const auto length = file.u16(m + 1);
        // The length counts its own two bytes; a smaller value would wrap in the subtraction
        // below.
        if (!length || *length < 2) break;
        // A segment cut off by the end of the bytes ends the walk, so callers may use the
        // positions in the list as ranges of the file without checking them.
        const auto payload = file.sub(m + 3, *length - 2u);
        if (!payload) break;
        segments.push_back({*marker, std::size_t(m - 1), std::size_t(m + 3), std::size_t(*length - 2u), *payload});
        at = m + 1 + *length;
    }
    return segments;
}

std::string JPEGSegments::extendedXMP(const std::uint8_t* data, std::size_t size, std::string_view guid,
                                      std::size_t limit, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return std::string();
    };
    if (guid.size() != 32) return fail("the standard packet names it by no valid GUID");
    std::string whole;
    std::uint64_t fullLength = 0, covered = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;  // offset, length
    for (const Segment& s : list(data, size)) {
        // Requiring more than the header means the piece has at least one byte and the two numbers
        // below can be read without a check.
        if (s.marker != 0xE1 || s.size <= kExtensionHeader || !s.bytes.startsWith(kExtensionName) ||
            !s.bytes.startsWith(guid, kExtensionName.size()))
            continue;
        const std::uint64_t length = *s.bytes.u32(kExtensionName.size() + 32);
        const std::uint64_t offset = *s.bytes.u32(kExtensionName.size() + 36);
        const ByteReader piece = *s.bytes.from(kExtensionHeader);
        // Tested before the buffer is allocated, since the length is only what the segment claims.
        if (length > limit)
            return fail("it is larger than " + sizeText(limit, true) + " (" + sizeText(length, true) + ")");
        if (length == 0 || (fullLength && length != fullLength)) return fail("its segments disagree on its length");
        // The offset is compared first so that length - offset cannot wrap.
        if (offset > length || piece.size() > length - offset) return fail("a segment's piece lies beyond its length");
        if (!fullLength) {
            fullLength = length;
            // Allocated at full length at the first piece, so pieces may come in any order; where
            // two overlap, the later in the file wins.
            whole.assign(std::size_t(length), '\0');
        }
        std::copy_n(piece.data(), piece.size(), whole.begin() + std::ptrdiff_t(offset));
        pieces.emplace_back(offset, piece.size());
    }
    if (!fullLength) return fail("no segment of it is in the file");
    // Every byte must have come: the pieces in order of their offsets leave no gap.
    std::sort(pieces.begin(), pieces.end());
    for (const auto& [offset, length] : pieces) {
        // Overlaps and duplicates pass, a gap does not: pieces (0, 100) and (50, 100) cover 150
        // bytes, and a next one at 160 stops the count there.
        if (offset > covered) break;
        covered = std::max(covered, offset + length);
    }
    if (covered != fullLength)
        return fail("it is incomplete (" + std::to_string(covered) + " of its " + std::to_string(fullLength) +
                    " bytes are in the file)");
    return whole;
}

Bytes JPEGSegments::photoshopResources(const ByteReader& file) {
    Bytes resources;
    for (const Segment& s : list(file))
        if (s.marker == 0xED && s.bytes.startsWith(kPhotoshopName)) {
            // Only the name is dropped, and the rest is joined in file order, because a resource
            // may begin in one segment and end in the next.
            const ByteReader block = *s.bytes.from(kPhotoshopName.size());
            resources.insert(resources.end(), block.data(), block.data() + block.size());
        }
    return resources;
}

Bytes JPEGSegments::iptcRecord(const std::uint8_t* data, std::size_t size) {
    const Bytes resources = photoshopResources(ByteReader(data, size));
    return iptcFromResources(resources.data(), resources.size());
}

Bytes JPEGSegments::iptcFromResources(const std::uint8_t* data, std::size_t size) {
    // Copied out, as iptcRecord passes in a block that is gone when it returns.
    if (const auto iptc = PSDResources::find(ByteReader(data, size), PSDResources::kIPTC)) return iptc->data.copy();
    return {};
}

Bytes JPEGSegments::withExtendedXMP(const Bytes& file, std::string_view extension, std::string_view guid) {
    const auto segments = list(ByteReader(file));
    // The extension's length and offsets are written as 32-bit numbers, hence the upper limit.
    if (segments.empty() || guid.size() != 32 || extension.empty() || extension.size() > 0xFFFFFFFFu) return file;
    // Without any APP0 or APP1 segment the extension goes before the first segment.
    std::size_t insertAt = segments.front().at;
    for (const Segment& s : segments) {
        // Moves on past each APP0 and APP1, until the standard XMP segment settles the place.
        if (s.marker == 0xE0 || s.marker == 0xE1) insertAt = s.payload + s.size;
        if (s.marker == 0xE1 && s.bytes.startsWith(kXMPName)) {
            insertAt = s.payload + s.size;
            break;
        }
    }
    // 65533 - 75 = 65458 bytes, so a full segment's length field is 2 + 75 + 65458 = 65535, the
    // most 16 bits hold.
    constexpr std::size_t kPiece = kMaxPayload - kExtensionHeader;
    Bytes added;
    ByteWriter out(added, true);
    for (std::size_t offset = 0; offset < extension.size(); offset += kPiece) {
        const std::size_t piece = std::min(kPiece, extension.size() - offset);
        out.u8(0xFF), out.u8(0xE1);
        out.u16(std::uint16_t(2 + kExtensionHeader + piece));
        out.text(kExtensionName);
        out.text(guid);
        // Each segment repeats the full length, which extendedXMP compares between them.
        out.u32(std::uint32_t(extension.size()));
        out.u32(std::uint32_t(offset));
        out.text(extension.substr(offset, piece));
    }
    Bytes joined;
    joined.reserve(file.size() + added.size());
    joined.insert(joined.end(), file.begin(), file.begin() + std::ptrdiff_t(insertAt));
    joined.insert(joined.end(), added.begin(), added.end());
    joined.insert(joined.end(), file.begin() + std::ptrdiff_t(insertAt), file.end());
    return joined;
}

std::vector<ByteReader> JPEGSegments::comments(const ByteReader& file) {
    std::vector<ByteReader> found;
    for (const Segment& s : list(file))
        if (s.marker == 0xFE) found.push_back(s.bytes);
    return found;
}

Bytes JPEGSegments::withComments(const Bytes& file, const std::vector<Bytes>& comments) {
    const auto segments = list(ByteReader(file));
    // One comment too large leaves the whole file as it was; an empty list of comments removes
    // those the file has.
    if (segments.empty() ||
        std::any_of(comments.begin(), comments.end(), [](const Bytes& c) { return c.size() > kMaxPayload; }))
        return file;
    Bytes added;
    ByteWriter out(added, true);
    for (const Bytes& comment : comments) {
        out.u8(0xFF), out.u8(0xFE);
        out.u16(std::uint16_t(2 + comment.size()));
        out.bytes(comment.data(), comment.size());
    }
    // Behind the application segments (JFIF, EXIF, XMP, the profile), before the tables of the pixels.
    Bytes joined(file.begin(), file.begin() + 2);
    joined.reserve(file.size() + added.size());
    bool placed = false;
    std::size_t from = 2;
    for (const Segment& s : segments) {
        const bool application = s.marker >= 0xE0 && s.marker <= 0xEF;
        // An old comment does not count as the end of the application segments: APP0, COM, APP1,
        // DQT becomes APP0, APP1, the new comments, DQT.
        if (!placed && !application && s.marker != 0xFE) {
            joined.insert(joined.end(), added.begin(), added.end());
            placed = true;
        }
        if (s.marker != 0xFE)
            joined.insert(joined.end(), file.begin() + std::ptrdiff_t(s.at),
                          file.begin() + std::ptrdiff_t(s.payload + s.size));
        // Advanced for dropped comments too, so that the tail copied at the end does not bring one
        // back.
        from = s.payload + s.size;
    }
    // Reached when the list holds only application segments and comments; the new ones then go
    // right before the remaining bytes.
    if (!placed) joined.insert(joined.end(), added.begin(), added.end());
    joined.insert(joined.end(), file.begin() + std::ptrdiff_t(from), file.end());
    return joined;
}

}  // namespace vx
