// Blocks a source keeps where only its own container says: a Panasonic RW2's
// EXIF in the JPEG its first directory holds, a PNG's EXIF in a raw profile
// whose stated length is wrong, a Photoshop file whose EXIF resource is
// damaged beside sound pixels, XMP and IPTC. Each is read as exiftool reads
// it, and what cannot be read is said.

#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/PNGChunks.h"
#include "tests/support/GreyBitmap.h"

#include "support/CameraBlockPhotos.h"
#include "support/LogNotices.h"
#include "support/XMPScreenPhotos.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace vx;

namespace {

using fixtures::noticesOf;

using fixtures::greyBitmap;

// The dictionary a result is written with, as the program makes it.
Dictionary resultProperties(const Dictionary& source) {
    // Works on a copy, so the source's dictionary stays as it was read. Orientation is held both
    // at the top level and in the TIFF dictionary and has to go from both.
    Dictionary p = source;
    p.remove(kImagePropertyOrientation);
    Dictionary tiff;
    // Without a TIFF dictionary in the source, tiff stays empty and the result gets a new one that
    // holds the software name alone.
    if (const Value* found = p.find(kImagePropertyTIFFDictionary); found && found->dictionary())
        tiff = *found->dictionary();
    tiff.remove(kImagePropertyTIFFOrientation);
    tiff.set(kImagePropertyTIFFSoftware, Value("Quenara 9.9"));
    p.set(kImagePropertyTIFFDictionary, Value(std::move(tiff)));
    return p;
}

std::string exifBlockOf(const Dictionary& properties) {
    // A missing block, one that is not data and an empty one all give an empty string. Callers
    // compare with a block that has bytes, so each of these fails there.
    const Value* block = properties.find(kImagePropertyExifBlock);
    if (!block || !block->data()) return {};
    return std::string(block->data()->begin(), block->data()->end());
}

// exiftool's lines of the selection in the source that the result lacks or changes.
std::vector<std::string> lostOrChanged(const std::string& source, const std::string& result,
                                       const std::string& selection) {
    // The comparison runs one way: lines that the result has and the source lacks are not
    // reported.
    const std::vector<std::string> before = fixtures::exiftoolGroup(source, selection);
    const std::vector<std::string> after = fixtures::exiftoolGroup(result, selection);
    std::vector<std::string> differing;
    // Lines containing ": -", such as those whose value starts with a minus sign, are left out of
    // the comparison. Any other line must appear in the result character for character.
    for (const std::string& line : before)
        if (line.find(": -") == std::string::npos && std::find(after.begin(), after.end(), line) == after.end())
            differing.push_back("< " + line + " (" + std::filesystem::path(result).extension().string() + ")");
    // With no lines to compare the loop would find nothing lost and the check would pass, so an
    // empty reading counts as a failure.
    if (before.empty()) differing.push_back("the source reads empty");
    return differing;
}

// The source's camera values written into JPEG, PNG and TIFF results: what
// exiftool reads of them in the source, each result reads alike.
std::vector<std::string> lostInResults(const fixtures::TempFolder& tmp, const std::string& source,
                                       const Dictionary& properties, const std::string& selection,
                                       const std::vector<std::pair<const char*, const char*>>& formats) {
    const Dictionary written = resultProperties(properties);
    std::vector<std::string> lost;
    for (const auto& [extension, type] : formats) {
        // The name comes from the source's stem: P1000123.RW2 gives P1000123-result.jpg, beside it
        // in the temporary folder.
        const std::string result = tmp / (std::filesystem::path(source).stem().string() + "-result." + extension);
        // The pixels are a plain grey bitmap, not the source's, since just the metadata is
        // compared. A failed write becomes an entry in the list, and the other formats are still
        // tried.
        if (!ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &written)) {
            lost.push_back(std::string("no ") + extension + " result");
            continue;
        }
        for (std::string& line : lostOrChanged(source, result, selection)) lost.push_back(std::move(line));
    }
    return lost;
}

// --- A Panasonic RW2 ---

