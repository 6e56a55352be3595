// The EXIF block carried as the source wrote it: maker's notes of every
// header layout in both byte orders read in each result as exiftool reads
// them in the source; only what the program changes is edited, where it
// stands; no EXIF is made up where the source had none.

#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/PNGChunks.h"

#include "support/ImageFixtures.h"
#include "support/MakerNotePhotos.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vx;

namespace {

Bitmap greyBitmap(std::size_t width, std::size_t height) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerComponent = 8;
    bitmap.bitsPerPixel = 24;
    bitmap.bytesPerRow = width * 3;
    bitmap.colorModel = Bitmap::ColorModel::RGB;
    bitmap.allocate();
    std::memset(bitmap.data.get(), 90, bitmap.byteCount());
    return bitmap;
}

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

// Every maker's note layout, in both byte orders, read in each result as in
// its source: every value the same, no warning gained or lost (a Canon note
// an earlier program moved keeps its "Adjusted MakerNotes base" and reads
// right), with no line said.
TEST(ExifBlock, MakerNotesOfEveryLayoutReadInEachResultAsInTheSource) {
    fixtures::TempFolder tmp;
    for (const fixtures::MakerNoteCase& c : fixtures::makerNoteCases()) {
        const std::string stem = std::string(c.name) + (c.bigEndian ? "-mm" : "-ii");
        SCOPED_TRACE(stem);
        const std::string source = jpegWithBlock(tmp, stem + ".jpg", c.block);
        std::vector<std::string> files = {source};
        std::set<std::string> leftOutOf;
        for (const auto& [extension, type] : kResults) {
            const std::string result = tmp / (stem + "-result." + extension);
            g_notices.clear();
            setLogSink(collectNotices);
            const bool written = writeResult(source, result, type);
            setLogSink(nullptr);
            ASSERT_TRUE(written) << result;
            // A TIFF result of another byte order than the note's leaves it
            // out and says so, naming its maker, rather than turn its values.
            const bool leftOut = c.bigEndian && extension == std::string("tif") && g_notices.size() == 1 &&
                                 g_notices[0].find(std::string("(") + c.name) != std::string::npos &&
                                 g_notices[0].find("its values are not turned") != std::string::npos;
            EXPECT_TRUE(g_notices.empty() || leftOut) << result << ::testing::PrintToString(g_notices);
            if (leftOut) leftOutOf.insert(result);
            files.push_back(result);
        }
        auto read = exiftoolFiles(files, "-MakerNotes:all -ExifTool:Warning -File:ExifByteOrder");
        const std::string order = std::string("[File]          ExifByteOrder                   : ") +
                                  (c.bigEndian ? "MM" : "II");
        auto& before = read[source];
        ASSERT_GE(before.size(), 4u) << ::testing::PrintToString(before);
        EXPECT_NE(std::find(before.begin(), before.end(), order), before.end()) << ::testing::PrintToString(before);
        for (std::size_t i = 1; i < files.size(); ++i) {
            auto after = read[files[i]];
            // A JPEG, PNG or WebP result keeps the source's byte order; a TIFF has its encoder's.
            if (files[i].ends_with(".tif")) {
                after.erase(std::remove_if(after.begin(), after.end(),
                                           [](const std::string& l) { return l.find("ExifByteOrder") != std::string::npos; }),
                            after.end());
                after.push_back(order);
            }
            if (leftOutOf.count(files[i])) {
                const bool noNote = std::none_of(after.begin(), after.end(), [&](const std::string& l) {
                    return l.find("ExifByteOrder") == std::string::npos && l.find("[ExifTool]") == std::string::npos;
                });
                EXPECT_TRUE(noNote) << files[i] << ::testing::PrintToString(after);
                continue;
            }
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
