/*
 * Takes the image reading and writing classes through real files: fixtures write small images into
 * a temporary folder, ImageSource opens them by path or from bytes, and the properties, pixels and
 * reduced sizes are compared with what was written. ImageDestination is tested the other way
 * round, by writing bitmaps and reading the files back. A file that cannot be opened gives no
 * source, while a failed decode gives a result with an error, so a test checks the source before
 * it asks for an image. Tests that write files use a folder of their own and do not depend on each
 * other.
 */
#include "platform/CMYKJPEGDecoder.h"
#include "platform/DecoderProcess.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/ReducedDecoder.h"
#include "platform/TypeIdentifiers.h"

#include "support/CMYKProfile.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <optional>
#include <set>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// A missing key, or a value that is no dictionary, yields one shared empty dictionary, so a lookup
// can be chained without a null check. Otherwise the result is reached through d, so keep d alive
// for as long as the reference is used.
const Dictionary& dict(const Dictionary& d, const char* key) {
    static const Dictionary empty;
    const Value* v = d.find(key);
    return v && v->dictionary() ? *v->dictionary() : empty;
}

}  // namespace

TEST(TypeIdentifiers, TableByFormatAndExtension) {
    EXPECT_EQ(TypeIdentifiers::forFormat("jpeg", "JPG"), "public.jpeg");
    EXPECT_EQ(TypeIdentifiers::forFormat("png", ""), "public.png");
    EXPECT_EQ(TypeIdentifiers::forFormat("tiff", "tif"), "public.tiff");
    // For raw the extension picks the type, whatever its case, and an unknown one such as xyz
    // falls back to the general camera RAW type.
    EXPECT_EQ(TypeIdentifiers::forFormat("raw", "CR2"), "com.canon.cr2-raw-image");
    EXPECT_EQ(TypeIdentifiers::forFormat("raw", "dng"), "com.adobe.raw-image");
    EXPECT_EQ(TypeIdentifiers::forFormat("raw", "xyz"), "public.camera-raw-image");
    EXPECT_EQ(TypeIdentifiers::forExtension("NEF"), "com.nikon.raw-image");
    // Neither the format nor the extension is known here, so there is no type at all, unlike the
    // raw fallback above.
    EXPECT_FALSE(TypeIdentifiers::forFormat("nonsense", "abc"));
    EXPECT_EQ(TypeIdentifiers::formatFor("public.tiff"), "tiff");
    EXPECT_EQ(TypeIdentifiers::preferredExtension("public.jpeg"), "jpg");
    for (const auto& ext : TypeIdentifiers::cameraRawExtensions()) {
        auto type = TypeIdentifiers::forExtension(ext);
        ASSERT_TRUE(type) << ext;
        EXPECT_TRUE(TypeIdentifiers::isCameraRaw(*type)) << *type;
    }
    EXPECT_FALSE(TypeIdentifiers::isCameraRaw("public.jpeg"));
}

// The extensions photos open by are the decoders' own for the formats the
// table knows: every camera RAW extension LibRaw reads, every spelling of
// the others, every extension of the table, and nothing of other formats
// nor the renderers' texture maps the image library files under TIFF.
TEST(TypeIdentifiers, PhotosOpenByTheDecodersOwnExtensions) {
    const auto& readable = TypeIdentifiers::readableExtensions();
    // A format whose name forFormat knows puts its extensions in expected, any other puts them in
    // others. One extension can land in both sets when a known and an unknown format share it.
    std::set<std::string> expected, others;
    for (const auto& [format, extensions] : ImageDecoder::formatExtensions())
        (TypeIdentifiers::forFormat(format, "") ? expected : others).insert(extensions.begin(), extensions.end());
    for (const char* textureMap : {"tx", "env", "sm", "vsm"}) expected.erase(textureMap);
    // Stops with a plain message when the RAW extensions are absent, before the set comparison
    // below fails for a less obvious reason.
    ASSERT_TRUE(expected.count("nrw")) << "the decoders list no camera RAW extensions";
    EXPECT_EQ(std::set<std::string>(readable.begin(), readable.end()), expected);
    // The set drops duplicates, so equal sizes show that the list names each extension once. The
    // comparison above cannot see a repeated entry.
    EXPECT_EQ(std::set<std::string>(readable.begin(), readable.end()).size(), readable.size()) << "listed twice";
    // An extension that a known format claims too must stay readable, so those are passed over.
    for (const auto& other : others)
        if (!expected.count(other)) EXPECT_FALSE(TypeIdentifiers::isReadableExtension(other)) << other;

    // Spelled out by hand, so an extension that vanished from both the decoders' list and the
    // table would still be noticed.
    std::vector<std::string> named = {"jpg", "jpeg", "jpe", "jfif", "png", "tif", "tiff", "gif", "bmp", "jp2", "j2k",
                                      "webp", "heic", "heif", "exr", "hdr", "tga", "pbm", "pgm", "ppm", "pnm", "psd",
                                      "crw", "nrw", "k25", "kdc", "mos", "iiq", "3fr", "srw"};
    const auto raw = TypeIdentifiers::cameraRawExtensions();
    named.insert(named.end(), raw.begin(), raw.end());
    for (const auto& extension : named) {
        EXPECT_TRUE(TypeIdentifiers::isReadableExtension(extension)) << extension;
        std::string upper = extension;
        // The cast matters: std::toupper is undefined for a negative value, which a plain char may
        // hold.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(TypeIdentifiers::isReadableExtension(upper)) << upper;
    }
    // Extensions are passed without their dot, so .jpg is refused. The last two are texture maps
    // taken out of expected above.
    for (const char* extension : {"", "txt", "mov", "dpx", "xmp", "vxq", ".jpg", "env", "tx"})
        EXPECT_FALSE(TypeIdentifiers::isReadableExtension(extension)) << extension;
}

