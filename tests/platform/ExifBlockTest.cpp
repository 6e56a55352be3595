// The EXIF block carried as the source wrote it: maker's notes of every
// header layout in both byte orders read in each result as exiftool reads
// them in the source; only what the program changes is edited, where it
// stands; no EXIF is made up where the source had none.

#include "platform/ColorSpace.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/EncodedTIFF.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/ImageMetadataWriter.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/TIFFDirectories.h"
#include "tests/support/GreyBitmap.h"

#include "support/DngPrivateNote.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"
#include "support/MakerNotePhotos.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vx;
using namespace std::string_literals;

namespace {

using fixtures::greyBitmap;

// The source read, then written as `type` the way the program writes results.
bool writeResult(const std::string& source, const std::string& result, const char* type) {
    auto image = ImageSource::createWithURL(source);
    if (!image) return false;
    Dictionary p = *image->properties();
    p.remove(kImagePropertyOrientation);
    Dictionary tiff;
    if (const Value* t = p.find(kImagePropertyTIFFDictionary); t && t->dictionary()) tiff = *t->dictionary();
    tiff.remove(kImagePropertyTIFFOrientation);
    tiff.set(kImagePropertyTIFFSoftware, Value("Quenara 9.9"));
    p.set(kImagePropertyTIFFDictionary, Value(std::move(tiff)));
    return bool(ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &p));
}

// A JPEG whose one "Exif" segment holds the block (the encoder's own is taken out).
std::string jpegWithBlock(const fixtures::TempFolder& tmp, const std::string& name, const std::string& block) {
    const std::string path = tmp / name;
    EXPECT_TRUE(fixtures::writeImage(path, 48, 32, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 5 + y * 3 + c * 60) % 256); }));
    std::string jpeg = fixtures::readFile(path);
    for (std::size_t at = 2; at + 10 < jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF && std::uint8_t(jpeg[at + 1]) != 0xDA;) {
        const std::size_t length = std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
        if (std::uint8_t(jpeg[at + 1]) == 0xE1 && jpeg.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
            jpeg.erase(at, 2 + length);
        else
            at += 2 + length;
    }
    fixtures::writeFile(path, jpeg);
    EXPECT_TRUE(fixtures::putExifSegment(path, block));
    return path;
}

// exiftool's reading of several files in one run (it starts slowly on a
// busy machine): each file's lines, missing tags left out.
std::map<std::string, std::vector<std::string>> exiftoolFiles(const std::vector<std::string>& paths,
                                                              const std::string& selection) {
    std::map<std::string, std::vector<std::string>> out;
    std::string command = "exiftool -G1 -a -s -n " + selection;
    for (const std::string& p : paths) command += " '" + p + "'";
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    std::string current = paths.size() == 1 ? paths[0] : "";
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.rfind("======== ", 0) == 0) {
            current = text.substr(9);
            continue;
        }
        if (text.rfind("[", 0) == 0) out[current].push_back(text);
    }
    ::pclose(pipe);
    return out;
}

std::vector<std::string> present(std::vector<std::string> lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(": -"); }),
                lines.end());
    return lines;
}

std::vector<std::string> differing(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> out;
    for (const auto& l : before)
        if (std::find(after.begin(), after.end(), l) == after.end()) out.push_back("< " + l);
    for (const auto& l : after)
        if (std::find(before.begin(), before.end(), l) == before.end()) out.push_back("> " + l);
    return out;
}

// What exiftool prints for the arguments (the file's path last).
std::string exiftool(const std::string& arguments, const std::string& path) {
    std::string out;
    FILE* pipe = ::popen(("exiftool " + arguments + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::vector<std::string> noteLines(const std::string& path) {
    return fixtures::exiftoolGroup(path, "-MakerNotes:all -ExifTool:Warning");
}

std::vector<std::string> g_notices;
void collectNotices(LogLevel level, const char* line) {
    if (level == LogLevel::Notice) g_notices.emplace_back(line);
}

const std::vector<std::pair<const char*, const char*>> kResults = {
    {"jpg", "public.jpeg"}, {"png", "public.png"}, {"tif", "public.tiff"}, {"webp", "org.webmproject.webp"}};

}  // namespace

// Every maker's note layout, in both byte orders, read in each result (and
// in a JPEG made from the TIFF result) as in its source, in the source's byte
// order: every value the same, no warning gained or lost (a Canon note an
// earlier program moved keeps its "Adjusted MakerNotes base" and reads
// right), with no line said.
TEST(ExifBlock, MakerNotesOfEveryLayoutReadInEachResultAsInTheSource) {
    fixtures::TempFolder tmp;
    for (const fixtures::MakerNoteCase& c : fixtures::makerNoteCases()) {
        const std::string stem = std::string(c.name) + (c.bigEndian ? "-mm" : "-ii");
        SCOPED_TRACE(stem);
        const std::string source = jpegWithBlock(tmp, stem + ".jpg", c.block);
        std::vector<std::string> files = {source};
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (stem + "-result." + extension);
            g_notices.clear();
            setLogSink(collectNotices);
            const bool written = writeResult(source, result, type);
            setLogSink(nullptr);
            ASSERT_TRUE(written) << result;
            EXPECT_TRUE(g_notices.empty()) << result << ::testing::PrintToString(g_notices);
            files.push_back(result);
        }
        // And back out of the TIFF result, into a JPEG.
        const std::string back = tmp / (stem + "-back.jpg");
        g_notices.clear();
        setLogSink(collectNotices);
        const bool written = writeResult(tmp / (stem + "-result.tif"), back, "public.jpeg");
        setLogSink(nullptr);
        ASSERT_TRUE(written);
        EXPECT_TRUE(g_notices.empty()) << back << ::testing::PrintToString(g_notices);
        files.push_back(back);
        auto read = exiftoolFiles(files, "-MakerNotes:all -ExifTool:Warning -File:ExifByteOrder");
        const std::string order = std::string("[File]          ExifByteOrder                   : ") +
                                  (c.bigEndian ? "MM" : "II");
        auto& before = read[source];
        ASSERT_GE(before.size(), 4u) << ::testing::PrintToString(before);
        EXPECT_NE(std::find(before.begin(), before.end(), order), before.end()) << ::testing::PrintToString(before);
        for (std::size_t i = 1; i < files.size(); ++i) {
            // Every result keeps the source's byte order, a TIFF's too.
            const auto& after = read[files[i]];
            const auto changed = differing(before, after);
            EXPECT_TRUE(changed.empty()) << files[i] << ::testing::PrintToString(changed);
        }
    }
}

// The result's block is the source's: the maker's note keeps its offset and
// its bytes, the values the program changes are edited where they stand or
// appended, and the thumbnail goes, its bytes with it.
TEST(ExifBlock, AResultKeepsEveryOtherByteWhereItStoodAndLosesTheThumbnail) {
    for (const fixtures::MakerNoteCase& c : fixtures::makerNoteCases()) {
        if (std::string(c.name) != "Canon") continue;
        SCOPED_TRACE(c.bigEndian ? "big-endian" : "little-endian");
        const Bytes source(c.block.begin(), c.block.end());
        const auto note = ExifBlock::makerNote(ByteReader(source));
        ASSERT_TRUE(note && note->structured());
        const bool big = c.bigEndian;
        using P = ExifBlock::Place;
        const Bytes result = ExifBlock::edited(
            source, {ExifBlock::ascii(P::IFD0, 0x0131, "Quenara 9.9 with a name longer than before"),
                     ExifBlock::removed(P::IFD0, 0x0112), ExifBlock::shorts(P::IFD0, 0x0213, {1}, big),
                     ExifBlock::shorts(P::Exif, 0xA001, {1}, big), ExifBlock::longs(P::Exif, 0xA002, {40}, big),
                     ExifBlock::rational(P::IFD0, 0x011A, 300, 1, big)});
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(result[0], source[0]);
        // The note where it stood, byte for byte.
        ASSERT_GE(result.size(), note->regionEnd());
        EXPECT_TRUE(std::equal(source.begin() + std::ptrdiff_t(note->regionStart()),
                               source.begin() + std::ptrdiff_t(note->regionEnd()),
                               result.begin() + std::ptrdiff_t(note->regionStart())));
        const std::string text(result.begin(), result.end());
        EXPECT_EQ(text.find("QUENARA-THUMBNAIL-BYTES"), std::string::npos);
        const auto again = ExifBlock::makerNote(ByteReader(result));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->start(), note->start());
        // Read back, the changes hold and the thumbnail directory is gone.
        fixtures::TempFolder tmp;
        const std::string path = jpegWithBlock(tmp, "edited.jpg", std::string(result.begin(), result.end()));
        const auto tags = fixtures::exiftoolGroup(
            path, "-IFD0:Software -IFD0:Orientation -IFD0:XResolution -ExifIFD:ColorSpace -ExifIFD:ExifImageWidth "
                  "-IFD1:all -MakerNotes:CanonImageType");
        const std::vector<std::string> expected = {
            "[IFD0]          XResolution                     : 300",
            "[IFD0]          Software                        : Quenara 9.9 with a name longer than before",
            "[ExifIFD]       ColorSpace                      : 1",
            "[ExifIFD]       ExifImageWidth                  : 40",
            "[Canon]         CanonImageType                  : Canon PowerShot SX60 HS"};
        for (const std::string& line : expected)
            EXPECT_NE(std::find(tags.begin(), tags.end(), line), tags.end()) << line << ::testing::PrintToString(tags);
        for (const std::string& line : present(tags)) {
            EXPECT_EQ(line.find("[IFD1]"), std::string::npos) << line;
            EXPECT_EQ(line.find("Orientation"), std::string::npos) << line;
        }
    }
}

