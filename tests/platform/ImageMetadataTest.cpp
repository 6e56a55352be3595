// The photo's own metadata blocks read in the decoder process (EXIF, IPTC,
// XMP; HEIF's items, depth and colours) and written again with a result.

#include "platform/ColorSpace.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/TypeIdentifiers.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/XMPPacket.h"
#include "tests/support/GreyBitmap.h"

#include "support/CameraBlockPhotos.h"
#include "support/CameraTags.h"
#include "support/HeifWriter.h"
#include "support/ImageFixtures.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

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

using fixtures::greyBitmap;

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
            // A TIFF's own directory gives the pixel sizes; it forbids EXIF's.
            const bool tiff = std::string(extension) == "tif";
            EXPECT_EQ(tags.count("ExifImageWidth") ? tags.at("ExifImageWidth") : "", tiff ? "" : "40");
            EXPECT_EQ(tags.count("ExifImageHeight") ? tags.at("ExifImageHeight") : "", tiff ? "" : "24");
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

namespace {

namespace fs = std::filesystem;

// What exiftool prints for the arguments (the file's path last).
std::string exiftool(const std::string& arguments, const std::string& path) {
    std::string out;
    FILE* pipe = ::popen(("exiftool " + arguments + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char chunk[65536];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void runExiftool(const std::string& arguments, const std::string& path) {
    ASSERT_EQ(std::system(("exiftool -q -m -overwrite_original " + arguments + " '" + path + "' >/dev/null").c_str()),
              0)
        << arguments.substr(0, 200);
}

// exiftool's validation warnings of a file.
std::set<std::string> validationWarnings(const std::string& path) {
    std::set<std::string> warnings;
    const std::string text = exiftool("-validate -warning -a -s", path);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (const auto colon = line.find(": "); line.starts_with("Warning") && colon != std::string::npos)
            warnings.insert(line.substr(colon + 2));
        at = end + 1;
    }
    return warnings;
}

std::set<std::string> newWarnings(const std::string& source, const std::string& result) {
    const std::set<std::string> before = validationWarnings(source);
    std::set<std::string> added;
    for (const std::string& w : validationWarnings(result))
        if (!before.count(w)) added.insert(w);
    return added;
}

std::string photo(const fixtures::TempFolder& tmp, const std::string& name) {
    const std::string path = tmp / name;
    EXPECT_TRUE(fixtures::writeImage(path, 48, 32, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 5 + y * 3 + c * 60) % 256); }));
    return path;
}

// The source read, then written as `type` the way the program writes its results.
bool writeResult(const std::string& source, const std::string& result, const char* type,
                 std::shared_ptr<const ColorSpace> space = nullptr) {
    auto image = ImageSource::createWithURL(source);
    if (!image) return false;
    const Dictionary properties = resultProperties(*image);
    Bitmap bitmap = greyBitmap(40, 24);
    bitmap.colorSpace = std::move(space);
    return bool(ImageDestination::writeBitmap(bitmap, result, type, &properties));
}

const std::vector<std::pair<const char*, const char*>> kWritten = {
    {"jpg", "public.jpeg"}, {"tif", "public.tiff"}, {"png", "public.png"}};
// And a format only the export writes.
const std::vector<std::pair<const char*, const char*>> kWrittenAll = {
    {"jpg", "public.jpeg"}, {"tif", "public.tiff"}, {"png", "public.png"}, {"webp", "org.webmproject.webp"}};

}  // namespace