TEST(ImageSource, PropertiesInTheDecoderLayout) {
    fixtures::TempFolder tmp;
    const std::string path = tmp / "exif.jpg";
    ASSERT_TRUE(fixtures::writeImage(path, 40, 30, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 128; },
                                     [](OIIO::ImageSpec& s) {
                                         s.attribute("Orientation", 6);
                                         s.attribute("Make", "Apple");
                                         s.attribute("Model", "Phone");
                                         s.attribute("ExposureTime", 0.01f);
                                         s.attribute("FNumber", 2.8f);
                                         s.attribute("Exif:PhotographicSensitivity", 400);
                                         s.attribute("Exif:ApertureValue", 3.0f);
                                         s.attribute("Exif:FocalLength", 35.0f);
                                         s.attribute("Exif:ColorSpace", 1);
                                     }));
    // The first round opens the file by path and the second hands over its bytes; both must report
    // the same type and properties.
    for (int fromData = 0; fromData < 2; ++fromData) {
        // The lambda keeps the file's content in a named string, because begin and end must come
        // from one and the same object.
        auto source = fromData ? ImageSource::createWithData(std::make_shared<const Bytes>(
                                     [&] { auto s = fixtures::readFile(path); return Bytes(s.begin(), s.end()); }()))
                               : ImageSource::createWithURL(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), "public.jpeg");
        auto props = source->properties();
        ASSERT_TRUE(props);
        // Orientation 6 asks for a quarter turn on display, yet the size reported is the stored 40
        // by 30. Whoever shows the picture has to apply the turn.
        EXPECT_EQ(props->find("PixelWidth")->toInt64(), 40);
        EXPECT_EQ(props->find("PixelHeight")->toInt64(), 30);
        EXPECT_EQ(props->find("Depth")->toInt64(), 8);
        EXPECT_EQ(props->find("Orientation")->toInt64(), 6);
        const Dictionary& tiff = dict(*props, "{TIFF}");
        EXPECT_EQ(tiff.find("Orientation")->toInt64(), 6);
        EXPECT_EQ(*tiff.find("Make")->string(), "Apple");
        const Dictionary& exif = dict(*props, "{Exif}");
        // The one sensitivity written, 400, comes back inside an array, so readers of
        // ISOSpeedRatings must not expect a bare number.
        ASSERT_TRUE(exif.find("ISOSpeedRatings") && exif.find("ISOSpeedRatings")->array());
        EXPECT_EQ(exif.find("ISOSpeedRatings")->array()->back().toInt64(), 400);
        // The values went in as floats, and 0.01f is not exactly 0.01 as a double, so they are
        // compared with a tolerance.
        EXPECT_NEAR(exif.find("ExposureTime")->toDouble(), 0.01, 1e-5);
        EXPECT_NEAR(exif.find("FNumber")->toDouble(), 2.8, 1e-6);
        EXPECT_NEAR(exif.find("ApertureValue")->toDouble(), 3.0, 1e-6);
        EXPECT_NEAR(exif.find("FocalLength")->toDouble(), 35.0, 1e-6);
        EXPECT_EQ(exif.find("ColorSpace")->toInt64(), 1);
    }
}