// A damaged entry whose value lies over the header, or over another entry's
// value, has its new value written anew: the header and the other value stay.
TEST(ExifBlock, AValueThatLiesOverWhatElseTheBlockKeepsIsWrittenAnew) {
    // IFD0 at 8: Software of 10 bytes at offset 0 (the header), Artist of 10
    // bytes at 50 and Copyright over the same bytes, then the shared text.
    const Bytes block = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0,
                         0x31, 0x01, 2, 0, 10, 0, 0, 0, 0, 0, 0, 0,
                         0x3B, 0x01, 2, 0, 10, 0, 0, 0, 50, 0, 0, 0,
                         0x98, 0x82, 2, 0, 10, 0, 0, 0, 50, 0, 0, 0,
                         0, 0, 0, 0, 'H', 'a', 'r', 'b', 'o', 'u', 'r', ' ', 'A', 0};
    const Bytes result = ExifBlock::edited(block, {ExifBlock::ascii(ExifBlock::Place::IFD0, 0x0131, "Quenara 1"),
                                                   ExifBlock::ascii(ExifBlock::Place::IFD0, 0x013B, "Ana Lopes")});
    ASSERT_FALSE(result.empty());
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 4, result.begin()));
    fixtures::TempFolder tmp;
    const std::string path = jpegWithBlock(tmp, "overlapping.jpg", std::string(result.begin(), result.end()));
    EXPECT_EQ(fixtures::exiftoolGroup(path, "-IFD0:Software -IFD0:Artist -IFD0:Copyright"),
              (std::vector<std::string>{"[IFD0]          Software                        : Quenara 1",
                                        "[IFD0]          Artist                          : Ana Lopes",
                                        "[IFD0]          Copyright                       : Harbour A"}));
}

// A GPS pointer back to the first directory is a loop the readers do not
// follow; when the first directory grows and moves, the result still reads
// no GPS tags rather than the first directory's old copy as GPS.
TEST(ExifBlock, AGpsPointerBackToTheFirstDirectoryReadsAsNoGps) {
    // IFD0 at 8: Orientation, and a GPS pointer to 8.
    const Bytes block = {'I', 'I', 42, 0,    8,    0, 0, 0, 2, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1,
                         0,   0,   0,  0x25, 0x88, 4, 0, 1, 0, 0, 0,    8,    0, 0, 0, 0, 0, 0, 0};
    const Bytes result = ExifBlock::edited(block, {ExifBlock::ascii(ExifBlock::Place::IFD0, 0x0131, "Quenara 1"),
                                                   ExifBlock::shorts(ExifBlock::Place::IFD0, 0x0213, {1}, false)});
    ASSERT_FALSE(result.empty());
    fixtures::TempFolder tmp;
    const std::string path = jpegWithBlock(tmp, "loop.jpg", std::string(result.begin(), result.end()));
    EXPECT_EQ(present(fixtures::exiftoolGroup(path, "-GPS:all")), std::vector<std::string>{});
    EXPECT_EQ(fixtures::exiftoolGroup(path, "-IFD0:Software"),
              std::vector<std::string>{"[IFD0]          Software                        : Quenara 1"});
}

// A big-endian source gives a big-endian JPEG; a result of a web JPEG with
// XMP and no EXIF gets no EXIF (none made from XMP's dates); a stray "Exif"
// segment before the real one does not take its place.
TEST(ExifBlock, ByteOrderIsKeptNoExifIsMadeUpAndAStraySegmentDoesNotWin) {
    fixtures::TempFolder tmp;
    const std::string web = tmp / "web.jpg";
    ASSERT_TRUE(fixtures::writeImage(web, 48, 32, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 120.0; }));
    ASSERT_EQ(std::system(("exiftool -q -m -overwrite_original -EXIF:all= -XMP-xmp:CreateDate=2024-03-04T05:06:07 "
                           "-XMP-dc:Title=Harbour '" +
                           web + "' >/dev/null")
                              .c_str()),
              0);
    ASSERT_TRUE(fixtures::exiftoolGroup(web, "-EXIF:all").empty());
    for (const auto& [extension, type] : kResults) {
        SCOPED_TRACE(extension);
        const std::string result = tmp / (std::string("web-result.") + extension);
        ASSERT_TRUE(writeResult(web, result, type));
        const auto exif = present(fixtures::exiftoolGroup(result, "-ExifIFD:all -IFD0:ModifyDate -GPS:all"));
        EXPECT_TRUE(exif.empty()) << ::testing::PrintToString(exif);
        EXPECT_EQ(fixtures::exiftoolGroup(result, "-XMP-dc:Title").size(), 1u);
    }

    // Big-endian Casio: its note names no order and reads only in the block's.
    std::string casio;
    for (const auto& c : fixtures::makerNoteCases())
        if (std::string(c.name) == "Casio" && c.bigEndian) casio = c.block;
    const std::string source = jpegWithBlock(tmp, "casio.jpg", casio);
    const std::string result = tmp / "casio-result.jpg";
    ASSERT_TRUE(writeResult(source, result, "public.jpeg"));
    EXPECT_EQ(fixtures::exiftoolGroup(result, "-ExifByteOrder"),
              std::vector<std::string>{"[File]          ExifByteOrder                   : MM"});

    // A 52-byte "Exif" segment whose directory is no directory, before the real one.
    std::string stray = std::string("MM\0*\0\0\0\x08", 8) + std::string("\xFF\xFF", 2) + std::string(36, '\x11');
    const std::string twice = tmp / "stray.jpg";
    ASSERT_TRUE(fixtures::writeImage(twice, 48, 32, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 60.0; }));
    ASSERT_TRUE(fixtures::putExifSegment(twice, casio));
    ASSERT_TRUE(fixtures::putExifSegment(twice, stray));
    const std::string strayResult = tmp / "stray-result.jpg";
    ASSERT_TRUE(writeResult(twice, strayResult, "public.jpeg"));
    EXPECT_EQ(differing(noteLines(source), noteLines(strayResult)), std::vector<std::string>{});
}

// A JPEG segment holds 64 KB: a maker's note too large for it is left out,
// said with its maker; the block's other values stay.
TEST(ExifBlock, ANoteTooLargeForAJpegSegmentIsLeftOutAndSaidWithItsMaker) {
    fixtures::TempFolder tmp;
    fixtures::Directory note;
    note.ascii(0x0006, "Canon EOS R5").shorts(0x4001, std::vector<std::uint64_t>(36000, 7));
    fixtures::Directory exif;
    exif.rational(0x829A, 1, 125).makerNote("", note, fixtures::Directory::Base::TIFF);
    fixtures::Directory ifd0;
    ifd0.ascii(0x010F, "Canon").ascii(0x0110, "Canon EOS R5").sub(0x8769, 4, exif);
    const std::string block = ifd0.block(false);
    const std::string source = tmp / "large.png";
    ASSERT_TRUE(fixtures::writeImage(source, 48, 32, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 60.0; }));
    {
        const std::string png = fixtures::readFile(source);
        const Bytes tagged = PNGChunks::withExifChunk(Bytes(png.begin(), png.end()), Bytes(block.begin(), block.end()));
        fixtures::writeFile(source, std::string(tagged.begin(), tagged.end()));
    }
    ASSERT_EQ(fixtures::exiftoolGroup(source, "-Canon:CanonImageType").size(), 1u);
    const std::string result = tmp / "large-result.jpg";
    g_notices.clear();
    setLogSink(collectNotices);
    const bool written = writeResult(source, result, "public.jpeg");
    setLogSink(nullptr);
    ASSERT_TRUE(written);
    ASSERT_EQ(g_notices.size(), 1u) << ::testing::PrintToString(g_notices);
    EXPECT_NE(g_notices[0].find("maker's note (Canon, 72."), std::string::npos) << g_notices[0];
    EXPECT_TRUE(fixtures::exiftoolGroup(result, "-MakerNotes:all").empty());
    EXPECT_EQ(fixtures::exiftoolGroup(result, "-ExifIFD:ExposureTime -IFD0:Model").size(), 2u);
}

namespace {

// A little-endian block laid out by hand, for the layouts the directory
// fixture cannot make (pointers back, pointers of other types).
struct HandBlock {
    std::string bytes;
    explicit HandBlock(std::size_t size) : bytes("II*\0\x08\0\0\0", 8) { bytes.resize(size, '\0'); }
    void put(std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes[at + std::size_t(i)] = char(v >> (8 * i));
    }
    // A directory at `at`: entries of (tag, type, count, value or offset).
    void directory(std::size_t at, std::vector<std::array<std::uint32_t, 4>> entries) {
        put(at, std::uint32_t(entries.size()), 2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t e = at + 2 + 12 * i;
            put(e, entries[i][0], 2), put(e + 2, entries[i][1], 2), put(e + 4, entries[i][2], 4);
            put(e + 8, entries[i][3], entries[i][1] == 3 && entries[i][2] == 1 ? 2 : 4);
        }
        put(at + 2 + 12 * entries.size(), 0, 4);
    }
    void text(std::size_t at, const std::string& t) { bytes.replace(at, t.size() + 1, t + std::string(1, '\0')); }
};

// A result written from a bare block as the source's EXIF, the way the
// program writes results; the notices said on the way.
bool writeFromBlock(const std::string& block, const std::string& result, const char* type, const Bitmap& bitmap,
                    Dictionary extra = {}) {
    Dictionary p = std::move(extra);
    p.set(kImagePropertyExifBlock, Value(Bytes(block.begin(), block.end())));
    Dictionary tiff;
    if (const Value* t = p.find(kImagePropertyTIFFDictionary); t && t->dictionary()) tiff = *t->dictionary();
    tiff.set(kImagePropertyTIFFSoftware, Value("Quenara 9.9"));
    p.set(kImagePropertyTIFFDictionary, Value(std::move(tiff)));
    g_notices.clear();
    setLogSink(collectNotices);
    const bool ok = bool(ImageDestination::writeBitmap(bitmap, result, type, &p));
    setLogSink(nullptr);
    return ok;
}

Bitmap gradient16(std::size_t width, std::size_t height, bool alpha) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerComponent = 16;
    bitmap.bitsPerPixel = alpha ? 64 : 48;
    bitmap.bytesPerRow = width * bitmap.bitsPerPixel / 8;
    bitmap.colorModel = Bitmap::ColorModel::RGB;
    if (alpha) bitmap.alphaInfo = kAlphaLast;
    bitmap.colorSpace = ColorSpace::sRGB();
    bitmap.allocate();
    auto* samples = reinterpret_cast<std::uint16_t*>(bitmap.data.get());
    const std::size_t channels = alpha ? 4 : 3;
    for (std::size_t i = 0; i < width * height * channels; ++i) samples[i] = std::uint16_t(i * 2654435761u >> 7);
    return bitmap;
}