// A TIFF states its resolution (the source's, else 72 pixels per inch) and a
// JPEG its chroma placing; results of a format's own sources gain no warning
// of exiftool's validation, and tags TIFF forbids stay out of TIFF results.
TEST(ImageMetadataWriter, ResultsHoldWhatTheirFormatRequiresAndGainNoValidationWarning) {
    fixtures::TempFolder tmp;
    struct Case {
        const char* source;
        const char* assignments;  // the source's resolution, or none
        const char* resolution;   // as exiftool reads it in the result, -n
    };
    for (const Case& c : {Case{"dpi300.jpg", "300/1", "300"}, Case{"dpi300.tif", "300/1", "300"},
                          Case{"cm.png", "118/1", "118"}, Case{"none.png", nullptr, "72"}}) {
        const std::string source = photo(tmp, c.source);
        ASSERT_TRUE(fixtures::writeCameraTags(source));
        if (c.assignments && std::string(c.source).ends_with(".tif")) {
            // exiv2 leaves a TIFF's own directory as it is.
            runExiftool(std::string("-IFD0:XResolution=") + c.resolution + " -IFD0:YResolution=" + c.resolution +
                            " -IFD0:ResolutionUnit#=2",
                        source);
        } else if (c.assignments) {
            auto image = Exiv2::ImageFactory::open(source);
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            Exiv2::URationalValue r;
            r.read(c.assignments);
            exif["Exif.Image.XResolution"].setValue(&r);
            exif["Exif.Image.YResolution"].setValue(&r);
            exif["Exif.Image.ResolutionUnit"] = std::uint16_t(std::string(c.resolution) == "118" ? 3 : 2);
            image->setExifData(exif);
            image->writeMetadata();
        }
        const std::string ext = std::string(c.source).substr(std::string(c.source).rfind('.') + 1);
        for (const auto& [extension, type] : kWritten) {
            SCOPED_TRACE(std::string(c.source) + " written as " + extension);
            const std::string result = tmp / (std::string(c.source) + "." + extension);
            ASSERT_TRUE(writeResult(source, result, type));
            const std::string group = std::string(extension) == "tif" ? "-IFD0:" : "-EXIF:";
            // A PNG's EXIF states one only where the source did.
            const bool stated = c.assignments || std::string(extension) != "png";
            EXPECT_EQ(exiftool("-n -s3 " + group + "XResolution", result), stated ? c.resolution : "");
            EXPECT_EQ(exiftool("-n -s3 " + group + "YResolution", result), stated ? c.resolution : "");
            EXPECT_EQ(exiftool("-n -s3 " + group + "ResolutionUnit", result), !stated ? ""
                                                                              : std::string(c.resolution) == "118"
                                                                                  ? "3"
                                                                                  : "2");
            EXPECT_EQ(exiftool("-n -s3 -EXIF:YCbCrPositioning", result), std::string(extension) == "jpg" ? "1" : "");
            if (ext == extension) {
                const auto added = newWarnings(source, result);
                EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
            }
            if (std::string(extension) == "tif")
                EXPECT_EQ(
                    exiftool("-s3 -ExifIFD:ExifImageWidth -ExifIFD:ComponentsConfiguration -InteropIndex", result), "");
        }
    }
}