TEST(ImageSource, DecodesStoredPixelsAndTagsUntaggedAsSRGB) {
    fixtures::TempFolder tmp;
    const std::string path = tmp / "grey16.tif";
    // Each pixel encodes its own position, x * 1000 + y, so a swapped axis or byte order shows at
    // once.
    ASSERT_TRUE(fixtures::writeImage(path, 5, 4, 1, OIIO::TypeDesc::UINT16,
                                     [](int x, int y, int) { return x * 1000 + y; }));
    auto source = ImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.tiff");
    auto bitmap = source->createImage();
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(bitmap->bitsPerComponent, 16u);
    EXPECT_EQ(bitmap->colorModel, Bitmap::ColorModel::Gray);
    // Five pixels of two bytes with no padding. The index below relies on this: row 3, column 4 is
    // sample 19 and holds 4 * 1000 + 3 = 4003.
    EXPECT_EQ(bitmap->bytesPerRow, 10u);
    const auto* px = reinterpret_cast<const std::uint16_t*>(bitmap->data.get());
    EXPECT_EQ(px[3 * 5 + 4], 4003);
    ASSERT_TRUE(bitmap->colorSpace);
    EXPECT_EQ(bitmap->colorSpace->model(), ColorSpace::Model::Gray);
    // The grey colour space above is supplied for an untagged file. iccProfile still reports what
    // the file holds, which is nothing.
    EXPECT_FALSE(source->iccProfile());
}

TEST(ImageSource, ReportsCMYKAndEmbeddedProfiles) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeCMYKJPEG(tmp / "cmyk.jpg", 8, 8));
    auto cmyk = ImageSource::createWithURL(tmp / "cmyk.jpg");
    ASSERT_TRUE(cmyk);
    auto bitmap = cmyk->createImage();
    ASSERT_TRUE(bitmap.ok());
    // The file's model is told; its pixels come as RGB.
    EXPECT_EQ(*cmyk->properties()->find("ColorModel")->string(), "CMYK");
    EXPECT_EQ(bitmap->colorModel, Bitmap::ColorModel::RGB);

    const Bytes adobe = ColorSpace::adobeRGB1998()->iccProfile();
    ASSERT_TRUE(fixtures::writeImage(tmp / "adobe.tif", 4, 4, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 9; },
                                     [&](OIIO::ImageSpec& s) {
                                         // The profile is passed as an array of bytes whose length
                                         // is part of its type, so the size has to match the data.
                                         s.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(adobe.size())),
                                                     adobe.data());
                                     }));
    auto tagged = ImageSource::createWithURL(tmp / "adobe.tif");
    ASSERT_TRUE(tagged);
    ASSERT_TRUE(tagged->iccProfile());
    // The embedded profile must come back byte for byte, not as an equivalent one built anew.
    EXPECT_EQ(*tagged->iccProfile(), adobe);
    auto rgb = tagged->createImage();
    ASSERT_TRUE(rgb.ok());
    EXPECT_EQ(rgb->colorSpace->description(), "Adobe RGB (1998)");
    EXPECT_EQ(*tagged->properties()->find("ProfileName")->string(), "Adobe RGB (1998)");
}

TEST(ImageSource, ThumbnailsAreReducedFromTheFullImage) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeImage(tmp / "t.png", 400, 300, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int, int) { return x % 256; }));
    auto source = ImageSource::createWithURL(tmp / "t.png");
    ASSERT_TRUE(source);
    // The limit is for the long side: 400 becomes 100, and 300 follows in proportion, 300 * 100 /
    // 400 = 75.
    auto thumb = source->createThumbnail(100);
    ASSERT_TRUE(thumb.ok());
    EXPECT_EQ(thumb->width, 100u);
    EXPECT_EQ(thumb->height, 75u);
    auto whole = source->createThumbnail(1000);  // never enlarged
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->width, 400u);
}