std::string blockOf(const char* name, bool big) {
    for (const fixtures::MakerNoteCase& c : fixtures::makerNoteCases())
        if (std::string(c.name) == name && c.bigEndian == big) return c.block;
    return {};
}

}  // namespace

// A TIFF result is written in the byte order of its source's block, the
// block's bytes where they stood behind its header: the pixels (16-bit
// samples turned as numbers, whatever the compression), the colour profile,
// XMP and IPTC of the result read as written, and the source's copy of a
// profile in its first directory never stands in for the result's own.
TEST(ExifBlock, ATiffResultTakesTheBlocksByteOrderWithItsPixelsAndBlocksIntact) {
    fixtures::TempFolder tmp;
    // The Canon block with an Adobe RGB profile in its first directory: not the pixels' colours.
    const Bytes adobe = ColorSpace::adobeRGB1998()->iccProfile();
    for (bool big : {true, false}) {
        std::string block = blockOf("Canon", big);
        ASSERT_FALSE(block.empty());
        {
            fixtures::Directory ifd0;
            fixtures::Directory exif;
            exif.rational(0x829A, 1, 125);
            ifd0.ascii(0x010F, "Canon").undefined(0x8773, std::string(adobe.begin(), adobe.end())).sub(0x8769, 4, exif);
            block = ifd0.block(big);
        }
        const std::string canon = blockOf("Canon", big);
        struct Case {
            std::int64_t compression;
            bool alpha;
        };
        for (const Case& c : {Case{5, false}, Case{8, true}, Case{1, false}, Case{32773, false}}) {
            for (const std::string& source : {block, canon}) {
                SCOPED_TRACE(std::to_string(c.compression) + (big ? " MM" : " II") +
                             (source == canon ? " canon" : " profile"));
                const std::string result = tmp / "result.tif";
                Dictionary tiff{{kImagePropertyTIFFCompression, Value(c.compression)}};
                Dictionary extra{{kImagePropertyTIFFDictionary, Value(tiff)},
                                 {kImagePropertyXMPPacket,
                                  Value(std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://"
                                                    "www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
                                                    "<rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt>"
                                                    "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"))},
                                 {kImagePropertyIPTCData, Value(Bytes{0x1C, 2, 25, 0, 5, 'q', 'u', 'a', 'y', 's'})}};
                const Bitmap bitmap = gradient16(37, 23, c.alpha);
                ASSERT_TRUE(writeFromBlock(source, result, "public.tiff", bitmap, extra));
                EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
                const std::string written = fixtures::readFile(result);
                ASSERT_GE(written.size(), source.size());
                EXPECT_EQ(written.substr(0, 2), big ? "MM" : "II");
                // Every byte of the block after the header where it stood.
                const auto note = ExifBlock::makerNote(ByteReader(Bytes(source.begin(), source.end())));
                if (note) {
                    EXPECT_EQ(written.substr(note->regionStart(), note->regionEnd() - note->regionStart()),
                              source.substr(note->regionStart(), note->regionEnd() - note->regionStart()));
                }
                auto in = OIIO::ImageInput::open(result);
                ASSERT_TRUE(in);
                const int channels = c.alpha ? 4 : 3;
                ASSERT_EQ(in->spec().nchannels, channels);
                std::vector<std::uint16_t> back(37 * 23 * std::size_t(channels));
                ASSERT_TRUE(in->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT16, back.data()));
                EXPECT_EQ(std::memcmp(back.data(), bitmap.data.get(), back.size() * 2), 0);
                in->close();
                const auto tags = fixtures::exiftoolGroup(
                    result,
                    "-ICC_Profile:ProfileDescription -XMP-dc:Title -IPTC:Keywords -ExifIFD:ExposureTime "
                    "-IFD0:Make -File:ExifByteOrder");
                const std::vector<std::string> expected = {
                    "[IFD0]          Make                            : Canon",
                    "[ExifIFD]       ExposureTime                    : 0.008",
                    std::string("[File]          ExifByteOrder                   : ") + (big ? "MM" : "II"),
                    "[XMP-dc]        Title                           : Harbour",
                    "[IPTC]          Keywords                        : quays"};
                for (const std::string& line : expected)
                    EXPECT_NE(std::find(tags.begin(), tags.end(), line), tags.end())
                        << line << ::testing::PrintToString(tags);
                EXPECT_NE(fixtures::exiftoolGroup(result, "-ICC_Profile:ProfileDescription").front().find("sRGB"),
                          std::string::npos);
                // The program reads its own result's IPTC record as written, in either order.
                auto reread = ImageSource::createWithURL(result);
                ASSERT_TRUE(reread);
                const auto properties = reread->properties();
                ASSERT_TRUE(properties);
                const Value* iptc = properties->find(kImagePropertyIPTCData);
                ASSERT_TRUE(iptc && iptc->data());
                EXPECT_NE(std::string(iptc->data()->begin(), iptc->data()->end())
                              .find(std::string("\x1C\x02\x19\x00\x05quays", 10)),
                          std::string::npos);
            }
        }
    }
    // JPEG-compressed strips go as they are: a big-endian result decodes to
    // the very pixels of a little-endian one.
    Bitmap bitmap = greyBitmap(37, 23);
    for (std::size_t i = 0; i < bitmap.byteCount(); ++i) bitmap.data.get()[i] = std::uint8_t(i * 7);
    std::vector<std::vector<std::uint8_t>> decoded;
    for (bool big : {false, true}) {
        const std::string result = tmp / (big ? "jpeg-mm.tif" : "jpeg-ii.tif");
        Dictionary extra{{kImagePropertyTIFFDictionary, Value(Dictionary{{kImagePropertyTIFFCompression, Value(7)}})}};
        ASSERT_TRUE(writeFromBlock(blockOf("Canon", big), result, "public.tiff", bitmap, extra));
        EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
        EXPECT_EQ(fixtures::readFile(result).substr(0, 2), big ? "MM" : "II");
        auto in = OIIO::ImageInput::open(result);
        ASSERT_TRUE(in);
        decoded.emplace_back(37 * 23 * 3);
        ASSERT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, decoded.back().data()));
    }
    EXPECT_EQ(decoded[0], decoded[1]);
}

// A TIFF of many strips, read by ranges from the encoder's file (a file
// descriptor, as the exporter hands it over, or bytes in memory: the same
// result), keeps each strip whole at an even offset past the block and
// before the directory, in either order, whatever the compression and depth.
TEST(ExifBlock, EachStripOfATiffResultLiesWholeAtItsOwnPlaceInEitherOrder) {
    fixtures::TempFolder tmp;
    Bitmap grey = greyBitmap(61, 300);
    for (std::size_t i = 0; i < grey.byteCount(); ++i) grey.data.get()[i] = std::uint8_t(i * 2654435761u >> 13);
    const Bitmap deep = gradient16(61, 300, false);
    for (bool big : {false, true})
        for (std::int64_t compression : {1, 5, 8, 32773})
            for (const Bitmap* bitmap : {&deep, static_cast<const Bitmap*>(&grey)}) {
                SCOPED_TRACE(std::string(big ? "MM " : "II ") + std::to_string(compression) +
                             (bitmap == &deep ? " 16-bit" : " 8-bit"));
                fixtures::Directory first, exif;
                exif.rational(0x829A, 1, 125);
                first.ascii(0x010F, "Canon").sub(0x8769, 4, exif);
                const std::string block = first.block(big);
                Dictionary properties{{kImagePropertyExifBlock, Value(Bytes(block.begin(), block.end()))},
                                      {kImagePropertyTIFFDictionary,
                                       Value(Dictionary{{kImagePropertyTIFFCompression, Value(compression)}})}};
                auto encoded = ImageDestination::encodeBitmap(*bitmap, "public.tiff");
                ASSERT_TRUE(encoded);
                ImageMetadataWriter::Written written;
                written.width = bitmap->width, written.height = bitmap->height;
                // In memory, and from a file.
                Bytes inMemory = *encoded;
                ASSERT_TRUE(ImageMetadataWriter::write(inMemory, properties, written));
                const std::string encodedPath = tmp / "encoded.tif";
                fixtures::writeFile(encodedPath, std::string(encoded->begin(), encoded->end()));
                const int fd = ::open(encodedPath.c_str(), O_RDONLY);
                ASSERT_GE(fd, 0);
                auto file = EncodedTIFF::read(fd);
                ASSERT_TRUE(file);
                auto fromFile = ImageMetadataWriter::writeTIFF(*file, properties, written);
                ::close(fd);
                ASSERT_TRUE(fromFile);
                EXPECT_EQ(*fromFile, inMemory);

                const ByteReader result(inMemory, big);
                EXPECT_EQ(std::string(inMemory.begin(), inMemory.begin() + 2), big ? "MM" : "II");
                const auto directories = TIFFDirectories::walk(result);
                ASSERT_FALSE(directories.empty());
                const auto& ifd0 = directories.front();
                const auto* offsets = ifd0.find(0x0111);
                const auto* sizes = ifd0.find(0x0117);
                ASSERT_TRUE(offsets && sizes);
                ASSERT_GT(offsets->count, 1u);
                ASSERT_EQ(offsets->count, sizes->count);
                // Past the block's directories, and after one another.
                std::uint64_t end = 8;
                for (std::size_t d = 1; d < directories.size(); ++d)
                    end = std::max(end, directories[d].at + directories[d].size);
                for (std::uint64_t k = 0; k < offsets->count; ++k) {
                    const auto at = offsets->number(result, k), size = sizes->number(result, k);
                    ASSERT_TRUE(at && size);
                    EXPECT_EQ(*at % 2, 0u) << "strip " << k;
                    EXPECT_GE(*at, end) << "strip " << k;
                    end = *at + *size;
                }
                EXPECT_LE(end, ifd0.at);
                const std::string path = tmp / "strips.tif";
                fixtures::writeFile(path, std::string(inMemory.begin(), inMemory.end()));
                auto in = OIIO::ImageInput::open(path);
                ASSERT_TRUE(in);
                const int channels = int(bitmap->samplesPerPixel());
                const auto type = bitmap == &deep ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
                std::vector<std::uint8_t> back(bitmap->byteCount());
                ASSERT_TRUE(in->read_image(0, 0, 0, channels, type, back.data()));
                EXPECT_EQ(std::memcmp(back.data(), bitmap->data.get(), back.size()), 0);
                const auto tags = fixtures::exiftoolGroup(path, "-IFD0:Make -File:ExifByteOrder -ExifTool:Warning");
                EXPECT_NE(
                    std::find(tags.begin(), tags.end(), "[IFD0]          Make                            : Canon"),
                    tags.end())
                    << ::testing::PrintToString(tags);
                // exiftool says nothing of the file's layout ("-" where a tag is absent).
                EXPECT_TRUE(std::none_of(tags.begin(), tags.end(), [](const std::string& t) {
                    return t.find("Warning") != std::string::npos && t.back() != '-';
                })) << ::testing::PrintToString(tags);
            }
}