// The EXIF block is carried at its full size where the format holds it; a
// JPEG leaves out the maker's note first, then the whole block, saying so,
// and keeps the XMP packet and IPTC record that fit.
TEST(ImageMetadataWriter, ExifLargerThanAJpegSegmentIsKeptWholeElsewhereAndLeftOutOfAJpegAlone) {
    fixtures::TempFolder tmp;
    struct Case {
        const char* name;
        std::size_t commentBytes, makerNoteBytes;
        const char* leftOutOfJpeg;  // the notice's words, or null
    };
    for (const Case& c : {Case{"comment.tif", 100000, 0, "EXIF block"}, Case{"comment.png", 100000, 0, "EXIF block"},
                          Case{"edge.tif", 65400, 0, "EXIF block"}, Case{"note.tif", 20, 70000, "maker's note"}}) {
        SCOPED_TRACE(c.name);
        const std::string source = photo(tmp, c.name);
        if (c.makerNoteBytes) {
            auto image = Exiv2::ImageFactory::open(source);
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            Exiv2::DataValue note(Exiv2::undefined);
            const std::string bytes(c.makerNoteBytes, 'n');
            note.read(reinterpret_cast<const Exiv2::byte*>(bytes.data()), long(bytes.size()));
            exif["Exif.Photo.MakerNote"].setValue(&note);
            image->setExifData(exif);
            image->writeMetadata();
        }
        // exiftool writes the rest (exiv2 leaves tags over 4 KB out of a PNG's
        // larger block), with a maker no reader knows: the note stays opaque.
        const std::string text = tmp / "comment.txt";
        std::ofstream(text) << std::string(c.commentBytes, 'c');
        runExiftool("'-EXIF:Make=Harbour Optics' -IPTC:Keywords=harbour -XMP-dc:Title=Harbour '-EXIF:UserComment<=" +
                        text + "'",
                    source);
        const std::string comment = exiftool("-b -EXIF:UserComment", source);
        ASSERT_EQ(comment.size(), c.commentBytes);
        for (const auto& [extension, type] : kWrittenAll) {
            SCOPED_TRACE(extension);
            const std::string result = tmp / (std::string(c.name) + "." + extension);
            g_notices.clear();
            setLogSink(collectNotices);
            const bool written = writeResult(source, result, type);
            setLogSink(nullptr);
            ASSERT_TRUE(written);
            const bool jpeg = std::string(extension) == "jpg";
            const bool exifLeftOut = jpeg && std::string(c.leftOutOfJpeg) == "EXIF block";
            EXPECT_EQ(exiftool("-b -EXIF:UserComment", result), exifLeftOut ? "" : comment);
            EXPECT_EQ(exiftool("-s3 -EXIF:Make", result), exifLeftOut ? "" : "Harbour Optics");
            if (c.makerNoteBytes)
                EXPECT_EQ(exiftool("-b -a -u -ExifIFD:all", result).find(std::string(1000, 'n')) != std::string::npos,
                          !jpeg);
            // WebP has no place for IPTC, and says so.
            const bool webp = std::string(extension) == "webp";
            EXPECT_EQ(exiftool("-s3 -IPTC:Keywords", result), webp ? "" : "harbour");
            if (webp) {
                ASSERT_EQ(g_notices.size(), 1u) << ::testing::PrintToString(g_notices);
                EXPECT_NE(g_notices[0].find("a WebP file has no place for one"), std::string::npos) << g_notices[0];
                g_notices.clear();
            }
            EXPECT_EQ(exiftool("-s3 -XMP-dc:Title", result), "Harbour");
            if (jpeg) {
                ASSERT_EQ(g_notices.size(), 1u) << ::testing::PrintToString(g_notices);
                EXPECT_NE(g_notices[0].find(c.leftOutOfJpeg), std::string::npos) << g_notices[0];
                EXPECT_NE(g_notices[0].find("64 KB"), std::string::npos) << g_notices[0];
            } else {
                EXPECT_TRUE(g_notices.empty()) << ::testing::PrintToString(g_notices);
            }
        }
    }
}

namespace {

std::string packetWith(const std::string& properties) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">" +
           properties + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

std::string repeated(std::size_t n, const std::function<std::string(std::size_t)>& one) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += one(i);
    return out;
}

}  // namespace