// Damaged files give no image and say why; nothing crashes.
TEST(ImageSource, CorruptAndTruncatedFilesFail) {
    fixtures::TempFolder tmp;
    for (const char* ext : {"jpg", "png", "tif"}) {
        const std::string good = tmp / (std::string("good.") + ext);
        ASSERT_TRUE(fixtures::writeImage(good, 256, 256, 3, OIIO::TypeDesc::UINT8,
                                         [](int x, int y, int c) { return (x * 7 + y * 13 + c * 31) % 256; }));
        const std::string bytes = fixtures::readFile(good);
        // Half a file usually keeps its header, while a twentieth may lose it, so both ways of
        // failing are allowed for below.
        for (double keep : {0.5, 0.05}) {
            const std::string cut = tmp / ("cut" + std::to_string(int(keep * 100)) + "." + ext);
            fixtures::writeFile(cut, bytes.substr(0, std::size_t(double(bytes.size()) * keep)));
            auto source = ImageSource::createWithURL(cut);
            if (!source) continue;  // the header itself is cut: nothing to decode
            auto bitmap = source->createImage();
            // A partly decoded picture does not count as success: once the source has opened,
            // createImage must return an error, and one with a text to show.
            EXPECT_FALSE(bitmap.ok()) << cut;
            if (!bitmap.ok()) {
                EXPECT_FALSE(bitmap.error().localizedDescription().empty());
            }
        }
    }
    fixtures::writeFile(tmp / "garbage.jpg", "definitely not an image");
    EXPECT_FALSE(ImageSource::createWithURL(tmp / "garbage.jpg"));
    EXPECT_FALSE(ImageSource::createWithData(std::make_shared<const Bytes>(Bytes{1, 2, 3})));
    EXPECT_FALSE(ImageSource::createWithURL(tmp / "missing.png"));
}

TEST(ImageDestination, WritesProfileDepthAndMetadata) {
    fixtures::TempFolder tmp;
    Bitmap b;
    b.width = 3;
    b.height = 2;
    b.bitsPerComponent = 16;
    // Four samples of 16 bits make 64 bits, or 8 bytes a pixel, which gives the row of 3 * 8 bytes
    // below.
    b.bitsPerPixel = 64;
    b.bytesPerRow = 3 * 8;
    b.alphaInfo = kAlphaFirst;
    b.colorSpace = ColorSpace::proPhoto();
    // allocate takes no arguments, so the layout fields have to be set before it is called.
    ASSERT_TRUE(b.allocate());
    auto* p = reinterpret_cast<std::uint16_t*>(b.data.get());
    // The bitmap is alpha first, so each of the 3 * 2 pixels is alpha 65535, then red 100, green
    // 200 and blue 300. The four different values reveal any change of order in the file.
    for (int i = 0; i < 6; ++i) {
        p[i * 4] = 65535;
        p[i * 4 + 1] = 100;
        p[i * 4 + 2] = 200;
        p[i * 4 + 3] = 300;
    }
    Dictionary props{{"{TIFF}", Value(Dictionary{{"Make", Value("Maker")}, {"Software", Value("Graduon")}})},
                     {"{Exif}", Value(Dictionary{{"ISOSpeedRatings", Value(Array{Value(800)})},
                                                 {"ExposureTime", Value(0.5)}})}};
    const std::string path = tmp / "out.tif";
    ASSERT_TRUE(ImageDestination::writeBitmap(b, path, "public.tiff", &props).ok());
    auto source = ImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    auto back = source->createImage();
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->bitsPerComponent, 16u);
    EXPECT_EQ(back->samplesPerPixel(), 4u);
    const auto* q = reinterpret_cast<const std::uint16_t*>(back->data.get());
    EXPECT_EQ(q[0], 100);  // files keep colour first, alpha last
    EXPECT_EQ(q[3], 65535);
    EXPECT_EQ(back->colorSpace->description(), "ProPhoto RGB");
    auto readProps = source->properties();
    // EXIF is written from a source's EXIF block alone: values that only a
    // dictionary holds (another block's, an attribute's) are never made into tags.
    EXPECT_FALSE(dict(*readProps, "{TIFF}").find("Make"));
    EXPECT_FALSE(dict(*readProps, "{Exif}").find("ExposureTime"));
    // Camera RAW types are known for reading, but asking to write one must come back as an error.
    EXPECT_FALSE(ImageDestination::writeBitmap(b, tmp / "x.cr2", "com.canon.cr2-raw-image").ok());
}

