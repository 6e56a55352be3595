#include "platform/metadata/PNGChunks.h"

#include "platform/TextEncoding.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/XMPPacket.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>

namespace vx {

namespace {

constexpr std::uint64_t kSignature = 8;
// A text chunk's profile is as large as an IPTC record gets, and no larger.
constexpr std::size_t kMaxProfileBytes = std::size_t(16) << 20;

// A raw profile's bytes, at most kMaxProfileBytes of them; `tooLarge` when
// it holds more (its bytes are then its first ones).
struct Profile {
    Bytes bytes;
    bool tooLarge = false;
};

// "\n<name>\n      <length>\n<hexadecimal digits over lines>" as bytes. The
// digits there are make the profile, whatever length the line before them
// states, as exiftool reads it: a writer that miscounted costs nothing.
Profile profileBytes(std::string_view text) {
    std::size_t at = text.find_first_not_of('\n');
    at = at == std::string_view::npos ? at : text.find('\n', at);  // past the profile's name
    if (at == std::string_view::npos) return {};
    while (at < text.size() && (text[at] == '\n' || text[at] == ' ')) ++at;
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) return {};  // no length: no profile
    const std::string bytes = PNGChunks::fromHexDigits(text.substr(at), kMaxProfileBytes + 1);
    Profile profile{Bytes(bytes.begin(), bytes.end()), bytes.size() > kMaxProfileBytes};
    if (profile.tooLarge) profile.bytes.resize(kMaxProfileBytes);
    return profile;
}

// A text chunk's raw profile of the keyword, inflated when it is compressed;
// empty when there is none or it cannot be read.
Profile rawProfile(const PNGChunks::Chunk& chunk, std::string_view keyword) {
    PNGChunks::Text t;
    if (!PNGChunks::text(chunk, t) || t.keyword != keyword) return {};
    std::string text(t.text.text());
    // Two digits a byte, and the lines they are spread over: text that
    // reaches the limit is a profile too large, not one to read in part.
    constexpr std::size_t kMaxText = 3 * kMaxProfileBytes;
    if (t.compressed && !PNGChunks::inflated(t.text, kMaxText, text)) return {};
    Profile profile = profileBytes(text);
    profile.tooLarge = profile.tooLarge || text.size() >= kMaxText;
    return profile;
}

// The chunks before the image data, where a chunk of the pixels' layout stands.
std::vector<PNGChunks::Chunk> metadataChunks(const ByteReader& file) {
    std::vector<PNGChunks::Chunk> chunks = PNGChunks::list(file);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == "IDAT") {
            chunks.resize(i);
            break;
        }
    return chunks;
}

// Where the image data starts: none when the walk does not reach it.
std::optional<std::uint64_t> imageDataAt(const ByteReader& file) {
    for (const PNGChunks::Chunk& c : PNGChunks::list(file))
        if (c.type == "IDAT") return c.at;
    return std::nullopt;
}

Bytes chunkBytes(std::string_view type, const Bytes& body) {
    Bytes chunk;
    chunk.reserve(body.size() + 12);
    ByteWriter out(chunk, true);
    out.u32(std::uint32_t(body.size()));
    out.text(type);
    out.bytes(body.data(), body.size());
    out.u32(PNGChunks::crcOf(ByteReader(chunk.data() + 4, chunk.size() - 4)));
    return chunk;
}

Bytes spliced(const Bytes& file, std::uint64_t at, std::uint64_t replaced, const Bytes& chunk) {
    Bytes out;
    out.reserve(file.size() + chunk.size());
    out.insert(out.end(), file.begin(), file.begin() + std::ptrdiff_t(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), file.begin() + std::ptrdiff_t(at + replaced), file.end());
    return out;
}

}  // namespace

