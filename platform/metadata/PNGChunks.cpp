#include "platform/metadata/PNGChunks.h"

#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/XMPPacket.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace vx {

namespace {

constexpr std::size_t kSignature = 8;
// A text chunk's profile is as large as an IPTC record gets, and no larger.
constexpr std::size_t kMaxProfileBytes = std::size_t(16) << 20;

std::size_t be32(const std::uint8_t* p) {
    return std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3];
}

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    return std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0), data, uInt(size)));
}

bool inflated(const std::uint8_t* in, std::size_t size, std::string& out, std::size_t limit = kMaxProfileBytes) {
    z_stream z{};
    if (size > UINT32_MAX || ::inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(size);
    std::array<char, 65536> buffer;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = uInt(buffer.size());
        result = ::inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(buffer.data(), buffer.size() - z.avail_out);
        if (out.size() > limit || (result == Z_OK && z.avail_in == 0 && z.avail_out != 0)) break;
    }
    ::inflateEnd(&z);
    return result == Z_STREAM_END;
}

// "\niptc\n      <length>\n<hexadecimal digits over lines>" as bytes.
Bytes profileBytes(std::string_view text) {
    std::size_t at = text.find_first_not_of('\n');
    at = at == std::string_view::npos ? at : text.find('\n', at);  // past the profile's name
    if (at == std::string_view::npos) return {};
    std::size_t length = 0;
    while (at < text.size() && (text[at] == '\n' || text[at] == ' ')) ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && length <= kMaxProfileBytes)
        length = length * 10 + std::size_t(text[at++] - '0');
    if (length == 0 || length > kMaxProfileBytes) return {};
    Bytes bytes;
    bytes.reserve(length);
    int high = -1;
    for (; at < text.size() && bytes.size() < length; ++at) {
        const char c = text[at];
        const int v = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(std::uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return bytes.size() == length ? bytes : Bytes();
}

// Calls `visit` with each chunk before the image data (type, body, length)
// until it returns true.
template <class Visit>
void forEachChunk(const std::uint8_t* data, std::size_t size, Visit visit) {
    if (!data || size < kSignature || std::memcmp(data, "\x89PNG\r\n\x1a\n", kSignature) != 0) return;
    for (std::size_t at = kSignature; at + 12 <= size;) {
        const std::size_t length = be32(data + at);
        if (length > size - at - 12) return;
        const std::string_view type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (type == "IDAT" || visit(type, data + at + 8, length)) return;
        at += 12 + length;
    }
}

}  // namespace

std::string PNGChunks::xmpPacket(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view kKeyword = "XML:com.adobe.xmp";
    std::string packet;
    forEachChunk(data, size, [&](std::string_view type, const std::uint8_t* body, std::size_t length) {
        if (type != "iTXt" || length < kKeyword.size() + 3 ||
            std::memcmp(body, kKeyword.data(), kKeyword.size()) != 0 || body[kKeyword.size()] != 0)
            return false;
        std::size_t start = kKeyword.size() + 1;
        const bool deflated = body[start] != 0;
        start += 2;                                // the compression flag and method
        for (int field = 0; field < 2; ++field) {  // a language and a translated keyword
            const void* zero = start < length ? std::memchr(body + start, 0, length - start) : nullptr;
            if (!zero) return true;
            start = std::size_t(static_cast<const std::uint8_t*>(zero) - body) + 1;
        }
        if (!deflated) {
            packet.assign(reinterpret_cast<const char*>(body + start), length - start);
        } else if (!inflated(body + start, length - start, packet, XMPPacket::kMaxBytes) &&
                   packet.size() <= XMPPacket::kMaxBytes) {
            packet.clear();  // damaged, not merely large
        }
        return true;
    });
    return packet;
}

Bytes PNGChunks::exifBlock(const std::uint8_t* data, std::size_t size) {
    Bytes block;
    forEachChunk(data, size, [&](std::string_view type, const std::uint8_t* body, std::size_t length) {
        if (type != "eXIf") return false;
        if (length >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) body += 6, length -= 6;
        if (length >= 8 && (std::memcmp(body, "II*\0", 4) == 0 || std::memcmp(body, "MM\0*", 4) == 0))
            block.assign(body, body + length);
        return true;
    });
    return block;
}

