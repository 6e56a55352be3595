// The photo's own metadata blocks read in the decoder process (EXIF, IPTC,
// XMP; HEIF's items, depth and colours) and written again with a result.

#include "platform/ImageDestination.h"
#include "platform/ImageMetadataReader.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/TypeIdentifiers.h"

#include "support/CameraTags.h"
#include "support/HeifWriter.h"
#include "support/ImageFixtures.h"

#include <exiv2/exiv2.hpp>

#include <cstring>

#include <gtest/gtest.h>

using namespace vx;

namespace {

const Dictionary& dict(const Dictionary& d, const char* key) {
    static const Dictionary empty;
    const Value* v = d.find(key);
    return v && v->dictionary() ? *v->dictionary() : empty;
}

// An EXIF block (TIFF header first) with a camera, an ISO speed and a latitude.
Bytes exifBlock() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Apple";
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(125);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 50);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue latitude;
    latitude.read("48/1 30/1 0/1");
    exif["Exif.GPSInfo.GPSLatitude"] = latitude;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return Bytes(blob.begin(), blob.end());
}

Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

}  // namespace

TEST(ImageMetadataReader, FindsTheExifOfAHeifItemWhereverItsWriterPutTheHeader) {
    const Bytes tiff = exifBlock();
    const Bytes marker = {'E', 'x', 'i', 'f', 0, 0};
    struct Case {
        const char* name;
        Bytes block;
    };
    auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    for (const Case& c : {Case{"offset 6 past \"Exif\\0\\0\"", joined({be32(6), marker, tiff})},
                          Case{"offset 0, header at once", joined({be32(0), tiff})},
                          Case{"offset 0 although \"Exif\\0\\0\" stands first", joined({be32(0), marker, tiff})},
                          Case{"no offset at all", joined({marker, tiff})}}) {
        SCOPED_TRACE(c.name);
        Dictionary properties;
        ImageMetadataReader::readExifBlock(c.block.data(), c.block.size(), properties);
        EXPECT_EQ(dict(properties, kImagePropertyTIFFDictionary).find("Make")->toString(), "Apple");
        const Value* iso = dict(properties, kImagePropertyExifDictionary).find(kImagePropertyExifISOSpeedRatings);
        ASSERT_TRUE(iso && iso->array());
        EXPECT_EQ(iso->array()->back().toInt64(), 125);
        EXPECT_DOUBLE_EQ(dict(properties, kImagePropertyExifDictionary).find("ExposureTime")->toDouble(), 0.02);
        const Value* latitude = dict(properties, kImagePropertyGPSDictionary).find("Latitude");
        ASSERT_TRUE(latitude && latitude->array());
        EXPECT_DOUBLE_EQ(latitude->array()->at(1).toDouble(), 30.0);
    }
    // Garbage adds nothing.
    Dictionary none;
    const Bytes junk(100, 0x5A);
    ImageMetadataReader::readExifBlock(junk.data(), junk.size(), none);
    EXPECT_TRUE(none.empty());
}

