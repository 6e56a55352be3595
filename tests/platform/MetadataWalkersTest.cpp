// Every container walker over crafted damaged files: lengths that run past
// the end or wrap, loops, huge counts, pieces cut short. Each gives nothing,
// or what lies whole inside the bytes, and never a byte outside them (the
// inputs sit in buffers of their exact size, for AddressSanitizer to see).

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/PSDResources.h"
#include "platform/metadata/TIFFDirectories.h"
#include "platform/metadata/WebPChunks.h"
#include "platform/metadata/XMPBlocks.h"
#include "platform/metadata/XMPPacket.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace vx;

using Writer = std::function<void(ByteWriter&)>;
Bytes made(bool bigEndian, const Writer& write) {
    Bytes out;
    ByteWriter w(out, bigEndian);
    write(w);
    return out;
}

// ---- JPEG ----
Bytes jpeg(const Writer& segments) {
    return made(true, [&](ByteWriter& w) {
        w.u8(0xFF), w.u8(0xD8);
        segments(w);
    });
}
void segment(ByteWriter& w, std::uint8_t marker, std::uint16_t length, std::string_view payload) {
    w.u8(0xFF), w.u8(marker), w.u16(length), w.text(payload);
}

// ---- PNG ----
void chunk(ByteWriter& w, std::string_view type, std::uint32_t length, std::string_view body, bool crc = true) {
    w.u32(length), w.text(type), w.text(body);
    if (crc) w.u32(0);
}
Bytes png(const Writer& chunks) {
    return made(true, [&](ByteWriter& w) {
        w.text("\x89PNG\r\n\x1a\n");
        chunk(w, "IHDR", 13, std::string(13, '\1'));
        chunks(w);
    });
}

// ---- WebP ----
Bytes webp(std::uint32_t riff, const Writer& chunks) {
    return made(false, [&](ByteWriter& w) {
        w.text("RIFF"), w.u32(riff), w.text("WEBP");
        chunks(w);
    });
}

// ---- Photoshop resources ----
void resource(ByteWriter& w, std::uint16_t id, std::uint8_t nameLength, std::string_view name, std::uint32_t length,
              std::string_view data) {
    w.text("8BIM"), w.u16(id), w.u8(nameLength), w.text(name);
    if ((name.size() + 1) % 2) w.u8(0);
    w.u32(length), w.text(data);
}
// A section of the resources written, or of the length given.
Bytes psd(std::uint32_t modeData, const Writer& resources, std::optional<std::uint32_t> section = std::nullopt) {
    const Bytes block = made(true, resources);
    return made(true, [&](ByteWriter& w) {
        w.text("8BPS"), w.u16(1), w.text(std::string(6, '\0')), w.u16(3), w.u32(2), w.u32(2), w.u16(8), w.u16(3);
        w.u32(modeData), w.u32(section ? *section : std::uint32_t(block.size()));
        w.bytes(block.data(), block.size());
    });
}

// ---- TIFF ----
// A classic TIFF: header, then one directory of (tag, type, count, value) at 8.
using Entry = std::array<std::uint64_t, 4>;
Bytes tiff(const std::vector<Entry>& entries, std::uint32_t next = 0, std::string_view behind = {}) {
    return made(false, [&](ByteWriter& w) {
        w.text("II"), w.u16(42), w.u32(8), w.u16(std::uint16_t(entries.size()));
        for (const Entry& e : entries) w.u16(std::uint16_t(e[0])), w.u16(std::uint16_t(e[1])), w.u32(std::uint32_t(e[2])), w.u32(std::uint32_t(e[3]));
        w.u32(next);
        w.text(behind);
    });
}
Bytes bigTIFF(const std::vector<Entry>& entries, std::uint64_t first = 16, std::uint64_t next = 0) {
    return made(false, [&](ByteWriter& w) {
        w.text("II"), w.u16(43), w.u16(8), w.u16(0), w.u64(first), w.u64(entries.size());
        for (const Entry& e : entries) w.u16(std::uint16_t(e[0])), w.u16(std::uint16_t(e[1])), w.u64(e[2]), w.u64(e[3]);
        w.u64(next);
    });
}

const std::string kPacket = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";

// What a walker found, as spans that must lie inside the input.
struct Found {
    std::size_t count = 0;
    std::vector<ByteReader> spans;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // offset, size
};