TEST(XMPPacket, TheWidestNodeIsCountedFromTheTextAlone) {
    struct Case {
        const char* name;
        std::string packet;
        std::size_t widest;
    };
    const std::vector<Case> cases = {
        {"elements of the top level", packetWith("<dc:a>1</dc:a><dc:b>2</dc:b><dc:c/>"), 3},
        {"attributes count, namespaces and rdf's own do not",
         packetWith("").replace(packetWith("").find("rdf:about"), 0, "dc:x=\"1\" dc:y='2>' "), 2},
        {"descriptions of the top level pool their properties",
         packetWith("<dc:a>1</dc:a>")
             .replace(packetWith("<dc:a>1</dc:a>").find("</rdf:RDF>"), 0,
                      "<rdf:Description rdf:about=\"\" dc:b=\"2\"><dc:c>3</dc:c>"
                      "</rdf:Description>"),
         3},
        {"array items do not count",
         packetWith("<dc:subject><rdf:Bag>" +
                    repeated(50, [](std::size_t) { return std::string("<rdf:li>k</rdf:li>"); }) +
                    "</rdf:Bag></dc:subject>"),
         1},
        {"a struct's fields count in the struct",
         packetWith("<dc:s rdf:parseType=\"Resource\"><dc:f1>1</dc:f1><dc:f2>2</dc:f2><dc:f3/></dc:s>"), 3},
        {"comments and character data hide no tags",
         packetWith("<!-- <dc:a/><dc:b/> --><dc:c><![CDATA[<dc:d/><dc:e/>]]></dc:c>"), 1},
        {"a quote that never closes", packetWith("<dc:a>1</dc:a><dc:b dc:x=\"never closed"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XMPPacket::widestNode(c.packet), c.widest);
    }
}

// The work on a packet is bounded: one with more siblings than the limit is
// left out unread where it is read (a HEIF item, a JPEG) and where it is
// written, with the reason; a long array is read and written whole.
TEST(XMPPacket, APacketBeyondTheLimitsIsLeftOutUnreadAndALongArrayIsKept) {
    fixtures::TempFolder tmp;
    const std::string wide = packetWith(repeated(XMPPacket::kMaxSiblings + 1, [](std::size_t i) {
        return "<tiff:YCbCr" + std::to_string(i) + ">1</tiff:YCbCr" + std::to_string(i) + ">";
    }));
    const std::string longArray =
        packetWith("<dc:subject><rdf:Bag>" +
                   repeated(40000, [](std::size_t i) { return "<rdf:li>k" + std::to_string(i) + "</rdf:li>"; }) +
                   "</rdf:Bag></dc:subject><tiff:Orientation>6</tiff:Orientation>");
    EXPECT_NE(XMPPacket::refusal(wide).find("5001 properties"), std::string::npos) << XMPPacket::refusal(wide);
    EXPECT_EQ(XMPPacket::refusal(longArray), "");
    EXPECT_NE(XMPPacket::refusal(std::string(XMPPacket::kMaxBytes + 1, ' ')).find("larger than"), std::string::npos);

    // In a TIFF, where the library would parse it before anything else could look.
    const std::string tiff = photo(tmp, "wide.tif");
    {
        auto image = Exiv2::ImageFactory::open(tiff);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = "Canon";
        image->setExifData(exif);
        image->setXmpPacket(wide);
        image->writeXmpFromPacket(true);
        image->writeMetadata();
    }
    g_notices.clear();
    setLogSink(collectNotices);
    Dictionary fromFile;
    ImageMetadataReader::readFile(tiff, fromFile);
    const std::vector<std::string> fileNotices = g_notices;
    g_notices.clear();
    Dictionary read;
    ImageMetadataReader::readXMPPacket(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size(), read);
    Dictionary properties;
    properties.set(kImagePropertyTIFFDictionary, Value(Dictionary{{"Make", Value("Canon")}}));
    // EXIF comes from the block alone: the TIFF's, read with the packet left out.
    ASSERT_TRUE(fromFile.find(kImagePropertyExifBlock));
    properties.set(kImagePropertyExifBlock, *fromFile.find(kImagePropertyExifBlock));
    properties.set(kImagePropertyXMPPacket, Value(wide));
    const std::string refused = tmp / "wide.png";
    const bool written = bool(ImageDestination::writeBitmap(greyBitmap(16, 8), refused, "public.png", &properties));
    setLogSink(nullptr);
    EXPECT_FALSE(read.contains(kImagePropertyXMPPacket));
    EXPECT_FALSE(fromFile.contains(kImagePropertyXMPPacket));
    EXPECT_EQ(dict(fromFile, kImagePropertyTIFFDictionary).find("Make")->toString(), "Canon");
    ASSERT_EQ(fileNotices.size(), 1u) << ::testing::PrintToString(fileNotices);
    EXPECT_NE(fileNotices[0].find("5001 properties"), std::string::npos) << fileNotices[0];
    ASSERT_TRUE(written);
    ASSERT_EQ(g_notices.size(), 1u) << ::testing::PrintToString(g_notices);
    for (const std::string& notice : g_notices) EXPECT_NE(notice.find("XMP packet"), std::string::npos) << notice;
    EXPECT_EQ(exiftool("-s3 -EXIF:Make", refused), "Canon");
    EXPECT_EQ(exiftool("-s3 -XMP:all", refused), "");

    properties.set(kImagePropertyXMPPacket, Value(longArray));
    for (const auto& [extension, type] : kWritten) {
        SCOPED_TRACE(extension);
        const std::string result = tmp / (std::string("array.") + extension);
        ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(16, 8), result, type, &properties));
        const std::string subjects = exiftool("-m -s3 -sep '|' -XMP-dc:Subject", result);
        EXPECT_EQ(std::count(subjects.begin(), subjects.end(), '|'), 39999);
        EXPECT_EQ(exiftool("-s3 -XMP-tiff:Orientation", result), "");
    }
}