TEST(ImageSource, TiffExifIptcAndXmpAreRead) {
    fixtures::TempFolder tmp;
    const std::string path = tmp / "tagged.tif";
    ASSERT_TRUE(fixtures::writeImage(path, 16, 8, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 100; }));
    {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(3200);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        image->setExifData(exif);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Keywords"] = "harbour";
        image->setIptcData(iptc);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.title"] = "lang=x-default Harbour";
        image->setXmpData(xmp);
        image->writeMetadata();
    }
    auto source = ImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    const Dictionary p = *source->properties();
    const Value* iso = dict(p, kImagePropertyExifDictionary).find(kImagePropertyExifISOSpeedRatings);
    ASSERT_TRUE(iso && iso->array());
    EXPECT_EQ(iso->array()->back().toInt64(), 3200);
    EXPECT_EQ(dict(p, kImagePropertyGPSDictionary).find("LatitudeRef")->toString(), "S");
    const Value* iptc = p.find(kImagePropertyIPTCData);
    ASSERT_TRUE(iptc && iptc->data());
    const Value* xmp = p.find(kImagePropertyXMPPacket);
    ASSERT_TRUE(xmp && xmp->string());
    EXPECT_NE(xmp->string()->find("Harbour"), std::string::npos);

    // Written again as a JPEG: the record and the packet go with it, the XMP
    // without the source's orientation.
    Dictionary written = p;
    std::string packet = *xmp->string();
    const auto close = packet.find("</rdf:Description>");
    if (close != std::string::npos)
        packet.insert(close, "<tiff:Orientation xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">6</tiff:Orientation>");
    written.set(kImagePropertyXMPPacket, Value(packet));
    Bitmap bitmap;
    bitmap.width = 8;
    bitmap.height = 4;
    bitmap.bitsPerComponent = 8;
    bitmap.bitsPerPixel = 24;
    bitmap.bytesPerRow = 24;
    bitmap.colorModel = Bitmap::ColorModel::RGB;
    bitmap.allocate();
    std::memset(bitmap.data.get(), 90, bitmap.byteCount());
    const std::string out = tmp / "result.jpg";
    ASSERT_TRUE(ImageDestination::writeBitmap(bitmap, out, "public.jpeg", &written));
    auto back = Exiv2::ImageFactory::open(out);
    back->readMetadata();
    EXPECT_EQ(back->iptcData()["Iptc.Application2.Keywords"].toString(), "harbour");
    EXPECT_NE(back->xmpPacket().find("Harbour"), std::string::npos);
    EXPECT_EQ(back->xmpData().findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")), back->xmpData().end());
    EXPECT_EQ(back->exifData()["Exif.Photo.ISOSpeedRatings"].toLong(), 3200);
}

TEST(ImageSource, TenBitDisplayP3HeicKeepsItsDepthAndProfile) {
    fixtures::TempFolder tmp;
    const std::string path = tmp / "deep.heic";
    const int w = 8, h = 4;
    std::vector<std::uint16_t> rgb(std::size_t(w) * h * 3, 403);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 1023;  // red stays full scale
    ASSERT_EQ(fixtures::writeHEIC(path, w, h, 10, rgb, fixtures::displayP3Profile()), "");
    auto source = ImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.heic");
    const Dictionary p = *source->properties();
    EXPECT_EQ(p.find(kImagePropertyDepth)->toInt64(), 10);
    EXPECT_EQ(p.find(kImagePropertyProfileName)->toString(), "Display P3");
    ASSERT_TRUE(source->iccProfile());
    auto bitmap = source->createImage();
    ASSERT_TRUE(bitmap) << bitmap.error().localizedDescription();
    EXPECT_EQ(bitmap->bitsPerComponent, 16u);
    ASSERT_TRUE(bitmap->colorSpace);
    EXPECT_EQ(bitmap->colorSpace->description(), "Display P3");
    const auto* px = reinterpret_cast<const std::uint16_t*>(bitmap->data.get());
    EXPECT_EQ(px[0], 65535);
    EXPECT_NEAR(px[1], 403 * 65535.0 / 1023.0, 16.0);
    // A thumbnail keeps the colours too.
    auto small = source->createThumbnail(4);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 4u);
    ASSERT_TRUE(small->colorSpace);
    EXPECT_EQ(small->colorSpace->description(), "Display P3");
}

namespace {

// The dictionary a result is written with, as the program makes it from the
// source's: the pixels are written upright and name this program.
Dictionary resultProperties(const ImageSource& source) {
    Dictionary p = *source.properties();
    p.remove(kImagePropertyOrientation);
    Dictionary tiff = dict(p, kImagePropertyTIFFDictionary);
    tiff.remove(kImagePropertyTIFFOrientation);
    tiff.set(kImagePropertyTIFFSoftware, Value("Quenara 9.9"));
    p.set(kImagePropertyTIFFDictionary, Value(std::move(tiff)));
    return p;
}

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

std::vector<std::string> g_notices;
void collectNotices(LogLevel level, const char* line) {
    if (level == LogLevel::Notice) g_notices.emplace_back(line);
}

}  // namespace

// Every writer of the program ends in ImageDestination: each format of the
// source read and each format written carries every tag of the table as the
// source holds it, and only what the program changes differs.
TEST(ImageMetadataWriter, EveryCameraTagComesBackAsTheSourceHoldsItInEveryFormat) {
    fixtures::TempFolder tmp;
    const std::vector<std::pair<const char*, const char*>> written = {
        {"jpg", "public.jpeg"}, {"tif", "public.tiff"}, {"png", "public.png"}};
    for (const char* from : {"jpg", "tif", "png"}) {
        const std::string source = tmp / (std::string("source.") + from);
        ASSERT_TRUE(fixtures::writeImage(source, 48, 32, 3, OIIO::TypeDesc::UINT8,
                                         [](int x, int y, int c) { return double((x * 5 + y * 3 + c * 60) % 256); }));
        ASSERT_TRUE(fixtures::writeCameraTags(source));
        auto image = ImageSource::createWithURL(source);
        ASSERT_TRUE(image) << source;
        const Dictionary properties = resultProperties(*image);
        for (const auto& [extension, type] : written) {
            SCOPED_TRACE(std::string(from) + " written as " + extension);
            const std::string result = tmp / (std::string("from-") + from + "." + extension);
            ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &properties));
            const auto differing = fixtures::differingCameraTags(source, result);
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
            const auto tags = fixtures::exiftoolExif(result);
            EXPECT_EQ(tags.count("Orientation"), 0u);
            EXPECT_EQ(tags.at("Software"), "Quenara 9.9");
            EXPECT_EQ(tags.at("ExifImageWidth"), "40");
            EXPECT_EQ(tags.at("ExifImageHeight"), "24");
            EXPECT_EQ(tags.at("ColorSpace"), "1");
            EXPECT_EQ(tags.count("ThumbnailOffset"), 0u);
        }
    }
}

