// Canon's RAW containers. A CR3 keeps its camera data in boxes of its own
// (CMT1 to CMT4), which the metadata library does not read: they are read as
// exiftool reads them and reach every result, and nothing of the library's
// reading of the file as a movie does. A CRW's heaps are screened before the
// library walks them: one it would read outside its bytes is refused, said.

#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "tests/support/GreyBitmap.h"

#include "support/CameraBlockPhotos.h"
#include "support/Cr3Writer.h"
#include "support/LogNotices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vx;

namespace {

using fixtures::noticesOf;

bool anySays(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The dictionary a result is written with, as the program makes it.
Dictionary resultProperties(const Dictionary& source) {
    Dictionary p = source;
    p.remove(kImagePropertyOrientation);
    Dictionary tiff;
    if (const Value* found = p.find(kImagePropertyTIFFDictionary); found && found->dictionary())
        tiff = *found->dictionary();
    tiff.remove(kImagePropertyTIFFOrientation);
    tiff.set(kImagePropertyTIFFSoftware, Value("Quenara 9.9"));
    p.set(kImagePropertyTIFFDictionary, Value(std::move(tiff)));
    return p;
}

// The exiftool oracle of the suite (scripts/metadata_oracle.py): each result
// held against the source, value by value; its report, empty when every
// value of the source reads alike in every result and none is invented.
std::string oracleReport(const std::string& source, const std::vector<std::string>& results) {
    std::string command =
        "python3 '" + std::string(QUENARA_SOURCE_DIR) + "/scripts/metadata_oracle.py' '" + source + "'";
    for (const std::string& r : results) command += " '" + r + "'";
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "the oracle cannot be run";
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    return status == 0 ? std::string() : out;
}

const char* kCameraXMP =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 4.4.0\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF></x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// The T4i's camera blocks as a CR3 lays them out, with a GPS receiver's
// directory and the camera's XMP box.
fixtures::Cr3Blocks canonBlocks() {
    fixtures::Cr3Blocks blocks = fixtures::cr3BlocksOf(fixtures::canonCameraExif());
    blocks.gps = fixtures::canonGPSStructure();
    blocks.xmp = std::string(kCameraXMP) + std::string(200, ' ');
    return blocks;
}

// The values a CR3's results must read as its source does.
const char* kCameraValues =
    "-Make -Model -LensModel -SerialNumber -LensSerialNumber -ISO -ExposureTime -FNumber -DateTimeOriginal "
    "-CreateDate -ModifyDate -GPSLatitude -GPSLongitude -GPSAltitude -GPSDateStamp -InternalSerialNumber "
    "-CanonModelID -CanonFirmwareVersion -Rating";

// --- CR3

TEST(CanonRaw, ACR3sCameraValuesReachEveryResultAsExiftoolReadsThem) {
    const std::string exif = fixtures::canonCameraExif();
    ASSERT_FALSE(exif.empty()) << "the camera blocks of golang-github-rwcarlsen-goexif-dev are needed (scripts/setup)";
    fixtures::TempFolder tmp;
    const std::string source = tmp / "IMG_0001.CR3";
    fixtures::writeFile(source, fixtures::cr3File(canonBlocks()));
    // exiftool reads the boxes: the camera's values, its note's, its GPS.
    const std::vector<std::string> read = fixtures::exiftoolGroup(source, kCameraValues);
    for (const char* line : {"[IFD0]          Model                           : Canon EOS REBEL T4i",
                             "[ExifIFD]       LensModel                       : EF-S18-55mm f/3.5-5.6 IS II",
                             "[ExifIFD]       SerialNumber                    : 082033000088",
                             "[Canon]         InternalSerialNumber            : DA1474845",
                             "[GPS]           GPSLatitude                     : 52.3700944444444"})
        EXPECT_NE(std::find(read.begin(), read.end(), line), read.end()) << line << "\n"
                                                                         << testing::PrintToString(read);

    Dictionary properties;
    const auto said = noticesOf([&] { ImageMetadataReader::readFile(source, properties); });
    EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
    const Value* exifValues = properties.find(kImagePropertyExifDictionary);
    ASSERT_TRUE(exifValues && exifValues->dictionary());
    const Value* exposure = exifValues->dictionary()->find("ExposureTime");
    ASSERT_TRUE(exposure);
    EXPECT_DOUBLE_EQ(exposure->toDouble(), 1.0 / 30);
    const Value* tiff = properties.find(kImagePropertyTIFFDictionary);
    ASSERT_TRUE(tiff && tiff->dictionary() && tiff->dictionary()->find("Model"));
    EXPECT_EQ(tiff->dictionary()->find("Model")->toString(), "Canon EOS REBEL T4i");
    const Value* gps = properties.find(kImagePropertyGPSDictionary);
    ASSERT_TRUE(gps && gps->dictionary() && gps->dictionary()->find("LatitudeRef"));
    const Value* packet = properties.find(kImagePropertyXMPPacket);
    ASSERT_TRUE(packet && packet->string());
    EXPECT_NE(packet->string()->find("xmp:Rating=\"3\""), std::string::npos);
    EXPECT_EQ(packet->string()->find("video"), std::string::npos);

    // Every value of the maker's note, EXIF, GPS and XMP reads alike in JPEG,
    // PNG and TIFF results; none is lost or invented.
    const Dictionary written = resultProperties(properties);
    std::vector<std::string> results;
    for (const auto& [extension, type] :
         {std::pair{"jpg", "public.jpeg"}, std::pair{"png", "public.png"}, std::pair{"tif", "public.tiff"}}) {
        const std::string result = tmp / (std::string("result.") + extension);
        ASSERT_TRUE(ImageDestination::writeBitmap(fixtures::greyBitmap(40, 24), result, type, &written)) << extension;
        results.push_back(result);
        std::vector<std::string> values = fixtures::exiftoolGroup(result, kCameraValues), wanted = read;
        std::sort(values.begin(), values.end()), std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(values, wanted) << extension;
        // No property of a movie's tracks, no path of this computer.
        const std::string bytes = fixtures::readFile(result);
        EXPECT_EQ(bytes.find(tmp.path.string()), std::string::npos) << extension;
        EXPECT_EQ(bytes.find("IMG_0001"), std::string::npos) << extension;
        EXPECT_TRUE(fixtures::exiftoolGroup(result, "-QuickTime:all -XMP-video:all -XMP-xmpDM:all").empty())
            << extension;
    }
    const std::string report = oracleReport(source, results);
    EXPECT_TRUE(report.empty()) << report;
}

// A damaged CR3: each damage costs what it reaches, is said, and makes up
// nothing (the values still read are those of the boxes left whole).
TEST(CanonRaw, ADamagedCR3StructureGivesALineNotACrashOrInventedValues) {
    const std::string exif = fixtures::canonCameraExif();
    ASSERT_FALSE(exif.empty());
    const fixtures::Cr3Blocks blocks = canonBlocks();
    const std::string whole = fixtures::cr3File(blocks);
    auto put32 = [](std::string& file, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = char(v >> (8 * (3 - i)));
    };
    struct Case {
        const char* name;
        std::function<std::string()> file;
        const char* said;  // a line that says what is left out
        bool keepsModel;   // IFD0 still read
        bool keepsNote;    // the maker's note still read
        bool keepsXMP;
    };
    const Case cases[] = {
        {"moov states more bytes than the file has",
         [&] {
             std::string f = whole;
             put32(f, fixtures::cr3BoxAt(f, "moov"), 0x7FFFFFF0);
             return f;
         },
         "metadata is left out from byte 24 on: box \"moov\" states", false, false, false},
        {"CMT3 holds no TIFF header",
         [&] {
             std::string f = whole;
             f[fixtures::cr3BoxAt(f, "CMT3") + 8] = 'X';
             return f;
         },
         "maker's note (Canon) is left out: its box CMT3 holds no TIFF header", true, false, true},
        {"CMT2's entry count runs past its box",
         [&] {
             std::string f = whole;
             const std::size_t at = fixtures::cr3BoxAt(f, "CMT2") + 8 + 8;
             f[at] = char(0xFF), f[at + 1] = char(0x7F);
             return f;
         },
         "EXIF directories keep no EXIF directory: its box CMT2 holds no directory that can be read", true, false,
         true},
        {"CMT4 in the other byte order",
         [&] {
             fixtures::Cr3Blocks b = blocks;
             b.gps = fixtures::cr3Structure({{0x0000, 1, 4, std::string("\2\3\0\0", 4)}}, true);
             return fixtures::cr3File(b);
         },
         "EXIF directories keep no GPS directory: its box CMT4 is in the other byte order", true, true, true},
        {"a value of CMT1 outside its box",
         [&] {
             fixtures::Cr3Blocks b = blocks;
             b.ifd0 = fixtures::cr3Structure({{0x010F, 2, 6, std::string("Canon", 6)},
                                              {0x0110, 2, 20, std::string("Canon EOS REBEL T4i", 20)},
                                              {0x0132, 2, 20, std::string(20, '\0')}});
             // The date's offset past the box.
             put32(b.ifd0, 8 + 2 + 24 + 8, 0);
             b.ifd0[8 + 2 + 24 + 8] = char(0xF0), b.ifd0[8 + 2 + 24 + 9] = char(0xFF);
             return fixtures::cr3File(b);
         },
         "EXIF directories keep 1 tag of box CMT1 out (0x0132): its value lies outside the box", true, true, true},
        {"the XMP box holds no packet",
         [&] {
             fixtures::Cr3Blocks b = blocks;
             b.xmp = "not a packet";
             return fixtures::cr3File(b);
         },
         "XMP packet is left out: its box holds no packet", true, true, false},
        {"the Canon box cut short inside CMT1",
         [&] {
             std::string f = whole;
             const std::size_t cmt1 = fixtures::cr3BoxAt(f, "CMT1");
             put32(f, cmt1, 0x7FFFFFF0);
             return f;
         },
         "metadata is left out from byte", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.file();
        Dictionary properties;
        const auto said = noticesOf([&] {
            ImageMetadataReader::readData(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), properties);
        });
        EXPECT_TRUE(anySays(said, c.said)) << testing::PrintToString(said);
        const Value* tiff = properties.find(kImagePropertyTIFFDictionary);
        const bool model = tiff && tiff->dictionary() && tiff->dictionary()->find("Model");
        EXPECT_EQ(model, c.keepsModel);
        const Value* block = properties.find(kImagePropertyExifBlock);
        const bool note = block && block->data() &&
                          std::search(block->data()->begin(), block->data()->end(), std::begin("DA1474845"),
                                      std::end("DA1474845") - 1) != block->data()->end();
        EXPECT_EQ(note, c.keepsNote);
        EXPECT_EQ(properties.contains(kImagePropertyXMPPacket), c.keepsXMP);
    }
    // A file cut short in its picture data keeps every block, and says nothing.
    std::string cut = whole;
    put32(cut, fixtures::cr3BoxAt(cut, "mdat"), 4096);
    Dictionary properties;
    const auto said = noticesOf([&] {
        ImageMetadataReader::readData(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size(), properties);
    });
    EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
    EXPECT_TRUE(properties.contains(kImagePropertyExifBlock) && properties.contains(kImagePropertyXMPPacket));
}

// An ISO media file the metadata library reads as a movie gives no XMP of
// its tracks, with or without boxes of Canon's; one that keeps its metadata
// as items (a HEIF the HEIF reader did not open) says it is left out.
TEST(CanonRaw, AMovieContainersTrackPropertiesAreNoXMP) {
    const std::string movie = fixtures::bmffBox("ftyp", std::string("isom\0\0\0\1isom", 12)) +
                              fixtures::bmffBox("moov", fixtures::bmffBox("mvhd", std::string(100, '\0'))) +
                              fixtures::bmffBox("mdat", "");
    const std::string heif = fixtures::bmffBox("ftyp", std::string("heic\0\0\0\0mif1heic", 16)) +
                             fixtures::bmffBox("meta", std::string(4, '\0') + fixtures::bmffBox("hdlr", "")) +
                             fixtures::bmffBox("mdat", "");
    struct Case {
        const char* name;
        std::string file;
        const char* packet;  // the one the file holds
        const char* said;
    } cases[] = {
        {"a movie", movie, nullptr, nullptr},
        {"a CR3 without camera boxes or XMP", fixtures::cr3File({}), nullptr, nullptr},
        {"a CR3 with its XMP box alone", fixtures::cr3File({"", "", "", "", kCameraXMP}), kCameraXMP, nullptr},
        {"a HEIF's items", heif, nullptr, "The photo's metadata is left out: it lies in items of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary properties;
        const auto said = noticesOf([&] {
            ImageMetadataReader::readData(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size(),
                                          properties);
        });
        const Value* packet = properties.find(kImagePropertyXMPPacket);
        EXPECT_EQ(packet && packet->string() ? *packet->string() : std::string(), c.packet ? c.packet : "");
        EXPECT_FALSE(properties.contains(kImagePropertyExifBlock));
        EXPECT_EQ(said.empty(), !c.said) << testing::PrintToString(said);
        if (c.said) EXPECT_TRUE(anySays(said, c.said)) << testing::PrintToString(said);
    }
}

// --- CRW

// A CIFF heap: its records' values first, then the table (count, records),
// then the table's offset. A record is a tag and its value, or a heap.
struct Record {
    std::uint16_t tag;
    std::string value;
};
void put16(std::string& out, std::uint32_t v) { out += char(v), out += char(v >> 8); }
void put32le(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}
std::string heap(const std::vector<Record>& records) {
    std::string out, table;
    put16(table, std::uint32_t(records.size()));
    for (const Record& r : records) {
        put16(table, r.tag);
        if ((r.tag & 0xC000) == 0x4000) {
            table += (r.value + std::string(8, '\0')).substr(0, 8);
            continue;
        }
        put32le(table, std::uint32_t(r.value.size()));
        put32le(table, std::uint32_t(out.size()));
        out += r.value;
        if (out.size() % 2) out += '\0';
    }
    const std::uint32_t at = std::uint32_t(out.size());
    out += table;
    put32le(out, at);
    return out;
}
std::string crw(const std::string& root) {
    std::string out("II", 2);
    put32le(out, 26);
    out += "HEAPCCDR";
    put32le(out, 0x00010002);
    out += std::string(8, '\0');
    return out + root;
}
std::string le32(std::uint32_t v) {
    std::string out;
    put32le(out, v);
    return out;
}

// A CRW as the cameras write it: make and model, comment, time, image
// information, serial number.
std::string soundCRW(const std::string& comment = std::string(32, '\0'),
                     const std::string& makeModel = std::string("Canon\0Canon EOS D30\0", 20),
                     const std::string& serial = le32(1234567)) {
    const std::string camera = heap({{0x080A, makeModel}});
    const std::string info = le32(2160) + le32(1440) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    const std::string props = heap({{0x2807, camera},
                                    {0x0805, comment},
                                    {0x180E, le32(1009843200) + le32(0) + le32(0)},
                                    {0x1810, info},
                                    {0x1817, serial}});
    return crw(heap({{0x300A, props}}));
}

// A big-endian CRW whose properties heap (0x300a) runs to the end of the
// file, as its root heap does, so that both end with the same table offset
// (257: bytes 00 00 01 01); its comment is the last two bytes, 01 01, with no
// NUL before the end of the file. Every record stays inside its heap.
std::string commentToTheEnd() {
    constexpr std::uint32_t kSize = 600, kTable = 257, kProps = 269;
    std::string root(kSize, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) root[at + std::size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
    };
    put(kTable, 1, 2);  // the root's one record: the properties heap
    put(kTable + 2, 0x300A, 2), put(kTable + 4, kSize - kProps, 4), put(kTable + 8, kProps, 4);
    put(kProps + kTable, 1, 2);  // the properties' one record: the comment
    put(kProps + kTable + 2, 0x0805, 2), put(kProps + kTable + 4, 2, 4),
        put(kProps + kTable + 8, kSize - kProps - 2, 4);
    put(kSize - 4, kTable, 4);
    std::string out("MM\0\0\0\x1aHEAPCCDR\0\x01\0\x02", 18);
    return out + std::string(8, '\0') + root;
}

Dictionary readCRW(const std::string& file, std::vector<std::string>& said) {
    Dictionary properties;
    said = noticesOf([&] {
        ImageMetadataReader::readData(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), properties);
    });
    return properties;
}

TEST(CanonRaw, ACRWWhoseHeapsTheLibraryWouldReadOutsideIsRefusedAndASoundOneRead) {
    std::vector<std::string> said;
    const Dictionary sound = readCRW(soundCRW(), said);
    EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
    const Value* tiff = sound.find(kImagePropertyTIFFDictionary);
    ASSERT_TRUE(tiff && tiff->dictionary() && tiff->dictionary()->find("Model"));
    EXPECT_EQ(tiff->dictionary()->find("Model")->toString(), "Canon EOS D30");

    auto withTableOffset = [](std::string file, std::uint32_t offset) {
        for (int i = 0; i < 4; ++i) file[file.size() - 4 + std::size_t(i)] = char(offset >> (8 * i));
        return file;
    };
    // A heap nested in itself's place: each the last bytes of the one before.
    std::string deep = heap({{0x0805, std::string("x\0", 2)}});
    for (int i = 0; i < 12; ++i) deep = heap({{0x300A, deep}});
    struct Case {
        const char* name;
        std::string file;
        const char* said;
    } cases[] = {
        // The comment as the last bytes of the file, without its NUL: the
        // library's string runs past the end of the bytes (AddressSanitizer
        // reports a heap over-read in its CRW parser).
        {"a comment that runs to the end of the file", commentToTheEnd(), "record 0x0805: its text has no end"},
        {"a comment without its end",
         crw(heap({{0x300A, heap({{0x2807, heap({{0x080A, std::string("Canon\0EOS\0", 10)}})},
                                  {0x0805, std::string("no end")}})}})),
         "record 0x0805: its text has no end"},
        {"make and model without the model's end", soundCRW(std::string(32, '\0'), std::string("Canon\0EOS D30", 13)),
         "record 0x080a: its make and model have no end"},
        {"a serial number shorter than it is read",
         soundCRW(std::string(32, '\0'), std::string("Canon\0EOS\0", 10), "12"),
         "record 0x1817: it holds fewer than the 4 bytes read of it"},
        {"the root table's offset past the heap", withTableOffset(soundCRW(), 0x7FFFFFFF),
         "a heap's record table lies outside it"},
        {"the root table's offset wrapping", withTableOffset(soundCRW(), 0xFFFFFFFE),
         "a heap's record table lies outside it"},
        {"heaps nested deeper than any camera", crw(deep), "its heaps nest deeper than 8"},
        {"a header length past the file",
         [] {
             std::string f = soundCRW();
             f[2] = char(0xFF);
             f[3] = char(0xFF);
             return f;
         }(),
         "its header states"},
        {"a record in no known place", crw(heap({{0x300A, heap({{0x8805, "x"}})}})),
         "has its value in no place a CRW has"},
        {"a record's value outside its heap",
         [] {
             std::string f = soundCRW();
             // The root record's size (the 0x300a heap) made larger than the root heap.
             const std::size_t table = f.size() - 4 - 2 - 10;
             f[table + 2 + 2 + 3] = 0x7F;
             return f;
         }(),
         "record 0x300a has its value outside its heap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dictionary properties = readCRW(c.file, said);
        EXPECT_TRUE(anySays(said, "The photo's metadata is left out: its CRW heaps cannot be read safely"))
            << testing::PrintToString(said);
        EXPECT_TRUE(anySays(said, c.said)) << testing::PrintToString(said);
        EXPECT_TRUE(properties.empty());
    }
}

}  // namespace