// A result in the other byte order than the encoder's is packed as one in
// the encoder's own (the encoder then leaves its 16- and 32-bit strips
// uncompressed, and they are compressed once, as they are turned): the same
// compression, predictor and strip rows, and the same pixels and tags, at
// every depth. Strips packed so in the encoder's own order (a result that
// goes without the block's order) are alike too.
TEST(ExifBlock, ATiffResultInEitherOrderIsPackedAlikeWithTheSamePixelsAndTags) {
    fixtures::TempFolder tmp;
    Bitmap grey = greyBitmap(61, 100);
    for (std::size_t i = 0; i < grey.byteCount(); ++i) grey.data.get()[i] = std::uint8_t(i * 2654435761u >> 13);
    const Bitmap deep = gradient16(61, 100, false), deepAlpha = gradient16(61, 100, true);
    Bitmap real;
    real.width = 61, real.height = 100;
    real.bitsPerComponent = 32, real.bitsPerPixel = 96, real.floatComponents = true;
    real.bytesPerRow = 61 * 12;
    real.colorModel = Bitmap::ColorModel::RGB;
    real.colorSpace = ColorSpace::sRGB();
    ASSERT_TRUE(real.allocate());
    auto* reals = reinterpret_cast<float*>(real.data.get());
    for (std::size_t i = 0; i < 61 * 100 * 3; ++i) reals[i] = float(i * 2654435761u >> 20) / 1531.7f - 0.25f;
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        std::int64_t compression;
    };
    const Case cases[] = {
        {"16-bit LZW", &deep, 5},
        {"16-bit deflate", &deep, 8},
        {"16-bit PackBits", &deep, 32773},
        {"16-bit none", &deep, 1},
        {"16-bit RGBA deflate", &deepAlpha, 8},
        {"float LZW", &real, 5},
        {"float deflate", &real, 8},
        {"8-bit LZW", &grey, 5},
    };
    const std::string layout =
        "-IFD0:Compression -IFD0:Predictor -IFD0:RowsPerStrip -IFD0:BitsPerSample -IFD0:SampleFormat "
        "-IFD0:SamplesPerPixel -IFD0:ExtraSamples -IFD0:PhotometricInterpretation";
    auto pixels = [](const std::string& path) {
        std::vector<std::uint8_t> out;
        auto in = OIIO::ImageInput::open(path);
        if (!in) return out;
        const OIIO::ImageSpec& spec = in->spec();
        out.resize(spec.image_bytes());
        if (!in->read_image(0, 0, 0, spec.nchannels, spec.format, out.data())) out.clear();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bitmapBytes(c.bitmap->data.get(), c.bitmap->data.get() + c.bitmap->byteCount());
        Dictionary extra{
            {kImagePropertyTIFFDictionary, Value(Dictionary{{kImagePropertyTIFFCompression, Value(c.compression)}})}};
        std::vector<std::vector<std::string>> layouts, tags;
        for (bool big : {false, true}) {
            const std::string result = tmp / (big ? "mm.tif" : "ii.tif");
            ASSERT_TRUE(writeFromBlock(blockOf("Canon", big), result, "public.tiff", *c.bitmap, extra));
            EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
            EXPECT_EQ(fixtures::readFile(result).substr(0, 2), big ? "MM" : "II");
            EXPECT_EQ(pixels(result), bitmapBytes) << (big ? "MM" : "II");
            layouts.push_back(fixtures::exiftoolGroup(result, layout));
            tags.push_back(fixtures::exiftoolGroup(
                result, "-IFD0:all -ExifIFD:all -ICC_Profile:all --IFD0:StripOffsets --IFD0:StripByteCounts"));
        }
        ASSERT_FALSE(layouts[0].empty());
        EXPECT_EQ(layouts[0].front(),
                  "[IFD0]          Compression                     : " + std::to_string(c.compression));
        EXPECT_EQ(layouts[0], layouts[1]);
        EXPECT_EQ(tags[0], tags[1]);

        // The encoder's strips left uncompressed and packed in its own order.
        if (c.compression == 1) continue;
        const Dictionary uncompressed{
            {kImagePropertyTIFFDictionary, Value(Dictionary{{kImagePropertyTIFFCompression, Value(1)}})}};
        auto plain = ImageDestination::encodeBitmap(*c.bitmap, "public.tiff", &uncompressed);
        ASSERT_TRUE(plain);
        const std::uint16_t predictor = c.compression == 32773 ? 1 : c.bitmap->floatComponents ? 3 : 2;
        const EncodedTIFF::Packing packing{std::uint16_t(c.compression), predictor};
        auto file = EncodedTIFF::read(*plain, packing);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->packsAnew());
        std::string why;
        const Bytes packed = ExifBlock::carriedIntoTIFF(*file, file->tags(), {}, &why);
        ASSERT_FALSE(packed.empty()) << why;
        const std::string path = tmp / "packed.tif";
        fixtures::writeFile(path, std::string(packed.begin(), packed.end()));
        EXPECT_EQ(pixels(path), bitmapBytes);
        EXPECT_EQ(fixtures::exiftoolGroup(path, layout), layouts[0]);
        // Strips the encoder compressed stay as they are.
        auto compressed = EncodedTIFF::read(packed, EncodedTIFF::Packing{8, 2});
        ASSERT_TRUE(compressed);
        EXPECT_FALSE(compressed->packsAnew());
    }
}

// An encoder's TIFF whose directory or strips cannot be read is refused with
// the reason, and a file in memory keeps its bytes.
TEST(ExifBlock, AnEncodedTiffThatCannotBeReadIsRefusedAndKeepsItsBytes) {
    auto encoded = ImageDestination::encodeBitmap(gradient16(40, 300, false), "public.tiff");
    ASSERT_TRUE(encoded);
    const Bytes sound = *encoded;
    const ByteReader in(sound, sound[0] == 'M');
    const auto directories = TIFFDirectories::walk(in);
    ASSERT_FALSE(directories.empty());
    const auto& ifd0 = directories.front();
    const auto* offsets = ifd0.find(0x0111);
    const auto* sizes = ifd0.find(0x0117);
    ASSERT_TRUE(offsets && sizes && offsets->count > 1);
    // The k-th number of an entry set, as its type holds it.
    auto setNumber = [&](Bytes& b, const TIFFDirectories::Entry* e, std::uint64_t k, std::uint32_t v) {
        ByteWriter w(b, in.bigEndian());
        if (e->type == 3)
            w.patch16(e->valueAt + 2 * k, std::uint16_t(std::min<std::uint32_t>(v, 0xFFFF)));
        else
            w.patch32(e->valueAt + 4 * k, v);
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"cut short", [](Bytes& b) { b.resize(100); }},
        {"no header", [](Bytes& b) { b[0] = 'X'; }},
        {"directory past the end",
         [&](Bytes& b) { ByteWriter(b, in.bigEndian()).patch32(4, std::uint32_t(b.size())); }},
        {"a strip past the end", [&](Bytes& b) { setNumber(b, offsets, 1, std::uint32_t(b.size() - 2)); }},
        {"a strip's size past the end", [&](Bytes& b) { setNumber(b, sizes, sizes->count - 1, 0xFFFFFF00u); }},
        {"no strips", [&](Bytes& b) { ByteWriter(b, in.bigEndian()).patch16(offsets->at, 0x0110); }},
        {"strips and sizes that differ in number",
         [&](Bytes& b) { ByteWriter(b, in.bigEndian()).patch32(sizes->at + 4, std::uint32_t(sizes->count - 1)); }},
    };
    const std::string block = blockOf("Canon", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = sound;
        c.damage(damaged);
        auto read = EncodedTIFF::read(damaged);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().localizedDescription().find("cannot be read"), std::string::npos);
        const Bytes before = damaged;
        ImageMetadataWriter::Written written;
        Dictionary properties{{kImagePropertyExifBlock, Value(Bytes(block.begin(), block.end()))}};
        EXPECT_FALSE(ImageMetadataWriter::write(damaged, properties, written));
        EXPECT_EQ(damaged, before);
    }
}

