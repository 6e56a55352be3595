#include "platform/metadata/XMPBlocks.h"

#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/PSDResources.h"
#include "platform/metadata/TIFFDirectories.h"
#include "platform/metadata/WebPChunks.h"

#include <algorithm>
#include <string_view>

namespace vx {

namespace {

using Block = XMPBlocks::Block;

constexpr std::string_view kPNGKeyword = "XML:com.adobe.xmp";
constexpr std::string_view kPNGRawProfile = "Raw profile type xmp";
constexpr std::string_view kJP2Signature{"\0\0\0\x0CjP  \r\n\x87\n", 12};
constexpr std::string_view kJP2XMPBox{"\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16};
constexpr std::string_view kJP2ExifBox = "JpgTiffExif->JP2";

// The XMP tags of a TIFF's directories (its chain and their sub-directories,
// where the image library finds images and exiv2 the first one's tags): a
// whole file, or an EXIF block at `base` inside one.
void findTIFF(const ByteReader& file, std::uint64_t base, std::vector<Block>& out,
              std::optional<std::uint64_t> insideChunk = std::nullopt) {
    const auto from = file.from(base);
    const auto header = from ? TIFFDirectories::header(*from) : std::nullopt;
    if (!header) return;
    const ByteReader tiff = from->inOrder(header->bigEndian);
    TIFFDirectories::Options options;
    options.followExif = false;
    const std::uint64_t offsetBytes = header->bigTIFF ? 8 : 4;
    for (const TIFFDirectories::Directory& d : TIFFDirectories::walk(tiff, options)) {
        for (const TIFFDirectories::Entry& e : d.entries) {
            if (e.tag != TIFFDirectories::kXMPTag) continue;
            // exiv2 reads a type it does not know as bytes.
            const std::uint64_t unit = std::max<std::uint64_t>(TIFFDirectories::typeSize(e.type), 1);
            const std::uint64_t bytes = e.count <= UINT64_MAX / unit ? e.count * unit : UINT64_MAX;
            if (bytes <= offsetBytes) continue;  // held in the entry: too small to matter
            const auto at = tiff.uint(e.offsetFieldAt, std::size_t(offsetBytes));
            // The readers read what lies inside and no more.
            const ByteReader value = at ? tiff.clipped(*at, bytes) : ByteReader();
            if (value.empty()) continue;
            Block b;
            b.kind = XMPBlocks::Kind::TIFFEntry;
            b.at = base + *at;
            b.size = value.size();
            b.entry = base + e.at;
            b.bigEndian = header->bigEndian;
            b.bigTIFF = header->bigTIFF;
            b.packet = value;
            b.insideChunk = insideChunk;
            out.push_back(b);
        }
    }
}

// Where an EXIF block inside `span` (at `base` in the file) starts, as the
// readers look for it: at once, or behind "Exif\0\0".
std::uint64_t exifStart(const ByteReader& span) {
    if (span.startsWith(JPEGSegments::kExifName)) return JPEGSegments::kExifName.size();
    const std::size_t found = span.text().find(JPEGSegments::kExifName);
    if (TIFFDirectories::header(span) || found == std::string_view::npos) return 0;
    return found + JPEGSegments::kExifName.size();
}

Block blank(std::uint64_t at, const ByteReader& packet) {
    Block b;
    b.at = at;
    b.size = packet.size();
    b.packet = packet;
    return b;
}

std::uint64_t offsetOf(const ByteReader& inner, const ByteReader& file) {
    return inner.offsetIn(file).value_or(file.size());
}

void findJPEG(const ByteReader& file, std::vector<Block>& out) {
    for (const JPEGSegments::Segment& s : JPEGSegments::list(file)) {
        if (s.marker != 0xE1) continue;
        if (s.bytes.startsWith(JPEGSegments::kXMPName) && s.size > JPEGSegments::kXMPName.size())
            out.push_back(blank(s.payload + JPEGSegments::kXMPName.size(), *s.bytes.from(JPEGSegments::kXMPName.size())));
        else if (s.bytes.startsWith(JPEGSegments::kExifName))
            findTIFF(file.clipped(0, s.payload + s.size), s.payload + JPEGSegments::kExifName.size(), out);
    }
}

// A PNG text chunk that holds EXIF as a raw profile: the XMP tag of the
// block it decodes to, where the chunk as a whole is left out.
void findInExifProfile(const PNGChunks::Chunk& chunk, const PNGChunks::Text& text, std::vector<Block>& out);

void findPNG(const ByteReader& file, std::vector<Block>& out) {
    for (const PNGChunks::Chunk& c : PNGChunks::list(file)) {
        if (c.type == "eXIf") {
            const std::uint64_t body = offsetOf(c.body, file);
            findTIFF(file.clipped(0, body + c.body.size()), body + exifStart(c.body), out, c.at);
            continue;
        }
        PNGChunks::Text text;
        if (!PNGChunks::text(c, text)) continue;
        // exiv2 takes any keyword that starts so, in any of the three chunks.
        const bool xmp = text.keyword.starts_with(kPNGKeyword);
        const bool raw = text.keyword.starts_with(kPNGRawProfile);
        if (xmp || raw) {
            Block b;
            b.kind = XMPBlocks::Kind::PNGChunk;
            b.at = c.at;
            b.size = c.size();
            b.packet = text.text;
            b.compressed = text.compressed;
            b.hex = raw;
            out.push_back(b);
        } else if (text.keyword.starts_with("Raw profile type exif") ||
                   text.keyword.starts_with("Raw profile type APP1")) {
            findInExifProfile(c, text, out);
        }
    }
}

// A raw profile's bytes: a line naming it, a line with its length, then the
// bytes in hexadecimal digits over as many lines as it takes.
std::string fromHex(std::string_view text, std::size_t limit) {
    constexpr auto npos = std::string_view::npos;
    std::size_t at = npos;
    for (int line = 0; line < 3; ++line)
        if ((at = text.find('\n', at == npos ? 0 : at + 1)) == npos) break;
    if (at == npos) return {};
    return PNGChunks::fromHexDigits(text.substr(at + 1), limit);
}

// An EXIF profile is as large as the block a segment holds, and the readers
// refuse a larger one; a packet in it is as large as the profile.
constexpr std::size_t kMaxExifProfile = std::size_t(16) << 20;

void findInExifProfile(const PNGChunks::Chunk& chunk, const PNGChunks::Text& text, std::vector<Block>& out) {
    std::string digits(text.text.text());
    if (text.compressed && !PNGChunks::inflated(text.text, 2 * kMaxExifProfile + 64, digits)) return;
    const std::string exif = fromHex(digits, kMaxExifProfile);
    const ByteReader bytes(exif);
    const std::size_t header = exif.find(JPEGSegments::kExifName);
    if (header == std::string::npos) return;
    std::vector<Block> found;
    findTIFF(bytes, header + JPEGSegments::kExifName.size(), found);
    for (Block& b : found) {
        Block whole;
        whole.kind = XMPBlocks::Kind::PNGChunk;
        whole.at = chunk.at;
        whole.size = chunk.size();
        whole.decoded = std::string(b.packet.text());
        out.push_back(std::move(whole));
    }
}

void findWebP(const ByteReader& file, std::vector<Block>& out) {
    for (const WebPChunks::Chunk& c : WebPChunks::list(file)) {
        const std::uint64_t body = offsetOf(c.body, file);
        if (c.type == "XMP ") {
            out.push_back(blank(body, c.body));
        } else if (c.type == "EXIF") {
            // exiv2 looks for the block's header anywhere in the chunk.
            std::vector<std::uint64_t> starts = {0, exifStart(c.body)};
            for (std::string_view magic : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4)})
                if (const std::size_t at = c.body.text().find(magic); at != std::string_view::npos) starts.push_back(at);
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            for (std::uint64_t start : starts) findTIFF(file.clipped(0, body + c.body.size()), body + start, out);
        }
    }
}

void findPSDResources(const ByteReader& file, const ByteReader& section, std::vector<Block>& out) {
    for (const PSDResources::Resource& r : PSDResources::list(section)) {
        const std::uint64_t data = offsetOf(r.data, file);
        if (r.id == PSDResources::kXMP)
            out.push_back(blank(data, r.data));
        else if (r.id == PSDResources::kEXIF)
            findTIFF(file.clipped(0, data + r.data.size()), data, out);
    }
}

// JPEG 2000: the top-level boxes, an XMP box and an EXIF box among them.
void findJP2(const ByteReader& bytes, std::vector<Block>& out) {
    const ByteReader file = bytes.inOrder(true);
    for (std::uint64_t at = 0;;) {
        const auto length = file.u32(at);
        if (!length || !file.contains(at + 4, 4)) break;
        std::uint64_t header = 8, size = *length;
        if (size == 1) {  // a 64-bit length follows
            const auto large = file.u64(at + 8);
            if (!large) break;
            header = 16, size = *large;
        } else if (size == 0) {  // to the end
            size = file.size() - at;
        }
        const auto box = size >= header ? file.sub(at, size) : std::nullopt;
        if (!box) break;
        if (box->startsWith("uuid", 4)) {
            const ByteReader content = *box->from(header + 16);
            const std::uint64_t contentAt = at + header + 16;
            if (box->startsWith(kJP2XMPBox, header))
                out.push_back(blank(contentAt, content));
            else if (box->startsWith(kJP2ExifBox, header))
                findTIFF(file.clipped(0, contentAt + content.size()), contentAt + exifStart(content), out);
        }
        at += size;
    }
}

// A Fujifilm RAW file: the EXIF block of its preview and its own TIFF.
void findRAF(const ByteReader& bytes, std::vector<Block>& out) {
    const ByteReader file = bytes.inOrder(true);
    const auto preview = file.u32(84), previewLength = file.u32(88), tiff = file.u32(100), tiffLength = file.u32(104);
    if (preview && previewLength && *previewLength > 12)
        findTIFF(file.clipped(0, std::uint64_t(*preview) + *previewLength), std::uint64_t(*preview) + 12, out);
    if (tiff && tiffLength) findTIFF(file.clipped(0, std::uint64_t(*tiff) + *tiffLength), *tiff, out);
}

// A Minolta RAW file: blocks behind its header, one of them a TIFF.
void findMRW(const ByteReader& bytes, std::vector<Block>& out) {
    const ByteReader file = bytes.inOrder(true);
    const auto headerLength = file.u32(4);
    if (!headerLength) return;
    const ByteReader blocks = file.clipped(0, 8 + std::uint64_t(*headerLength));
    for (std::uint64_t at = 8;;) {
        const auto length = blocks.u32(at + 4);
        const auto block = length ? blocks.sub(at + 8, *length) : std::nullopt;
        if (!block) break;
        if (blocks.startsWith({"\0TTW", 4}, at)) findTIFF(file.clipped(0, at + 8 + *length), at + 8, out);
        at += 8 + std::uint64_t(*length);
    }
}

}  // namespace

