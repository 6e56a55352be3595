// Photographs in each common camera format (JPEG, PNG, TIFF, HEIC) through
// `quenara --batch`, each result held against an independent truth: the
// preset the ISO range names, LittleCMS's conversion of the values written,
// and the tags exiftool reads in the source.

#include "RoadSupport.h"

#include "support/BlockDamagePhotos.h"
#include "support/CMYKProfile.h"
#include "support/CameraBlockPhotos.h"
#include "support/CameraTags.h"
#include "support/DngWriter.h"
#include "support/HeifWriter.h"
#include "support/LargeMetadataPhotos.h"
#include "support/ResolutionPhotos.h"
#include "support/XMPScreenPhotos.h"

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

using namespace road;

class FormatsRoadTest : public ScratchRoadTest {
protected:
    FormatsRoadTest() : ScratchRoadTest("quenara-formats") {}

    // Writes tags with exiftool (installed by scripts/setup); a missing
    // exiftool fails the test.
    void exiftool(const fs::path& file, const std::vector<std::string>& assignments) {
        std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original"};
        args.insert(args.end(), assignments.begin(), assignments.end());
        args.push_back(file.string());
        Outcome r = runProcess(args, {}, root);
        ASSERT_EQ(r.status, 0) << "exiftool: " << r.err;
    }
};

// The scene as 8-bit samples for the HEIC writer.
std::vector<std::uint16_t> samples(const Scene& s, int bits) {
    const double top = double((1 << bits) - 1);
    std::vector<std::uint16_t> out(s.rgb.size());
    for (std::size_t i = 0; i < s.rgb.size(); ++i) out[i] = std::uint16_t(std::lround(s.rgb[i] * top));
    return out;
}

// One photograph of the scene in the format the name ends with, with the profile given.
void writePhoto(const Scene& s, const fs::path& path, const std::vector<unsigned char>& icc = {}) {
    if (path.extension() == ".heic") {
        ASSERT_EQ(fixtures::writeHEIC(path.string(), s.width, s.height, 8, samples(s, 8), icc), "");
        return;
    }
    OIIO::ImageSpec spec(s.width, s.height, 3, OIIO::TypeDesc::UINT8);
    if (!icc.empty()) spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(icc.size())), icc.data());
    if (path.extension() == ".jpg") spec.attribute("CompressionQuality", 100);
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out && out->open(path.string(), spec)) << path;
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, s.rgb.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

const char* const kFormats[] = {"jpg", "png", "tif", "heic"};

TEST_F(FormatsRoadTest, TheIsoOfEveryFormatChoosesThePresetOfItsRangeAndApplesTheirsFromTheirOwnRange) {
    const Scene scene = Scene::make(96, 64).noisy(0.05f, 7);
    struct Case {
        std::string file, make, iso, preset;
        std::vector<std::string> more = {};
    };
    std::vector<Case> cases;
    for (const char* format : kFormats)
        cases.push_back({std::string("iso3200_") + format + "." + format, "Canon", "3200", "ISO 3200"});
    // ISO 125 is "ISO 400" for other cameras; Apple's range for it is "ISO 1600".
    cases.push_back({"apple125.heic", "Apple", "125", "ISO 1600"});
    cases.push_back({"apple125_jpg.jpg", "Apple", "125", "ISO 1600"});
    // The maker is EXIF's, whatever another program wrote in the XMP packet;
    // so is the orientation, which leaves the result unturned.
    for (const char* format : {"jpg", "png", "tif"})
        cases.push_back({std::string("apple320_xmp_") + format + "." + format,
                         "Apple",
                         "320",
                         "ISO 3200",
                         {"-XMP-tiff:Make=Canon", "-EXIF:Orientation#=1", "-XMP-tiff:Orientation#=6"}});
    std::vector<std::string> files;
    for (const Case& c : cases) {
        writePhoto(scene, in(c.file));
        std::vector<std::string> assignments = {"-EXIF:Make=" + c.make, "-Model=Test", "-ISO=" + c.iso};
        assignments.insert(assignments.end(), c.more.begin(), c.more.end());
        exiftool(in(c.file), assignments);
        ASSERT_EQ(tag(in(c.file), "ISO"), c.iso) << c.file;
        files.push_back(in(c.file).string());
    }
    // Every result as a 16-bit TIFF, so a preset's difference is never lost to rounding.
    const std::vector<std::string> common = {"--format", "tiff", "--depth", "16"};
    Outcome automatic = batch(root / "auto", files, common);
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    std::map<std::string, fs::path> byPreset;
    for (const std::string preset : {"ISO 3200", "ISO 1600", "Unknown ISO"}) {
        std::vector<std::string> options = common;
        options.insert(options.end(), {"--preset", preset});
        byPreset[preset] = root / ("named " + preset);
        Outcome named = batch(byPreset[preset], files, options);
        ASSERT_EQ(named.status, 0) << named.err;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string result = fs::path(c.file).stem().string() + ".tif";
        const Picture chosen = readPicture(root / "auto" / result);
        ASSERT_FALSE(chosen.pixels.empty());
        EXPECT_EQ(chosen.width, scene.width) << "turned";
        EXPECT_EQ(chosen.pixels, readPicture(byPreset[c.preset] / result).pixels) << "not the preset " << c.preset;
        EXPECT_GT(meanAbsoluteDifference(chosen.pixels, readPicture(byPreset["Unknown ISO"] / result).pixels), 1e-4)
            << "the ISO was not read";
    }
}