// The options a destination reads from the dictionary: TIFF compression by
// code, the file's depth (which can lower the bitmap's, never raise it) and
// the lossy quality.
TEST(ImageDestination, CompressionDepthAndQualityComeFromTheProperties) {
    fixtures::TempFolder tmp;
    Bitmap b;
    b.width = 16;
    b.height = 8;
    b.bitsPerComponent = 16;
    b.bitsPerPixel = 48;
    b.bytesPerRow = 16 * 6;
    b.colorSpace = ColorSpace::sRGB();
    ASSERT_TRUE(b.allocate());
    auto* p = reinterpret_cast<std::uint16_t*>(b.data.get());
    // The largest value is 383 * 97 = 37151, which fits 16 bits, so the samples rise without
    // wrapping round.
    for (std::size_t i = 0; i < 16 * 8 * 3; ++i) p[i] = std::uint16_t(i * 97);
    // Without a code TIFF gets lzw, and so does the unknown code 99; 1, 8 and 32773 select none,
    // zip and packbits. Depth 8 lowers the 16-bit bitmap, while 32 leaves it at 16. For PNG the
    // compression code has no bearing, so a null name skips that check and the depth alone is
    // compared.
    const struct {
        const char* type;
        std::optional<std::int64_t> compression;
        std::optional<std::int64_t> depth;
        const char* expectedCompression;  // as the decoder names it
        OIIO::TypeDesc expectedFormat;
    } cases[] = {
        {"public.tiff", std::nullopt, std::nullopt, "lzw", OIIO::TypeDesc::UINT16},
        {"public.tiff", 1, 16, "none", OIIO::TypeDesc::UINT16},
        {"public.tiff", 8, 8, "zip", OIIO::TypeDesc::UINT8},
        {"public.tiff", 32773, 16, "packbits", OIIO::TypeDesc::UINT16},
        {"public.tiff", 99, 32, "lzw", OIIO::TypeDesc::UINT16},
        {"public.png", 1, 8, nullptr, OIIO::TypeDesc::UINT8},
    };
    int n = 0;
    for (const auto& c : cases) {
        Dictionary props;
        Dictionary tiff;
        if (c.compression) tiff.set("Compression", Value(*c.compression));
        // Set even when it is empty, so the first case also shows that a TIFF block without a
        // Compression entry leads to the default.
        props.set("{TIFF}", Value(tiff));
        if (c.depth) props.set("Depth", Value(*c.depth));
        // The counter gives every case a file of its own, so no case can read what an earlier one
        // wrote. Wrapping the literal in std::string makes this a comparison of text, not of
        // pointers.
        const std::string path = tmp / ("out" + std::to_string(n++) + (c.type == std::string("public.png") ? ".png" : ".tif"));
        ASSERT_TRUE(ImageDestination::writeBitmap(b, path, c.type, &props).ok()) << path;
        // Opened with the image library directly, to see the depth and compression of the file
        // itself and not those of a bitmap ImageSource has made from it.
        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in) << path;
        EXPECT_EQ(in->spec().format, c.expectedFormat) << path;
        if (c.expectedCompression) EXPECT_EQ(in->spec().get_string_attribute("compression"), c.expectedCompression) << path;
        // The library looks names up without regard to case, so its own compression string would
        // match too. Asking for an INT leaves just a number copied from the dictionary.
        EXPECT_FALSE(in->spec().find_attribute("Compression", OIIO::TypeDesc::INT)) << "an option, never a tag";
    }

    // Quality: the dictionary's entry replaces the argument.
    b.bitsPerComponent = 8;
    // The 16-bit buffer is now read as 8-bit samples: 8 rows of 48 bytes use the first 384 of its
    // 768 bytes. The picture means nothing, but both files are made from the same one.
    b.bitsPerPixel = 24;
    b.bytesPerRow = 16 * 3;
    const std::string low = tmp / "low.jpg", high = tmp / "high.jpg";
    Dictionary lowQuality{{"kCGImageDestinationLossyCompressionQuality", Value(0.1)}};
    // The argument asks for 1.0 and the dictionary for 0.1. If the argument won, the two files
    // would be the same size and the comparison below would fail.
    ASSERT_TRUE(ImageDestination::writeBitmap(b, low, "public.jpeg", &lowQuality, 1.0).ok());
    ASSERT_TRUE(ImageDestination::writeBitmap(b, high, "public.jpeg", nullptr, 1.0).ok());
    EXPECT_LT(std::filesystem::file_size(low), std::filesystem::file_size(high));
}

// The RAW road checks its overridden size against the decoder's unrotated
// visible size, so the source must report that, not a turned size.
TEST(ImageSource, CameraRawReportsTheDecodersUnrotatedSize) {
    fixtures::TempFolder tmp;
    vx::test::DngSpec spec;
    // Orientation 6 stands for a quarter turn, so a source reporting the turned size would say 48
    // by 64.
    spec.orientation = 6;
    ASSERT_TRUE(vx::test::writeDng(tmp / "portrait.dng", vx::test::LinearImage::filled(64, 48, {0.2f, 0.2f, 0.2f}), spec).ok());
    auto source = ImageSource::createWithURL(tmp / "portrait.dng");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "com.adobe.raw-image");
    EXPECT_TRUE(TypeIdentifiers::isCameraRaw(*source->type()));
    auto props = source->properties();
    EXPECT_EQ(props->find("PixelWidth")->toInt64(), 64);
    EXPECT_EQ(props->find("PixelHeight")->toInt64(), 48);

    const std::string bytes = fixtures::readFile(tmp / "portrait.dng");
    auto fromData = ImageSource::createWithData(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(fromData);
    // Bytes bring no extension along, and a DNG is a TIFF container, so the RAW type has to be
    // found from the content.
    EXPECT_EQ(fromData->type(), "com.adobe.raw-image");
    EXPECT_EQ(fromData->properties()->find("PixelWidth")->toInt64(), 64);
}