std::string PNGChunks::fromHexDigits(std::string_view text, std::size_t limit) {
    std::string out;
    int high = -1;
    for (std::size_t i = 0; i < text.size() && out.size() < limit; ++i) {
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

std::vector<PNGChunks::Chunk> PNGChunks::list(const ByteReader& bytes) {
    std::vector<Chunk> chunks;
    const ByteReader file = bytes.inOrder(true);
    if (!isPNG(file)) return chunks;
    for (std::uint64_t at = kSignature;;) {
        const auto length = file.u32(at);
        const auto type = file.sub(at + 4, 4);
        const auto body = length ? file.sub(at + 8, *length) : std::nullopt;
        if (!type || !body || !file.contains(at + 8 + *length, 4)) break;
        chunks.push_back({at, type->text(), *body});
        if (type->text() == "IEND") break;
        at += 12 + *length;
    }
    return chunks;
}

bool PNGChunks::text(const Chunk& chunk, Text& text) {
    const bool plain = chunk.type == "tEXt", compressed = chunk.type == "zTXt", international = chunk.type == "iTXt";
    if (!plain && !compressed && !international) return false;
    const std::string_view body = chunk.body.text();
    std::size_t start = body.find('\0');
    if (start == std::string_view::npos) return false;
    text.keyword = body.substr(0, start);
    ++start;
    text.compressed = compressed;
    if (compressed) {
        ++start;  // the compression method
    } else if (international) {
        // A compression flag and method, then a language and a translated
        // keyword, each ending in a zero byte.
        if (start + 2 > body.size()) return false;
        text.compressed = body[start] != 0;
        start += 2;
        for (int field = 0; field < 2; ++field) {
            const std::size_t zero = body.find('\0', start);
            if (zero == std::string_view::npos) return false;
            start = zero + 1;
        }
    }
    const auto rest = chunk.body.from(start);
    if (!rest) return false;
    text.text = *rest;
    return true;
}

bool PNGChunks::inflated(const ByteReader& stream, std::size_t limit, std::string& out) {
    out.clear();
    z_stream z{};
    if (stream.size() > UINT32_MAX || ::inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    std::array<char, 65536> buffer;
    int result = Z_OK;
    while (result == Z_OK && out.size() < limit) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = uInt(buffer.size());
        result = ::inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(buffer.data(), buffer.size() - z.avail_out);
        if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // cut short
    }
    ::inflateEnd(&z);
    const bool whole = result == Z_STREAM_END || out.size() >= limit;
    if (out.size() > limit) out.resize(limit);
    return whole;
}

std::uint32_t PNGChunks::crcOf(const ByteReader& typeAndBody) {
    return std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0), typeAndBody.data(), uInt(typeAndBody.size())));
}

std::string PNGChunks::xmpPacket(const std::uint8_t* data, std::size_t size, std::string* why) {
    // Text chunks may stand anywhere, after the image data too.
    const std::vector<Chunk> chunks = list(ByteReader(data, size));
    for (const Chunk& c : chunks) {
        Text t;
        if (c.type != "iTXt" || !text(c, t) || t.keyword != "XML:com.adobe.xmp") continue;
        if (!t.compressed) return std::string(t.text.text());
        // One past the limit, for the limit to refuse; a damaged stream gives nothing, and is said.
        std::string packet;
        if (inflated(t.text, XMPPacket::kMaxBytes + 1, packet)) return packet;
        if (why) *why = "its compressed text cannot be inflated";
        return {};
    }
    // A JPEG's XMP segment kept whole as a raw APP1 profile, as a converter
    // moving a JPEG's segments into a PNG writes it; exiftool reads it there.
    for (const Chunk& c : chunks) {
        const Profile profile = rawProfile(c, "Raw profile type APP1");
        const ByteReader segment(profile.bytes);
        if (!segment.startsWith(JPEGSegments::kXMPName)) continue;
        std::string packet(segment.from(JPEGSegments::kXMPName.size())->text());
        if (profile.tooLarge) packet.resize(XMPPacket::kMaxBytes + 1, ' ');
        return packet;
    }
    return {};
}

namespace {
// The TIFF block behind an optional "Exif\0\0", or empty.
Bytes tiffBlock(const ByteReader& bytes) {
    const ByteReader block = bytes.startsWith(JPEGSegments::kExifName) ? *bytes.from(6) : bytes;
    if (block.size() >= 8 && (block.startsWith({"II*\0", 4}) || block.startsWith({"MM\0*", 4}))) return block.copy();
    return {};
}
}  // namespace

Bytes PNGChunks::exifBlock(const std::uint8_t* data, std::size_t size) {
    const std::vector<Chunk> chunks = list(ByteReader(data, size));
    for (const Chunk& c : chunks)
        if (c.type == "eXIf") return tiffBlock(c.body);
    // Without the standard chunk, a raw profile as older writers keep EXIF:
    // the block alone, or a JPEG segment's payload.
    for (const Chunk& c : chunks)
        for (std::string_view keyword : {"Raw profile type exif", "Raw profile type APP1"})
            if (const Profile profile = rawProfile(c, keyword); !profile.tooLarge) {
                Bytes block = tiffBlock(ByteReader(profile.bytes));
                if (!block.empty()) return block;
            }
    return {};
}