Found segments(const ByteReader& b) {
    Found f;
    for (const auto& s : JPEGSegments::list(b)) f.spans.push_back(s.bytes), f.extents.push_back({s.payload, s.size});
    f.count = f.spans.size();
    return f;
}
Found chunks(const ByteReader& b) {
    Found f;
    for (const auto& c : PNGChunks::list(b)) f.spans.push_back(c.body), f.extents.push_back({c.at, c.size()});
    f.count = f.spans.size();
    return f;
}
Found webpChunks(const ByteReader& b) {
    Found f;
    for (const auto& c : WebPChunks::list(b)) f.spans.push_back(c.body), f.extents.push_back({c.at, 8 + c.body.size()});
    f.count = f.spans.size();
    return f;
}
Found resources(const ByteReader& b) {
    Found f;
    const auto section = PSDResources::isPSD(b) ? PSDResources::section(b) : std::optional<ByteReader>(b);
    if (!section) return f;
    for (const auto& r : PSDResources::list(*section)) f.spans.push_back(r.data);
    f.count = f.spans.size();
    return f;
}
Found xmpBlocks(const ByteReader& b) {
    Found f;
    for (const auto& block : XMPBlocks::find(b)) {
        f.extents.push_back({block.at, block.size});
        if (block.kind == XMPBlocks::Kind::TIFFEntry) f.extents.push_back({block.entry, block.bigTIFF ? 20 : 12});
        if (!block.decoded) f.spans.push_back(block.packet);
    }
    f.count = XMPBlocks::find(b).size();
    return f;
}
Found directories(const ByteReader& b) {
    Found f;
    for (const auto& d : TIFFDirectories::walk(b)) f.extents.push_back({d.at, d.size});
    f.count = f.extents.size();
    return f;
}