// Four patches side by side, 16 pixels each (JPEG blocks of their own): cyan
// ink, magenta ink, full black and bare paper.
namespace {
// The inks are in the order cyan, magenta, yellow, black, and 255 is full ink.
const fixtures::Inks kPatchInks[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}};
// Columns 0 to 15 are patch 0 and 48 to 63 patch 3. The minimum keeps columns from 64 on inside
// the array, as more paper.
fixtures::Inks patches(int x, int) { return kPatchInks[std::min(x / 16, 3)]; }

// The RGB of a patch's middle pixel in 0..1.
std::array<double, 3> patchColour(const Bitmap& b, int patch) {
    // Holds for 16-bit RGB without alpha, three samples to a pixel, and an image of at least 9
    // rows. Row 8 is the middle of the 16 written; patch 2, for example, is read at column 2 * 16
    // + 8 = 40.
    const auto* row = reinterpret_cast<const std::uint16_t*>(b.data.get() + 8 * b.bytesPerRow);
    const std::size_t x = std::size_t(patch * 16 + 8);
    return {row[x * 3] / 65535.0, row[x * 3 + 1] / 65535.0, row[x * 3 + 2] / 65535.0};
}
}  // namespace

TEST(ImageSource, CMYKJPEGsGoThroughTheirProfileAndKnowInvertedInks) {
    fixtures::TempFolder tmp;
    // This profile exchanges cyan and magenta, so the colours tell whether it was used: if it were
    // ignored, cyan ink would still come out cyan.
    const std::vector<unsigned char> exchanged = fixtures::cyanMagentaExchangedProfile();
    using RGB = std::array<double, 3>;
    struct Case {
        const char* name;
        bool adobeMarker;
        bool withProfile;
        const char* space;  // in the description of the result's colour space
        RGB cyan, magenta;  // what the first two patches become
    };
    // Without a profile the inks convert plainly into sRGB; with one, cyan ink
    // comes out magenta, in Adobe RGB's numbers for sRGB's magenta and cyan.
    for (const Case& c : std::vector<Case>{
             {"inverted inks (Adobe marker), no profile", true, false, "sRGB", {0, 1, 1}, {1, 0, 1}},
             {"plain inks, no profile", false, false, "sRGB", {0, 1, 1}, {1, 0, 1}},
             {"inverted inks with a profile", true, true, "Adobe", {0.859, 0.01, 0.981}, {0.565, 1, 1}},
             {"plain inks with a profile", false, true, "Adobe", {0.859, 0.01, 0.981}, {0.565, 1, 1}},
         }) {
        SCOPED_TRACE(c.name);
        // Every case overwrites this file, so after the loop it holds the last one, plain inks
        // with a profile. The cut-off check below starts from that file.
        const std::string path = tmp / "patches.jpg";
        ASSERT_TRUE(fixtures::writeCMYKJPEG(path, 64, 16, patches, c.adobeMarker,
                                            c.withProfile ? exchanged : std::vector<unsigned char>()));
        auto source = ImageSource::createWithURL(path);
        ASSERT_TRUE(source);
        auto bitmap = source->createImage();
        ASSERT_TRUE(bitmap.ok()) << bitmap.error().localizedDescription();
        EXPECT_EQ(bitmap->colorModel, Bitmap::ColorModel::RGB);
        EXPECT_EQ(bitmap->bitsPerComponent, 16u);
        ASSERT_TRUE(bitmap->colorSpace);
        EXPECT_NE(bitmap->colorSpace->description().find(c.space), std::string::npos) << bitmap->colorSpace->description();
        const double tolerance = 0.05;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(patchColour(*bitmap, 0)[k], c.cyan[k], tolerance) << "cyan ink, channel " << k;
            EXPECT_NEAR(patchColour(*bitmap, 1)[k], c.magenta[k], tolerance) << "magenta ink, channel " << k;
            // Black and paper are expected alike in all four cases, which exposes inks read the
            // wrong way round: paper would turn into four full inks and come out black.
            EXPECT_NEAR(patchColour(*bitmap, 2)[k], 0.0, tolerance) << "black ink, channel " << k;
            EXPECT_NEAR(patchColour(*bitmap, 3)[k], 1.0, tolerance) << "paper, channel " << k;
        }
        // A thumbnail comes the same way.
        auto small = source->createThumbnail(32);
        ASSERT_TRUE(small.ok());
        EXPECT_EQ(small->width, 32u);
        EXPECT_EQ(small->colorModel, Bitmap::ColorModel::RGB);
    }
    // A cut-off CMYK JPEG is damaged, like any other: the JPEG library's
    // errors come back to the decoder.
    const std::string whole = fixtures::readFile(tmp / "patches.jpg");
    // The start-of-scan marker ends the headers. Keeping everything before it and half of what
    // follows lets the source open, so the failure has to come from decoding: with the marker at
    // 1000 in a file of 3000 bytes, 2000 remain.
    const std::size_t scan = whole.find("\xFF\xDA");  // the compressed data follows
    ASSERT_NE(scan, std::string::npos);
    fixtures::writeFile(tmp / "cut.jpg", whole.substr(0, scan + (whole.size() - scan) / 2));
    auto cut = ImageSource::createWithURL(tmp / "cut.jpg");
    ASSERT_TRUE(cut);
    auto damaged = cut->createImage();
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().localizedDescription(), kDecoderDamagedText);

    // The plain conversion itself, exactly.
    EXPECT_EQ(CMYKJPEGDecoder::plainInkToRGB(0, 0, 0, 0), (std::array<std::uint16_t, 3>{65535, 65535, 65535}));
    EXPECT_EQ(CMYKJPEGDecoder::plainInkToRGB(255, 0, 0, 0), (std::array<std::uint16_t, 3>{0, 65535, 65535}));
    EXPECT_EQ(CMYKJPEGDecoder::plainInkToRGB(0, 0, 0, 255), (std::array<std::uint16_t, 3>{0, 0, 0}));
}

