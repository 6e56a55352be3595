#include "platform/metadata/JPEGSegments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {

constexpr char kXMPName[] = "http://ns.adobe.com/xap/1.0/";               // and a zero byte
constexpr char kExtensionName[] = "http://ns.adobe.com/xmp/extension/";   // and a zero byte
constexpr std::size_t kExtensionHeader = sizeof kExtensionName + 32 + 8;  // name, GUID, length, offset
constexpr char kPhotoshopName[] = "Photoshop 3.0";                        // and a zero byte

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBE32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

bool startsWith(const std::uint8_t* data, std::size_t size, const char* name, std::size_t nameBytes) {
    return size >= nameBytes && std::memcmp(data, name, nameBytes) == 0;
}

std::string megabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

}  // namespace

std::vector<JPEGSegments::Segment> JPEGSegments::list(const std::uint8_t* data, std::size_t size) {
    std::vector<Segment> segments;
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return segments;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) break;
        std::size_t m = at + 1;
        while (m < size && data[m] == 0xFF) ++m;  // fill bytes
        if (m + 3 > size) break;
        const std::uint8_t marker = data[m];
        if (marker == 0xDA || marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at = m + 1;
            continue;
        }
        const std::size_t length = std::size_t(data[m + 1]) << 8 | data[m + 2];
        if (length < 2 || m + 1 + length > size) break;
        segments.push_back({marker, m - 1, m + 3, length - 2});
        at = m + 1 + length;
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
    std::size_t fullLength = 0, covered = 0;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset, length
    for (const Segment& s : list(data, size)) {
        const std::uint8_t* p = data + s.payload;
        if (s.marker != 0xE1 || s.size <= kExtensionHeader ||
            !startsWith(p, s.size, kExtensionName, sizeof kExtensionName))
            continue;
        if (std::memcmp(p + sizeof kExtensionName, guid.data(), 32) != 0) continue;
        const std::size_t length = be32(p + sizeof kExtensionName + 32);
        const std::size_t offset = be32(p + sizeof kExtensionName + 36);
        const std::size_t piece = s.size - kExtensionHeader;
        if (length > limit) return fail("it is larger than " + megabytes(limit) + " (" + megabytes(length) + ")");
        if (length == 0 || (fullLength && length != fullLength)) return fail("its segments disagree on its length");
        if (offset > length || piece > length - offset) return fail("a segment's piece lies beyond its length");
        if (!fullLength) {
            fullLength = length;
            whole.assign(length, '\0');
        }
        std::memcpy(whole.data() + offset, p + kExtensionHeader, piece);
        pieces.emplace_back(offset, piece);
    }
    if (!fullLength) return fail("no segment of it is in the file");
    // Every byte must have come: the pieces in order of their offsets leave no gap.
    std::sort(pieces.begin(), pieces.end());
    for (const auto& [offset, length] : pieces) {
        if (offset > covered) break;
        covered = std::max(covered, offset + length);
    }
    if (covered != fullLength)
        return fail("it is incomplete (" + std::to_string(covered) + " of its " + std::to_string(fullLength) +
                    " bytes are in the file)");
    return whole;
}

Bytes JPEGSegments::iptcRecord(const std::uint8_t* data, std::size_t size) {
    // A resource block may run on over several segments.
    Bytes resources;
    for (const Segment& s : list(data, size)) {
        const std::uint8_t* p = data + s.payload;
        if (s.marker == 0xED && startsWith(p, s.size, kPhotoshopName, sizeof kPhotoshopName))
            resources.insert(resources.end(), p + sizeof kPhotoshopName, p + s.size);
    }
    return iptcFromResources(resources.data(), resources.size());
}

Bytes JPEGSegments::iptcFromResources(const std::uint8_t* resources, std::size_t size) {
    std::size_t at = 0;
    while (resources && at + 12 <= size) {
        const std::uint8_t* r = resources + at;
        if (std::memcmp(r, "8BIM", 4) != 0) break;
        const unsigned id = unsigned(r[4]) << 8 | r[5];
        std::size_t name = 1 + std::size_t(r[6]);
        name += name % 2;
        if (at + 6 + name + 4 > size) break;
        const std::size_t length = be32(r + 6 + name);
        const std::size_t start = at + 6 + name + 4;
        if (length > size - start) break;
        if (id == 0x0404) return Bytes(resources + start, resources + start + length);
        at = start + length + length % 2;
    }
    return {};
}

Bytes JPEGSegments::withExtendedXMP(const Bytes& file, std::string_view extension, std::string_view guid) {
    const auto segments = list(file.data(), file.size());
    if (segments.empty() || guid.size() != 32 || extension.empty()) return file;
    std::size_t insertAt = segments.front().at;
    for (const Segment& s : segments) {
        if (s.marker == 0xE0 || s.marker == 0xE1) insertAt = s.payload + s.size;
        if (s.marker == 0xE1 && startsWith(file.data() + s.payload, s.size, kXMPName, sizeof kXMPName)) {
            insertAt = s.payload + s.size;
            break;
        }
    }
    constexpr std::size_t kPiece = kMaxPayload - kExtensionHeader;
    Bytes added;
    for (std::size_t offset = 0; offset < extension.size(); offset += kPiece) {
        const std::size_t piece = std::min(kPiece, extension.size() - offset);
        const std::size_t length = 2 + kExtensionHeader + piece;
        added.insert(added.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
        added.insert(added.end(), kExtensionName, kExtensionName + sizeof kExtensionName);
        added.insert(added.end(), guid.begin(), guid.end());
        putBE32(added, std::uint32_t(extension.size()));
        putBE32(added, std::uint32_t(offset));
        added.insert(added.end(), extension.begin() + std::ptrdiff_t(offset),
                     extension.begin() + std::ptrdiff_t(offset + piece));
    }
    Bytes out;
    out.reserve(file.size() + added.size());
    out.insert(out.end(), file.begin(), file.begin() + std::ptrdiff_t(insertAt));
    out.insert(out.end(), added.begin(), added.end());
    out.insert(out.end(), file.begin() + std::ptrdiff_t(insertAt), file.end());
    return out;
}

}  // namespace vx