TEST(MetadataWalkers, DamagedContainersGiveWhatLiesInsideAndNothingElse) {
    const std::uint64_t nearEnd = ~std::uint64_t(0) - 4;  // a sum with it wraps
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<Found(const ByteReader&)> walk;
        std::size_t expected;
    } cases[] = {
        // JPEG segments.
        {"a JPEG segment running past the end", jpeg([](ByteWriter& w) {
             segment(w, 0xE0, 16, std::string(14, 'j'));
             segment(w, 0xE1, 0xFFFF, "Exif");
         }),
         segments, 1},
        {"a JPEG segment shorter than its length field", jpeg([](ByteWriter& w) { segment(w, 0xE1, 1, ""); }), segments,
         0},
        {"fill bytes to the end", jpeg([](ByteWriter& w) {
             for (int i = 0; i < 64; ++i) w.u8(0xFF);
         }),
         segments, 0},
        {"a JPEG cut inside a length", jpeg([](ByteWriter& w) { w.u8(0xFF), w.u8(0xE1), w.u8(0x01); }), segments, 0},
        // PNG chunks.
        {"a PNG chunk of 4 GB", png([](ByteWriter& w) { chunk(w, "tEXt", 0xFFFFFFFF, "Title\0x"); }), chunks, 1},
        {"a PNG chunk without its CRC", png([](ByteWriter& w) { chunk(w, "tEXt", 7, "Title\0x", false); }), chunks, 1},
        {"a text chunk cut inside its keyword", png([](ByteWriter& w) { chunk(w, "iTXt", 17, "XML:com.adobe.xmp"); }),
         xmpBlocks, 0},
        {"an iTXt chunk without its language's end",
         png([](ByteWriter& w) { chunk(w, "iTXt", 20, std::string("XML:com.adobe.xmp\0\0\0", 20)); }), xmpBlocks, 0},
        {"an eXIf chunk whose directory lies past the chunk", png([](ByteWriter& w) {
             // The directory's entry lies behind the chunk's end.
             const Bytes block = tiff({{700, 1, 64, 8}}, 0);
             chunk(w, "eXIf", 12, {reinterpret_cast<const char*>(block.data()), 12});
             chunk(w, "tEXt", std::uint32_t(block.size() - 12), {reinterpret_cast<const char*>(block.data()) + 12, block.size() - 12});
         }),
         xmpBlocks, 0},
        // WebP chunks.
        {"a RIFF length past the end", webp(0xFFFFFFF0, [](ByteWriter& w) { w.text("XMP "), w.u32(4), w.text("<x/>"); }),
         webpChunks, 1},
        {"a WebP chunk past the RIFF's end", webp(20, [](ByteWriter& w) { w.text("XMP "), w.u32(16), w.text(std::string(16, 'x')); }),
         webpChunks, 0},
        {"a WebP chunk of 4 GB", webp(40, [](ByteWriter& w) { w.text("EXIF"), w.u32(0xFFFFFFFF), w.text("II*"); }),
         webpChunks, 0},
        {"an odd WebP chunk at the very end", webp(17, [](ByteWriter& w) { w.text("XMP "), w.u32(1), w.text("<"); }),
         webpChunks, 1},
        // Photoshop resources.
        {"a resource name past the end", psd(0, [](ByteWriter& w) { w.text("8BIM"), w.u16(0x0424), w.u8(200); }, 7),
         resources, 0},
        {"a resource of 4 GB",
         psd(0, [](ByteWriter& w) {
             resource(w, 0x0404, 0, "", 4, "\x1C\x02\0\0");
             resource(w, 0x0424, 0, "", 0xFFFFFFFF, kPacket);
         }),
         resources, 1},
        {"a colour mode section past the end", psd(0xFFFFFFF0, [](ByteWriter&) {}, 0), resources, 0},
        {"a resource section past the end", psd(0, [](ByteWriter& w) { resource(w, 0x0424, 0, "", 4, "<x/>"); }, 4000),
         resources, 0},
        {"an APP13 block cut in its data", made(true, [](ByteWriter& w) { resource(w, 0x0404, 3, "abc", 9, "\x1C\x02"); }),
         resources, 0},
        // TIFF directories and their XMP tags.
        {"a directory that points to itself", tiff({{700, 7, kPacket.size(), 26}}, 8, kPacket), xmpBlocks, 1},
        {"an XMP value running past the end", tiff({{700, 7, 4000, 26}}, 0, kPacket), xmpBlocks, 1},
        {"an XMP value at an offset past the end", tiff({{700, 7, 64, 0xFFFFFFF0}}), xmpBlocks, 0},
        {"a count of 2^32 of 8-byte values", tiff({{700, 12, 0xFFFFFFFF, 26}}, 0, kPacket), xmpBlocks, 1},
        {"a directory whose count runs past the end", made(false, [](ByteWriter& w) { w.text("II"), w.u16(42), w.u32(8), w.u16(60000), w.u16(700); }),
         directories, 1},
        {"a BigTIFF first directory near 2^64", bigTIFF({}, nearEnd), directories, 0},
        {"a BigTIFF next directory near 2^64", bigTIFF({{256, 3, 1, 4}}, 16, nearEnd), directories, 1},
        {"BigTIFF SubIFDs near 2^64", bigTIFF({{330, 16, 1, nearEnd}, {330, 16, 3, nearEnd}}), directories, 1},
        {"a BigTIFF XMP value near 2^64", bigTIFF({{700, 1, 64, nearEnd}}), xmpBlocks, 0},
        {"a BigTIFF XMP count near 2^64", bigTIFF({{700, 16, nearEnd, 16}}), xmpBlocks, 1},
        // JPEG 2000 boxes, Fujifilm and Minolta RAW files.
        {"a JPEG 2000 box of 2^64 bytes", made(true, [](ByteWriter& w) {
             w.text({"\0\0\0\x0CjP  \r\n\x87\n", 12}), w.u32(1), w.text("uuid"), w.u64(nearEnd);
         }),
         xmpBlocks, 0},
        {"a JPEG 2000 box shorter than its header", made(true, [](ByteWriter& w) {
             w.text({"\0\0\0\x0CjP  \r\n\x87\n", 12}), w.u32(4), w.text("uuid"), w.text(std::string(40, 'u'));
         }),
         xmpBlocks, 0},
        {"a Fujifilm file's offsets past the end", made(true, [](ByteWriter& w) {
             w.text("FUJIFILMCCD-RAW "), w.text(std::string(68, '\0')), w.u32(0xFFFFFFF0), w.u32(0xFFFFFFF0),
                 w.text(std::string(8, '\0')), w.u32(0xFFFFFFFF), w.u32(0xFFFFFFFF);
         }),
         xmpBlocks, 0},
        {"a Minolta block of 4 GB", made(true, [](ByteWriter& w) {
             w.text({"\0MRM", 4}), w.u32(0xFFFFFFFF), w.text({"\0TTW", 4}), w.u32(0xFFFFFFF8), w.text("II*");
         }),
         xmpBlocks, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Its own buffer of its exact size: a read past it is a read outside.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        const ByteReader bytes(exact.get(), c.bytes.size());
        const Found found = c.walk(bytes);
        EXPECT_EQ(found.count, c.expected);
        for (const ByteReader& span : found.spans) EXPECT_TRUE(span.empty() || span.offsetIn(bytes)) << "a span outside";
        for (const auto& [at, size] : found.extents) EXPECT_TRUE(bytes.contains(at, size)) << at << " + " << size;
        // The screen over the same bytes copies them or leaves them be.
        const std::vector<std::uint8_t> copy = XMPPacket::withRefusedPacketsBlanked(exact.get(), c.bytes.size());
        EXPECT_LE(copy.size(), c.bytes.size());
    }
}