// The DCT scaling takes the largest reduction that still covers the asked side.
TEST(ReducedDecoder, JpegScaleIsTheLargestThatCoversTheSide) {
    struct Case {
        std::size_t longSide, minimumSide;
        int denominator;
    };
    // The denominators are 1, 2, 4 and 8. For 6000 an eighth is 750, which covers 750 but not 751,
    // so that one needs a quarter, 1500. A side is rounded up: 100 / 8 = 12.5 gives 13, enough for
    // 13 but not for 14. Asking for more than 6000 gives full size.
    for (const Case& c : {Case{6000, 1440, 4}, Case{6000, 750, 8}, Case{6000, 751, 4}, Case{6000, 1501, 2},
                          Case{6000, 3001, 1}, Case{6000, 9000, 1}, Case{100, 13, 8}, Case{100, 14, 4}})
        EXPECT_EQ(ReducedDecoder::jpegScaleDenominator(c.longSide, c.minimumSide), c.denominator)
            << c.longSide << " " << c.minimumSide;
}

// A JPEG is decoded at the reduced size itself, from a file or from bytes,
// and looks like the photo; other formats come reduced to the asked side.
TEST(ImageSource, ReducedImageSizesAndContent) {
    fixtures::TempFolder tmp;
    // Red runs from 0 to 255 across 800 columns and green down 600 rows, while blue stays at 128,
    // so position can be read from colour.
    auto ramp = [](int x, int y, int c) { return c == 0 ? x * 255 / 799 : c == 1 ? y * 255 / 599 : 128; };
    ASSERT_TRUE(fixtures::writeImage(tmp / "r.jpg", 800, 600, 3, OIIO::TypeDesc::UINT8, ramp,
                                     [](OIIO::ImageSpec& s) { s.attribute("CompressionQuality", 95); }));
    const std::string bytes = fixtures::readFile(tmp / "r.jpg");
    struct Case {
        std::size_t minimumSide, width, height;
    };
    for (int fromData = 0; fromData < 2; ++fromData) {
        auto source = fromData ? ImageSource::createWithData(std::make_shared<const Bytes>(bytes.begin(), bytes.end()))
                               : ImageSource::createWithURL(tmp / "r.jpg");
        ASSERT_TRUE(source);
        // The size asked for is a minimum, and a JPEG may come back larger: 100 is met by an
        // eighth, 150 by a quarter (200), 300 by a half (400). 500 needs the whole 800, and 5000
        // does not enlarge it.
        for (const Case& c : {Case{100, 100, 75}, Case{150, 200, 150}, Case{300, 400, 300}, Case{500, 800, 600},
                              Case{5000, 800, 600}}) {
            auto reduced = source->createReducedImage(c.minimumSide);
            ASSERT_TRUE(reduced.ok()) << c.minimumSide;
            EXPECT_EQ(reduced->width, c.width) << c.minimumSide;
            EXPECT_EQ(reduced->height, c.height) << c.minimumSide;
            EXPECT_EQ(reduced->colorModel, Bitmap::ColorModel::RGB);
            ASSERT_TRUE(reduced->colorSpace);
            // The ramp survives: red follows x, green follows y.
            const std::size_t x = reduced->width * 3 / 4, y = reduced->height / 4;
            // Three quarters across and one quarter down, red should be near 191 and green near
            // 64. A mirrored picture or exchanged channels would miss by far more than the 12
            // allowed for JPEG loss and averaging.
            const std::uint8_t* p = reduced->data.get() + y * reduced->bytesPerRow + x * 3;
            EXPECT_NEAR(p[0], 255.0 * 0.75, 12) << c.minimumSide;
            EXPECT_NEAR(p[1], 255.0 * 0.25, 12) << c.minimumSide;
            EXPECT_NEAR(p[2], 128, 12) << c.minimumSide;
        }
    }
    // No DCT scaling: a PNG and a CMYK JPEG are decoded whole and reduced.
    ASSERT_TRUE(fixtures::writeImage(tmp / "r.png", 400, 300, 3, OIIO::TypeDesc::UINT8, ramp));
    ASSERT_TRUE(fixtures::writeCMYKJPEG(tmp / "cmyk.jpg", 400, 300));
    for (const char* name : {"r.png", "cmyk.jpg"}) {
        auto source = ImageSource::createWithURL(tmp / name);
        ASSERT_TRUE(source) << name;
        auto reduced = source->createReducedImage(100);
        ASSERT_TRUE(reduced.ok()) << name;
        EXPECT_EQ(reduced->width, 100u) << name;
        EXPECT_EQ(reduced->height, 75u) << name;
    }
}

