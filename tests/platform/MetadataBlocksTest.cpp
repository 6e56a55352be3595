// Each metadata block of a photo is read and written on its own: one that
// cannot be handled is left out, said with a line that names it, and costs
// no other; EXIF values come from the EXIF block alone; XMP is carried by the
// same rules whatever the container. Results are held against exiftool's
// reading of the source.

#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/XMPPacket.h"
#include "tests/support/GreyBitmap.h"

#include "support/BlockDamagePhotos.h"
#include "support/CameraBlockPhotos.h"
#include "support/LogNotices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vx;

namespace {

using fixtures::noticesOf;

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& words) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.find(words) != std::string::npos;
    return n;
}

using fixtures::greyBitmap;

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

const std::vector<std::pair<const char*, const char*>> kWritten = {
    {"jpg", "public.jpeg"}, {"tif", "public.tiff"}, {"png", "public.png"}, {"webp", "org.webmproject.webp"}};

struct Read {
    Dictionary properties;
    std::vector<std::string> notices;
};

Read readSource(const std::string& path) {
    Read read;
    read.notices = noticesOf([&] {
        auto source = ImageSource::createWithURL(path);
        ASSERT_TRUE(source) << path;
        read.properties = *source->properties();
    });
    return read;
}

// Each source written in every format, each result held against exiftool's
// reading of the source; the notices the writer says.
std::vector<std::string> writeEveryFormat(const fixtures::BlockDamagePhotos& photos, const fixtures::TempFolder& tmp,
                                          const std::string& source, const Dictionary& properties) {
    const Dictionary written = resultProperties(properties);
    std::vector<std::string> notices;
    for (const auto& [extension, type] : kWritten) {
        SCOPED_TRACE(std::string("written as ") + extension);
        const std::string result = tmp / (std::filesystem::path(source).stem().string() + "-result." + extension);
        const auto said =
            noticesOf([&] { ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &written)); });
        notices.insert(notices.end(), said.begin(), said.end());
        const auto differing = fixtures::blockDamageDiffers(photos, source, result);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
    return notices;
}

}  // namespace

// A damaged EXIF block (exiftool: "Bad IFD0 directory") costs itself alone,
// said with a line that names it: the sound XMP and IPTC of a JPEG, a PNG and
// a WebP are read and written, and a stray "Exif" segment before a JPEG's own
// costs nothing at all. The same bytes in memory read the same.
TEST(MetadataBlocks, ADamagedExifBlockCostsItselfAloneAndIsSaid) {
    fixtures::TempFolder tmp;
    const fixtures::BlockDamagePhotos photos = fixtures::writeBlockDamagePhotos(tmp);
    ASSERT_FALSE(photos.badJPEG.empty());
    for (const std::string& source : {photos.badJPEG, photos.badPNG, photos.badWebP}) {
        SCOPED_TRACE(source);
        const Read read = readSource(source);
        EXPECT_TRUE(read.properties.contains(kImagePropertyXMPPacket));
        EXPECT_EQ(read.properties.contains(kImagePropertyIPTCData), source != photos.badWebP);
        EXPECT_FALSE(read.properties.contains(kImagePropertyExifBlock));
        EXPECT_FALSE(read.properties.contains(kImagePropertyTIFFDictionary));
        ASSERT_EQ(read.notices.size(), 1u) << ::testing::PrintToString(read.notices);
        EXPECT_NE(read.notices[0].find("The photo's EXIF block is left out: "), std::string::npos) << read.notices[0];

        const std::string bytes = fixtures::readFile(source);
        Dictionary fromData;
        const auto said = noticesOf([&] {
            ImageMetadataReader::readData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fromData);
        });
        EXPECT_EQ(fromData.contains(kImagePropertyXMPPacket), true);
        EXPECT_EQ(countContaining(said, "EXIF block"), 1u) << ::testing::PrintToString(said);

        // A WebP result has no place for the IPTC record, and says so.
        const auto written = writeEveryFormat(photos, tmp, source, read.properties);
        EXPECT_EQ(countContaining(written, "IPTC record"), source != photos.badWebP ? 1u : 0u);
        EXPECT_EQ(countContaining(written, "a WebP file has no place for one"), written.size())
            << ::testing::PrintToString(written);
    }

    // A HEIF file's EXIF item is handed over by the same rules: damaged, or
    // without a TIFF header, it is left out and said.
    const std::string damaged("\0\0\0\0II*\0\0\xFF\xFF\0\1\0\0\0\0\0", 18);
    for (const std::string& item : {damaged, std::string(24, 'x')}) {
        Dictionary read;
        const auto said = noticesOf([&] {
            ImageMetadataReader::readExifBlock(reinterpret_cast<const std::uint8_t*>(item.data()), item.size(), read);
        });
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(countContaining(said, "The photo's EXIF block is left out: "), 1u) << ::testing::PrintToString(said);
    }

    const Read stray = readSource(photos.strayJPEG);
    EXPECT_TRUE(stray.notices.empty()) << ::testing::PrintToString(stray.notices);
    const Dictionary& tiff = *stray.properties.find(kImagePropertyTIFFDictionary)->dictionary();
    EXPECT_EQ(tiff.find("Model")->toString(), "iPhone 4S");
    EXPECT_TRUE(stray.properties.contains(kImagePropertyExifBlock));
    EXPECT_TRUE(writeEveryFormat(photos, tmp, photos.strayJPEG, stray.properties).empty());
}