// The camera's EXIF as its embedded JPEG holds it: the first directory, the
// EXIF directory and a Panasonic note (offsets from the TIFF header).
std::string panasonicExif() {
    // Built from the inside out, because each directory is handed complete to the one that holds
    // it: the note to the EXIF directory, and that to the first directory.
    fixtures::Ifd note;
    note.shorts(0x0001, {2})                 // ImageQuality
        .shorts(0x0003, {1})                 // WhiteBalance
        .shorts(0x0007, {1})                 // FocusMode
        .undefined(0x0025, "F541008141232")  // InternalSerialNumber
        .ascii(0x0051, "LEICA DC VARIO-SUMMICRON 5.1-12.8mm");
    // The exposure time, 1/160, is the value the test looks up again. The note's 12-byte heading
    // is given with its length because it ends in NULs.
    fixtures::Ifd exif;
    exif.rational(0x829A, 1, 160)
        .rational(0x829D, 28, 10)
        .shorts(0x8822, {2})
        .shorts(0x8827, {200})
        .ascii(0x9003, "2026:03:14 09:26:53")
        .rational(0x9204, 0, 100, 10)
        .shorts(0x9207, {5})
        .rational(0x920A, 51, 10)
        .makerNote(std::string("Panasonic\0\0\0", 12), note, true)
        .shorts(0xA402, {0})
        .shorts(0xA403, {0})
        .shorts(0xA405, {24});
    fixtures::Ifd ifd0;
    ifd0.ascii(0x010F, "Panasonic").ascii(0x0110, "DMC-LX3").shorts(0x0112, {1}).directory(0x8769, 4, exif);
    return ifd0.block();
}

// An RW2 ("IIU") whose first directory holds the sensor's layout and the
// embedded JPEG (JpgFromRaw) that carries the camera's EXIF.
std::string rw2(const std::string& jpeg) {
    fixtures::Ifd ifd0;
    ifd0.undefined(0x0001, "0310")  // PanasonicRawVersion
        .shorts(0x0002, {3724})     // SensorWidth
        .shorts(0x0003, {2754})     // SensorHeight
        .undefined(0x002E, jpeg)    // JpgFromRaw
        .ascii(0x010F, "Panasonic")
        .ascii(0x0110, "DMC-LX3")
        .shorts(0x0112, {1});
    std::string file = ifd0.block();
    // The builder's block begins as a little-endian TIFF does, "II" and then 42. Changing that one
    // byte gives the RW2 signature and leaves every offset as it was.
    file[2] = 'U';
    return file;
}

TEST(SourceBlocks, AnRW2sEXIFAndNoteComeFromItsEmbeddedJPEGAndReachEveryResult) {
    fixtures::TempFolder tmp;
    const std::string preview = tmp / "preview.jpg";
    // A pattern that differs by channel and position; its values do not matter to the checks.
    auto pixels = [](int x, int y, int c) { return double((x * 9 + y * 5 + c * 70) % 256); };
    ASSERT_TRUE(fixtures::writeImage(preview, 32, 24, 3, OIIO::TypeDesc::UINT8, pixels));
    const std::string tiff = panasonicExif();
    // The EXIF has to be in the preview before the preview is read back and wrapped into the RW2,
    // or the embedded JPEG would carry none.
    ASSERT_TRUE(fixtures::putExifSegment(preview, tiff));
    const std::string source = tmp / "P1000123.RW2";
    fixtures::writeFile(source, rw2(fixtures::readFile(preview)));
    // exiftool reads the note and the EXIF values through the embedded JPEG.
    ASSERT_EQ(fixtures::exiftoolGroup(source, "-Panasonic:LensType"),
              std::vector<std::string>{
                  "[Panasonic]     LensType                        : LEICA DC VARIO-SUMMICRON 5.1-12.8mm"});

    Dictionary properties;
    // Collects what is logged while the file is read; a sound file must be read without a notice.
    const auto said = noticesOf([&] { ImageMetadataReader::readFile(source, properties); });
    // Reported, but the test goes on, so the values below are checked as well.
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    // The block is the embedded JPEG's, byte for byte, as a JPEG's is carried.
    EXPECT_EQ(exifBlockOf(properties), tiff);
    const Value* exif = properties.find(kImagePropertyExifDictionary);
    ASSERT_TRUE(exif && exif->dictionary());
    const Value* exposure = exif->dictionary()->find("ExposureTime");
    ASSERT_TRUE(exposure);
    EXPECT_DOUBLE_EQ(exposure->toDouble(), 1.0 / 160);

    // The maker notes and the EXIF directory must come out in all three formats as exiftool reads
    // them in the RW2.
    const auto lost = lostInResults(tmp, source, properties, "-MakerNotes:all -ExifIFD:all",
                                    {{"jpg", "public.jpeg"}, {"png", "public.png"}, {"tif", "public.tiff"}});
    EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
}