// A camera RAW file without a preview of its own is developed at half size.
TEST(ImageSource, ReducedCameraRawIsAHalfSizeDevelopment) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(vx::test::writeDng(tmp / "grey.dng", vx::test::LinearImage::filled(64, 48, {0.2f, 0.2f, 0.2f}),
                                   vx::test::DngSpec{}).ok());
    auto source = ImageSource::createWithURL(tmp / "grey.dng");
    ASSERT_TRUE(source);
    // The side asked for is 16, but the result is half of 64 by 48 and is not reduced further, so
    // callers must accept a larger image.
    auto reduced = source->createReducedImage(16);
    ASSERT_TRUE(reduced.ok());
    EXPECT_EQ(reduced->width, 32u);
    EXPECT_EQ(reduced->height, 24u);
    EXPECT_EQ(reduced->bitsPerComponent, 8u);
    // Grey stays grey: the camera's white balance is applied.
    const std::uint8_t* p = reduced->data.get() + 12 * reduced->bytesPerRow + 16 * 3;
    EXPECT_NEAR(p[0], p[1], 8);
    EXPECT_NEAR(p[2], p[1], 8);
    // An all-black picture would pass the two grey checks above, so some brightness is required
    // too.
    EXPECT_GT(p[1], 20);
}

// A damaged JPEG gives an error or a picture, never a crash; one cut inside
// its header gives an error.
TEST(ImageSource, ReducedImageOfADamagedJpeg) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeImage(tmp / "good.jpg", 256, 256, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return (x * 7 + y * 13 + c * 31) % 256; }));
    const std::string bytes = fixtures::readFile(tmp / "good.jpg");
    for (double keep : {0.5, 0.2}) {
        const std::string cut = tmp / ("cut" + std::to_string(int(keep * 100)) + ".jpg");
        fixtures::writeFile(cut, bytes.substr(0, std::size_t(double(bytes.size()) * keep)));
        // The result is dropped on purpose, since an error and a partial picture are both accepted
        // here. The test is that the call returns.
        if (auto source = ImageSource::createWithURL(cut)) (void)source->createReducedImage(64);
    }
    // The quantisation and Huffman tables alone take more than 200 bytes, so the cut falls before
    // any pixel data.
    Bytes header(bytes.begin(), bytes.begin() + 200);
    // Called directly, because a source might refuse such a short file before the decoder is
    // reached. The callback supplies memory of the size the decoder asks for and hands over
    // ownership with it: Data carries Bitmap::Free as its deleter, which has to suit memory from
    // malloc.
    auto reduced = ReducedDecoder::jpeg({}, header.data(), header.size(), 64,
                                        [](std::size_t n) { return Bitmap::Data(static_cast<std::uint8_t*>(std::malloc(n)), Bitmap::Free{}); });
    EXPECT_FALSE(reduced.ok());
}
