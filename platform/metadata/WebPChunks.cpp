#include "platform/metadata/WebPChunks.h"

#include <cstring>

namespace vx {

namespace {

std::size_t le32(const std::uint8_t* p) {
    return std::size_t(p[0]) | std::size_t(p[1]) << 8 | std::size_t(p[2]) << 16 | std::size_t(p[3]) << 24;
}

bool isWebP(const std::uint8_t* data, std::size_t size) {
    return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

struct Chunk {
    std::size_t at = 0, length = 0;  // at: the chunk's four letters
};

// The first chunk of the type within the RIFF container's bytes.
bool findChunk(const std::uint8_t* data, std::size_t size, const char* type, Chunk& found) {
    if (!isWebP(data, size)) return false;
    // The container's own length bounds its chunks; a file may carry bytes behind it.
    const std::size_t riff = le32(data + 4);
    const std::size_t end = riff <= size - 8 ? riff + 8 : size;
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::size_t length = le32(data + at + 4);
        if (length > end - at - 8) return false;
        if (std::memcmp(data + at, type, 4) == 0) {
            found = {at, length};
            return true;
        }
        at += 8 + length + length % 2;
    }
    return false;
}

}  // namespace

Bytes WebPChunks::exifBlock(const std::uint8_t* data, std::size_t size) {
    Chunk chunk;
    if (!findChunk(data, size, "EXIF", chunk)) return {};
    const std::uint8_t* body = data + chunk.at + 8;
    std::size_t length = chunk.length;
    if (length >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) body += 6, length -= 6;
    if (length < 8 || (std::memcmp(body, "II*\0", 4) != 0 && std::memcmp(body, "MM\0*", 4) != 0)) return {};
    return Bytes(body, body + length);
}

std::string WebPChunks::xmpPacket(const std::uint8_t* data, std::size_t size) {
    Chunk chunk;
    if (!findChunk(data, size, "XMP ", chunk)) return {};
    return std::string(reinterpret_cast<const char*>(data + chunk.at + 8), chunk.length);
}

Bytes WebPChunks::withExifChunk(const Bytes& webp, const Bytes& block) {
    Chunk chunk;
    if (block.empty() || block.size() > 0x7FFFFFF0u || !findChunk(webp.data(), webp.size(), "EXIF", chunk)) return webp;
    const std::size_t padded = chunk.length + chunk.length % 2;
    Bytes out(webp.begin(), webp.begin() + std::ptrdiff_t(chunk.at + 4));
    for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(block.size() >> shift));
    out.insert(out.end(), block.begin(), block.end());
    if (block.size() % 2) out.push_back(0);
    out.insert(out.end(), webp.begin() + std::ptrdiff_t(std::min(webp.size(), chunk.at + 8 + padded)), webp.end());
    const std::size_t riff = out.size() - 8;
    if (riff > 0xFFFFFFFFu) return webp;
    for (int i = 0; i < 4; ++i) out[4 + std::size_t(i)] = std::uint8_t(riff >> (8 * i));
    return out;
}

}  // namespace vx
