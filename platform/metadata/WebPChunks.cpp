/*
 * Reads a WebP file's metadata chunks and swaps its EXIF block. Each lookup goes through one walk
 * of the RIFF container, and a found chunk only views the caller's bytes, so these must outlive
 * it. The public readers hand out copies, and the rewrite builds a new file around the chunk the
 * walk found.
 */
#include "platform/metadata/WebPChunks.h"

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/JPEGSegments.h"

namespace vx {

std::vector<WebPChunks::Chunk> WebPChunks::list(const ByteReader& bytes) {
    std::vector<Chunk> chunks;
    if (!isWebP(bytes)) return chunks;
    const ByteReader file = bytes.inOrder(false);
    // The stored length starts counting behind itself, at byte 8: a length of 100 ends the
    // container at 108. The sum is 64-bit so that a length near 4 GB cannot wrap.
    const ByteReader riff = file.clipped(0, std::uint64_t(*file.u32(4)) + 8);
    for (std::uint64_t at = 12;;) {
        const auto type = riff.sub(at, 4);
        const auto length = riff.u32(at + 4);
        const auto body = length ? riff.sub(at + 8, *length) : std::nullopt;
        // A chunk cut short ends the walk; the whole ones before it are kept.
        if (!type || !body) break;
        chunks.push_back({at, type->text(), *body});
        // Bodies are padded to even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + std::uint64_t(*length) + (*length & 1);
    }
    return chunks;
}

std::optional<WebPChunks::Chunk> WebPChunks::find(const ByteReader& file, std::string_view type) {
    for (const Chunk& c : list(file))
        if (c.type == type) return c;
    return std::nullopt;
}

Bytes WebPChunks::exifBlock(const std::uint8_t* data, std::size_t size) {
    const auto chunk = find(ByteReader(data, size), "EXIF");
    if (!chunk) return {};
    const ByteReader block = chunk->body.startsWith(JPEGSegments::kExifName) ? *chunk->body.from(6) : chunk->body;
    // A TIFF header takes 8 bytes: byte order, the number 42 and the first directory's offset.
    if (block.size() < 8 || !(block.startsWith({"II*\0", 4}) || block.startsWith({"MM\0*", 4}))) return {};
    return block.copy();
}

std::string WebPChunks::xmpPacket(const std::uint8_t* data, std::size_t size) {
    const auto chunk = find(ByteReader(data, size), "XMP ");
    return chunk ? std::string(chunk->body.text()) : std::string();
}

Bytes WebPChunks::iccProfile(const ByteReader& file) {
    for (const Chunk& c : list(file)) {
        if (c.type == "ICCP") return c.body.copy();
        if (c.type == "VP8 " || c.type == "VP8L") break;
    }
    return {};
}

Bytes WebPChunks::withExifChunk(const Bytes& webp, const Bytes& block) {
    const auto chunk = find(ByteReader(webp), "EXIF");
    if (block.empty() || block.size() > 0x7FFFFFF0u || !chunk) return webp;
    const std::uint64_t end = chunk->at + 8 + chunk->body.size() + (chunk->body.size() & 1);
    Bytes out(webp.begin(), webp.begin() + std::ptrdiff_t(chunk->at + 4));
    ByteWriter writer(out, false);
    writer.u32(std::uint32_t(block.size()));
    writer.bytes(block.data(), block.size());
    if (block.size() % 2) writer.u8(0);
    // The old pad byte may be missing at the end of the file, which would put `end` one past it.
    out.insert(out.end(), webp.begin() + std::ptrdiff_t(std::min<std::uint64_t>(webp.size(), end)), webp.end());
    const std::uint64_t riff = out.size() - 8;
    if (riff > 0xFFFFFFFFu || !writer.patch32(4, std::uint32_t(riff))) return webp;
    return out;
}

}  // namespace vx