// The image library parses a file's XMP as it opens it, at the same square
// cost: a packet beyond the limits is hidden from it too, so none of its
// properties reaches the photo by that road, and the pixels still read.
TEST(XMPPacket, APacketBeyondTheLimitsIsHiddenFromTheImageLibrary) {
    fixtures::TempFolder tmp;
    const std::string described =
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">from the packet</rdf:li></rdf:Alt></dc:description>";
    const struct {
        const char* name;
        std::size_t siblings;
        bool kept;
    } cases[] = {{"within the limits", 10, true}, {"beyond them", XMPPacket::kMaxSiblings + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tiff = photo(tmp, std::to_string(c.siblings) + ".tif");
        {
            auto image = Exiv2::ImageFactory::open(tiff);
            image->readMetadata();
            image->setXmpPacket(packetWith(described + repeated(c.siblings, [](std::size_t i) {
                                               return "<tiff:YCbCr" + std::to_string(i) + ">1</tiff:YCbCr" +
                                                      std::to_string(i) + ">";
                                           })));
            image->writeXmpFromPacket(true);
            image->writeMetadata();
        }
        g_notices.clear();
        setLogSink(collectNotices);
        auto decoder = ImageDecoder::openURL(tiff);
        setLogSink(nullptr);
        ASSERT_TRUE(decoder) << decoder.error().localizedDescription();
        const Dictionary properties = (*decoder)->properties();
        const Value* packet = properties.find(kImagePropertyXMPPacket);
        EXPECT_EQ(packet && packet->string() && packet->string()->find("from the packet") != std::string::npos, c.kept);
        // The image library's reading of XMP into EXIF's names is not the photo's EXIF.
        const Value* tiffTags = properties.find(kImagePropertyTIFFDictionary);
        EXPECT_FALSE(tiffTags && tiffTags->dictionary() && tiffTags->dictionary()->contains("ImageDescription"));
        EXPECT_EQ(g_notices.size(), c.kept ? 0u : 1u) << ::testing::PrintToString(g_notices);
        auto bitmap = (*decoder)->decode(
            0, [](std::size_t bytes) { return Bitmap::Data(static_cast<std::uint8_t*>(std::malloc(bytes))); });
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, 48u);
    }
}