// A camera that pads its EXIF segment to 64 KB: the cleared thumbnail and the
// padding nothing reaches (zeros or not) are given back, so what the program
// writes anew fits and the note stays, where it stood, without a line.
TEST(ExifBlock, APaddedFullSegmentKeepsItsNote) {
    fixtures::TempFolder tmp;
    for (bool big : {false, true}) {
        for (char pad : {'\0', '\xFF'}) {
            SCOPED_TRACE(std::string(big ? "MM" : "II") + (pad ? " 0xFF" : " zeros"));
            std::string block = blockOf("Nikon", big);
            ASSERT_FALSE(block.empty());
            block.resize(JPEGSegments::kMaxPayload - 6, pad);
            const std::string source = jpegWithBlock(tmp, "padded.jpg", block);
            const std::string result = tmp / "padded-result.jpg";
            g_notices.clear();
            setLogSink(collectNotices);
            const bool written = writeResult(source, result, "public.jpeg");
            setLogSink(nullptr);
            ASSERT_TRUE(written);
            EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
            const auto before = noteLines(source);
            ASSERT_GE(present(before).size(), 4u);
            EXPECT_EQ(differing(before, noteLines(result)), std::vector<std::string>{});
            EXPECT_EQ(fixtures::exiftoolGroup(result, "-IFD0:Software"),
                      std::vector<std::string>{"[IFD0]          Software                        : Quenara 9.9"});
            // The note kept its offset: the result's block reads it at the same place.
            const std::string jpeg = fixtures::readFile(result);
            const auto at = jpeg.find(std::string("Exif\0\0", 6));
            ASSERT_NE(at, std::string::npos);
            const auto resultBlock =
                ExifBlock::inJPEG(ByteReader(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
            ASSERT_TRUE(resultBlock);
            const auto was = ExifBlock::makerNote(ByteReader(Bytes(block.begin(), block.end())));
            const auto is = ExifBlock::makerNote(*resultBlock);
            ASSERT_TRUE(was && is);
            EXPECT_EQ(was->start(), is->start());
        }
    }
}

// Pointers: one back to a directory already walked, cut short or leading
// nowhere is dropped, never followed (and said where readers could take
// something from it); an edit goes only into its own directory; a SHORT
// pointer reads; of a repeated pointer, the one that leads is kept.
TEST(ExifBlock, PointersBackAreDroppedEditsStayInTheirDirectoryAndShortPointersRead) {
    fixtures::TempFolder tmp;
    // IFD0 at 8 with Make (at 200) and Model (at 210), then what the case adds.
    auto base = [](std::vector<std::array<std::uint32_t, 4>> more) {
        HandBlock b(400);
        std::vector<std::array<std::uint32_t, 4>> ifd0 = {{0x010F, 2, 6, 200}, {0x0110, 2, 8, 210}};
        ifd0.insert(ifd0.end(), more.begin(), more.end());
        b.directory(8, ifd0);
        b.text(200, "Canon");
        b.text(210, "EOS R5");
        return b;
    };
    struct Case {
        const char* name;
        HandBlock block;
        std::vector<std::string> expected;  // lines of the selection below, in every result
        std::vector<std::string> absent;    // starts of lines no result has
        std::string said = {};              // part of a notice every result says
    };
    std::vector<Case> cases;
    {
        // EXIF back to IFD0: no EXIF value of the source is read (none is made of IFD0's).
        HandBlock b = base({{0x8769, 4, 1, 8}});
        cases.push_back({"exif-loop", b, {}, {"[ExifIFD]       Make", "[ExifIFD]       ExposureTime"}});
    }
    {
        // Interop back to IFD0: no interoperability directory holding IFD0's copy.
        HandBlock b = base({{0x8769, 4, 1, 100}});
        b.directory(100, {{0x829A, 5, 1, 300}, {0xA005, 4, 1, 8}});
        b.put(300, 1, 4), b.put(304, 125, 4);
        cases.push_back(
            {"interop-loop", b, {"[ExifIFD]       ExposureTime                    : 0.008"}, {"[InteropIFD]"}});
    }
    {
        // Interop reaching GPS: GPS keeps its own values, the interoperability index goes nowhere.
        HandBlock b = base({{0x8769, 4, 1, 100}, {0x8825, 4, 1, 150}});
        b.directory(100, {{0x829A, 5, 1, 300}, {0xA005, 4, 1, 150}});
        b.put(300, 1, 4), b.put(304, 125, 4);
        b.directory(150, {{0x0000, 1, 4, 0x00000302}, {0x0001, 2, 2, 'N'}});
        cases.push_back(
            {"interop-at-gps", b, {"[GPS]           GPSLatitudeRef                  : N"}, {"[InteropIFD]"}});
    }
    {
        // The thumbnail's link leading to GPS: readers walk GPS first, and so does the result.
        HandBlock b = base({{0x8825, 4, 1, 150}});
        b.directory(150, {{0x0000, 1, 4, 0x00000302}, {0x0001, 2, 2, 'N'}});
        b.put(8 + 2 + 12 * 3, 150, 4);
        cases.push_back({"thumbnail-at-gps", b, {"[GPS]           GPSLatitudeRef                  : N"}, {}});
    }
    {
        // A GPS directory whose entries run past the block goes, and is said.
        HandBlock b = base({{0x8825, 4, 1, 350}});
        b.directory(350, {{0x0000, 1, 4, 0x00000302}, {0x0001, 2, 2, 'N'}});
        b.put(350, 40, 2);
        cases.push_back({"gps-cut-short", b, {}, {"[GPS]"}, "GPS directory in the result"});
    }
    {
        // An EXIF pointer into the header goes, and is said.
        HandBlock b = base({{0x8769, 4, 1, 2}});
        cases.push_back({"exif-in-header", b, {}, {"[ExifIFD]"}, "EXIF directory in the result"});
    }
    {
        // A repeated GPS pointer (the first of another type): the one that leads to a directory is kept.
        HandBlock b = base({{0x8825, 2, 4, 0x00636261}, {0x8825, 4, 1, 150}});
        b.directory(150, {{0x0000, 1, 4, 0x00000302}, {0x0001, 2, 2, 'N'}});
        cases.push_back(
            {"gps-repeated", b, {"[GPS]           GPSLatitudeRef                  : N"}, {}, "second GPS pointer"});
    }
    {
        // A value past the end of the block reads as nothing in the source, and in no result.
        HandBlock b = base({{0x8769, 4, 1, 100}});
        b.directory(100, {{0x829A, 5, 1, 300}, {0x9003, 2, 20, 404}});
        b.put(300, 1, 4), b.put(304, 125, 4);
        cases.push_back({"value-past-block",
                         b,
                         {"[ExifIFD]       ExposureTime                    : 0.008"},
                         {"[ExifIFD]       DateTimeOriginal"}});
    }
    {
        // An EXIF pointer of the SHORT type reads.
        HandBlock b = base({{0x8769, 3, 1, 100}});
        b.directory(100, {{0x829A, 5, 1, 300}});
        b.put(300, 1, 4), b.put(304, 125, 4);
        cases.push_back({"short-exif", b, {"[ExifIFD]       ExposureTime                    : 0.008"}, {}});
    }
    for (const Case& c : cases) {
        for (const auto& [extension, type] : kResults) {
            SCOPED_TRACE(std::string(c.name) + " " + extension);
            const std::string result = tmp / (std::string(c.name) + "." + extension);
            ASSERT_TRUE(writeFromBlock(c.block.bytes, result, type, greyBitmap(40, 24)));
            const auto tags = fixtures::exiftoolGroup(
                result,
                "-ExifIFD:Make -ExifIFD:ExposureTime -ExifIFD:DateTimeOriginal -InteropIFD:Make "
                "-InteropIFD:InteropIndex -GPS:GPSLatitudeRef -IFD0:Make");
            EXPECT_NE(std::find(tags.begin(), tags.end(), "[IFD0]          Make                            : Canon"),
                      tags.end())
                << ::testing::PrintToString(tags);
            for (const std::string& line : c.expected)
                EXPECT_NE(std::find(tags.begin(), tags.end(), line), tags.end())
                    << line << ::testing::PrintToString(tags);
            for (const std::string& start : c.absent)
                for (const std::string& line : tags) EXPECT_FALSE(line.starts_with(start)) << line;
            if (!c.said.empty()) {
                EXPECT_TRUE(std::any_of(g_notices.begin(), g_notices.end(),
                                        [&](const std::string& n) { return n.find(c.said) != std::string::npos; }))
                    << c.said << ::testing::PrintToString(g_notices);
            }
            // No loop is left for other readers to follow.
            const auto warnings = present(fixtures::exiftoolGroup(result, "-ExifTool:Warning"));
            EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
        }
    }
}

namespace {

// A camera TIFF: `before` bytes of pixels behind the header, then the first
// directory (Canon's camera, a few pixel tags, DNG camera tags when asked)
// and the EXIF directory with a Canon note counting from the header.
std::string cameraTIFF(bool big, std::size_t before, bool dng) {
    fixtures::Directory canon;
    canon.shorts(0x0001, {68, 2, 0, 3, 4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .ascii(0x0006, "Canon EOS 350D DIGITAL")
        .ascii(0x0007, "Firmware 1.0.3")
        .longs(0x000C, {560123456});
    fixtures::Directory exif;
    exif.rational(0x829A, 1, 125).rational(0x829D, 56, 10);
    if (!dng) exif.makerNote("", canon, fixtures::Directory::Base::TIFF);
    fixtures::Directory ifd0;
    ifd0.longs(0x00FE, {0})
        .longs(0x0100, {16})
        .longs(0x0101, {16})
        .shorts(0x0102, {16})
        .ascii(0x010F, "Canon")
        .ascii(0x0110, "Canon EOS 350D DIGITAL");
    ifd0.sub(0x8769, 4, exif);
    std::string privateData;
    if (dng) {
        ifd0.ascii(0xC614, "Canon EOS 350D").ascii(0xC615, "Canon EOS 350D").ascii(0xC62F, "0123456789");
        ifd0.add(0xC630, 5).numbers = {18, 1, 55, 1, 35, 10, 56, 10};
        ifd0.ascii(0xC68B, "IMG_0001.CR2");
        // Adobe's private data: the note with the place it counts its offsets from.
        std::string note;
        canon.place(note, 0, big);
        privateData =
            std::string("Adobe\0MakN", 10) + std::string(4, '\0') + (big ? "MM" : "II") + std::string(4, '\0') + note;
        ifd0.undefined(0xC634, privateData);
    }
    auto build = [&]() {
        std::string out =
            (big ? std::string("MM\0*\0\0\0\0", 8) : std::string("II*\0\0\0\0\0", 8)) + std::string(before, '\x5A');
        const std::int64_t first = ifd0.place(out, 0, big);
        fixtures::Directory::put(out, 4, std::uint64_t(first), 4, big);
        return out;
    };
    std::string file = build();
    if (dng) {
        // The note again, its offsets counting from where it now lies.
        const std::size_t at = file.find(std::string("Adobe\0MakN", 10));
        std::string note(at + 20, '\0');
        canon.place(note, 0, big);
        note.erase(0, at + 20);
        std::string data =
            std::string("Adobe\0MakN", 10) + std::string(4, '\0') + (big ? "MM" : "II") + std::string(4, '\0') + note;
        fixtures::Directory::put(data, 10, note.size() + 6, 4, true);
        fixtures::Directory::put(data, 16, at + 20, 4, true);
        file.replace(at, data.size(), data);
    }
    return file;
}

}  // namespace

// A TIFF or camera RAW source's EXIF structures are carried at their offsets
// (the note never moves, in any byte order); past the cap they are laid out
// anew with the note moved, as they are for a JPEG result whose segment
// cannot hold them in place. Either way each result reads as the source.
TEST(ExifBlock, ATiffSourcesStructuresKeepTheirOffsetsWithinTheCap) {
    fixtures::TempFolder tmp;
    // Every note layout, as a TIFF file of its own.
    for (const fixtures::MakerNoteCase& c : fixtures::makerNoteCases()) {
        const std::string stem = std::string(c.name) + (c.bigEndian ? "-mm" : "-ii");
        SCOPED_TRACE(stem);
        ExifBlock::NoteLeftOut left;
        const Bytes block = ExifBlock::ofTIFFFile(ByteReader(c.block), &left);
        ASSERT_FALSE(block.empty());
        EXPECT_TRUE(left.name.empty());
        const auto was = ExifBlock::makerNote(ByteReader(c.block));
        const auto is = ExifBlock::makerNote(ByteReader(block));
        ASSERT_TRUE(was && is);
        EXPECT_EQ(was->start(), is->start());
        EXPECT_EQ(block[0], std::uint8_t(c.block[0]));
        const std::string source = jpegWithBlock(tmp, stem + ".jpg", c.block);
        const std::string result = jpegWithBlock(tmp, stem + "-carried.jpg", std::string(block.begin(), block.end()));
        EXPECT_EQ(differing(noteLines(source), noteLines(result)), std::vector<std::string>{});
        // No thumbnail or pixel bytes come along.
        EXPECT_EQ(std::string(block.begin(), block.end()).find("QUENARA-THUMBNAIL"), std::string::npos);
    }
    // Near the header and past the cap, in both orders, into JPEG and TIFF results.
    for (bool big : {false, true}) {
        // (Past 64 KB in place, a JPEG result's block is laid out anew with the note moved.)
        for (std::size_t before :
             {std::size_t(3000), std::size_t(100000), std::size_t(ExifBlock::kMaxInPlaceBytes + 1000)}) {
            SCOPED_TRACE(std::string(big ? "MM " : "II ") + std::to_string(before));
            const std::string file = cameraTIFF(big, before, false);
            const std::string source = tmp / "camera.tif";
            fixtures::writeFile(source, file);
            const Bytes block = ExifBlock::ofTIFFFile(ByteReader(file));
            ASSERT_FALSE(block.empty());
            // Pixels before the structures are padding no result carries.
            EXPECT_EQ(block.size() < before, before > 16 * 1024);
            EXPECT_EQ(std::string(block.begin(), block.end()).find("ZZZZ"), std::string::npos);
            const std::string selection = "-MakerNotes:all -ExifIFD:ExposureTime -IFD0:Model -ExifTool:Warning";
            const auto before_ = fixtures::exiftoolGroup(source, selection);
            ASSERT_GE(present(before_).size(), 5u) << ::testing::PrintToString(before_);
            for (const auto& [extension, type] : kResults) {
                const std::string result = tmp / (std::string("camera-result.") + extension);
                ASSERT_TRUE(writeFromBlock(std::string(block.begin(), block.end()), result, type, greyBitmap(40, 24)));
                EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
                EXPECT_EQ(differing(before_, fixtures::exiftoolGroup(result, selection)), std::vector<std::string>{})
                    << extension;
            }
        }
    }
}

// A DNG's camera tags in its first directory are carried, and its private
// data keeps its offset, so the Canon note inside reads as in the source.
// (Its private data is carried whole into every result.)
TEST(ExifBlock, ADngsCameraTagsAndPrivateNoteAreCarried) {
    fixtures::TempFolder tmp;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const std::string file = cameraTIFF(big, 2000, true);
        const std::string source = tmp / "camera.dng";
        fixtures::writeFile(source, file);
        const std::string selection =
            "-IFD0:UniqueCameraModel -IFD0:LocalizedCameraModel -IFD0:CameraSerialNumber -IFD0:DNGLensInfo "
            "-IFD0:OriginalRawFileName -MakerNotes:all -ExifIFD:ExposureTime";
        const auto before = fixtures::exiftoolGroup(source, selection);
        ASSERT_GE(present(before).size(), 9u) << ::testing::PrintToString(before);
        const std::string privateData = exiftool("-b -IFD0:DNGAdobeData", source);
        ASSERT_GT(privateData.size(), 100u);
        const Bytes block = ExifBlock::ofTIFFFile(ByteReader(file));
        ASSERT_FALSE(block.empty());
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (std::string("dng-result.") + extension);
            ASSERT_TRUE(writeFromBlock(std::string(block.begin(), block.end()), result, type, greyBitmap(40, 24)));
            EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
            // exiftool reads a note in the private data of a TIFF only; elsewhere
            // the note is written as the EXIF maker's note too.
            const auto after = fixtures::exiftoolGroup(result, selection);
            EXPECT_EQ(differing(before, after), std::vector<std::string>{}) << extension;
            EXPECT_EQ(exiftool("-b -IFD0:DNGAdobeData", result), privateData) << extension;
        }
    }
}

namespace {

// A real camera's EXIF block, from the segments kept in tests/metadata/cameras.
std::string cameraBlock(const std::string& name) {
    const std::string file =
        fixtures::readFile(std::string(QUENARA_SOURCE_DIR) + "/tests/metadata/cameras/" + name + ".segments");
    const std::size_t at = file.find(std::string("Exif\0\0", 6));
    if (at == std::string::npos || at < 4) return {};
    const std::size_t length = std::size_t(std::uint8_t(file[at - 2])) << 8 | std::uint8_t(file[at - 1]);
    return file.substr(at + 6, length - 8);
}

bool bigEndianOf(const std::string& block) { return !block.empty() && block[0] == 'M'; }

// A value to add to a directory, in the block's order.
struct Added {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::string value;  // written after the block when longer than 4 bytes
};
std::string numbers(const std::vector<std::uint32_t>& values, int bytes, bool big) {
    std::string out;
    for (std::uint32_t v : values) {
        const std::size_t at = out.size();
        out += std::string(std::size_t(bytes), '\0');
        fixtures::Directory::put(out, at, v, bytes, big);
    }
    return out;
}

// The block with a directory written anew at its end: the one at `at` (its
// entries but those dropped, each as it stands, pointing where it pointed),
// with `added` entries and raw ones copied from elsewhere; gives where it lies.
std::uint32_t rewritten(std::string& block, std::uint64_t at, const std::set<std::uint16_t>& drop,
                        std::vector<Added> added, std::vector<std::string> raws = {}) {
    const bool big = bigEndianOf(block);
    const ByteReader in(block, big);
    std::vector<std::string> entries = std::move(raws);
    if (const auto d = TIFFDirectories::directoryAt(in, at, false))
        for (const auto& e : d->entries)
            if (!drop.count(e.tag)) entries.push_back(block.substr(e.at, 12));
    for (Added& a : added) {
        std::string e = numbers({a.tag}, 2, big) + numbers({a.type}, 2, big) + numbers({a.count}, 4, big);
        if (a.value.size() <= 4) {
            e += a.value + std::string(4 - a.value.size(), '\0');
        } else {
            if (block.size() % 2) block += '\0';
            e += numbers({std::uint32_t(block.size())}, 4, big);
            block += a.value;
        }
        entries.push_back(e);
    }
    auto tagOf = [&](const std::string& e) { return *ByteReader(e, big).u16(0); };
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return tagOf(a) < tagOf(b); });
    if (block.size() % 2) block += '\0';
    const std::uint32_t place = std::uint32_t(block.size());
    block += numbers({std::uint32_t(entries.size())}, 2, big);
    for (const std::string& e : entries) block += e;
    block += std::string(4, '\0');
    return place;
}
std::uint64_t firstDirectory(const std::string& block) { return TIFFDirectories::header(ByteReader(block))->firstIFD; }
void pointFirstDirectoryAt(std::string& block, std::uint32_t at) {
    fixtures::Directory::put(block, 4, at, 4, bigEndianOf(block));
}
const TIFFDirectories::Entry* entryOf(const std::string& block, std::uint64_t directory, std::uint16_t tag,
                                      std::optional<TIFFDirectories::Directory>& keep) {
    keep = TIFFDirectories::directoryAt(ByteReader(block, bigEndianOf(block)), directory, false);
    return keep ? keep->find(tag) : nullptr;
}

// Each file's lines of the selection, in one exiftool run.
std::vector<std::string> changedFrom(const std::map<std::string, std::vector<std::string>>& read,
                                     const std::string& source, const std::string& result) {
    return differing(read.at(source), read.count(result) ? read.at(result) : std::vector<std::string>());
}

}  // namespace