Bytes PNGChunks::iptcRecord(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kSignature || std::memcmp(data, "\x89PNG\r\n\x1a\n", kSignature) != 0) return {};
    constexpr std::string_view kKeyword = "Raw profile type iptc";
    for (std::size_t at = kSignature; at + 12 <= size;) {
        const std::size_t length = be32(data + at);
        if (length > size - at - 12) break;
        const std::string_view type(reinterpret_cast<const char*>(data + at + 4), 4);
        const std::uint8_t* body = data + at + 8;
        if (type == "IDAT") break;
        const bool text = type == "tEXt", compressed = type == "zTXt", international = type == "iTXt";
        if ((text || compressed || international) && length > kKeyword.size() + 1 &&
            std::memcmp(body, kKeyword.data(), kKeyword.size()) == 0 && body[kKeyword.size()] == 0) {
            std::size_t start = kKeyword.size() + 1;
            bool deflated = compressed;
            if (international) {
                // A compression flag and method, then a language and a translated keyword.
                if (start + 2 > length) return {};
                deflated = body[start] != 0;
                start += 2;
                for (int field = 0; field < 2 && start < length; ++field) {
                    const void* zero = std::memchr(body + start, 0, length - start);
                    if (!zero) return {};
                    start = std::size_t(static_cast<const std::uint8_t*>(zero) - body) + 1;
                }
            } else if (compressed) {
                ++start;  // the compression method
            }
            if (start > length) return {};
            std::string profile;
            if (deflated) {
                if (!inflated(body + start, length - start, profile)) return {};
            } else {
                profile.assign(reinterpret_cast<const char*>(body + start), length - start);
            }
            const Bytes bytes = profileBytes(profile);
            // Writers put the record in whole or inside a Photoshop resource block.
            if (!bytes.empty() && bytes[0] == 0x1C) return bytes;
            return JPEGSegments::iptcFromResources(bytes.data(), bytes.size());
        }
        at += 12 + length;
    }
    return {};
}

Bytes PNGChunks::withExifChunk(const Bytes& png, const Bytes& block) {
    if (png.size() < kSignature || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", kSignature) != 0) return png;
    std::size_t at = kSignature;
    while (at + 12 <= png.size()) {
        const std::size_t length = be32(png.data() + at);
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) break;
        if (length > png.size() - at - 12) return png;
        at += 12 + length;
    }
    if (at + 12 > png.size() || block.empty() || block.size() > 0x7FFFFFFFu) return png;
    Bytes chunk;
    chunk.reserve(block.size() + 12);
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(std::uint8_t(block.size() >> shift));
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), block.begin(), block.end());
    const std::uint32_t crc = crc32Of(chunk.data() + 4, chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(std::uint8_t(crc >> shift));
    Bytes out(png.begin(), png.begin() + std::ptrdiff_t(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + std::ptrdiff_t(at), png.end());
    return out;
}

Bytes PNGChunks::withPhysChunk(const Bytes& png, std::uint32_t x, std::uint32_t y, bool perMetre) {
    if (png.size() < kSignature || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", kSignature) != 0 || x == 0 || y == 0 ||
        x > 0x7FFFFFFFu || y > 0x7FFFFFFFu)
        return png;
    // It goes before the image data, where the one it replaces was.
    std::size_t at = kSignature, old = 0, oldLength = 0;
    while (at + 12 <= png.size()) {
        const std::size_t length = be32(png.data() + at);
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) break;
        if (length > png.size() - at - 12) return png;
        if (std::memcmp(png.data() + at + 4, "pHYs", 4) == 0) old = at, oldLength = 12 + length;
        at += 12 + length;
    }
    if (at + 12 > png.size()) return png;
    Bytes chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
    for (std::uint32_t v : {x, y})
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(std::uint8_t(v >> shift));
    chunk.push_back(perMetre ? 1 : 0);
    const std::uint32_t crc = crc32Of(chunk.data() + 4, chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(std::uint8_t(crc >> shift));
    Bytes out;
    out.reserve(png.size() + chunk.size());
    if (oldLength) {
        out.assign(png.begin(), png.begin() + std::ptrdiff_t(old));
        out.insert(out.end(), chunk.begin(), chunk.end());
        out.insert(out.end(), png.begin() + std::ptrdiff_t(old + oldLength), png.end());
    } else {
        out.assign(png.begin(), png.begin() + std::ptrdiff_t(at));
        out.insert(out.end(), chunk.begin(), chunk.end());
        out.insert(out.end(), png.begin() + std::ptrdiff_t(at), png.end());
    }
    return out;
}

bool PNGChunks::physChunk(const std::uint8_t* data, std::size_t size, Phys& phys) {
    if (!data || size < kSignature || std::memcmp(data, "\x89PNG\r\n\x1a\n", kSignature) != 0) return false;
    for (std::size_t at = kSignature; at + 12 <= size;) {
        const std::size_t length = be32(data + at);
        if (length > size - at - 12 || std::memcmp(data + at + 4, "IDAT", 4) == 0) return false;
        if (std::memcmp(data + at + 4, "pHYs", 4) == 0) {
            if (length != 9) return false;
            phys.x = std::uint32_t(be32(data + at + 8));
            phys.y = std::uint32_t(be32(data + at + 12));
            phys.perMetre = data[at + 16] == 1;
            return phys.x > 0 && phys.y > 0 && data[at + 16] <= 1;
        }
        at += 12 + length;
    }
    return false;
}

}  // namespace vx