// XMP larger than a JPEG segment is read from its extension segments and
// written whole: into extension segments of a JPEG, into one packet elsewhere.
// A pointer to an extension that is not there is not written.
TEST(ImageMetadataWriter, ExtendedXmpOfAJpegIsReadAndWrittenWhole) {
    fixtures::TempFolder tmp;
    const std::string source = photo(tmp, "extended.jpg");
    std::string description;
    while (description.size() < 200000) description += "Légende " + std::to_string(description.size()) + ". ";
    const std::string text = tmp / "description.txt";
    std::ofstream(text) << description;
    runExiftool("-XMP-dc:Title=Harbour '-XMP-dc:Description<=" + text + "' -IPTC:Keywords=harbour", source);
    ASSERT_NE(exiftool("-s3 -XMP-xmpNote:HasExtendedXMP", source), "");
    ASSERT_EQ(exiftool("-b -XMP-dc:Description", source), description);
    for (const auto& [extension, type] : kWritten) {
        SCOPED_TRACE(extension);
        const std::string result = tmp / (std::string("extended.") + extension);
        ASSERT_TRUE(writeResult(source, result, type));
        EXPECT_EQ(exiftool("-b -XMP-dc:Description", result), description);
        EXPECT_EQ(exiftool("-s3 -XMP-dc:Title", result), "Harbour");
        EXPECT_EQ(exiftool("-s3 -IPTC:Keywords", result), "harbour");
        const bool jpeg = std::string(extension) == "jpg";
        EXPECT_EQ(exiftool("-s3 -XMP-xmpNote:HasExtendedXMP", result).size(), jpeg ? 32u : 0u);
        const auto added = newWarnings(source, result);
        if (jpeg) EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
    }

    // The JPEG result is read as exiftool wrote the source: again whole.
    const std::string again = tmp / "again.jpg";
    ASSERT_TRUE(writeResult(tmp / "extended.jpg", again, "public.jpeg"));
    EXPECT_EQ(exiftool("-b -XMP-dc:Description", again), description);

    // The extension's segments gone, the standard packet's pointer goes too.
    const std::string cut = tmp / "cut.jpg";
    ASSERT_TRUE(fs::copy_file(source, cut));
    {
        std::ifstream in(cut, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        Bytes kept;
        std::size_t at = 2;
        kept.insert(kept.end(), bytes.begin(), bytes.begin() + 2);
        while (at + 4 < bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
            const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
            const std::string_view payload(reinterpret_cast<const char*>(bytes.data() + at + 4), length - 2);
            if (!payload.starts_with("http://ns.adobe.com/xmp/extension/"))
                kept.insert(kept.end(), bytes.begin() + std::ptrdiff_t(at),
                            bytes.begin() + std::ptrdiff_t(at + 2 + length));
            at += 2 + length;
        }
        kept.insert(kept.end(), bytes.begin() + std::ptrdiff_t(at), bytes.end());
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
    }
    ASSERT_EQ(exiftool("-b -XMP-dc:Description", cut), "");
    const std::string result = tmp / "cut-result.jpg";
    ASSERT_TRUE(writeResult(cut, result, "public.jpeg"));
    EXPECT_EQ(exiftool("-s3 -XMP-dc:Title", result), "Harbour");
    EXPECT_EQ(exiftool("-s3 -XMP-xmpNote:HasExtendedXMP", result), "");
}

// IPTC data sets are written as the file holds them, whatever exiv2 would
// make of their values; a PNG result carries EXIF in its eXIf chunk and no
// text chunk of a library's; the interoperability index follows the colour
// space written.
TEST(ImageMetadataWriter, IptcAsReadPngChunksAndTheInteroperabilityIndexOfTheColourSpace) {
    fixtures::TempFolder tmp;
    for (const char* format : {"jpg", "tif", "png"}) {
        const std::string source = photo(tmp, std::string("iptc-source.") + format);
        ASSERT_TRUE(fixtures::writeCameraTags(source));
        {
            auto image = Exiv2::ImageFactory::open(source);
            image->readMetadata();
            Exiv2::IptcData iptc;
            const std::string time = "000000";
            Exiv2::DataValue raw(reinterpret_cast<const Exiv2::byte*>(time.data()), long(time.size()));
            iptc.add(Exiv2::IptcKey("Iptc.Application2.TimeCreated"), &raw);
            iptc["Iptc.Application2.Keywords"] = "harbour";
            image->setIptcData(iptc);
            image->writeMetadata();
        }
        const std::string sourceTime = exiftool("-s3 -IPTC:TimeCreated", source);
        ASSERT_EQ(sourceTime, "00:00:00") << format;
        for (const auto& [extension, type] : kWritten) {
            SCOPED_TRACE(std::string(format) + " written as " + extension);
            const std::string result = tmp / (std::string("iptc-") + format + "." + extension);
            ASSERT_TRUE(writeResult(source, result, type));
            EXPECT_EQ(exiftool("-s3 -IPTC:TimeCreated", result), sourceTime);
            EXPECT_EQ(exiftool("-s3 -IPTC:Keywords", result), "harbour");
        }
    }
    const std::string source = tmp / "iptc-source.jpg";

    const std::string png = tmp / "iptc-jpg.png";
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(bytes.find("eXIf"), std::string::npos);
    EXPECT_LT(bytes.find("eXIf"), bytes.find("IDAT"));
    EXPECT_EQ(bytes.find("oiio:"), std::string::npos);
    EXPECT_EQ(bytes.find("Raw profile type exif"), std::string::npos);
    EXPECT_EQ(exiftool("-s3 -EXIF:Make", png), "Canon");

    struct Space {
        const char* name;
        std::shared_ptr<const ColorSpace> space;
        const char* index;
    };
    for (const Space& s :
         {Space{"sRGB", ColorSpace::sRGB(), "R98"}, Space{"Adobe RGB", ColorSpace::adobeRGB1998(), "R03"},
          Space{"ProPhoto", ColorSpace::proPhoto(), ""}}) {
        SCOPED_TRACE(s.name);
        const std::string result = tmp / (std::string(s.name) + ".jpg");
        ASSERT_TRUE(writeResult(source, result, "public.jpeg", s.space));
        EXPECT_EQ(exiftool("-s3 -InteropIndex", result).substr(0, 3), s.index);
    }
}

namespace {

// An EXIF block in TIFF layout (little-endian) whose entries all hold their
// values in place: IFD0 points to the EXIF directory, which holds a GPS
// pointer (GPS belongs to IFD0) and an entry of type 15, which TIFF lacks.
Bytes malformedExif() {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint16_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto ifd = [&](const std::vector<Entry>& entries) {
        put16(std::uint16_t(entries.size()));
        for (const Entry& e : entries) put16(e.tag), put16(e.type), put32(e.count), put32(e.value);
        put32(0);
    };
    const std::uint32_t exifAt = 8 + 2 + 2 * 12 + 4, gpsAt = exifAt + 2 + 3 * 12 + 4;
    ifd({{0x0110, 2, 4, 0x00315851}, {0x8769, 4, 1, exifAt}});              // Model "QX1", the EXIF pointer
    ifd({{0x8827, 3, 1, 400}, {0x8825, 4, 1, gpsAt}, {0x9209, 15, 1, 0}});  // ISO, a GPS pointer, a bad type
    ifd({{0x0000, 1, 4, 0x00000302}});                                      // GPSVersionID 2.3.0.0
    return out;
}

}  // namespace

// A source whose EXIF has a pointer in the wrong directory and an entry of a
// type TIFF lacks is written so that exiftool reads the result without an
// error or a warning the source did not have; its sound tags go with it.
TEST(ImageMetadataWriter, AMalformedExifDirectoryIsWrittenSoThatItReadsWithoutNewWarnings) {
    fixtures::TempFolder tmp;
    const std::string source = photo(tmp, "malformed.jpg");
    {
        std::ifstream in(source, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        const Bytes exif = malformedExif();
        const std::size_t length = 2 + 6 + exif.size();
        Bytes segment = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
        segment.insert(segment.end(), exif.begin(), exif.end());
        bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_EQ(exiftool("-s3 -EXIF:ISO", source), "400");
    ASSERT_FALSE(validationWarnings(source).empty());
    for (const auto& [extension, type] : kWritten) {
        SCOPED_TRACE(extension);
        const std::string result = tmp / (std::string("malformed.") + extension);
        ASSERT_TRUE(writeResult(source, result, type));
        EXPECT_EQ(exiftool("-s3 -EXIF:ISO", result), "400");
        EXPECT_EQ(exiftool("-s3 -EXIF:Model", result), "QX1");
        EXPECT_EQ(exiftool("-s3 -Error", result), "");
        // The entry of the bad type is carried as the source has it; the
        // tags the program adds before it change only its place in the list.
        auto withoutPlaces = [](std::set<std::string> warnings) {
            std::set<std::string> out;
            for (std::string w : warnings) out.insert(w.substr(0, w.find(" entry ")));
            return out;
        };
        const std::set<std::string> before = withoutPlaces(validationWarnings(source));
        std::set<std::string> added;
        for (const std::string& w : withoutPlaces(validationWarnings(result)))
            if (!before.count(w)) added.insert(w);
        // The source's own format sets the rules the other results are held against.
        if (std::string(extension) != "jpg")
            for (auto it = added.begin(); it != added.end();)
                it = it->find("Missing required") != std::string::npos ? added.erase(it) : std::next(it);
        EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
    }
}

// Camera data exiv2's model does not hold (a maker's note's sub-directories,
// PrintIM, EXIF tags in the first directory) and blocks exiv2 refuses or
// misreads in their container come back in each format as exiftool reads them
// in the source.
TEST(ImageMetadataWriter, CameraBlocksAreWrittenAsTheSourceHoldsThemInEveryFormat) {
    fixtures::TempFolder tmp;
    const fixtures::CameraBlockPhotos photos = fixtures::writeCameraBlockPhotos(tmp);
    ASSERT_FALSE(photos.olympus.empty());
    struct Case {
        std::string source;
        std::vector<std::pair<const char*, const char*>> written;
    };
    const std::pair<const char*, const char*> jpg{"jpg", "public.jpeg"}, tif{"tif", "public.tiff"},
        png{"png", "public.png"}, webp{"webp", "org.webmproject.webp"};
    for (const Case& c : {Case{photos.olympus, {jpg, tif, png, webp}}, Case{photos.canon, {jpg, tif, png, webp}},
                          Case{photos.largePNG, {tif, png}}, Case{photos.webp, {jpg, tif, png, webp}},
                          Case{photos.iptcJPEG, {jpg, tif}}}) {
        auto image = ImageSource::createWithURL(c.source);
        ASSERT_TRUE(image) << c.source;
        const Dictionary properties = resultProperties(*image);
        for (const auto& [extension, type] : c.written) {
            const std::string result = tmp / (fs::path(c.source).stem().string() + "-result." + extension);
            SCOPED_TRACE(result);
            ASSERT_TRUE(ImageDestination::writeBitmap(greyBitmap(40, 24), result, type, &properties));
            const auto differing = fixtures::cameraBlockDiffers(photos, c.source, result);
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        }
    }
}

// A maker's note laid out anew goes with its offsets moved where they count
// from the TIFF header (a TIFF file's EXIF made a block of its own keeps it
// where it stood); one whose values lie past the block is carried as opaque
// bytes.
TEST(MakerNote, ANoteLaidOutAnewMovesWithItsOffsets) {
    using fixtures::Ifd;
    Ifd note;
    note.ascii(0x0006, "Canon EOS 5D Mark IV").longs(0x000C, {2512345678u});
    Ifd exif;
    exif.rational(0x829A, 1, 200).makerNote("", note, true).ascii(0xA434, "EF24-105mm");
    Ifd ifd0;
    // Pixel layout the block leaves behind, so that everything moves.
    ifd0.longs(0x0100, {48}).longs(0x0101, {32}).ascii(0x010F, "Canon").directory(0x8769, 4, exif);
    const std::string text = ifd0.block();
    const Bytes file(text.begin(), text.end());
    const auto read = ExifBlock::makerNote(ByteReader(file));
    ASSERT_TRUE(read && read->structured());
    EXPECT_EQ(read->maker(), "Canon");

    auto value = [](const Bytes& bytes, const char* key) {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, bytes.data(), std::uint32_t(bytes.size()));
        const auto found = data.findKey(Exiv2::ExifKey(key));
        return found == data.end() ? std::string() : found->toString();
    };
    // Carried from the file, the note stays where it stood; laid out anew, it moves.
    const Bytes block = ExifBlock::ofTIFFFile(ByteReader(file));
    ASSERT_FALSE(block.empty());
    const auto kept = ExifBlock::makerNote(ByteReader(block));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->start(), read->start());
    EXPECT_EQ(value(block, "Exif.Image.ImageWidth"), "");
    const Bytes anew = ExifBlock::laidOutAnew(block);
    ASSERT_FALSE(anew.empty());
    const auto moved = ExifBlock::makerNote(ByteReader(anew));
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->start(), read->start());
    for (const Bytes* b : {&block, &anew}) {
        EXPECT_EQ(value(*b, "Exif.Canon.ImageType"), "Canon EOS 5D Mark IV");
        EXPECT_EQ(value(*b, "Exif.Canon.SerialNumber"), "2512345678");
        EXPECT_EQ(value(*b, "Exif.Photo.LensModel"), "EF24-105mm");
    }

    // A value past the block's end: the note is no directory this can move.
    Bytes damaged = file;
    damaged[std::size_t(read->start()) + 2 + 8 + 3] = 0xF0;  // the first entry's value offset
    const auto opaque = ExifBlock::makerNote(ByteReader(damaged));
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->structured());
    EXPECT_EQ(opaque->regionEnd() - opaque->regionStart(), opaque->size());
}
