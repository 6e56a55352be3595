#include "platform/metadata/XMPBlocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace vx {

namespace {

constexpr char kXMPName[] = "http://ns.adobe.com/xap/1.0/";  // and a zero byte
constexpr char kPNGKeyword[] = "XML:com.adobe.xmp";
constexpr char kPNGRawProfile[] = "Raw profile type xmp";

std::uint64_t read(const std::uint8_t* p, std::size_t bytes, bool bigEndian) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= std::uint64_t(p[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return v;
}

bool isJPEG(const std::uint8_t* d, std::size_t n) { return n >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool isPNG(const std::uint8_t* d, std::size_t n) { return n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isWebP(const std::uint8_t* d, std::size_t n) {
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}
// Classic TIFF and the camera variants exiv2 reads as TIFF ("IIRO", "IIU"), and BigTIFF.
bool isTIFF(const std::uint8_t* d, std::size_t n, bool& bigEndian, bool& big) {
    if (n < 8 || !((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M'))) return false;
    bigEndian = d[0] == 'M';
    const auto magic = std::uint16_t(read(d + 2, 2, bigEndian));
    big = magic == 43;
    return magic == 42 || magic == 43 || magic == 0x4F52 || magic == 0x5352 || magic == 0x55;
}

void findJPEG(const std::uint8_t* d, std::size_t n, std::vector<XMPBlocks::Block>& out) {
    // The segments before the image data, as the libraries read them.
    std::size_t at = 2;
    while (at + 4 <= n && d[at] == 0xFF) {
        std::size_t m = at + 1;
        while (m < n && d[m] == 0xFF) ++m;
        if (m + 3 > n) break;
        const std::uint8_t marker = d[m];
        if (marker == 0xDA || marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at = m + 1;
            continue;
        }
        const std::size_t length = std::size_t(d[m + 1]) << 8 | d[m + 2];
        if (length < 2 || m + 1 + length > n) break;
        const std::size_t payload = m + 3, bytes = length - 2;
        if (marker == 0xE1 && bytes > sizeof kXMPName && std::memcmp(d + payload, kXMPName, sizeof kXMPName) == 0) {
            XMPBlocks::Block b;
            b.kind = XMPBlocks::Kind::JPEGSegment;
            b.at = payload + sizeof kXMPName;
            b.size = bytes - sizeof kXMPName;
            out.push_back(b);
        }
        at = m + 1 + length;
    }
}

void findTIFF(const std::uint8_t* d, std::size_t n, bool bigEndian, bool big, std::vector<XMPBlocks::Block>& out) {
    const std::size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, offsetBytes = big ? 8 : 4;
    if (big && n < 16) return;
    std::vector<std::uint64_t> pending = {read(d + (big ? 8 : 4), offsetBytes, bigEndian)};
    std::set<std::uint64_t> seen;
    // Directories of the chain and their sub-directories; a loop or a
    // damaged offset ends the walk.
    while (!pending.empty() && seen.size() < 256) {
        const std::uint64_t ifd = pending.back();
        pending.pop_back();
        if (ifd < 8 || ifd + countBytes > n || !seen.insert(ifd).second) continue;
        const std::uint64_t entries = read(d + ifd, countBytes, bigEndian);
        if (entries > (n - ifd - countBytes) / entryBytes) continue;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::size_t e = std::size_t(ifd + countBytes + i * entryBytes);
            const auto tag = std::uint16_t(read(d + e, 2, bigEndian));
            const auto type = std::uint16_t(read(d + e + 2, 2, bigEndian));
            const std::uint64_t count = read(d + e + 4, big ? 8 : 4, bigEndian);
            const std::size_t value = e + 4 + (big ? 8 : 4);
            static constexpr std::uint8_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
            const std::uint64_t unit = type < sizeof kTypeBytes ? kTypeBytes[type] : 0;
            if (unit == 0 || count > (std::uint64_t(1) << 40)) continue;
            const std::uint64_t bytes = unit * count;
            if (tag == 700) {
                if (bytes <= offsetBytes) continue;  // held in the entry: too small to matter
                const std::uint64_t at = read(d + value, offsetBytes, bigEndian);
                if (at >= n) continue;
                XMPBlocks::Block b;
                b.kind = XMPBlocks::Kind::TIFFTag;
                b.at = std::size_t(at);
                b.size = std::size_t(std::min<std::uint64_t>(bytes, n - at));
                b.entry = e;
                b.bigEndian = bigEndian;
                b.bigTIFF = big;
                out.push_back(b);
            } else if (tag == 330 && (unit == 4 || unit == 8)) {
                // Sub-directories, where the image library looks for more images.
                const std::uint64_t at = bytes <= offsetBytes ? value : read(d + value, offsetBytes, bigEndian);
                for (std::uint64_t k = 0; k < count && k < 64 && at + (k + 1) * unit <= n; ++k)
                    pending.push_back(read(d + at + k * unit, std::size_t(unit), bigEndian));
            }
        }
        const std::size_t next = std::size_t(ifd + countBytes + entries * entryBytes);
        if (next + offsetBytes <= n) pending.push_back(read(d + next, offsetBytes, bigEndian));
    }
}

void findPNG(const std::uint8_t* d, std::size_t n, std::vector<XMPBlocks::Block>& out) {
    for (std::size_t at = 8; at + 12 <= n;) {
        const std::uint64_t length = read(d + at, 4, true);
        if (length > n - at - 12) break;
        const std::uint8_t* type = d + at + 4;
        const std::uint8_t* body = d + at + 8;
        const std::size_t chunk = std::size_t(12 + length);
        if (std::memcmp(type, "IEND", 4) == 0) break;
        const bool text = std::memcmp(type, "tEXt", 4) == 0, ztext = std::memcmp(type, "zTXt", 4) == 0,
                   itext = std::memcmp(type, "iTXt", 4) == 0;
        if (text || ztext || itext) {
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(body, 0, std::size_t(length)));
            const std::size_t keyword = zero ? std::size_t(zero - body) : 0;
            const bool xmp = keyword == sizeof kPNGKeyword - 1 && std::memcmp(body, kPNGKeyword, keyword) == 0;
            const bool raw =
                !itext && keyword == sizeof kPNGRawProfile - 1 && std::memcmp(body, kPNGRawProfile, keyword) == 0;
            if (xmp || raw) {
                XMPBlocks::Block b;
                b.kind = XMPBlocks::Kind::PNGChunk;
                b.at = at;
                b.size = chunk;
                b.hex = raw;
                std::size_t start = keyword + 1;
                bool ok = true;
                if (ztext) {
                    b.compressed = true;
                    start += 1;  // the method
                } else if (itext) {
                    ok = start + 2 <= length;
                    if (ok) {
                        b.compressed = body[start] != 0;
                        start += 2;
                        // The language and the translated keyword end in a zero byte each.
                        for (int field = 0; ok && field < 2; ++field) {
                            const auto* end = static_cast<const std::uint8_t*>(std::memchr(
                                body + start, 0, std::size_t(length) - std::min<std::size_t>(start, length)));
                            ok = end != nullptr;
                            if (ok) start = std::size_t(end - body) + 1;
                        }
                    }
                }
                if (ok && start <= length) {
                    b.textAt = at + 8 + start;
                    out.push_back(b);
                }
            }
        }
        at += chunk;
    }
}

void findWebP(const std::uint8_t* d, std::size_t n, std::vector<XMPBlocks::Block>& out) {
    const std::size_t end = std::size_t(std::min<std::uint64_t>(n, 8 + read(d + 4, 4, false)));
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::uint64_t length = read(d + at + 4, 4, false);
        if (length > end - at - 8) break;
        if (std::memcmp(d + at, "XMP ", 4) == 0) {
            XMPBlocks::Block b;
            b.kind = XMPBlocks::Kind::WebPChunk;
            b.at = at + 8;
            b.size = std::size_t(length);
            out.push_back(b);
        }
        at += 8 + std::size_t(length) + (length & 1);
    }
}

// At most `limit` bytes of a zlib stream, or false when it is damaged.
bool inflateBounded(const std::uint8_t* in, std::size_t size, std::size_t limit, std::string& out) {
    out.clear();
    z_stream z{};
    if (size > UINT32_MAX || ::inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(size);
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK && out.size() < limit) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = ::inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(buffer, sizeof buffer - z.avail_out);
        if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // cut short
    }
    ::inflateEnd(&z);
    if (out.size() > limit) out.resize(limit);
    return result == Z_STREAM_END || out.size() >= limit;
}

// A raw profile's text: a line naming it, a line with its length, then the
// bytes in hexadecimal digits over as many lines as it takes.
std::string fromHex(std::string_view text, std::size_t limit) {
    constexpr auto npos = std::string_view::npos;
    std::size_t at = npos;
    for (int line = 0; line < 3; ++line)
        if ((at = text.find('\n', at == npos ? 0 : at + 1)) == npos) break;
    std::string out;
    if (at == std::string_view::npos) return out;
    int high = -1;
    for (std::size_t i = at + 1; i < text.size() && out.size() < limit; ++i) {
        const char c = text[i];
        const int v = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out += char(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

}  // namespace

bool XMPBlocks::isKnownContainer(const std::uint8_t* data, std::size_t size) {
    bool bigEndian = false, big = false;
    return data &&
           (isJPEG(data, size) || isPNG(data, size) || isWebP(data, size) || isTIFF(data, size, bigEndian, big));
}

std::vector<XMPBlocks::Block> XMPBlocks::find(const std::uint8_t* data, std::size_t size) {
    std::vector<Block> blocks;
    if (!data) return blocks;
    bool bigEndian = false, big = false;
    if (isJPEG(data, size))
        findJPEG(data, size, blocks);
    else if (isPNG(data, size))
        findPNG(data, size, blocks);
    else if (isWebP(data, size))
        findWebP(data, size, blocks);
    else if (isTIFF(data, size, bigEndian, big))
        findTIFF(data, size, bigEndian, big, blocks);
    return blocks;
}

bool XMPBlocks::text(const std::uint8_t* data, const Block& block, std::size_t limit, std::string& out) {
    if (block.kind != Kind::PNGChunk) {
        out.assign(reinterpret_cast<const char*>(data + block.at), std::min(block.size, limit));
        return true;
    }
    const std::size_t end = block.at + block.size - 4;  // before the CRC
    const std::uint8_t* body = data + block.textAt;
    const std::size_t bytes = end - block.textAt;
    // A raw profile's digits take two bytes for each one of the packet.
    const std::size_t wanted = block.hex ? 2 * limit + 64 : limit;
    if (block.compressed) {
        if (!inflateBounded(body, bytes, wanted, out)) return false;
    } else {
        out.assign(reinterpret_cast<const char*>(body), std::min(bytes, wanted));
    }
    if (block.hex) out = fromHex(out, limit);
    return true;
}

}  // namespace vx