// --- A PNG's raw EXIF profile ---

void putBE32(std::string& out, std::uint32_t v) {
    // Appends the highest byte first, as both PNG and Photoshop files store numbers: 300 becomes
    // 00 00 01 2C.
    for (int i = 3; i >= 0; --i) out += char(v >> (8 * i));
}

// The PNG with a text chunk of the type and body before its image data.
std::string withChunk(const std::string& png, const std::string& type, const std::string& body) {
    std::string chunk;
    // The length counts the body alone, without the type or the checksum.
    putBE32(chunk, std::uint32_t(body.size()));
    chunk += type + body;
    // The checksum covers type and body but not the length, hence the skip of the first four
    // bytes.
    putBE32(chunk, PNGChunks::crcOf(ByteReader(chunk.substr(4))));
    // A chunk's type follows its 4-byte length, so stepping back four lands on the start of the
    // chunk. The PNG must hold an IDAT chunk, and those letters must not occur before it.
    const std::size_t idat = png.find("IDAT") - 4;
    return png.substr(0, idat) + chunk + png.substr(idat);
}

// A raw profile as ImageMagick writes one: its name, the stated length, then
// the bytes in hexadecimal digits, 36 bytes a line.
std::string rawProfile(const std::string& name, const std::string& bytes, std::size_t statedLength) {
    static const char* kDigits = "0123456789abcdef";
    std::string text = "\n" + name + "\n";
    const std::string length = std::to_string(statedLength);
    // Right-aligned in eight columns, so 196 is preceded by five spaces. The min keeps the
    // subtraction from wrapping below zero for a longer number.
    text += std::string(8 - std::min<std::size_t>(8, length.size()), ' ') + length;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Also true for the first byte, where the break ends the line with the length.
        if (i % 36 == 0) text += '\n';
        // The high digit comes first, so 0xE9 is written "e9". Without the cast a byte above 127
        // could be negative where char is signed, and would index before the table.
        text += kDigits[std::uint8_t(bytes[i]) >> 4];
        text += kDigits[std::uint8_t(bytes[i]) & 15];
    }
    return text + "\n";
}

std::string deflated(const std::string& text) {
    // compressBound gives the most room the compressed text can need. compress2 takes that room in
    // size and replaces it with the bytes written, to which the string is then cut.
    std::string out(compressBound(uLong(text.size())), '\0');
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              uLong(text.size()), 9);
    out.resize(size);
    return out;
}

std::string cameraExif() {
    // The test relies on two of these values: the aperture 56/10, read back as 5.6, and the model
    // "Pier 7", which exiftool must find in each case.
    fixtures::Ifd exif;
    exif.rational(0x829A, 1, 250)
        .rational(0x829D, 56, 10)
        .shorts(0x8827, {400})
        .ascii(0x9003, "2026:05:06 07:08:09")
        .rational(0x920A, 35, 1)
        .shorts(0xA405, {52});
    fixtures::Ifd ifd0;
    ifd0.ascii(0x010F, "Harbour Optics").ascii(0x0110, "Pier 7").ascii(0x013B, "Studio").directory(0x8769, 4, exif);
    return ifd0.block();
}