std::vector<XMPBlocks::Block> XMPBlocks::damagedPSDExif(const ByteReader& file) {
    std::vector<Block> blocks;
    const auto section = PSDResources::section(file);
    const auto sectionAt = section ? section->offsetIn(file) : std::nullopt;
    if (!sectionAt) return blocks;
    for (const PSDResources::Resource& exif : PSDResources::damagedExif(file)) {
        // Blanks make the id 0x2020, which names no resource any reader knows.
        const std::uint64_t idAt = *sectionAt + exif.at + 4;
        if (const auto id = file.sub(idAt, 2)) blocks.push_back(blank(idAt, *id));
    }
    return blocks;
}

bool XMPBlocks::hasUnknownXMP(const ByteReader& file) {
    // Formats whose reader parses XMP by searching their text (an EPS file),
    // or which are XMP (a sidecar, exiv2's own format), or a PGF file's.
    return file.startsWith("%!PS-Adobe") || file.startsWith("\xC5\xD0\xD3\xC6") || file.startsWith("<?xpacket") ||
           file.startsWith("<x:xmpmeta") || file.startsWith("<?xml") || file.startsWith("\xFF\x01" "Exiv2") ||
           file.startsWith("PGF");
}

std::vector<XMPBlocks::Block> XMPBlocks::find(const ByteReader& file) {
    std::vector<Block> blocks;
    if (JPEGSegments::isJPEG(file))
        findJPEG(file, blocks);
    else if (PNGChunks::isPNG(file))
        findPNG(file, blocks);
    else if (WebPChunks::isWebP(file))
        findWebP(file, blocks);
    else if (TIFFDirectories::header(file))
        findTIFF(file, 0, blocks);
    else if (const auto section = PSDResources::section(file))
        findPSDResources(file, *section, blocks);
    else if (file.startsWith(kJP2Signature))
        findJP2(file, blocks);
    else if (file.startsWith("FUJIFILMCCD-RAW "))
        findRAF(file, blocks);
    else if (file.startsWith({"\0MRM", 4}))
        findMRW(file, blocks);
    return blocks;
}

bool XMPBlocks::text(const Block& block, std::size_t limit, std::string& out) {
    if (block.decoded) {
        out = block.decoded->substr(0, limit);
        return true;
    }
    if (!block.compressed && !block.hex) {
        out.assign(block.packet.text().substr(0, limit));
        return true;
    }
    // A raw profile's digits take two bytes for each one of the packet.
    const std::size_t wanted = block.hex ? 2 * limit + 64 : limit;
    if (block.compressed) {
        if (!PNGChunks::inflated(block.packet, wanted, out)) return false;
    } else {
        out.assign(block.packet.text().substr(0, wanted));
    }
    if (block.hex) out = fromHex(out, limit);
    return true;
}

}  // namespace vx