// A DNG whose private data keeps a real camera's note, where it stood in
// the camera's block (the Olympus FE370's, whose offsets count from the TIFF
// header, and the Nikon D80's, big-endian behind a TIFF header of its own,
// in a little-endian DNG): JPEG, PNG and WebP results write it as the EXIF
// maker's note, its offsets counted from where it lands, and a TIFF result
// keeps it in the private data; each reads as the camera's note read in its
// own block and in the DNG, and so does a JPEG written from the TIFF result.
// A note whose values lie outside it cannot go, and is said.
TEST(ExifBlock, ADngsPrivateNoteIsTheMakersNoteOfEveryResult) {
    fixtures::TempFolder tmp;
    // The camera's note, as a converter keeps it: its bytes and all its
    // directories reach behind it, its order and where it stood.
    struct Note {
        std::string bytes;
        bool big;
        std::uint32_t at;
    };
    auto noteOf = [](const std::string& camera) {
        const auto note = ExifBlock::makerNote(ByteReader(camera));
        if (!note || note->regionStart() != note->start()) return Note{};
        return Note{camera.substr(note->start(), note->regionEnd() - note->start()), bigEndianOf(camera),
                    std::uint32_t(note->start())};
    };
    auto dngWith = [&](const std::string& name, const std::string& make, const Note& note) {
        test::DngSpec spec;
        spec.make = make;
        auto dng = test::dngBytes(test::LinearImage::filled(64, 48, {0.2f, 0.2f, 0.2f}), spec);
        EXPECT_TRUE(dng.ok());
        const auto bytes = fixtures::withDngPrivateData(*dng, fixtures::dngPrivateNote(note.bytes, note.big, note.at));
        EXPECT_FALSE(bytes.empty());
        const std::string path = tmp / name;
        fixtures::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    };
    // A preview lies after the camera's picture, outside any block: a result points it at nothing.
    auto values = [](std::vector<std::string> lines) {
        lines = present(std::move(lines));
        std::erase_if(lines, [](const std::string& l) { return l.find("PreviewImage") != std::string::npos; });
        return lines;
    };
    const std::string selection = "-MakerNotes:all -ExifTool:Warning";
    for (const auto& [name, make] : {std::pair<std::string, std::string>("olympus-fe370", "OLYMPUS IMAGING CORP."),
                                     std::pair<std::string, std::string>("nikon-d80", "NIKON CORPORATION")}) {
        SCOPED_TRACE(name);
        const std::string camera = cameraBlock(name);
        const Note note = noteOf(camera);
        ASSERT_FALSE(note.bytes.empty());
        const std::string cameraJPEG = jpegWithBlock(tmp, name + ".jpg", camera);
        const std::string source = dngWith(name + ".dng", make, note);
        std::vector<std::string> files = {cameraJPEG, source};
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (name + "-dng-result." + extension);
            g_notices.clear();
            setLogSink(collectNotices);
            ASSERT_TRUE(writeResult(source, result, type)) << result;
            setLogSink(nullptr);
            EXPECT_TRUE(g_notices.empty()) << extension << ::testing::PrintToString(g_notices);
            files.push_back(result);
        }
        const std::string again = tmp / (name + "-dng-again.jpg");
        ASSERT_TRUE(writeResult(tmp / (name + "-dng-result.tif"), again, "public.jpeg"));
        files.push_back(again);
        const auto read = exiftoolFiles(files, selection);
        // The DNG reads as the camera's block (but for a value of the
        // Nikon's AF block, which exiftool reads in the file's order).
        const auto expected = values(read.at(source));
        ASSERT_GT(expected.size(), 20u);
        EXPECT_EQ(expected.size(), values(read.at(cameraJPEG)).size());
        std::printf("%s note: %zu values in the camera's block\n", name.c_str(), values(read.at(cameraJPEG)).size());
        for (std::size_t i = 2; i < files.size(); ++i) {
            const auto after = read.count(files[i]) ? values(read.at(files[i])) : std::vector<std::string>();
            std::printf("  %-28s %zu values\n", std::filesystem::path(files[i]).filename().c_str(), after.size());
            EXPECT_EQ(differing(expected, after), std::vector<std::string>{}) << files[i];
        }
    }

    // The Olympus note alone, as its entry declares it: its sub-directories lie outside it.
    Note cut = noteOf(cameraBlock("olympus-fe370"));
    cut.bytes.resize(134);
    const std::string source = dngWith("cut.dng", "OLYMPUS IMAGING CORP.", cut);
    g_notices.clear();
    setLogSink(collectNotices);
    ASSERT_TRUE(writeResult(source, tmp / "cut.jpg", "public.jpeg"));
    setLogSink(nullptr);
    ASSERT_EQ(g_notices.size(), 1u) << ::testing::PrintToString(g_notices);
    EXPECT_NE(g_notices[0].find("maker's note (Olympus, 0.1 KB) in its DNG private data"), std::string::npos)
        << g_notices[0];
    EXPECT_EQ(present(fixtures::exiftoolGroup(tmp / "cut.jpg", "-MakerNotes:all")), std::vector<std::string>{});
}