TEST(SourceBlocks, APNGsRawEXIFProfileIsReadFromTheDigitsItHoldsWhateverLengthItStates) {
    fixtures::TempFolder tmp;
    const std::string plain = tmp / "plain.png";
    ASSERT_TRUE(fixtures::writeImage(plain, 40, 24, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x + y + c * 80) % 256); }));
    const std::string png = fixtures::readFile(plain);
    const std::string tiff = cameraExif();
    struct Case {
        const char* name;
        const char* keyword;
        std::string bytes;
        long lengthOff;  // stated length minus the bytes there are
        bool compressed;
    };
    // The six-byte heading a JPEG's EXIF segment has before its TIFF block. One case leaves it
    // out, and the block read must be the same either way.
    const std::string segment = std::string("Exif\0\0", 6) + tiff;
    const std::vector<Case> cases = {
        {"exif, its length right", "Raw profile type exif", segment, 0, true},
        {"exif, a length too long", "Raw profile type exif", segment, 19, true},
        {"exif, a length too short", "Raw profile type exif", segment, -40, true},
        {"exif, plain text, a length too long", "Raw profile type exif", segment, 300, false},
        {"APP1, a length too long", "Raw profile type APP1", segment, 7, true},
        {"exif of a bare TIFF block, a length too short", "Raw profile type exif", tiff, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sum is done in signed numbers because the offset can be negative: with -40 the
        // profile states 40 bytes fewer than its digits hold.
        const std::string text = rawProfile(c.keyword == std::string("Raw profile type APP1") ? "APP1" : "exif",
                                            c.bytes, std::size_t(long(c.bytes.size()) + c.lengthOff));
        // Both chunk types start with the keyword and a NUL. In zTXt a further zero byte names the
        // compression method before the compressed text; in tEXt the text follows at once.
        const std::string body = std::string(c.keyword) + '\0' + (c.compressed ? '\0' + deflated(text) : text);
        const std::string source = tmp / "profile.png";
        fixtures::writeFile(source, withChunk(png, c.compressed ? "zTXt" : "tEXt", body));
        // Shows that exiftool finds the camera in this file despite the stated length, so the
        // reader is held to something achievable.
        ASSERT_EQ(fixtures::exiftoolGroup(source, "-EXIF:Model"),
                  std::vector<std::string>{"[IFD0]          Model                           : Pier 7"});

        Dictionary properties;
        const auto said = noticesOf([&] { ImageMetadataReader::readFile(source, properties); });
        EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
        // Neither the heading nor a byte beyond or short of the TIFF block may be carried,
        // whichever way the stated length is wrong.
        EXPECT_EQ(exifBlockOf(properties), tiff);
        const Value* exif = properties.find(kImagePropertyExifDictionary);
        ASSERT_TRUE(exif && exif->dictionary());
        const Value* fNumber = exif->dictionary()->find("FNumber");
        ASSERT_TRUE(fNumber);
        EXPECT_DOUBLE_EQ(fNumber->toDouble(), 5.6);
        const auto lost = lostInResults(tmp, source, properties, "-IFD0:Make -IFD0:Model -IFD0:Artist -ExifIFD:all",
                                        {{"jpg", "public.jpeg"}, {"png", "public.png"}});
        EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
    }
}

// --- A Photoshop file's damaged EXIF resource ---

void putBE16(std::string& out, std::uint16_t v) { out += char(v >> 8), out += char(v & 0xFF); }

