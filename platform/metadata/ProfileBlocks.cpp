/*
 * Judges whether the ICC profile embedded in a JPEG or PNG is whole, and names the blocks that
 * hold it when it is not. The JPEG path gathers numbered segments and joins them, the PNG path
 * inflates one chunk, and both hand the assembled profile to isIntact. An empty list means there
 * is nothing to leave out; `why` is written just when blocks are returned.
 */
#include "platform/metadata/ProfileBlocks.h"

#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/PNGChunks.h"

#include <map>
#include <string_view>

namespace vx {

namespace {

constexpr std::string_view kJPEGName{"ICC_PROFILE\0", 12};
// A profile is a few kilobytes, a large one a few megabytes.
constexpr std::size_t kMaxProfile = std::size_t(64) << 20;

// A text tag's own lengths, which readers follow.
bool isIntactText(const ByteReader& tag) {
    const auto type = tag.u32(0);
    if (!type) return true;
    if (*type == 0x64657363) {  // "desc": an ASCII count, then the text
        const auto count = tag.u32(8);
        return count && tag.contains(12, *count);
    }
    if (*type == 0x6D6C7563) {  // "mluc": records of (language, length, offset)
        const auto records = tag.u32(8), recordSize = tag.u32(12);
        // The loop below reads at +4 and +8 of a record, so a record needs at least 12 bytes. Once
        // the whole table is known to lie inside the tag, those reads can be dereferenced.
        if (!records || !recordSize || *recordSize < 12) return false;
        if (!tag.contains(16, std::uint64_t(*records) * *recordSize)) return false;
        for (std::uint64_t r = 0; r < *records; ++r) {
            const std::uint64_t at = 16 + r * *recordSize;
            // A string's offset counts from the start of the tag, not from its record.
            if (!tag.contains(*tag.u32(at + 8), *tag.u32(at + 4))) return false;
        }
    }
    // Tags of other types pass without a look at their contents.
    return true;
}

std::vector<XMPBlocks::Block> damagedJPEG(const ByteReader& file, std::string& why) {
    std::vector<XMPBlocks::Block> blocks;
    // Keyed by sequence number, so the pieces join in the right order even when the file stores
    // the segments in another.
    std::map<std::uint8_t, ByteReader> pieces;
    std::uint8_t count = 0;
    bool agree = true;
    for (const JPEGSegments::Segment& s : JPEGSegments::list(file)) {
        if (s.marker != 0xE2 || !s.bytes.startsWith(kJPEGName) || s.size < kJPEGName.size() + 2) continue;
        // The block covers the 12-byte name alone, not the profile data behind it.
        XMPBlocks::Block name;
        name.at = s.payload;
        name.size = kJPEGName.size();
        blocks.push_back(name);
        const std::uint8_t sequence = *s.bytes.u8(12), total = *s.bytes.u8(13);
        // Segments agree when they name the same non-zero total and each has its own number from 1
        // to that total. The piece count can then prove that none is missing: numbers 1 and 3 of 3
        // give two pieces, not three.
        agree = agree && total != 0 && (count == 0 || total == count) && sequence >= 1 && sequence <= total &&
                pieces.emplace(sequence, *s.bytes.from(14)).second;
        count = total;
    }
    if (blocks.empty()) return blocks;
    if (!agree || pieces.size() != count) {
        why = "its " + std::to_string(blocks.size()) + " segments do not make up the " + std::to_string(count) +
              " it names";
        return blocks;
    }
    Bytes whole;
    for (const auto& [sequence, piece] : pieces) whole.insert(whole.end(), piece.data(), piece.data() + piece.size());
    if (ProfileBlocks::isIntact(ByteReader(whole))) return {};
    why = "it holds less than it claims (" + std::to_string(whole.size()) + " bytes)";
    return blocks;
}

std::vector<XMPBlocks::Block> damagedPNG(const ByteReader& file, std::string& why) {
    for (const PNGChunks::Chunk& c : PNGChunks::list(file)) {
        if (c.type == "IDAT") break;
        if (c.type != "iCCP") continue;
        XMPBlocks::Block chunk;
        chunk.kind = XMPBlocks::Kind::PNGChunk;
        chunk.at = c.at;
        chunk.size = c.size();
        // A name, a zero byte and the compression method, then the stream.
        const std::size_t name = c.body.text().find('\0');
        const auto stream = name == std::string_view::npos ? std::nullopt : c.body.from(name + 2);
        std::string profile;
        // One byte past the limit is asked for, so that a profile of exactly the limit can be told
        // from a longer one.
        if (!stream || !PNGChunks::inflated(*stream, kMaxProfile + 1, profile)) {
            why = "its compressed stream does not inflate";
            return {chunk};
        }
        if (profile.size() > kMaxProfile || !ProfileBlocks::isIntact(ByteReader(profile))) {
            why = "it holds less than it claims (" + std::to_string(profile.size()) + " bytes)";
            return {chunk};
        }
        return {};
    }
    return {};
}

}  // namespace

bool ProfileBlocks::isIntact(const ByteReader& bytes) {
    const ByteReader p = bytes.inOrder(true);
    const auto declared = p.u32(0), tags = p.u32(128);
    // 132 bytes are the 128-byte header and the tag count. The size tests come before the read at
    // 36, which they make valid to dereference.
    if (!declared || !tags || *declared < 132 || *declared > p.size() || *p.u32(36) != 0x61637370)  // "acsp"
        return false;
    // Tags must fit in the declared size; bytes after it do not count.
    const ByteReader profile = *p.sub(0, *declared);
    if (!profile.contains(132, std::uint64_t(*tags) * 12)) return false;
    for (std::uint64_t i = 0; i < *tags; ++i) {
        const std::uint64_t entry = 132 + i * 12;
        // Entries take 12 bytes, with the offset at +4 and the length at +8: the second starts at
        // 144 and has them at 148 and 152.
        const std::uint32_t offset = *profile.u32(entry + 4), length = *profile.u32(entry + 8);
        const auto tag = offset >= 132 ? profile.sub(offset, length) : std::nullopt;
        if (!tag || (length >= 8 && !isIntactText(*tag))) return false;
    }
    return true;
}

std::vector<XMPBlocks::Block> ProfileBlocks::damaged(const ByteReader& file, std::string& why) {
    if (JPEGSegments::isJPEG(file)) return damagedJPEG(file, why);
    if (PNGChunks::isPNG(file)) return damagedPNG(file, why);
    return {};
}

}  // namespace vx