Bytes PNGChunks::iptcRecord(const std::uint8_t* data, std::size_t size) {
    for (const Chunk& c : list(ByteReader(data, size))) {
        Text t;
        if (!text(c, t) || t.keyword != "Raw profile type iptc") continue;
        const Profile profile = rawProfile(c, t.keyword);
        if (profile.tooLarge) return {};
        const Bytes& bytes = profile.bytes;
        // Writers put the record in whole or inside a Photoshop resource block.
        if (!bytes.empty() && bytes[0] == 0x1C) return bytes;
        return JPEGSegments::iptcFromResources(bytes.data(), bytes.size());
    }
    return {};
}

Bytes PNGChunks::withExifChunk(const Bytes& png, const Bytes& block) {
    const auto at = imageDataAt(ByteReader(png));
    if (!at || block.empty() || block.size() > 0x7FFFFFFFu) return png;
    return spliced(png, *at, 0, chunkBytes("eXIf", block));
}

std::vector<std::string> PNGChunks::comments(const std::uint8_t* data, std::size_t size, std::size_t* damaged) {
    std::vector<std::string> found;
    if (damaged) *damaged = 0;
    for (const Chunk& c : list(ByteReader(data, size))) {
        Text t;
        if (!text(c, t) || t.keyword != "Comment") continue;
        std::string words(t.text.text());
        // A comment is as large as the text chunks of a file get; the XMP packet's limit serves.
        if (t.compressed && !inflated(t.text, XMPPacket::kMaxBytes, words)) {
            if (damaged) ++*damaged;
            continue;
        }
        found.push_back(c.type == "iTXt" ? words : TextEncoding::utf8FromStrays(words));
    }
    return found;
}

Bytes PNGChunks::withComments(const Bytes& png, const std::vector<std::string>& texts) {
    const auto at = imageDataAt(ByteReader(png));
    if (!at || texts.empty()) return png;
    Bytes chunks;
    for (const std::string& whole : texts) {
        const std::string_view text = std::string_view(whole).substr(0, whole.find('\0'));
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        const bool utf8 = !ascii && TextEncoding::isCleanUTF8(text);
        Bytes body;
        ByteWriter out(body, true);
        out.text("Comment");
        // An international text: no compression, no language, no translated keyword.
        out.text(utf8 ? std::string_view("\0\0\0\0\0", 5) : std::string_view("\0", 1));
        out.text(text);
        const Bytes chunk = chunkBytes(utf8 ? "iTXt" : "tEXt", body);
        chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    }
    if (chunks.size() > 0x7FFFFFFFu) return png;
    // The file's own comments go: the source's stand in their place.
    Bytes out = png;
    const std::vector<Chunk> own = list(ByteReader(png));
    for (auto c = own.rbegin(); c != own.rend(); ++c) {
        Text t;
        if (text(*c, t) && t.keyword == "Comment")
            out.erase(out.begin() + std::ptrdiff_t(c->at), out.begin() + std::ptrdiff_t(c->at + c->size()));
    }
    const auto imageData = imageDataAt(ByteReader(out));
    return imageData ? spliced(out, *imageData, 0, chunks) : png;
}

Bytes PNGChunks::withPhysChunk(const Bytes& png, std::uint32_t x, std::uint32_t y, bool perMetre) {
    if (x == 0 || y == 0 || x > 0x7FFFFFFFu || y > 0x7FFFFFFFu) return png;
    const auto at = imageDataAt(ByteReader(png));
    if (!at) return png;
    Bytes body;
    ByteWriter out(body, true);
    out.u32(x), out.u32(y), out.u8(perMetre ? 1 : 0);
    // It goes before the image data, where the one it replaces was.
    for (const Chunk& c : metadataChunks(ByteReader(png)))
        if (c.type == "pHYs") return spliced(png, c.at, c.size(), chunkBytes("pHYs", body));
    return spliced(png, *at, 0, chunkBytes("pHYs", body));
}

bool PNGChunks::physChunk(const std::uint8_t* data, std::size_t size, Phys& phys) {
    for (const Chunk& c : metadataChunks(ByteReader(data, size))) {
        if (c.type != "pHYs") continue;
        if (c.body.size() != 9) return false;
        phys.x = *c.body.u32(0);
        phys.y = *c.body.u32(4);
        const std::uint8_t unit = *c.body.u8(8);
        phys.perMetre = unit == 1;
        return phys.x > 0 && phys.y > 0 && unit <= 1;
    }
    return false;
}

}  // namespace vx