// Real cameras' blocks (a Nikon D80, a Canon EOS 5D Mark II, an Olympus
// FE370, a Kodak Z710), and the Nikon's note declared shorter than its last
// value (with, again, one of its values pointed past the block): every maker's-note and EXIF value reads in each JPEG,
// PNG and TIFF result as in the source, and again out of the program's own TIFF result (into a TIFF and a JPEG), the
// way a person edits a result again.
TEST(ExifBlock, RealCamerasReadAgainOutOfTheProgramsOwnTIFF) {
    fixtures::TempFolder tmp;
    struct Case {
        std::string name, block;
    };
    std::vector<Case> cases;
    for (const char* name : {"nikon-d80", "canon-eos-5d-mark-ii", "olympus-fe370", "kodak-z710"})
        cases.push_back({name, cameraBlock(name)});
    {
        // The note declared 6 bytes shorter than it runs: its last value's
        // tail lies past the declared length, where readers still take it.
        std::string block = cameraBlock("nikon-d80");
        std::optional<TIFFDirectories::Directory> ifd0, exif;
        const auto* pointer = entryOf(block, firstDirectory(block), 0x8769, ifd0);
        ASSERT_TRUE(pointer);
        const auto* note = entryOf(block, *pointer->number(ByteReader(block, true)), 0x927C, exif);
        ASSERT_TRUE(note);
        fixtures::Directory::put(block, note->at + 4, note->count - 6, 4, true);
        cases.push_back({"nikon-d80-short-note", block});
        // Its MultiExposure's last number (AutoGain) made 1 and the note
        // declared to end 2 bytes before it, and one of its values pointed
        // past the block (its serial number): the note cannot move, and
        // where it stands every other value, past the declared end too,
        // still reads.
        const std::uint64_t own = note->valueAt + 10;  // its TIFF header
        const ByteReader in(block, true);
        const auto d = TIFFDirectories::directoryAt(in, own + *in.u32(own + 4), false);
        ASSERT_TRUE(d);
        const auto* multiExposure = d->find(0x00B0);
        ASSERT_TRUE(multiExposure && multiExposure->valueSize == 16);
        const std::uint64_t autoGain = own + multiExposure->valueAt + 12;
        fixtures::Directory::put(block, autoGain, 1, 4, true);
        fixtures::Directory::put(block, note->at + 4, autoGain + 2 - note->valueAt, 4, true);
        const auto* serial = d->find(0x001D);
        ASSERT_TRUE(serial && !serial->inlineValue);
        fixtures::Directory::put(block, serial->offsetFieldAt, 0x7FFFFF00u, 4, true);
        cases.push_back({"nikon-d80-short-note-value-outside", block});
    }
    const std::string selection = "-MakerNotes:all -ExifIFD:all -IFD0:Make -IFD0:Model -ExifTool:Warning";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.block.empty());
        const std::string source = jpegWithBlock(tmp, c.name + ".jpg", c.block);
        std::vector<std::string> files = {source};
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (c.name + "-result." + extension);
            ASSERT_TRUE(writeResult(source, result, type)) << result;
            files.push_back(result);
        }
        for (const auto& [extension, type] : {std::pair("tif", "public.tiff"), std::pair("jpg", "public.jpeg")}) {
            const std::string again = tmp / (c.name + "-again." + extension);
            ASSERT_TRUE(writeResult(tmp / (c.name + "-result.tif"), again, type)) << again;
            files.push_back(again);
        }
        const auto read = exiftoolFiles(files, selection);
        ASSERT_GE(read.at(source).size(), 20u);
        std::size_t noteValues = 0;
        for (const std::string& l : read.at(source)) noteValues += l.find("[ExifIFD]") == std::string::npos;
        std::printf("%-22s %zu values (%zu of the note and IFD0) in the source\n", c.name.c_str(),
                    read.at(source).size(), noteValues);
        for (std::size_t i = 1; i < files.size(); ++i) {
            auto changed = changedFrom(read, source, files[i]);
            // What the program states of the pixels it wrote, and nothing
            // else; the Olympus's preview lies after its picture, outside the
            // block, and is pointed at nothing (said). A value past the
            // block is warned of in words of the file's kind.
            const bool outside = c.name.ends_with("value-outside");
            std::erase_if(changed, [&](const std::string& l) {
                if (l.find("[Olympus]       PreviewImage") != std::string::npos) return true;
                if (outside && l.find("[ExifTool]      Warning") != std::string::npos) return true;
                for (const char* own : {"ExifImageWidth", "ExifImageHeight", "ColorSpace ", "ComponentsConfiguration",
                                        "CompressedBitsPerPixel", "InteropOffset", "ExifVersion", "FlashpixVersion"})
                    if (l.find(own) != std::string::npos) return true;
                return false;
            });
            EXPECT_TRUE(changed.empty()) << files[i] << ::testing::PrintToString(changed);
        }
    }
}

// A camera TIFF's first directory, made from a real block: the Olympus
// FE370's maker's note kept there as TIFF/EP writes it (no EXIF directory),
// the software that processed it, its related image's size, and Kodak's
// KDC_IFD sub-directory on the Kodak Z710's. Each reaches every result, and
// reads again out of the TIFF result.
TEST(ExifBlock, ACameraTIFFsFirstDirectoryKeepsItsNoteTagsAndSubDirectories) {
    fixtures::TempFolder tmp;
    for (const char* name : {"olympus-fe370", "kodak-z710"}) {
        SCOPED_TRACE(name);
        std::string file = cameraBlock(name);
        const bool big = bigEndianOf(file);
        std::optional<TIFFDirectories::Directory> ifd0, exif;
        const auto* pointer = entryOf(file, firstDirectory(file), 0x8769, ifd0);
        ASSERT_TRUE(pointer);
        const auto* note = entryOf(file, *pointer->number(ByteReader(file, big)), 0x927C, exif);
        ASSERT_TRUE(note);
        std::vector<std::string> raws;
        const bool tiffEP = std::string(name) == "olympus-fe370";
        if (tiffEP) raws.push_back(file.substr(note->at, 12));
        std::vector<Added> added = {{0x000B, 2, 12, "digiKam-8.0"s + '\0'},
                                    {0x1001, 3, 1, numbers({4000}, 2, big)},
                                    {0x1002, 3, 1, numbers({3000}, 2, big)}};
        if (!tiffEP) {
            // KDC_IFD: a serial number and a white balance.
            std::vector<Added> kdc = {{0xFA00, 2, 14, "KCKCK12345678"s + '\0'}, {0xFA0D, 3, 1, numbers({2}, 2, big)}};
            const std::uint32_t sub = rewritten(file, 0, {}, std::move(kdc));
            added.push_back({0xFE00, 4, 1, numbers({sub}, 4, big)});
        }
        const std::uint32_t first =
            rewritten(file, firstDirectory(file), tiffEP ? std::set<std::uint16_t>{0x8769} : std::set<std::uint16_t>{},
                      added, raws);
        pointFirstDirectoryAt(file, first);
        const std::string source = tmp / (std::string(name) + ".tif");
        fixtures::writeFile(source, file);
        const std::string selection =
            "-MakerNotes:all -IFD0:ProcessingSoftware -IFD0:RelatedImageWidth -IFD0:RelatedImageHeight -KDC_IFD:all "
            "-IFD0:Make -IFD0:Model -ExifTool:Warning";
        const Bytes block = ExifBlock::ofTIFFFile(ByteReader(file));
        ASSERT_FALSE(block.empty());
        std::vector<std::string> files = {source};
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (std::string(name) + "-result." + extension);
            ASSERT_TRUE(writeFromBlock(std::string(block.begin(), block.end()), result, type, greyBitmap(40, 24)));
            // Only the Olympus's preview, which lies outside the file, is said.
            EXPECT_EQ(g_notices.size(), tiffEP ? 1u : 0u) << ::testing::PrintToString(g_notices);
            files.push_back(result);
        }
        const std::string again = tmp / (std::string(name) + "-again.tif");
        ASSERT_TRUE(writeResult(tmp / (std::string(name) + "-result.tif"), again, "public.tiff"));
        files.push_back(again);
        const auto read = exiftoolFiles(files, selection);
        ASSERT_GE(read.at(source).size(), tiffEP ? 30u : 8u) << ::testing::PrintToString(read.at(source));
        for (std::size_t i = 1; i < files.size(); ++i) {
            auto changed = changedFrom(read, source, files[i]);
            std::erase_if(changed, [](const std::string& l) { return l.find("PreviewImage") != std::string::npos; });
            EXPECT_EQ(changed, std::vector<std::string>{}) << files[i];
        }
    }
}