// The truth: LittleCMS's sRGB for values in a profile (grey: one value), clipped to what sRGB holds.
std::array<double, 3> toSRGB(const std::vector<unsigned char>& icc, const std::array<double, 3>& values, bool grey) {
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, to, TYPE_RGB_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    std::array<double, 3> out{};
    cmsDoTransform(t, values.data(), out.data(), 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    for (double& v : out) v = std::clamp(v, 0.0, 1.0);
    return out;
}

// Flat patches of saturated and middle colours, 32 pixels a side, at 8 bits.
const std::vector<std::array<double, 3>> kPatches = {{1.0, 0.0, 0.0},  {0.0, 1.0, 0.0},  {0.0, 0.0, 1.0},
                                                     {0.85, 0.2, 0.6}, {0.2, 0.7, 0.75}, {0.5, 0.5, 0.5}};

Scene patchScene() {
    Scene scene{32 * int(kPatches.size()), 32, {}};
    scene.rgb.resize(std::size_t(scene.width) * scene.height * 3);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            for (int c = 0; c < 3; ++c)
                scene.rgb[(std::size_t(y) * scene.width + x) * 3 + c] =
                    float(std::round(kPatches[std::size_t(x / 32)][std::size_t(c)] * 255.0) / 255.0);
    return scene;
}

TEST_F(FormatsRoadTest, DisplayP3PhotosOfEveryFormatMatchTheirColourManagedTruth) {
    const std::vector<std::array<double, 3>>& patches = kPatches;
    const Scene scene = patchScene();
    const auto p3 = fixtures::displayP3Profile();
    std::vector<std::string> files;
    for (const char* format : kFormats) {
        const fs::path file = in(std::string("p3_") + format + "." + format);
        writePhoto(scene, file, p3);
        files.push_back(file.string());
    }
    Outcome r = batch(root / "out", files, {"--format", "tiff", "--depth", "16", "--color-space", "srgb"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const Picture p = readPicture(root / "out" / (std::string("p3_") + format + ".tif"));
        ASSERT_EQ(p.width, scene.width);
        double worst = 0;
        for (std::size_t i = 0; i < patches.size(); ++i) {
            std::array<double, 3> written;
            for (int c = 0; c < 3; ++c)
                written[std::size_t(c)] = std::round(patches[i][std::size_t(c)] * 255.0) / 255.0;
            const auto truth = toSRGB(p3, written, false);
            const std::size_t at = (std::size_t(16) * p.width + i * 32 + 16) * 3;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p.pixels[at + std::size_t(c)] - truth[std::size_t(c)]) * 255.0);
        }
        std::printf("[ figures  ] Display P3 %s: largest error %.2f levels of 255\n", format, worst);
        // JPEG's own compression of saturated patches costs a level or two.
        EXPECT_LE(worst, 2.5);
    }
}