// A JPEG's XMP segment whose name is damaged, and an IPTC resource whose
// length runs past its segment, are found by no reader: each is said, and
// the other blocks are read.
TEST(MetadataBlocks, ABlockNoReaderCanFindIsSaid) {
    fixtures::TempFolder tmp;
    const std::string sound = tmp / "sound.jpg";
    ASSERT_TRUE(fixtures::writeImage(sound, 48, 32, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 90.0; }));
    ASSERT_TRUE(fixtures::blockdamage::exiftool("-EXIF:Make=Harbour -XMP-dc:Title=Harbour -IPTC:City=Porto", sound));
    const std::string bytes = fixtures::readFile(sound);
    auto damaged = [&](const std::string& name, const std::string& from, std::size_t offset, const std::string& to) {
        std::string b = bytes;
        const std::size_t at = b.find(from);
        if (at == std::string::npos) return std::string();
        b.replace(at + offset, to.size(), to);
        fixtures::writeFile(tmp / name, b);
        return std::string(tmp / name);
    };
    const struct {
        std::string file, said, kept;
    } cases[] = {
        {damaged("xmp-name.jpg", "http://ns.adobe.com/xap/1.0/", 21, std::string("\0\xC8\xDF", 3)),
         "The photo's XMP packet is left out: ", kImagePropertyIPTCData},
        {damaged("xmp-host.jpg", "http://ns.adobe.com/xap/1.0/", 15, "!"),
         "The photo's XMP packet is left out: ", kImagePropertyIPTCData},
        {damaged("iptc-length.jpg", "8BIM\x04\x04", 8, std::string("\x00\x6D\x64\x53", 4)),
         "The photo's IPTC record is left out: ", kImagePropertyXMPPacket},
        {damaged("iptc-name.jpg", "Photoshop 3.0", 11, "\x13"),
         "The photo's IPTC record is left out: ", kImagePropertyXMPPacket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        ASSERT_FALSE(c.file.empty());
        const Read read = readSource(c.file);
        EXPECT_EQ(countContaining(read.notices, c.said), 1u) << ::testing::PrintToString(read.notices);
        EXPECT_TRUE(read.properties.contains(c.kept));
        EXPECT_TRUE(read.properties.contains(kImagePropertyExifBlock));
    }
}

// A photo whose camera values are in its XMP alone has no EXIF values in its
// dictionary (the image library reads XMP into EXIF's names) and gets none in
// any result: no ModifyDate from the creation date, no Make, no exposure, no
// resolution of 300; its XMP is written as read.
TEST(MetadataBlocks, ExifValuesComeFromTheExifBlockAloneNeverFromXmp) {
    fixtures::TempFolder tmp;
    const fixtures::BlockDamagePhotos photos = fixtures::writeBlockDamagePhotos(tmp);
    ASSERT_FALSE(photos.webJPEG.empty());
    const Read read = readSource(photos.webJPEG);
    for (const char* key : {kImagePropertyTIFFDictionary, kImagePropertyExifDictionary, kImagePropertyGPSDictionary})
        EXPECT_FALSE(read.properties.contains(key)) << key;
    EXPECT_FALSE(read.properties.contains(kImagePropertyExifBlock));
    EXPECT_TRUE(read.notices.empty()) << ::testing::PrintToString(read.notices);

    const Dictionary written = resultProperties(read.properties);
    for (const auto& [extension, type] : kWritten) {
        SCOPED_TRACE(extension);
        const std::string result = tmp / (std::string("web-result.") + extension);
        ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &written));
        const auto invented = fixtures::exifOtherThanTheProgramsOwn(result);
        EXPECT_TRUE(invented.empty()) << ::testing::PrintToString(invented);
        const auto differing = fixtures::blockDamageDiffers(photos, photos.webJPEG, result);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// XMP of a TIFF is carried by the rules of every container: a Latin-1 byte