// An 8 × 6 RGB Photoshop file, its pixels uncompressed, with the resources given (id, data).
std::string psd(const std::vector<std::pair<std::uint16_t, std::string>>& resources, const std::string& pixels) {
    std::string out = "8BPS";
    putBE16(out, 1);
    out += std::string(6, '\0');
    putBE16(out, 3);
    // Height comes before width: 6 rows of 8 pixels. The next two numbers are 8 bits a sample and
    // colour mode 3, RGB.
    putBE32(out, 6), putBE32(out, 8);
    putBE16(out, 8), putBE16(out, 3);
    putBE32(out, 0);  // colour mode data
    // Gathered apart because the section's length has to be written ahead of it.
    std::string section;
    for (const auto& [id, data] : resources) {
        section += "8BIM";
        putBE16(section, id);
        section += std::string(2, '\0');  // an empty name, padded
        putBE32(section, std::uint32_t(data.size()));
        section += data;
        // Data of odd length gets one byte of padding that its length field does not count. The
        // 17-byte IPTC block of the test below takes this path, and without the padding the next
        // resource would start a byte early.
        if (data.size() % 2) section += '\0';
    }
    putBE32(out, std::uint32_t(section.size()));
    out += section;
    putBE32(out, 0);  // layers and masks
    putBE16(out, 0);  // raw image data, plane by plane
    // The caller must supply 8 × 6 × 3 = 144 bytes, all red samples first, then green, then blue.
    return out + pixels;
}

TEST(SourceBlocks, ADamagedEXIFResourceCostsAPhotoshopFileItsEXIFAlone) {
    fixtures::TempFolder tmp;
    std::string pixels;
    for (int i = 0; i < 8 * 6 * 3; ++i) pixels += char((i * 37) % 251);
    fixtures::Ifd ifd0;
    ifd0.ascii(0x010F, "Harbour Optics").shorts(0x0112, {1});
    const std::string sound = ifd0.block();
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, here lowest byte
    // first. 0x00FFFF00 points some 16 million bytes on, far past this small block.
    auto withFirstDirectoryAt = [&](std::uint32_t at) {
        std::string b = sound;
        for (int i = 0; i < 4; ++i) b[4 + std::size_t(i)] = char(at >> (8 * i));
        return b;
    };
    std::string countPast = sound;
    // Byte 8 starts the first directory with its entry count. It now claims 200 entries, 2400
    // bytes at 12 each, where the block holds two.
    countPast[8] = char(200);
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    // Two data sets, each made of the marker 0x1C, record, number, a two-byte length and the
    // value; the second states 5 bytes for "Porto". The lengths are passed to the strings because
    // both contain NULs.
    const std::string iptc =
        std::string("\x1C\x02\x00\x00\x02\x00\x04", 7) + std::string("\x1C\x02\x5A\x00\x05", 5) + "Porto";
    struct Case {
        const char* name;
        std::string exif;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"a sound block", sound, false},
        {"its first directory past the end", withFirstDirectoryAt(0x00FFFF00), true},
        {"its entries past the end", countPast, true},
        {"cut inside its first directory", sound.substr(0, 12), true},
        {"no byte order", "XX" + sound.substr(2), true},
        {"no bytes", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = tmp / "layers.psd";
        // The EXIF resource stands between the IPTC and the XMP, so both neighbours must survive
        // the damage.
        fixtures::writeFile(source, psd({{0x0404, iptc}, {0x0422, c.exif}, {0x0424, xmp}}, pixels));
        Dictionary properties;
        std::optional<Bitmap> bitmap;
        // Properties and pixels are both read inside the capture, so a notice given twice, once
        // for each, would show up in the comparison below.
        const auto said = noticesOf([&] {
            auto image = ImageSource::createWithURL(source);
            ASSERT_TRUE(image);
            properties = *image->properties();
            auto decoded = image->createImage();
            ASSERT_TRUE(decoded) << decoded.error().localizedDescription();
            bitmap = std::move(*decoded);
        });
        // An ASSERT inside the lambda leaves just the lambda. This one ends the test if no bitmap
        // came out, before it is dereferenced.
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, 8u);
        EXPECT_EQ(bitmap->height, 6u);
        EXPECT_EQ(bitmap->data[0], std::uint8_t(pixels[0])) << "the first red sample";
        // Asked of every case, damaged or not: the XMP and IPTC must arrive whatever state the
        // EXIF is in.
        const Value* packet = properties.find(kImagePropertyXMPPacket);
        EXPECT_TRUE(packet && packet->string() && packet->string()->find("Harbour") != std::string::npos);
        const Value* record = properties.find(kImagePropertyIPTCData);
        ASSERT_TRUE(record && record->data());
        EXPECT_NE(std::string(record->data()->begin(), record->data()->end()).find("Porto"), std::string::npos);
        const std::vector<std::string> expected =
            c.damaged
                ? std::vector<std::string>{"The photo's EXIF block is left out: its first directory cannot be read"}
                : std::vector<std::string>{};
        // Comparing whole lists demands exactly one notice for a damaged block, with the same
        // words for each kind of damage, and none for the sound one.
        EXPECT_EQ(said, expected);
        const Value* tiff = properties.find(kImagePropertyTIFFDictionary);
        const Value* make = tiff && tiff->dictionary() ? tiff->dictionary()->find("Make") : nullptr;
        // The maker must be there for the sound block and absent for a damaged one; a value
        // salvaged from a damaged block would fail too.
        EXPECT_EQ(make && make->string() && *make->string() == "Harbour Optics", !c.damaged);
    }
}