// An XMP tag of a type exiv2 does not know is read as bytes, and found so.
TEST(MetadataWalkers, AnXMPTagOfAnyTypeIsFound) {
    for (std::uint16_t type : {0, 1, 2, 7, 14, 99}) {
        SCOPED_TRACE(type);
        const Bytes file = tiff({{700, type, kPacket.size(), 26}}, 0, kPacket);
        const auto blocks = XMPBlocks::find(ByteReader(file));
        ASSERT_EQ(blocks.size(), 1u);
        std::string text;
        ASSERT_TRUE(XMPBlocks::text(blocks[0], 1 << 20, text));
        EXPECT_EQ(text, kPacket);
    }
}

// The XMP tag of an EXIF block is parsed by exiv2 wherever the block lies,
// and the XMP boxes and resources of the other containers: each is found,
// and reads as the packet it holds.
TEST(MetadataWalkers, XMPIsFoundWhereverTheReadersParseIt) {
    const Bytes exif = tiff({{700, 7, kPacket.size(), 26}}, 0, kPacket);
    const std::string block(exif.begin(), exif.end());
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a JPEG's EXIF segment",
         jpeg([&](ByteWriter& w) { segment(w, 0xE1, std::uint16_t(8 + block.size()), std::string("Exif\0\0", 6) + block); })},
        {"a PNG's eXIf chunk", png([&](ByteWriter& w) { chunk(w, "eXIf", std::uint32_t(block.size()), block); })},
        // A thumbnail's end marker one byte past its segment's length, which
        // the decoders and exiv2 skip to the segment behind.
        {"a JPEG's XMP segment behind a byte that is no marker", jpeg([&](ByteWriter& w) {
             segment(w, 0xE1, 10, std::string("Exif\0\0\xFF", 7) + '\xD9'), w.u8(0xD9);
             const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + kPacket;
             segment(w, 0xE1, std::uint16_t(2 + xmp.size()), xmp);
         })},
        {"a PNG text chunk whose keyword only starts as XMP's",
         png([&](ByteWriter& w) { chunk(w, "tEXt", std::uint32_t(19 + kPacket.size()), "XML:com.adobe.xmpX" + std::string(1, '\0') + kPacket); })},
        {"a WebP file's EXIF chunk behind its header",
         webp(std::uint32_t(4 + 8 + 6 + block.size()), [&](ByteWriter& w) {
             w.text("EXIF"), w.u32(std::uint32_t(6 + block.size())), w.text({"Exif\0\0", 6}), w.text(block);
         })},
        {"a Photoshop file's EXIF resource",
         psd(0, [&](ByteWriter& w) { resource(w, PSDResources::kEXIF, 0, "", std::uint32_t(block.size()), block); })},
        {"a Photoshop file's XMP resource",
         psd(0, [&](ByteWriter& w) { resource(w, PSDResources::kXMP, 0, "", std::uint32_t(kPacket.size()), kPacket + '\0'); })},
        {"a JPEG 2000 file's XMP box", made(true, [&](ByteWriter& w) {
             w.text({"\0\0\0\x0CjP  \r\n\x87\n", 12}), w.u32(std::uint32_t(24 + kPacket.size())), w.text("uuid");
             w.text({"\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16}), w.text(kPacket);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = XMPBlocks::find(ByteReader(c.bytes));
        ASSERT_EQ(blocks.size(), 1u);
        std::string text;
        ASSERT_TRUE(XMPBlocks::text(blocks[0], 1 << 20, text));
        EXPECT_EQ(text, kPacket);
    }
}

// A packet beyond the limits in a PNG's eXIf chunk is left out in place: the
// entry holds a blank, and the chunk's CRC follows, so no reader drops it.
TEST(MetadataWalkers, APacketLeftOutOfAPNGsExifKeepsTheChunkSound) {
    std::string wide = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description rdf:about=\"\" xmlns:q=\"http://example.com/q/\">";
    for (int i = 0; i < 6000; ++i) wide += "<q:p" + std::to_string(i) + "/>";
    wide += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const Bytes exif = tiff({{271, 2, 6, 38}, {700, 7, wide.size(), 44}}, 0, std::string("Maker\0", 6) + wide);
    const std::string block(exif.begin(), exif.end());
    const Bytes file = png([&](ByteWriter& w) {
        w.u32(std::uint32_t(block.size())), w.text("eXIf"), w.text(block);
        w.u32(PNGChunks::crcOf(ByteReader(reinterpret_cast<const std::uint8_t*>(("eXIf" + block).data()), block.size() + 4)));
        chunk(w, "IEND", 0, "");
    });
    const std::vector<std::uint8_t> copy = XMPPacket::withRefusedPacketsBlanked(file.data(), file.size());
    ASSERT_EQ(copy.size(), file.size());
    const auto chunks = PNGChunks::list(ByteReader(copy));
    ASSERT_EQ(chunks.size(), 3u);
    const PNGChunks::Chunk& exifChunk = chunks[1];
    const ByteReader all(copy, true);
    EXPECT_EQ(*all.u32(exifChunk.at + 8 + exifChunk.body.size()), PNGChunks::crcOf(*all.sub(exifChunk.at + 4, 4 + exifChunk.body.size())));
    const auto directory = TIFFDirectories::walk(exifChunk.body);
    ASSERT_EQ(directory.size(), 1u);
    const auto* xmp = directory[0].find(TIFFDirectories::kXMPTag);
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->type, 1);
    EXPECT_EQ(xmp->count, 1u);
    EXPECT_EQ(directory[0].find(271)->value(exifChunk.body)->text(), std::string("Maker\0", 6));
}

// A TIFF whose directories are all sub-directories of one another, at
// overlapping offsets, each naming thousands: the walk visits each directory
// once, at most the bound of them, and holds no more waiting than that.
TEST(MetadataWalkers, OverlappingSubDirectoriesAreWalkedWithinTheBound) {
    constexpr std::uint32_t kDirectories = 4000, kPointers = 2000;
    const Bytes file = made(false, [&](ByteWriter& w) {
        w.text("II"), w.u16(42), w.u32(8);
        // One directory of SubIFDs entries, each naming the same list of
        // offsets; each offset starts a directory that overlaps the next.
        const std::uint32_t listAt = 8 + 2 + 12 * 64 + 4;
        w.u16(64);
        for (int e = 0; e < 64; ++e) w.u16(330), w.u16(13), w.u32(kPointers), w.u32(listAt);
        w.u32(0);
        const std::uint32_t directoriesAt = listAt + 4 * kPointers;
        for (std::uint32_t k = 0; k < kPointers; ++k) w.u32(directoriesAt + 2 * (k % kDirectories));
        // Bytes that read as directories of 1 entry, at every even offset,
        // whose entry is again a SubIFDs list.
        for (std::uint32_t k = 0; k < kDirectories + 8; ++k) w.u16(1), w.u16(330), w.u16(13);
    });
    const auto walked = TIFFDirectories::walk(ByteReader(file));
    EXPECT_LE(walked.size(), TIFFDirectories::kMaxDirectories);
    EXPECT_GT(walked.size(), 1u);
    std::size_t entries = 0;
    for (const auto& d : walked) entries += d.entries.size();
    EXPECT_LE(entries, TIFFDirectories::kMaxEntries);
    EXPECT_TRUE(XMPBlocks::find(ByteReader(file)).empty());
}

}  // namespace