TEST_F(FormatsRoadTest, TheSourcesTagsReachTheResultWhateverItsFormat) {
    const Scene scene = Scene::make(64, 48);
    const std::vector<std::string> assignments = {"-Make=Quenara Labs",
                                                  "-Model=Road R2",
                                                  "-DateTimeOriginal=2026:05:06 07:08:09",
                                                  "-ExposureTime=1/60",
                                                  "-FNumber=2.8",
                                                  "-ISO=3200",
                                                  "-FocalLength=35",
                                                  "-LensModel=Road 35mm",
                                                  "-GPSLatitude=48.5",
                                                  "-GPSLatitudeRef=N",
                                                  "-GPSLongitude=2.25",
                                                  "-GPSLongitudeRef=E",
                                                  "-Artist=A. Photographer",
                                                  "-Copyright=(c) 2026 A. Photographer",
                                                  "-IPTC:Keywords=harbour",
                                                  "-XMP-dc:Title=Harbour at dawn"};
    // Read from the EXIF block itself, not from the text entries a PNG may also hold.
    const std::vector<std::string> tags = {"EXIF:Make",           "EXIF:Model",        "EXIF:DateTimeOriginal",
                                           "EXIF:ExposureTime",   "EXIF:FNumber",      "EXIF:ISO",
                                           "EXIF:FocalLength",    "EXIF:LensModel",    "EXIF:GPSLatitude",
                                           "EXIF:GPSLatitudeRef", "EXIF:GPSLongitude", "EXIF:GPSLongitudeRef",
                                           "EXIF:Artist",         "EXIF:Copyright",    "IPTC:Keywords",
                                           "XMP-dc:Title"};
    std::vector<std::string> files;
    for (const char* format : kFormats) {
        const fs::path file = in(std::string("tagged_") + format + "." + format);
        writePhoto(scene, file);
        exiftool(file, assignments);
        files.push_back(file.string());
    }
    Outcome r = batch(root / "out", files);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const fs::path source = in(std::string("tagged_") + format + "." + format);
        // HEIC results are TIFFs; the others keep their format.
        const std::string ext = std::string(format) == "heic" ? "tif" : format;
        const fs::path result = root / "out" / (std::string("tagged_") + format + "." + ext);
        ASSERT_TRUE(fs::exists(result));
        int held = 0, reached = 0;
        for (const std::string& name : tags) {
            const std::string expected = tag(source, name);
            if (expected.empty()) continue;  // a block this format has no place for
            ++held;
            const std::string got = tag(result, name);
            EXPECT_EQ(got, expected) << name;
            reached += got == expected;
        }
        std::printf("[ figures  ] %s: %d of the source's %d tags reach the result\n", format, reached, held);
        // Only HEIC has no IPTC block; everything else is held.
        EXPECT_GE(held, std::string(format) == "heic" ? 15 : 16);
        // The result's own orientation and software.
        const std::string orientation = tag(result, "Orientation");
        EXPECT_TRUE(orientation.empty() || orientation == "Horizontal (normal)") << orientation;
        EXPECT_TRUE(tag(result, "EXIF:Software").starts_with("Quenara ")) << tag(result, "EXIF:Software");
    }
}