// --- A PNG's XMP in a raw APP1 profile ---

std::string xmpPacketOf(const std::string& body) {
    // The body lands in the same node as the title, so its properties count towards that node. The
    // q prefix is declared here for it to use.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:q=\"http://example.com/q/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li>"
           "</rdf:Alt></dc:title>" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A JPEG's XMP segment moved into a PNG as a raw APP1 profile (exiftool reads
// it there, exiv2 does not): carried within the limits, said beyond them,
// compressed or not, never lost without a line.
TEST(SourceBlocks, APNGsXMPInARawAPP1ProfileIsCarriedOrSaid) {
    fixtures::TempFolder tmp;
    const std::string plain = tmp / "plain.png";
    ASSERT_TRUE(fixtures::writeImage(plain, 40, 24, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 3 + y + c * 80) % 256); }));
    const std::string png = fixtures::readFile(plain);
    std::string wide;
    // About 59,000 bytes of empty properties, p0 to p5999, each under its own name. That rounds to
    // the 0.1 MB in the expected notice.
    for (int i = 0; i < 6000; ++i) wide += "<q:p" + std::to_string(i) + "/>";
    struct Case {
        const char* name;
        std::string body;
        bool compressed, within;
    };
    const std::vector<Case> cases = {
        {"within the limits, compressed", "<q:p/>", true, true},
        {"within the limits, plain text", "<q:p/>", false, true},
        {"a node of 6000 properties, compressed", wide, true, false},
        {"a node of 6000 properties, plain text", wide, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The identifier and its NUL open a JPEG's XMP segment. The keyword is the one that
        // carries EXIF in an earlier test, so the start of the bytes has to tell the two apart.
        const std::string segment = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmpPacketOf(c.body);
        const std::string text = rawProfile("APP1", segment, segment.size());
        const std::string body = "Raw profile type APP1" + std::string(1, '\0') +
                                 (c.compressed ? std::string(1, '\0') + deflated(text) : text);
        const std::string source = tmp / "app1.png";
        fixtures::writeFile(source, withChunk(png, c.compressed ? "zTXt" : "tEXt", body));
        // exiftool finds the title in the oversized packets too, so a packet left out below is
        // left out for its limits, not because the file is malformed.
        ASSERT_EQ(fixtures::exiftoolReads(source, "XMP-dc:Title"), "Harbour");

        Dictionary properties;
        const auto said = noticesOf([&] {
            auto image = ImageSource::createWithURL(source);
            ASSERT_TRUE(image);
            properties = *image->properties();
        });
        const Value* packet = properties.find(kImagePropertyXMPPacket);
        const bool carried = packet && packet->string() && packet->string()->find("Harbour") != std::string::npos;
        EXPECT_EQ(carried, c.within);
        if (c.within) {
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
        } else {
            // Must stop the test here, since said[0] is read next.
            ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            // rfind from position 0 returns 0 just when the notice starts with this text. The text
            // ends within the count, leaving its last digit open: the node holds the title beside
            // the 6000 properties.
            EXPECT_EQ(said[0].rfind("The photo's XMP packet (0.1 MB) is left out: one of its nodes holds 600", 0), 0u)
                << said[0];
        }
    }
}

}  // namespace