// and UTF-16 converted to UTF-8, a packet without its end tag left out and
// said. A packet of nothing but an orientation is emptied, not called
// unreadable; descriptions naming different subjects (which the toolkit
// refuses and exiftool reads) are written so that exiftool reads the same.
TEST(MetadataBlocks, XmpOfEveryContainerIsCarriedByTheSameRules) {
    fixtures::TempFolder tmp;
    const fixtures::BlockDamagePhotos photos = fixtures::writeBlockDamagePhotos(tmp);
    ASSERT_FALSE(photos.latin1TIFF.empty());
    for (const std::string& source :
         {photos.latin1TIFF, photos.utf16TIFF, photos.unclosedTIFF, photos.orientationJPEG, photos.subjectsJPEG}) {
        SCOPED_TRACE(source);
        const Read read = readSource(source);
        EXPECT_TRUE(read.notices.empty()) << ::testing::PrintToString(read.notices);
        const auto notices = writeEveryFormat(photos, tmp, source, read.properties);
        // Said once for each result, and only where the toolkit cannot read the packet.
        EXPECT_EQ(countContaining(notices, "XMP packet"), source == photos.unclosedTIFF ? kWritten.size() : 0u)
            << ::testing::PrintToString(notices);
        EXPECT_EQ(countContaining(notices, "the XMP toolkit cannot read it"),
                  source == photos.unclosedTIFF ? kWritten.size() : 0u);
    }
    const std::string packet = *readSource(photos.utf16TIFF).properties.find(kImagePropertyXMPPacket)->string();
    EXPECT_NE(packet.find("Harbour"), std::string::npos);

    const XMPPacket::Fresh emptied = XMPPacket::withoutStaleProperties(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\"/>"
        "</rdf:RDF></x:xmpmeta>");
    EXPECT_TRUE(emptied.packet.empty());
    EXPECT_FALSE(emptied.unreadable);
    EXPECT_TRUE(XMPPacket::withoutStaleProperties("<x:xmpmeta><rdf:RDF><tiff:Orientation>").unreadable);
}

// A JPEG's comments (COM segments: a camera's or an editor's words) reach
// every result that has a place for one, byte for byte in a JPEG, as the
// PNG's "Comment" texts (Latin-1 read as such, cut at a zero byte, which a
// PNG text cannot hold, and said so); a TIFF and a WebP result have none, and
// say so. A PNG's comments are read back as they were written.
TEST(MetadataBlocks, AJPEGsCommentsReachEveryResultWithAPlaceForThemOrAreSaid) {
    fixtures::TempFolder tmp;
    const std::string source = tmp / "commented.jpg";
    ASSERT_TRUE(fixtures::writeImage(source, 48, 32, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 90.0; }));
    ASSERT_TRUE(fixtures::blockdamage::exiftool("-EXIF:Make=Harbour -Comment='Created with GIMP'", source));
    // A second comment, as a camera pads it: a Latin-1 byte, a zero byte and more words.
    const std::string second("caf\xE9 au port\0OLYMPUS\0\0", 22);
    std::string bytes = fixtures::readFile(source);
    bytes.insert(bytes.find("\xFF\xDB"), "\xFF\xFE" + std::string(1, '\0') + char(second.size() + 2) + second);
    fixtures::writeFile(source, bytes);

    const Read read = readSource(source);
    EXPECT_TRUE(read.notices.empty()) << ::testing::PrintToString(read.notices);
    const Value* comments = read.properties.find(kImagePropertyComments);
    ASSERT_TRUE(comments && comments->array() && comments->array()->size() == 2);
    EXPECT_EQ(*comments->array()->at(0).data(),
              Bytes({'C', 'r', 'e', 'a', 't', 'e', 'd', ' ', 'w', 'i', 't', 'h', ' ', 'G', 'I', 'M', 'P'}));
    EXPECT_EQ(*comments->array()->at(1).data(), Bytes(second.begin(), second.end()));

    const Dictionary written = resultProperties(read.properties);
    for (const auto& [extension, type] : kWritten) {
        SCOPED_TRACE(extension);
        const std::string result = tmp / (std::string("commented-result.") + extension);
        const auto said =
            noticesOf([&] { ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &written)); });
        const Read back = readSource(result);
        const Value* carried = back.properties.find(kImagePropertyComments);
        const std::string ext = extension;
        if (ext == "jpg") {
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
            ASSERT_TRUE(carried);
            EXPECT_EQ(*carried, *comments);
        } else if (ext == "png") {
            EXPECT_EQ(said, std::vector<std::string>{"The photo's comment is cut at its first zero byte in the result: "
                                                     "a PNG text holds none"});
            ASSERT_TRUE(carried && carried->array() && carried->array()->size() == 2);
            const Bytes& latin1 = *carried->array()->at(1).data();
            EXPECT_EQ(std::string(latin1.begin(), latin1.end()), "caf\xC3\xA9 au port");
            EXPECT_EQ(
                fixtures::exiftoolGroup(result, "-PNG:Comment"),
                (std::vector<std::string>{"[PNG]           Comment                         : Created with GIMP",
                                          "[PNG]           Comment                         : caf\xC3\xA9 au port"}));
        } else {
            EXPECT_FALSE(carried);
            EXPECT_EQ(countContaining(said, "The photo's comment (39 bytes) is left out of the result: a "), 1u)
                << ::testing::PrintToString(said);
        }
    }
}