TEST_F(FormatsRoadTest, ATenBitHeicKeepsItsLevelsInA16BitResult) {
    // Grey patches at ten-bit levels that eight bits place 1.2 to 1.8 levels away.
    const std::vector<int> levels = {202, 403, 603, 801};
    const int side = 32, width = side * int(levels.size());
    std::vector<std::uint16_t> rgb(std::size_t(width) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint16_t(levels[std::size_t(x / side)]);
    ASSERT_EQ(fixtures::writeHEIC(in("deep.heic").string(), width, side, 10, rgb), "");
    Outcome r = batch(root / "default", {in("deep.heic").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // With more than 8 bits in the source, the default result has 16.
    EXPECT_EQ(readPicture(root / "default" / "deep.tif").bits, 16);

    r = batch(root / "out", {in("deep.heic").string()}, {"--depth", "16", "--format", "tiff"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture p = readPicture(root / "out" / "deep.tif");
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.bits, 16);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const float v = p.pixels[(std::size_t(side / 2) * width + i * side + side / 2) * 3];
        EXPECT_NEAR(v * 1023.0, levels[i], 0.5) << "level " << levels[i];
    }
}

// A CMYK TIFF of four ink patches (cyan, magenta, yellow, black at 60 %),
// 8 or 16 bits a sample, with the profile given.
void writeCMYKTIFF(const fs::path& path, int bits, const std::vector<unsigned char>& icc) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    const int w = 256, h = 64;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    if (!icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    std::vector<std::uint16_t> deep(std::size_t(w) * 4);
    std::vector<std::uint8_t> shallow(deep.size());
    const double full = bits == 16 ? 65535.0 : 255.0;
    for (int x = 0; x < w; ++x) {
        const int patch = x / 64;
        for (int c = 0; c < 4; ++c) {
            const std::size_t i = std::size_t(x) * 4 + std::size_t(c);
            deep[i] = std::uint16_t(c == patch ? std::lround((patch == 3 ? 0.6 : 1.0) * full) : 0);
            shallow[i] = std::uint8_t(deep[i]);
        }
    }
    void* row = bits == 16 ? static_cast<void*>(deep.data()) : static_cast<void*>(shallow.data());
    for (int y = 0; y < h; ++y) ASSERT_EQ(TIFFWriteScanline(t, row, std::uint32_t(y), 0), 1);
    TIFFClose(t);
}

TEST_F(FormatsRoadTest, CMYKTiffsOpenWithAndWithoutAProfile) {
    writeCMYKTIFF(in("plain.tif"), 8, {});
    writeCMYKTIFF(in("profiled.tif"), 8, fixtures::cyanMagentaExchangedProfile());
    writeCMYKTIFF(in("plain16.tif"), 16, {});
    writeCMYKTIFF(in("profiled16.tif"), 16, fixtures::cyanMagentaExchangedProfile());
    Outcome r = batch(root / "out",
                      {in("plain.tif").string(), in("profiled.tif").string(), in("plain16.tif").string(),
                       in("profiled16.tif").string()},
                      {"--depth", "16", "--color-space", "srgb"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The plain conversion: cyan ink takes the red away, and so on; 60 % black leaves 40 % grey.
    // Through the profile, cyan and magenta inks exchange their colours.
    struct Case {
        const char* file;
        std::array<std::array<float, 3>, 4> colours;
    };
    const std::array<std::array<float, 3>, 4> plain = {{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0.4f, 0.4f, 0.4f}}};
    const std::array<std::array<float, 3>, 4> exchanged = {{{1, 0, 1}, {0, 1, 1}, {1, 1, 0}, {0.4f, 0.4f, 0.4f}}};
    for (const Case& c : {Case{"plain.tif", plain}, Case{"profiled.tif", exchanged}, Case{"plain16.tif", plain},
                          Case{"profiled16.tif", exchanged}}) {
        SCOPED_TRACE(c.file);
        const Picture p = readPicture(root / "out" / c.file);
        ASSERT_EQ(p.width, 256);
        for (std::size_t patch = 0; patch < 4; ++patch)
            for (std::size_t ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(p.pixels[(std::size_t(32) * 256 + patch * 64 + 32) * 3 + ch], c.colours[patch][ch], 0.03)
                    << "patch " << patch << " channel " << ch;
    }
}

// Every camera tag of the table comes back from each result of the batch as
// the source holds it; HEIC and DNG files with a lens-range tag (LensInfo) (the
// default TIFF results of phones and cameras) are written with theirs.
TEST_F(FormatsRoadTest, CameraTagsOfEveryTypeReachEveryResultAndALensInfoTagWritesEveryFormat) {
    const Scene scene = Scene::make(64, 48);
    std::vector<std::string> files;
    for (const char* format : {"jpg", "tif", "png"}) {
        const fs::path file = in(std::string("table_") + format + "." + format);
        writePhoto(scene, file);
        ASSERT_TRUE(fixtures::writeCameraTags(file.string()));
        files.push_back(file.string());
    }
    writePhoto(scene, in("phone.heic"));
    auto linear = vx::test::LinearImage::filled(64, 48, {0.4f, 0.5f, 0.3f});
    ASSERT_TRUE(vx::test::writeDng(in("camera.dng").string(), linear, vx::test::DngSpec()));
    for (const char* name : {"phone.heic", "camera.dng"}) {
        exiftool(in(name), {"-LensInfo=24 70 2.8 4", "-LensModel=Zoom 24-70"});
        files.push_back(in(name).string());
    }
    Outcome r = batch(root / "out", files);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* format : {"jpg", "tif", "png"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("table_") + format + "." + format;
        const auto differing = fixtures::differingCameraTags(in(name).string(), (root / "out" / name).string());
        std::printf("[ figures  ] batch %s: %zu of the table's %zu tags as the source's\n", format,
                    fixtures::cameraTags().size() - differing.size(), fixtures::cameraTags().size());
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
    for (const char* name : {"phone.heic", "camera.dng"}) {
        SCOPED_TRACE(name);
        const fs::path result = root / "out" / (fs::path(name).stem().string() + ".tif");
        ASSERT_TRUE(fs::exists(result));
        EXPECT_EQ(tag(result, "LensInfo"), tag(in(name), "LensInfo"));
        EXPECT_EQ(tag(result, "LensModel"), "Zoom 24-70");
    }
}

// Adobe RGB (1998) made with LittleCMS: its primaries, D65 white and a 563/256 gamma.
std::vector<unsigned char> adobeRGBProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return fixtures::profileBytes(profile);
}

// A grey profile of gamma 1.8 on D50, as scanners and older grey photos carry.
std::vector<unsigned char> greyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return fixtures::profileBytes(profile);
}

// A lossless WebP of the scene whose container carries the profile (an ICCP
// chunk behind a VP8X header), as cameras' and browsers' WebP files do.
void writeWebP(const Scene& s, const fs::path& path, const std::vector<unsigned char>& icc) {
    const fs::path plain = path.string() + ".plain.webp";
    OIIO::ImageSpec spec(s.width, s.height, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("compression", "lossless");
    auto out = OIIO::ImageOutput::create(plain.string());
    ASSERT_TRUE(out && out->open(plain.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, s.rgb.data())) << out->geterror();
    ASSERT_TRUE(out->close());
    const std::string bytes = readText(plain);
    ASSERT_GT(bytes.size(), 20u);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    };
    auto le24 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF)};
    };
    std::string header = "VP8X" + le32(10) + std::string(1, char(0x20)) + std::string(3, '\0') +
                         le24(std::uint32_t(s.width - 1)) + le24(std::uint32_t(s.height - 1));
    std::string profile = "ICCP" + le32(std::uint32_t(icc.size())) + std::string(icc.begin(), icc.end());
    if (icc.size() % 2) profile += '\0';
    const std::string image = bytes.substr(12);  // the VP8L chunk
    const std::string body = "WEBP" + header + profile + image;
    std::ofstream file(path, std::ios::binary);
    file << "RIFF" << le32(std::uint32_t(body.size())) << body;
}

TEST_F(FormatsRoadTest, AWebPsAndAGreyHeicsProfilesAreHonouredAsLittleCMSConvertsThem) {
    const std::vector<std::array<double, 3>>& patches = kPatches;
    const Scene scene = patchScene();
    const auto adobe = adobeRGBProfile();
    writeWebP(scene, in("adobe.webp"), adobe);

    // Grey levels through a grey profile, in a monochrome HEIC.
    const std::vector<int> levels = {20, 64, 128, 192, 240};
    const int side = 32, greyWidth = side * int(levels.size());
    const auto grey = greyProfile();
    {
        heif_context* context = heif_context_alloc();
        heif_encoder* encoder = nullptr;
        heif_image* image = nullptr;
        ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
        ASSERT_EQ(heif_image_create(greyWidth, side, heif_colorspace_monochrome, heif_chroma_monochrome, &image).code,
                  heif_error_Ok);
        ASSERT_EQ(heif_image_add_plane(image, heif_channel_Y, greyWidth, side, 8).code, heif_error_Ok);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_Y, &stride);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < greyWidth; ++x)
                plane[std::size_t(y) * std::size_t(stride) + std::size_t(x)] =
                    std::uint8_t(levels[std::size_t(x / side)]);
        ASSERT_EQ(heif_image_set_raw_color_profile(image, "prof", grey.data(), grey.size()).code, heif_error_Ok);
        heif_encoder_set_lossless(encoder, 1);
        ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, nullptr).code, heif_error_Ok);
        ASSERT_EQ(heif_context_write_to_file(context, in("grey.heic").c_str()).code, heif_error_Ok);
        heif_image_release(image);
        heif_encoder_release(encoder);
        heif_context_free(context);
    }
    Outcome r = batch(root / "out", {in("adobe.webp").string(), in("grey.heic").string()},
                      {"--format", "tiff", "--depth", "16", "--color-space", "srgb"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The truth is LittleCMS's conversion of the values the files hold, as
    // their decoders give them (a lossless WebP may still move a level).
    const Picture webp = readPicture(root / "out" / "adobe.tif");
    const Picture webpSource = readPicture(in("adobe.webp").string() + ".plain.webp");
    ASSERT_EQ(webp.width, scene.width);
    ASSERT_EQ(webpSource.width, scene.width);
    double worst = 0;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const std::size_t at = (std::size_t(16) * webp.width + i * 32 + 16) * 3;
        std::array<double, 3> written;
        for (int c = 0; c < 3; ++c) written[std::size_t(c)] = webpSource.pixels[at + std::size_t(c)];
        const auto truth = toSRGB(adobe, written, false);
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(webp.pixels[at + std::size_t(c)] - truth[std::size_t(c)]) * 255.0);
    }
    std::printf("[ figures  ] Adobe RGB WebP: largest error %.2f levels of 255\n", worst);
    // Within what the Display P3 photos of the other formats keep.
    EXPECT_LE(worst, 2.0);

    const Picture heic = readPicture(root / "out" / "grey.tif");
    const Picture heicSource = readPicture(in("grey.heic"));
    ASSERT_EQ(heic.width, greyWidth);
    ASSERT_EQ(heicSource.width, greyWidth);
    worst = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::size_t at = (std::size_t(16) * heic.width + i * side + 16) * 3;
        const auto truth = toSRGB(grey, {heicSource.pixels[at], 0, 0}, true);
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(heic.pixels[at + std::size_t(c)] - truth[std::size_t(c)]) * 255.0);
    }
    std::printf("[ figures  ] grey HEIC: largest error %.2f levels of 255\n", worst);
    EXPECT_LE(worst, 1.0);
}