// An IPTC record a camera or an agency's program kept in EXIF's first
// directory (0x83BB) reaches a TIFF result, which keeps its record there,
// and reads again out of it; where the photo has another record of its
// own, the TIFF keeps that one and says it leaves the block's out.
TEST(ExifBlock, AnIPTCRecordInTheFirstDirectoryReachesATIFFResultOrIsSaid) {
    fixtures::TempFolder tmp;
    std::string block = cameraBlock("canon-eos-5d-mark-ii");
    const bool big = bigEndianOf(block);
    auto dataSet = [](std::uint8_t number, const std::string& value) {
        return std::string{'\x1c', '\x02', char(number), char(value.size() >> 8), char(value.size() & 0xFF)} + value;
    };
    const std::string record = dataSet(0, std::string("\0\x04", 2)) + dataSet(80, "A. Photographer") +
                               dataSet(110, "Agency") + dataSet(90, "Reims") + dataSet(120, "A caption");
    const std::uint32_t first =
        rewritten(block, firstDirectory(block), {}, {{0x83BB, 7, std::uint32_t(record.size()), record}});
    pointFirstDirectoryAt(block, first);
    const std::string source = jpegWithBlock(tmp, "iptc.jpg", block);
    const std::string selection = "-IPTC:all";
    // exiftool names a record in EXIF's first directory IPTC2 beside a file's own.
    auto iptcOf = [&](const std::string& path) {
        auto lines = fixtures::exiftoolGroup(path, selection);
        for (std::string& l : lines)
            if (l.starts_with("[IPTC2] ")) l.replace(0, 8, "[IPTC]  ");
        return lines;
    };
    const auto before = iptcOf(source);
    ASSERT_GE(present(before).size(), 4u) << ::testing::PrintToString(before);
    for (const auto& [extension, type] : kResults) {
        const std::string result = tmp / (std::string("iptc-result.") + extension);
        ASSERT_TRUE(writeFromBlock(block, result, type, greyBitmap(40, 24)));
        EXPECT_TRUE(g_notices.empty()) << extension << ::testing::PrintToString(g_notices);
        EXPECT_EQ(differing(before, iptcOf(result)), std::vector<std::string>{}) << extension;
    }
    const std::string again = tmp / "iptc-again.tif";
    ASSERT_TRUE(writeResult(tmp / "iptc-result.tif", again, "public.tiff"));
    EXPECT_EQ(differing(before, iptcOf(again)), std::vector<std::string>{});
    // The photo's own record wins the TIFF's one place, and the other is said.
    Dictionary extra;
    const std::string own = dataSet(0, std::string("\0\x04", 2)) + dataSet(80, "Someone Else");
    extra.set(kImagePropertyIPTCData, Value(Bytes(own.begin(), own.end())));
    const std::string result = tmp / "iptc-both.tif";
    ASSERT_TRUE(writeFromBlock(block, result, "public.tiff", greyBitmap(40, 24), extra));
    EXPECT_EQ(present(fixtures::exiftoolGroup(result, "-IPTC:By-line")),
              std::vector<std::string>{"[IPTC]          By-line                         : Someone Else"});
    ASSERT_EQ(g_notices.size(), 1u) << ::testing::PrintToString(g_notices);
    EXPECT_NE(g_notices[0].find("IPTC record in its EXIF block"), std::string::npos) << g_notices[0];
    (void)big;
}

// The Olympus FE370's preview lies after the picture, outside its EXIF
// block; moved to just past the block's end, it would read as the pixels of a
// TIFF result. Each result points the camera's preview at nothing and says
// so; every other value of the note reads as in the source.
TEST(ExifBlock, APreviewOutsideTheBlockIsPointedAtNothingAndSaid) {
    fixtures::TempFolder tmp;
    const std::string real = cameraBlock("olympus-fe370");
    const auto note = ExifBlock::makerNote(ByteReader(real));
    ASSERT_TRUE(note && note->structured());
    ASSERT_EQ(note->previewsOutside().size(), 1u);
    std::string after = real;
    const MakerNote::Pointer& p = note->previewsOutside()[0];
    fixtures::Directory::put(after, p.offsetAt, real.size() + 64, 4, p.bigEndian);
    const std::string selection = "-MakerNotes:all -ExifTool:Warning";
    for (const auto& [name, block] : {std::pair("real", real), std::pair("after-the-block", after)}) {
        SCOPED_TRACE(name);
        const std::string source = jpegWithBlock(tmp, std::string(name) + ".jpg", block);
        auto expected = fixtures::exiftoolGroup(source, selection);
        std::erase_if(expected, [](const std::string& l) { return l.find("PreviewImage") != std::string::npos; });
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (std::string(name) + "-result." + extension);
            g_notices.clear();
            setLogSink(collectNotices);
            ASSERT_TRUE(writeResult(source, result, type));
            setLogSink(nullptr);
            EXPECT_EQ(exiftool("-b -PreviewImage", result), "") << extension;
            auto read = fixtures::exiftoolGroup(result, selection);
            for (const std::string& l : read)
                if (l.find("PreviewImageLength") != std::string::npos) {
                    EXPECT_TRUE(l.ends_with(": 0") || l.ends_with(": -")) << l;
                }
            std::erase_if(read, [](const std::string& l) { return l.find("PreviewImage") != std::string::npos; });
            EXPECT_EQ(differing(expected, read), std::vector<std::string>{}) << extension;
            EXPECT_TRUE(std::any_of(g_notices.begin(), g_notices.end(), [](const std::string& l) {
                return l.find("maker's note preview (33.1 KB)") != std::string::npos;
            })) << ::testing::PrintToString(g_notices);
        }
    }
}

// Blocks edited from a real camera's as damaged writers leave them: a first
// directory that ends the block without its next pointer keeps the software
// the program writes; an EXIF pointer inside the interoperability directory
// (a loop) and a first-directory value that lies in the header go from every
// result, and are said.
TEST(ExifBlock, CraftedDirectoriesKeepTheSoftwareAndLoseStrayPointersAndHeaderValues) {
    fixtures::TempFolder tmp;
    const std::string real = cameraBlock("canon-eos-5d-mark-ii");
    const bool big = bigEndianOf(real);
    {
        std::string block = real;
        const std::uint32_t first = rewritten(block, firstDirectory(block), {0x0131}, {});
        pointFirstDirectoryAt(block, first);
        block.resize(block.size() - 4);  // no next pointer
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (std::string("no-next.") + extension);
            ASSERT_TRUE(writeFromBlock(block, result, type, greyBitmap(40, 24)));
            EXPECT_EQ(present(fixtures::exiftoolGroup(result, "-IFD0:Software")),
                      std::vector<std::string>{"[IFD0]          Software                        : Quenara 9.9"})
                << extension;
        }
    }
    {
        std::string block = real;
        std::optional<TIFFDirectories::Directory> ifd0, exif, interop;
        const auto* exifPointer = entryOf(block, firstDirectory(block), 0x8769, ifd0);
        ASSERT_TRUE(exifPointer);
        const std::uint64_t exifAt = *exifPointer->number(ByteReader(block, big));
        const auto* interopPointer = entryOf(block, exifAt, 0xA005, exif);
        ASSERT_TRUE(interopPointer);
        const std::uint32_t moved = rewritten(block, *interopPointer->number(ByteReader(block, big)), {},
                                              {{0x8769, 4, 1, numbers({std::uint32_t(exifAt)}, 4, big)}});
        fixtures::Directory::put(block, interopPointer->valueAt, moved, 4, big);
        // And ImageDescription pointing into the header.
        const std::uint32_t first = rewritten(block, firstDirectory(block), {}, {});
        pointFirstDirectoryAt(block, first);
        std::string entry =
            numbers({0x010E}, 2, big) + numbers({2}, 2, big) + numbers({6}, 4, big) + numbers({2}, 4, big);
        const std::uint32_t withHeaderValue = rewritten(block, first, {}, {}, {entry});
        pointFirstDirectoryAt(block, withHeaderValue);
        const auto said = ExifBlock::pointersLeftOut(ByteReader(block));
        EXPECT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (std::string("stray.") + extension);
            ASSERT_TRUE(writeFromBlock(block, result, type, greyBitmap(40, 24)));
            EXPECT_EQ(g_notices.size(), 2u) << ::testing::PrintToString(g_notices);
            const std::string read =
                exiftool("-G1 -a -s -InteropIFD:all -IFD0:ImageDescription -ExifTool:Warning", result);
            EXPECT_EQ(read.find("ImageDescription"), std::string::npos) << extension << read;
            EXPECT_EQ(read.find("Warning"), std::string::npos) << extension << read;
            EXPECT_NE(read.find("InteropVersion"), std::string::npos) << extension << read;
        }
    }
}