// Other software writes EXIF and XMP that disagree; EXIF's values are the
// photo's (its maker decides the presets, its orientation how it is shown),
// XMP fills only what EXIF does not say, and both are written as they were.
TEST(ImageSource, ExifWinsOverADisagreeingXmpPacketAndBothAreWrittenAsRead) {
    fixtures::TempFolder tmp;
    for (const char* format : {"jpg", "tif", "png"}) {
        SCOPED_TRACE(format);
        const std::string path = tmp / (std::string("disagree.") + format);
        ASSERT_TRUE(fixtures::writeImage(path, 16, 8, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 100; }));
        {
            auto image = Exiv2::ImageFactory::open(path);
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            exif["Exif.Image.Make"] = "Apple";
            exif["Exif.Image.Artist"] = "EXIF Artist";
            exif["Exif.Image.ImageDescription"] = "EXIF description";
            exif["Exif.Image.Copyright"] = "EXIF rights";
            exif["Exif.Image.Orientation"] = std::uint16_t(1);
            exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(320);
            image->setExifData(exif);
            Exiv2::XmpData xmp;
            xmp["Xmp.tiff.Make"] = "Canon";
            xmp["Xmp.tiff.Orientation"] = "6";
            xmp["Xmp.dc.creator"] = "XMP Creator";
            xmp["Xmp.dc.description"] = "lang=x-default XMP description";
            xmp["Xmp.dc.rights"] = "lang=x-default XMP rights";
            xmp["Xmp.photoshop.City"] = "Saint-Malo";
            image->setXmpData(xmp);
            image->writeMetadata();
        }
        auto source = ImageSource::createWithURL(path);
        ASSERT_TRUE(source);
        const Dictionary p = *source->properties();
        const Dictionary& tiff = dict(p, kImagePropertyTIFFDictionary);
        EXPECT_EQ(tiff.find("Make")->toString(), "Apple");
        EXPECT_EQ(tiff.find("Artist")->toString(), "EXIF Artist");
        EXPECT_EQ(tiff.find("ImageDescription")->toString(), "EXIF description");
        EXPECT_EQ(tiff.find("Copyright")->toString(), "EXIF rights");
        EXPECT_EQ(p.find(kImagePropertyOrientation)->toInt64(), 1);

        const Dictionary properties = resultProperties(*source);
        const std::string out = tmp / (std::string("written-") + format + ".jpg");
        ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(16, 8), out, "public.jpeg", &properties));
        auto back = Exiv2::ImageFactory::open(out);
        back->readMetadata();
        EXPECT_EQ(back->exifData()["Exif.Image.Artist"].toString(), "EXIF Artist");
        EXPECT_EQ(back->exifData()["Exif.Image.Make"].toString(), "Apple");
        EXPECT_EQ(back->xmpData()["Xmp.dc.creator"].toString(), "XMP Creator");
        EXPECT_EQ(back->xmpData()["Xmp.photoshop.City"].toString(), "Saint-Malo");
        EXPECT_EQ(back->xmpData().findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")), back->xmpData().end());
    }
}

// A JPEG segment holds 64 KB: a larger XMP packet is left out of a JPEG
// result alone, said as a notice, and the rest is written; a PNG holds it.
TEST(ImageMetadataWriter, AnXmpPacketTooLargeForAJpegIsLeftOutOfItAloneWithANotice) {
    fixtures::TempFolder tmp;
    Dictionary properties;
    properties.set(kImagePropertyTIFFDictionary, Value(Dictionary{{"Make", Value("Canon")}}));
    std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:source>";
    packet += std::string(100000, 'x');
    packet += "</dc:source></rdf:Description></rdf:RDF></x:xmpmeta>";
    properties.set(kImagePropertyXMPPacket, Value(packet));
    g_notices.clear();
    setLogSink(collectNotices);
    const std::string jpeg = tmp / "large.jpg", png = tmp / "large.png";
    const bool jpegWritten = bool(ImageDestination::writeBitmap(greyBitmap(16, 8), jpeg, "public.jpeg", &properties));
    const std::vector<std::string> jpegNotices = g_notices;
    g_notices.clear();
    const bool pngWritten = bool(ImageDestination::writeBitmap(greyBitmap(16, 8), png, "public.png", &properties));
    setLogSink(nullptr);
    ASSERT_TRUE(jpegWritten && pngWritten);
    ASSERT_EQ(jpegNotices.size(), 1u);
    EXPECT_NE(jpegNotices[0].find("XMP packet (100."), std::string::npos) << jpegNotices[0];
    EXPECT_NE(jpegNotices[0].find("JPEG"), std::string::npos) << jpegNotices[0];
    EXPECT_TRUE(g_notices.empty());
    auto back = Exiv2::ImageFactory::open(jpeg);
    back->readMetadata();
    EXPECT_EQ(back->exifData()["Exif.Image.Make"].toString(), "Canon");
    EXPECT_TRUE(back->xmpPacket().empty());
    auto kept = Exiv2::ImageFactory::open(png);
    kept->readMetadata();
    EXPECT_GT(kept->xmpPacket().size(), 100000u);
}