// A sound photo whose XMP packet is larger than the decoder can hand over
// opens and is written with its pixels and its EXIF; the terminal says what
// was left out, without --verbose.
TEST_F(FormatsRoadTest, APhotoWithAFortyMegabyteXmpPacketIsWrittenAndTheTerminalSaysWhatWasLeftOut) {
    const Scene scene = Scene::make(64, 48);
    const fs::path file = in("large_xmp.png");
    writePhoto(scene, file);
    {
        auto image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Canon";
        image->setExifData(exif);
        // Text outside ASCII, as a caption in most languages is.
        std::string packet =
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:q=\"http://example.com/q/\"><q:notes>";
        std::string filler;
        while (filler.size() < (std::size_t(40) << 20)) filler += "Légende de la photo du port. ";
        packet += filler + "</q:notes></rdf:Description></rdf:RDF></x:xmpmeta>";
        image->setXmpPacket(packet);
        image->writeXmpFromPacket(true);
        image->writeMetadata();
    }
    Outcome r = batch(root / "out", {file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path result = root / "out" / "large_xmp.png";
    const Picture p = readPicture(result);
    EXPECT_EQ(p.width, scene.width);
    EXPECT_EQ(tag(result, "EXIF:Make"), "Canon");
    EXPECT_NE(r.err.find("warning: " + file.string() + ": the photo's XMP packet"), std::string::npos) << r.err;
}

// A JPEG whose profile segment is cut short, through the batch: the photo is
// written as sRGB, and the terminal says that its profile was left out.
TEST_F(FormatsRoadTest, APhotoWithADamagedProfileIsWrittenAsSRGBAndTheTerminalSaysSo) {
    const Scene scene = Scene::make(64, 48);
    const fs::path file = in("damaged_profile.jpg");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number bytes = 0;
    cmsSaveProfileToMem(srgb, nullptr, &bytes);
    std::vector<unsigned char> icc(bytes);
    cmsSaveProfileToMem(srgb, icc.data(), &bytes);
    cmsCloseProfile(srgb);
    writePhoto(scene, file, icc);
    std::string jpeg = readText(file);
    const std::size_t segment = jpeg.find(std::string("ICC_PROFILE") + '\0') - 4;
    const std::size_t length = std::size_t(std::uint8_t(jpeg[segment + 2])) << 8 | std::uint8_t(jpeg[segment + 3]);
    jpeg.erase(segment + 2 + length - 64, 64);
    jpeg[segment + 2] = char((length - 64) >> 8), jpeg[segment + 3] = char((length - 64) & 0xFF);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << jpeg;

    const Outcome r = batch(root / "out", {file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture p = readPicture(root / "out" / "damaged_profile.jpg");
    EXPECT_EQ(p.width, scene.width);
    EXPECT_NE(r.err.find("colour profile is damaged"), std::string::npos) << r.err;
}

// Metadata larger than a JPEG segment, or than bounded work allows, through
// the batch: each result keeps what its format holds, as exiftool reads it in
// the source, and the terminal names what was left out and why.
TEST_F(FormatsRoadTest, LargeMetadataReachesEveryResultThatHoldsItAndTheTerminalNamesWhatWasLeftOut) {
    fixtures::TempFolder folder;
    const fixtures::LargeMetadataPhotos photos = fixtures::writeLargeMetadataPhotos(folder);
    ASSERT_FALSE(photos.dpi300.empty());
    const std::string make = fixtures::LargeMetadataPhotos::kMake;
    auto full = [&](const std::string& file, const std::string& name) {
        const Outcome r = runProcess({"exiftool", "-b", "-" + name, file}, {}, root);
        return r.out;
    };
    const std::string comment = full(photos.longComment, "EXIF:UserComment");
    const std::string edgeComment = full(photos.edgeExif, "EXIF:UserComment");
    ASSERT_EQ(comment.size(), fixtures::LargeMetadataPhotos::kCommentBytes);
    ASSERT_EQ(full(photos.extendedXMP, "XMP-dc:Description"), photos.description);
    ASSERT_EQ(tag(photos.wideXMP, "EXIF:Make"), make);

    Outcome own =
        batch(root / "own", {photos.dpi300, photos.longComment, photos.extendedXMP, photos.edgeExif, photos.wideXMP});
    ASSERT_EQ(own.status, 0) << own.err;
    Outcome jpeg = batch(root / "jpeg", {photos.longComment, photos.edgeExif}, {"--format", "jpeg"});
    ASSERT_EQ(jpeg.status, 0) << jpeg.err;
    Outcome tiff = batch(root / "tiff", {photos.dpi300, photos.extendedXMP}, {"--format", "tiff"});
    ASSERT_EQ(tiff.status, 0) << tiff.err;

    struct Held {
        fs::path result;
        std::string name, expected;
    };
    const std::vector<Held> held = {
        {root / "own" / "dpi300.jpg", "EXIF:XResolution", tag(photos.dpi300, "EXIF:XResolution")},
        {root / "own" / "dpi300.jpg", "EXIF:YCbCrPositioning", "Centered"},
        {root / "tiff" / "dpi300.tif", "IFD0:XResolution", tag(photos.dpi300, "EXIF:XResolution")},
        {root / "tiff" / "dpi300.tif", "IFD0:ResolutionUnit", "inches"},
        {root / "own" / "comment.tif", "EXIF:Make", make},
        {root / "own" / "extended.jpg", "XMP-dc:Title", "Harbour"},
        {root / "tiff" / "extended.tif", "XMP-dc:Title", "Harbour"},
        {root / "tiff" / "extended.tif", "XMP-xmpNote:HasExtendedXMP", ""},
        {root / "own" / "edge.png", "IPTC:Keywords", "harbour"},
        {root / "jpeg" / "edge.jpg", "IPTC:Keywords", "harbour"},
        {root / "jpeg" / "edge.jpg", "XMP-dc:Title", "Harbour"},
        {root / "jpeg" / "edge.jpg", "EXIF:Make", ""},
        {root / "jpeg" / "comment.jpg", "EXIF:Make", ""},
        // A left-out block leaves no part of itself behind.
        {root / "jpeg" / "comment.jpg", "EXIF:XResolution", ""},
        {root / "jpeg" / "edge.jpg", "EXIF:XResolution", ""},
        {root / "own" / "wide.tif", "EXIF:Make", make},
        {root / "own" / "wide.tif", "XMP-tiff:all", ""},
    };
    for (const Held& h : held) EXPECT_EQ(tag(h.result, h.name), h.expected) << h.result << " " << h.name;
    EXPECT_EQ(full((root / "own" / "comment.tif").string(), "EXIF:UserComment"), comment);
    EXPECT_EQ(full((root / "own" / "edge.png").string(), "EXIF:UserComment"), edgeComment);
    EXPECT_EQ(full((root / "own" / "extended.jpg").string(), "XMP-dc:Description"), photos.description);
    EXPECT_EQ(full((root / "tiff" / "extended.tif").string(), "XMP-dc:Description"), photos.description);
    EXPECT_EQ(tag(root / "own" / "extended.jpg", "XMP-xmpNote:HasExtendedXMP").size(), 32u);

    // What was left out, and why, without --verbose; nothing else.
    EXPECT_NE(own.err.find("XMP packet"), std::string::npos) << own.err;
    EXPECT_NE(own.err.find("40000 properties"), std::string::npos) << own.err;
    EXPECT_EQ(own.err.find("EXIF"), std::string::npos) << own.err;
    EXPECT_EQ(std::count(jpeg.err.begin(), jpeg.err.end(), '\n'), 2) << jpeg.err;
    EXPECT_EQ(jpeg.err.find("XMP"), std::string::npos) << jpeg.err;
    EXPECT_EQ(jpeg.err.find("IPTC"), std::string::npos) << jpeg.err;
    EXPECT_NE(jpeg.err.find("EXIF block"), std::string::npos) << jpeg.err;
    EXPECT_TRUE(tiff.err.empty()) << tiff.err;
}

// XMP the libraries would parse only where the file keeps it, whatever its
// spelling, through the batch: each result keeps its pixels and what is not
// left out, as exiftool reads it in the source; each packet or extension
// left out is said once, without --verbose, with its reason.
TEST_F(FormatsRoadTest, XmpIsScreenedWhereTheFileKeepsItAndEachPacketLeftOutIsSaidOnce) {
    fixtures::TempFolder folder;
    const fixtures::XMPScreenPhotos photos = fixtures::writeXMPScreenPhotos(folder);
    ASSERT_FALSE(photos.around.empty());
    const std::vector<std::string> sources = {photos.around,     photos.trailing, photos.nowrap, photos.nodes,
                                              photos.compressed, photos.latin1,   photos.utf16,  photos.extension};
    const Outcome r = batch(root / "out", sources);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const fs::path result = root / "out" / fs::path(source).filename();
        const auto differing = fixtures::xmpScreenDiffers(photos, source, result.string());
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
    // One line for each packet left out: the unclosed one, the JPEG's, the
    // nodes', the PNG's, the extension.
    auto count = [&](const std::string& words) {
        std::size_t n = 0;
        for (std::size_t at = r.err.find(words); at != std::string::npos; at = r.err.find(words, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 5) << r.err;
    EXPECT_EQ(count("the XMP toolkit cannot read it"), 1u) << r.err;
    EXPECT_EQ(count("holds 6001 properties"), 2u) << r.err;
    EXPECT_EQ(count("up to 4000 in one"), 1u) << r.err;
    EXPECT_EQ(count("Extended XMP 0123456789ABCDEF0123456789ABCDEF) is left out: one of its nodes holds 8000"), 1u)
        << r.err;
    EXPECT_EQ(r.err.find("()"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The batch's result of a source in a folder, whatever extension its format gives it.
fs::path resultOf(const fs::path& folder, const std::string& source) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().stem() == fs::path(source).stem()) return entry.path();
    return {};
}

// The resolution a photo states, wherever it states it, reaches every place
// each result's format has for it, in every format the batch writes; a
// ResolutionUnit without a value costs the photo that tag only, and nothing
// is added that the source did not have.
TEST_F(FormatsRoadTest, TheResolutionReachesEveryPlaceOfEachResultAndAnUnreadableTagCostsOnlyItself) {
    fixtures::TempFolder folder;
    const fixtures::ResolutionPhotos photos = fixtures::writeResolutionPhotos(folder);
    ASSERT_FALSE(photos.jfif300.empty());
    const std::vector<std::string> sources = {photos.emptyUnitJPEG, photos.emptyUnitPNG, photos.jfif300, photos.phys300,
                                              photos.nonSquare};
    for (const char* format : {"jpeg", "png", "tiff"}) {
        SCOPED_TRACE(format);
        const fs::path out = root / format;
        const Outcome r = batch(out, sources, {"--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& source : sources) {
            const fs::path result =
                out / (fs::path(source).stem().string() + (std::string(format) == "jpeg"  ? ".jpg"
                                                           : std::string(format) == "png" ? ".png"
                                                                                          : ".tif"));
            SCOPED_TRACE(result);
            ASSERT_TRUE(fs::exists(result));
            const auto differing = fixtures::resolutionDiffers(source, result.string());
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
            EXPECT_EQ(tag(result, "EXIF:Make"), tag(source, "EXIF:Make"));
        }
        EXPECT_NE(r.err.find("ResolutionUnit"), std::string::npos) << r.err;
    }
}

}  // namespace

// Camera data exiv2's model of EXIF does not hold (a maker's note's
// sub-directories, PrintIM, EXIF tags in the first directory), and blocks
// exiv2 refuses or misreads in their container (a PNG's large compressed XMP
// and IPTC, a big-endian WebP EXIF, a damaged IPTC record), through the batch
// into each format that holds them: every result reads in exiftool as its
// source does.
TEST_F(FormatsRoadTest, CameraBlocksReachEveryResultAsExiftoolReadsTheSource) {
    fixtures::TempFolder folder;
    const fixtures::CameraBlockPhotos photos = fixtures::writeCameraBlockPhotos(folder);
    ASSERT_FALSE(photos.olympus.empty());
    ASSERT_EQ(fixtures::exiftoolGroup(photos.olympus, "-Olympus:SerialNumber"),
              std::vector<std::string>{std::string("[Olympus]       SerialNumber                    : ") +
                                       fixtures::CameraBlockPhotos::kSerial});
    struct Run {
        std::string name;
        std::vector<std::string> sources;
    };
    const std::vector<Run> runs = {
        {"", {photos.olympus, photos.canon, photos.largePNG, photos.webp, photos.iptcJPEG}},
        {"tiff", {photos.olympus, photos.canon, photos.largePNG, photos.webp, photos.iptcJPEG}},
        {"png", {photos.olympus, photos.canon, photos.webp}},
        {"jpeg", {photos.webp}},
    };
    for (const Run& run : runs) {
        const fs::path out = root / (run.name.empty() ? "own" : run.name);
        const Outcome r =
            batch(out, run.sources,
                  run.name.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--format", run.name});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& source : run.sources) {
            SCOPED_TRACE(source + " as " + (run.name.empty() ? "its own format" : run.name));
            const fs::path result = resultOf(out, source);
            ASSERT_FALSE(result.empty());
            const auto differing = fixtures::cameraBlockDiffers(photos, source, result.string());
            std::printf("[ figures  ] batch %s: %s\n", result.filename().c_str(),
                        differing.empty() ? "as the source" : ::testing::PrintToString(differing).c_str());
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        }
        if (std::find(run.sources.begin(), run.sources.end(), photos.iptcJPEG) != run.sources.end())
            EXPECT_NE(r.err.find("IPTC record is damaged"), std::string::npos) << r.err;
    }
}

// A photo whose EXIF block is damaged (exiftool: "Bad IFD0 directory") keeps
// its XMP and IPTC in every result of the batch, as exiftool reads them in the
// source, and the terminal names the EXIF block without --verbose; a stray
// "Exif" segment costs a JPEG nothing, and a web JPEG's XMP gives no result
// an EXIF value.
TEST_F(FormatsRoadTest, ADamagedExifBlockCostsItselfAloneAndTheTerminalSaysSo) {
    fixtures::TempFolder folder;
    const fixtures::BlockDamagePhotos photos = fixtures::writeBlockDamagePhotos(folder);
    ASSERT_FALSE(photos.badJPEG.empty());
    const std::vector<std::string> sources = {photos.badJPEG, photos.badPNG, photos.badWebP, photos.strayJPEG,
                                              photos.webJPEG};
    for (const std::string format : {"", "tiff", "png", "jpeg"}) {
        SCOPED_TRACE(format.empty() ? "each in its own format" : format);
        const fs::path out = root / (format.empty() ? "own" : format);
        const Outcome r = batch(
            out, sources, format.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& source : sources) {
            SCOPED_TRACE(source);
            const fs::path result = resultOf(out, source);
            ASSERT_FALSE(result.empty());
            const auto differing = fixtures::blockDamageDiffers(photos, source, result.string());
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
            if (source == photos.webJPEG) {
                const auto invented = fixtures::exifOtherThanTheProgramsOwn(result.string());
                EXPECT_TRUE(invented.empty()) << ::testing::PrintToString(invented);
            }
        }
        // One line for each damaged block, naming its photo as the batch's own lines do.
        std::vector<std::string> said;
        for (const std::string& line : lines(r.err))
            if (line.find("EXIF block is left out") != std::string::npos) said.push_back(line);
        EXPECT_EQ(said.size(), 3u) << r.err;
        for (const std::string& source : {photos.badJPEG, photos.badPNG, photos.badWebP}) {
            const std::string named = "quenara warning: " + source + ": the photo's EXIF block is left out: ";
            EXPECT_EQ(
                std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.rfind(named, 0) == 0; }),
                1)
                << source << "\n"
                << r.err;
        }
    }
}
