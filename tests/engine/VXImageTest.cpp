/*
 * Checks how VXImage opens pictures from files and from bytes, and what it keeps about them.
 * Opening either goes through the system decoders, which deliver upright pixels in floats with a
 * zero alpha lane, or through the RAW decoder, which marks the image as RAW and leaves it in mode
 * 1. The helpers write small files with known pixels, and tests compare a loaded image with a
 * second load of a simpler file, so that colour conversion cancels out. Later tests cover
 * metadata, thumbnails, the conversion between modes and the two kinds of copy.
 */
#include "engine/VXImage.h"

#include "engine/RawLoader.h"
#include "engine/StillPreviewEngine.h"
#include "platform/BundleInfo.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"

#include "VXImageTestAccess.h"
#include "support/CMYKProfile.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

using vx::Dictionary;
using vx::Value;

namespace {

// Guards gLog in the sink and in text(), since a decoder may log from a thread other than the
// test's.
std::mutex gLogMutex;
std::string gLog;
void captureLog(vx::LogLevel, const char* line) {
    std::lock_guard lock(gLogMutex);
    gLog += line;
    gLog += '\n';
}

// Only one may exist at a time: all of them share gLog, and the destructor removes the sink rather
// than putting an earlier one back.
struct LogCapture {
    LogCapture() {
        gLog.clear();
        vx::setLogSink(captureLog);
    }
    ~LogCapture() { vx::setLogSink(nullptr); }
    std::string text() {
        // Returns a copy made under the lock, so the caller can search it while more lines arrive.
        std::lock_guard lock(gLogMutex);
        return gLog;
    }
};

// Every stored pixel distinct, so a wrong orientation step shows.
double storedSample(int x, int y, int c) { return double((x * 37 + y * 11 + c * 70) % 250); }

// The orientation is written as a tag only and the pixels are stored as they are, so files that
// differ in the code alone hold the same stored picture. The high JPEG quality keeps the coding
// loss small.
bool writeOriented(const std::string& path, int w, int h, int orientation) {
    return fixtures::writeImage(path, w, h, 3, OIIO::TypeDesc::UINT8, storedSample, [&](OIIO::ImageSpec& s) {
        s.attribute("Orientation", orientation);
        if (path.size() > 4 && path.substr(path.size() - 4) == ".jpg") s.attribute("CompressionQuality", 95);
    });
}

// Looks both at the top level and in the TIFF block. An entry left behind after the pixels were
// turned would make a later reader turn them a second time.
bool hasOrientationEntry(const VXImage& image) {
    const Dictionary& d = *image.imageProperties();
    if (d.contains("Orientation")) return true;
    const Value* tiff = d.find("{TIFF}");
    return tiff && tiff->dictionary() && tiff->dictionary()->contains("Orientation");
}

// Where displayed pixel (x, y) of an oriented image comes from in the stored w × h image.
std::pair<std::uint64_t, std::uint64_t> storedPosition(int orientation, std::uint64_t x, std::uint64_t y,
                                                       std::uint64_t w, std::uint64_t h) {
    // The width and height are the stored ones, and codes 5 to 8 exchange the axes. With code 6
    // and a stored 3 × 2 image the displayed one is 2 × 3, and its pixel (0, 0) comes from (0, 2 -
    // 1 - 0) = (0, 1), the stored bottom left corner.
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
    }
}

void expectOriented(const VXImage& oriented, const VXImage& upright, int orientation) {
    const std::uint64_t w = upright.imageWidth(), h = upright.imageHeight();
    // The sizes are asserted first because storedPosition subtracts unsigned numbers, which would
    // wrap for a pixel outside the expected frame.
    ASSERT_EQ(oriented.imageWidth(), orientation > 4 ? h : w);
    ASSERT_EQ(oriented.imageHeight(), orientation > 4 ? w : h);
    for (std::uint64_t y = 0; y < oriented.imageHeight(); ++y)
        for (std::uint64_t x = 0; x < oriented.imageWidth(); ++x) {
            auto [sx, sy] = storedPosition(orientation, x, y, w, h);
            // Sixteen bytes are all four lanes, so the alpha lane is compared too. Exact equality
            // is possible because turning moves pixels without computing new ones.
            ASSERT_EQ(std::memcmp(pixelAt(oriented, x, y), pixelAt(upright, sx, sy), 16), 0)
                << "orientation " << orientation << " at " << x << "," << y;
        }
}

}  // namespace

TEST(VXImage, EveryOrientationCodeOnATinyTIFF) {
    fixtures::TempFolder tmp;
    // The reference has the neutral code 1 and passes through the same decoder and colour
    // conversion, so only the turning can make a difference.
    ASSERT_TRUE(writeOriented(tmp / "o1.tif", 3, 2, 1));
    auto upright = VXImage::imageWithPath(tmp / "o1.tif");
    ASSERT_TRUE(upright);
    for (int o = 1; o <= 8; ++o) {
        const std::string path = tmp / ("o" + std::to_string(o) + ".tif");
        ASSERT_TRUE(writeOriented(path, 3, 2, o));
        auto image = VXImage::imageWithURL(path);
        ASSERT_TRUE(image) << o;
        expectOriented(*image, *upright, o);
        EXPECT_FALSE(hasOrientationEntry(*image));
        // Once the pixels are upright the image reports no orientation, whichever code the file
        // had.
        EXPECT_EQ(image->orientation(), 0);
    }
}

TEST(VXImage, JPEGWithOrientation6LoadsUpright) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(writeOriented(tmp / "up.jpg", 4000, 3000, 1));
    ASSERT_TRUE(writeOriented(tmp / "six.jpg", 4000, 3000, 6));
    auto upright = VXImage::imageWithURL(tmp / "up.jpg");
    auto image = VXImage::imageWithURL(tmp / "six.jpg");
    ASSERT_TRUE(upright && image);
    EXPECT_EQ(image->imageWidth(), 3000u);
    EXPECT_EQ(image->imageHeight(), 4000u);
    EXPECT_EQ(image->bytesPerRow(), 48000u);
    EXPECT_EQ(image->description(), "3000 x 4000, 48000 bytes per row, 128 bits per pixel, 32 bits per component");
    // The first row is the stored left column read bottom to top.
    for (std::uint64_t x = 0; x < 3000; x += 7)
        ASSERT_EQ(std::memcmp(pixelAt(*image, x, 0), pixelAt(*upright, 0, 2999 - x), 16), 0) << x;
    for (std::uint64_t y = 0; y < 4000; y += 331)
        for (std::uint64_t x = 0; x < 3000; x += 97)
            ASSERT_EQ(std::memcmp(pixelAt(*image, x, y), pixelAt(*upright, y, 2999 - x), 16), 0);
    EXPECT_FALSE(hasOrientationEntry(*image));

    // What every system-decoded image looks like.
    EXPECT_EQ(image->type(), "public.jpeg");
    EXPECT_FALSE(VXIsRawCamData(image->camData()));
    EXPECT_FALSE(image->isRawImage());
    EXPECT_EQ(image->mode(), 0);
    EXPECT_EQ(image->originalBitsPerComponent(), 8);
    EXPECT_EQ(image->exportDepth(), 8);
    EXPECT_EQ(image->originalAlphaInfo(), 0u);
    EXPECT_EQ(image->colorSpaceType(), VXExportColorSpace::SRGB);  // untagged is taken as sRGB
    ASSERT_TRUE(image->originalColorSpace());
    const float* p = image->data();
    bool alphaZero = true;
    // Gathers the result in a flag, so a wrong lane gives one failure instead of thousands.
    for (std::uint64_t i = 0; i < 3000ull * 4000ull; i += 101) alphaZero &= p[i * 4] == 0.0f;
    EXPECT_TRUE(alphaZero);
}

TEST(VXImage, GreyPNGBecomesNeutralRGB) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeImage(tmp / "grey.png", 64, 16, 1, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int) { return (x * 4 + y) % 256; }));
    auto image = VXImage::imageWithURL(tmp / "grey.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type(), "public.png");
    for (std::uint64_t y = 0; y < 16; ++y)
        for (std::uint64_t x = 0; x < 64; ++x) {
            const float* p = pixelAt(*image, x, y);
            ASSERT_EQ(p[0], 0.0f);
            ASSERT_EQ(p[1], p[2]);
            ASSERT_EQ(p[2], p[3]);
        }
    // Row 0 runs from 0 to 252 and so rises from left to right. In the last row the right end
    // would be 252 + 15 = 267, which wraps to 11, so that row could not be used for this.
    EXPECT_LT(pixelAt(*image, 0, 0)[1], pixelAt(*image, 63, 0)[1]);
}

// A CMYK JPEG without a profile opens as the RGB file of its plain ink
// conversion would; with a CMYK profile it opens through it, in Adobe RGB.
TEST(VXImage, CMYKJPEGsOpen) {
    fixtures::TempFolder tmp;
    // Each entry is cyan, magenta, yellow and black, where 255 is full ink: plain cyan, half black
    // and bare paper. Without a profile an RGB channel is what the ink leaves, so 128 black gives
    // 255 - 128 = 127.
    const fixtures::Inks inks[3] = {{255, 0, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}};
    auto patches = [&](int x, int) { return inks[std::min(x / 16, 2)]; };
    ASSERT_TRUE(fixtures::writeCMYKJPEG(tmp / "plain.jpg", 48, 16, patches));
    const int rgb[3][3] = {{0, 255, 255}, {127, 127, 127}, {255, 255, 255}};
    ASSERT_TRUE(fixtures::writeImage(tmp / "rgb.png", 48, 16, 3, OIIO::TypeDesc::UINT8,
                                     [&](int x, int, int c) { return rgb[std::min(x / 16, 2)][c]; }));
    auto plain = VXImage::imageWithURL(tmp / "plain.jpg");
    ASSERT_TRUE(plain);
    auto reference = VXImage::imageWithURL(tmp / "rgb.png");
    ASSERT_TRUE(reference);
    EXPECT_EQ(plain->colorSpaceType(), VXExportColorSpace::SRGB);
    EXPECT_EQ(plain->type(), "public.jpeg");
    for (int patch = 0; patch < 3; ++patch)
        for (int k = 1; k < 4; ++k)
            EXPECT_NEAR(pixelAt(*plain, patch * 16 + 8, 8)[k], pixelAt(*reference, patch * 16 + 8, 8)[k], 0.03)
                << "patch " << patch << ", channel " << k;

    ASSERT_TRUE(fixtures::writeCMYKJPEG(tmp / "profiled.jpg", 48, 16, patches, true,
                                        fixtures::cyanMagentaExchangedProfile()));
    const std::string bytes = fixtures::readFile(tmp / "profiled.jpg");
    // The same bytes are opened by path and from memory, as both ways have to find and apply the
    // embedded profile.
    for (auto profiled : {VXImage::imageWithURL(tmp / "profiled.jpg"),
                          VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes.begin(), bytes.end()))}) {
        ASSERT_TRUE(profiled);
        EXPECT_EQ(profiled->colorSpaceType(), VXExportColorSpace::AdobeRGB);
        // Cyan ink through the exchanged profile: magenta, red well above green.
        const float* p = pixelAt(*profiled, 8, 8);
        EXPECT_GT(p[1], p[2] + 0.3f);
        EXPECT_GT(p[3], p[2] + 0.3f);
    }
}

// The image model keeps no transparency (its alpha lane is 0 for every decoded
// image): a 16-bit PNG's alpha goes as an 8-bit one's does, its colours kept as
// stored (not darkened by the alpha), and the log says so.
TEST(VXImage, TransparencyOfEightAndSixteenBitPNGsIsDroppedAlike) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeImage(tmp / "opaque.png", 4, 4, 3, OIIO::TypeDesc::UINT8,
                                     [](int, int, int c) { return c == 0 ? 200 : c == 1 ? 100 : 50; }));
    auto opaque = VXImage::imageWithURL(tmp / "opaque.png");
    ASSERT_TRUE(opaque);
    for (const OIIO::TypeDesc& type : {OIIO::TypeDesc(OIIO::TypeDesc::UINT8), OIIO::TypeDesc(OIIO::TypeDesc::UINT16)}) {
        SCOPED_TRACE(type.c_str());
        // 65535 is 255 × 257, so multiplying by 257 gives exactly the same fraction of full scale
        // in 16 bits: 200 becomes 51400.
        const double scale = type == OIIO::TypeDesc::UINT8 ? 1.0 : 257.0;
        const std::string path = tmp / (std::string("alpha-") + type.c_str() + ".png");
        // The alpha of 64 is about a quarter. Colours multiplied by it would fall from 200 to
        // about 50, far outside the tolerance of one level.
        ASSERT_TRUE(fixtures::writeImage(
            path, 4, 4, 4, type, [&](int, int, int c) { return scale * (c == 0 ? 200 : c == 1 ? 100 : c == 2 ? 50 : 64); },
            [](OIIO::ImageSpec& s) {
                s.alpha_channel = 3;
                // Tells the writer that the colours are not multiplied by the alpha, so they are
                // stored as given.
                s.attribute("oiio:UnassociatedAlpha", 1);
            }));
        // Has to exist before the image is opened, and being made anew in each pass it holds only
        // the messages of that file.
        LogCapture log;
        auto image = VXImage::imageWithURL(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->originalAlphaInfo(), std::uint32_t(vx::kAlphaLast));
        EXPECT_NE(log.text().find("transparency is not kept"), std::string::npos);
        const float* p = pixelAt(*image, 1, 1);
        const float* o = pixelAt(*opaque, 1, 1);
        EXPECT_EQ(p[0], 0.0f);
        for (int k = 1; k < 4; ++k) EXPECT_NEAR(p[k], o[k], 1.0 / 255) << k;
    }
}

TEST(VXImage, SixteenBitAndTaggedTIFF) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeImage(tmp / "deep.tif", 8, 8, 3, OIIO::TypeDesc::UINT16,
                                     [](int x, int, int) { return x == 0 ? 65535 : 1000 * x; }));
    auto deep = VXImage::imageWithURL(tmp / "deep.tif");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->originalBitsPerComponent(), 16);
    EXPECT_EQ(deep->exportDepth(), 16);
    for (int l = 1; l < 4; ++l) EXPECT_NEAR(pixelAt(*deep, 0, 0)[l], 1.0f, 1e-3);

    const vx::Bytes adobe = vx::ColorSpace::adobeRGB1998()->iccProfile();
    ASSERT_TRUE(fixtures::writeImage(tmp / "adobe.tif", 4, 4, 3, OIIO::TypeDesc::UINT8,
                                     [](int, int, int c) { return c == 1 ? 255 : 0; }, [&](OIIO::ImageSpec& s) {
                                         // Embeds the profile as raw bytes, so the reader has to
                                         // recognise the colour space from the profile and not
                                         // from a tag.
                                         s.attribute("ICCProfile",
                                                     OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(adobe.size())), adobe.data());
                                     }));
    auto tagged = VXImage::imageWithURL(tmp / "adobe.tif");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->colorSpaceType(), VXExportColorSpace::AdobeRGB);
    EXPECT_EQ(tagged->originalColorSpace()->description(), "Adobe RGB (1998)");
    // Adobe green is inside the working gamut: green dominates, red and blue stay small.
    const float* g = pixelAt(*tagged, 1, 1);
    EXPECT_GT(g[2], 0.8f);
    EXPECT_LT(g[1], 0.5f);
}

// The name is looked for inside the description without regard to case. A description that matches
// none of them, the empty one included, counts as the working space.
TEST(VXImage, ColorSpaceTypeFromDescription) {
    EXPECT_EQ(VXImage::colorSpaceTypeForDescription("sRGB IEC61966-2.1"), VXExportColorSpace::SRGB);
    EXPECT_EQ(VXImage::colorSpaceTypeForDescription("Adobe RGB (1998)"), VXExportColorSpace::AdobeRGB);
    EXPECT_EQ(VXImage::colorSpaceTypeForDescription("PROPHOTO RGB"), VXExportColorSpace::ProPhoto);
    EXPECT_EQ(VXImage::colorSpaceTypeForDescription("Adobe sRGB mix"), VXExportColorSpace::SRGB);  // sRGB is looked for first
    EXPECT_EQ(VXImage::colorSpaceTypeForDescription(vx::ColorSpace::workingSpace()->description()), VXExportColorSpace::Working);
    EXPECT_EQ(VXImage::colorSpaceTypeForDescription(""), VXExportColorSpace::Working);
}

TEST(VXImage, ExifRecordFromMetadata) {
    // Wraps the entries in the Exif block, where the reader looks for them.
    auto exifOf = [](Dictionary exif) {
        Dictionary d{{"{Exif}", Value(std::move(exif))}};
        return VXImage::exifDataFromProperties(&d);
    };
    ExifData e = exifOf({{"ISOSpeedRatings", Value(vx::Array{Value(100), Value(200)})},
                         {"ExposureTime", Value(0.004)},
                         {"FNumber", Value(2.8)},
                         {"FocalLength", Value(50)}});
    // Of a list of sensitivities the last one is taken, here 200 and not 100.
    EXPECT_EQ(e.iso_speed, 200.0f);
    EXPECT_EQ(e.shutter, 0.004f);
    EXPECT_EQ(e.FNumber, 2.8f);
    EXPECT_EQ(e.focal_len, 50.0f);
    // The aperture value is logarithmic: the f-number is 2 to the power of half of it, so 5 gives
    // 2^2.5 = 5.657 and 4 gives 4. It is only a substitute, and a stored f-number wins over it, as
    // the check with both shows.
    EXPECT_NEAR(exifOf({{"ApertureValue", Value(5)}}).FNumber, 5.657f, 1e-3);
    EXPECT_NEAR(exifOf({{"ApertureValue", Value(4)}}).FNumber, 4.0f, 1e-5);
    EXPECT_EQ(exifOf({{"FNumber", Value(8)}, {"ApertureValue", Value(5)}}).FNumber, 8.0f);
    ExifData none = exifOf({});
    EXPECT_EQ(none.iso_speed + none.shutter + none.FNumber + none.focal_len, 0.0f);
    // Without a dictionary the record is filled with zeros.
    EXPECT_EQ(VXImage::exifDataFromProperties(nullptr).FNumber, 0.0f);
}

TEST(VXImage, MetadataSoftwareEntryAndAppleMaker) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeImage(tmp / "m.jpg", 8, 8, 3, OIIO::TypeDesc::UINT8, storedSample,
                                     [](OIIO::ImageSpec& s) {
                                         s.attribute("Make", "Apple");
                                         s.attribute("Software", "Camera 1.0");
                                         s.attribute("Exif:ApertureValue", 5.0f);
                                         s.attribute("Exif:PhotographicSensitivity", 640);
                                         s.attribute("Exif:ColorSpace", 1);
                                     }));
    auto image = VXImage::imageWithURL(tmp / "m.jpg");
    ASSERT_TRUE(image);
    const Dictionary& tiff = *image->imageProperties()->find("{TIFF}")->dictionary();
    // The file's own software entry is replaced on loading. This is the name used while the bundle
    // has none set; with a name and a version set, both are joined by a space.
    EXPECT_EQ(*tiff.find("Software")->string(), "Graduon");
    // The colour space entry of the file is dropped for the full image and for the thumbnail.
    EXPECT_FALSE(image->imageProperties()->find("{Exif}")->dictionary()->contains("ColorSpace"));
    auto thumb = VXImage::thumbImageWithURL(tmp / "m.jpg", {4, 4});
    ASSERT_TRUE(thumb);
    EXPECT_FALSE(thumb->imageProperties()->find("{Exif}")->dictionary()->contains("ColorSpace"));
    EXPECT_TRUE(image->isAppleMobileImage());
    EXPECT_NEAR(image->exifData().FNumber, 5.657f, 1e-3);
    EXPECT_EQ(image->exifData().iso_speed, 640.0f);

    vx::BundleInfo::set("Quenara", "1.2");
    auto named = VXImage::imageWithURL(tmp / "m.jpg");
    // The bundle's name is shared by the whole process. It is cleared right after the load and
    // before any assertion, so a failure here cannot change what other tests see.
    vx::BundleInfo::set(std::nullopt, std::nullopt);
    ASSERT_TRUE(named);
    EXPECT_EQ(*named->imageProperties()->find("{TIFF}")->dictionary()->find("Software")->string(), "Quenara 1.2");

    // The orientation travels with the metadata only.
    auto copy = image->copyWithZone();
    // Only the entry changes. The width stays 8, the source still reports 0, and an image without
    // any metadata can take an orientation too.
    copy->setOrientation(6);
    EXPECT_EQ(copy->orientation(), 6);
    EXPECT_EQ(image->orientation(), 0);
    EXPECT_EQ(copy->imageWidth(), 8u);
    VXImage bare;
    EXPECT_EQ(bare.orientation(), 0);
    bare.setOrientation(3);
    EXPECT_EQ(bare.orientation(), 3);
    EXPECT_FALSE(bare.isAppleMobileImage());
}

TEST(VXImage, FromDataMatchesFromFile) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(writeOriented(tmp / "d.jpg", 40, 30, 8));
    auto fromFile = VXImage::imageWithURL(tmp / "d.jpg");
    const std::string bytes = fixtures::readFile(tmp / "d.jpg");
    auto fromData = VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(fromFile && fromData);
    ASSERT_EQ(fromData->imageWidth(), 30u);
    EXPECT_EQ(fromData->type(), "public.jpeg");
    EXPECT_EQ(std::memcmp(fromData->data(), fromFile->data(), 30 * 40 * 16), 0);
    // Three bytes of a JPEG signature with no picture behind them are recognisable but cannot be
    // decoded.
    EXPECT_FALSE(VXImage::imageWithData(std::make_shared<const vx::Bytes>(vx::Bytes{0xFF, 0xD8, 0xFF, 0})));
}

TEST(VXImage, ExceptionalTypesAndReadability) {
    fixtures::TempFolder tmp;
    fixtures::writeFile(tmp / "junk.x3f", "not a picture at all");
    fixtures::writeFile(tmp / "junk.X3F", "not a picture at all");
    fixtures::writeFile(tmp / "junk.jpg", "not a picture at all");
    ASSERT_TRUE(writeOriented(tmp / "ok.png", 4, 4, 1));
    // The exceptional type is matched by the ending alone and with regard to case, so a junk file
    // counts as readable when it ends in x3f but not in X3F. Opening it is where the content is
    // judged.
    EXPECT_TRUE(VXImage::canReadImageAtURL(tmp / "junk.x3f"));
    EXPECT_FALSE(VXImage::canReadImageAtURL(tmp / "junk.X3F"));
    EXPECT_FALSE(VXImage::canReadImageAtURL(tmp / "junk.jpg"));
    EXPECT_TRUE(VXImage::canReadImageAtURL(tmp / "ok.png"));
    EXPECT_TRUE(VXImage::isSupportedRAWImage(tmp / "junk.jpg"));
    EXPECT_EQ(VXImage::exceptionalImageTypes(), std::vector<std::string>{"x3f"});
    EXPECT_EQ(VXImage::librawSkippedFormats(), std::vector<std::string>{"raf"});
    // "x3f" goes to the RAW road, whose decoder does not take this one; "X3F" has no reader at all.
    LogCapture log;
    EXPECT_FALSE(VXImage::imageWithURL(tmp / "junk.x3f"));
    EXPECT_NE(log.text().find("The RAW decoder cannot open"), std::string::npos);
    EXPECT_FALSE(VXImage::imageWithURL(tmp / "junk.X3F"));
    // A camera RAW type goes the RAW road too, from a file or from bytes, and
    // so does a RAW file named "x3f".
    auto dng = vx::test::dngBytes(vx::test::LinearImage::filled(32, 24, {0.2f, 0.2f, 0.2f}), {});
    ASSERT_TRUE(dng.ok());
    ASSERT_TRUE(vx::test::writeBytes(tmp / "cam.dng", *dng).ok());
    ASSERT_TRUE(vx::test::writeBytes(tmp / "cam.x3f", *dng).ok());
    EXPECT_TRUE(VXImage::canReadImageAtURL(tmp / "cam.dng"));
    // Marks how far the log has grown, so that only the lines of the three loads below are
    // counted.
    const std::size_t logged = log.text().size();
    testing::internal::CaptureStdout();
    // All three images are opened while the list is built, before the first pass of the loop.
    for (const auto& image : {VXImage::imageWithURL(tmp / "cam.dng"), VXImage::imageWithURL(tmp / "cam.x3f"),
                              VXImage::imageWithData(std::make_shared<const vx::Bytes>(*dng))}) {
        ASSERT_TRUE(image);
        EXPECT_TRUE(VXIsRawCamData(image->camData()));
        EXPECT_EQ(image->mode(), 1);
    }
    // The CFA letters of each go to the log, standard output stays clean.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The newline in front lets a line that starts right at the mark match the pattern.
    const std::string since = "\n" + log.text().substr(logged);
    std::size_t letters = 0;
    // The search resumes one character on, not behind the match: the newline that ends one line
    // also begins the next, and skipping it would miss every second of several adjacent lines.
    for (std::size_t at = since.find("\nRGGB\n"); at != std::string::npos; at = since.find("\nRGGB\n", at + 1))
        ++letters;
    EXPECT_EQ(letters, 3u) << since;
    // A missing source is allowed and counts as not unsupported.
    EXPECT_FALSE(VXImage::checkForUnsupportedLibrawFormat(nullptr));
    auto png = vx::ImageSource::createWithURL(tmp / "ok.png");
    EXPECT_FALSE(VXImage::checkForUnsupportedLibrawFormat(png.get()));
}

namespace {
// A camera file of a maker that is not DNG: the synthetic DNG with its DNG
// version tags renamed to a private tag, so the RAW decoder reads it as a
// plain camera TIFF container, as it reads the files of most makers.
std::vector<std::uint8_t> nonDNGCameraBytes(const std::vector<std::uint8_t>& dng) {
    std::vector<std::uint8_t> b = dng;
    // Reads the low byte first, so the fixture must be a little-endian TIFF.
    auto u16 = [&](std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16); };
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, the only one searched
    // here.
    const std::size_t ifd = u32(4);
    for (std::size_t i = 0, n = u16(ifd); i < n; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes, each beginning with its
        // tag. Entry 3 starts 2 + 36 = 38 bytes after the directory.
        const std::size_t entry = ifd + 2 + i * 12;
        const std::uint16_t tag = u16(entry);
        if (tag == 50706 || tag == 50707) {  // DNGVersion, DNGBackwardVersion
            // Adding the index gives each renamed entry a tag of its own. Only the two tag bytes
            // change, so sizes and offsets in the file stay valid.
            b[entry] = std::uint8_t(65000 + i);
            b[entry + 1] = std::uint8_t((65000 + i) >> 8);
        }
    }
    return b;
}
}  // namespace

// Bytes the RAW decoder opens take the RAW road whatever their container, as
// files opened by path do (not the TIFF reader's view of the mosaic).
TEST(VXImage, CameraRawBytesOfAnyMakerTakeTheRawRoad) {
    auto dng = vx::test::dngBytes(vx::test::LinearImage::filled(32, 24, {0.2f, 0.3f, 0.2f}), {});
    ASSERT_TRUE(dng.ok());
    const auto camera = nonDNGCameraBytes(*dng);
    {
        // Checks the fixture first: if the decoder refused it or still saw a DNG, the rest would
        // prove nothing about other makers. The block ends the handle's life before the image is
        // opened.
        RawLoader::Handle raw(RawLoader::loadDataFromData(camera));
        ASSERT_TRUE(raw) << "the RAW decoder opens the fixture";
        EXPECT_EQ(raw->idata.dng_version, 0u) << "and does not take it for a DNG";
    }
    testing::internal::CaptureStdout();
    vx::Error error;
    auto image = VXImage::imageWithData(std::make_shared<const vx::Bytes>(camera), &error);
    // Ends the capture before the assertion, because an early return would otherwise leave
    // standard output captured for the following tests.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(image) << error.localizedDescription();
    EXPECT_TRUE(VXIsRawCamData(image->camData()));
    EXPECT_TRUE(image->isRawImage());
    EXPECT_EQ(image->mode(), 1);
    // Bytes accepted by the RAW decoder carry no type name, unlike those of the system decoders.
    EXPECT_FALSE(image->type());

    // A plain TIFF stays a TIFF.
    fixtures::TempFolder tmp;
    ASSERT_TRUE(writeOriented(tmp / "plain.tif", 30, 20, 1));
    const std::string tiff = fixtures::readFile(tmp / "plain.tif");
    // Both fixtures are TIFF containers, so the signature cannot tell them apart. This one has to
    // be left to the system decoder because the RAW decoder does not accept it.
    auto plain = VXImage::imageWithData(std::make_shared<const vx::Bytes>(tiff.begin(), tiff.end()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type(), "public.tiff");
    EXPECT_FALSE(VXIsRawCamData(plain->camData()));
}

TEST(VXImage, CorruptFilesGiveNoImageAndALoggedReason) {
    fixtures::TempFolder tmp;
    for (const char* ext : {"jpg", "png", "tif"}) {
        const std::string good = tmp / (std::string("g.") + ext);
        ASSERT_TRUE(fixtures::writeImage(good, 300, 200, 3, OIIO::TypeDesc::UINT8, storedSample));
        const std::string bytes = fixtures::readFile(good);
        const std::string cut = tmp / (std::string("cut.") + ext);
        // The first two thirds keep the signature, so the format is still recognised and the
        // failure comes later. A picture decoded in part must not be returned as if it were whole.
        fixtures::writeFile(cut, bytes.substr(0, bytes.size() * 2 / 3));
        LogCapture log;
        EXPECT_FALSE(VXImage::imageWithURL(cut)) << ext;
        EXPECT_FALSE(log.text().empty()) << ext;
        EXPECT_FALSE(VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3))))
            << ext;
    }
}

TEST(VXImage, ExportDepthIsClamped) {
    VXImage image;
    // Values are held between 8 and 16 and not rounded to one of the two: 12 stays 12, while 1
    // becomes 8 and 32 becomes 16.
    for (auto [in, out] : std::vector<std::pair<int, int>>{{1, 8}, {4, 8}, {8, 8}, {12, 12}, {16, 16}, {32, 16}}) {
        image.setExportDepth(in);
        EXPECT_EQ(image.exportDepth(), out) << in;
    }
}

TEST(VXImage, ThumbnailSizes) {
    // The thumbnail has to cover the box on both axes, so the larger factor counts: 500/4000 =
    // 0.125, and the long side becomes 6000 × 0.125 = 750. It is never enlarged, which is why 400
    // × 300 stays at 400.
    EXPECT_EQ(VXImage::thumbnailMaxPixelSize({6000, 4000}, 1, {500, 500}), 750u);
    EXPECT_EQ(VXImage::thumbnailMaxPixelSize({400, 300}, 1, {500, 500}), 400u);
    EXPECT_EQ(VXImage::thumbnailMaxPixelSize({6000, 4000}, 6, {200, 900}), 900u);  // exchanged: W 4000, H 6000
    // The factors are 200/6000 and 900/4000; the larger, 0.225, gives 1350. The case before has
    // the axes exchanged, so 900/6000 = 0.15 gives 900.
    EXPECT_EQ(VXImage::thumbnailMaxPixelSize({6000, 4000}, 1, {200, 900}), 1350u);
    // An unknown size or an empty box gives 0, which also avoids a division by zero.
    EXPECT_EQ(VXImage::thumbnailMaxPixelSize({0, 0}, -1, {500, 500}), 0u);
    EXPECT_EQ(VXImage::thumbnailMaxPixelSize({6000, 4000}, 1, {0, 0}), 0u);

    fixtures::TempFolder tmp;
    ASSERT_TRUE(writeOriented(tmp / "t.jpg", 400, 300, 6));
    auto thumb = VXImage::thumbImageWithURL(tmp / "t.jpg", {100, 100});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->imageWidth(), 100u);  // 133 × 100 stored, turned upright
    EXPECT_EQ(thumb->imageHeight(), 133u);
    EXPECT_FALSE(thumb->isRawImage());
    EXPECT_EQ(thumb->exifData().iso_speed, 0.0f);
    EXPECT_EQ(thumb->type(), "public.jpeg");
    EXPECT_FALSE(VXImage::thumbImageWithURL(tmp / "missing.jpg", {100, 100}));
}

// The stand-in shown while a photo decodes: upright, reduced, with the
// photo's metadata; the engine over it shows it whole and renders nothing.
TEST(VXImage, ReducedStandInIsUprightAndCarriesTheMetadata) {
    fixtures::TempFolder tmp;
    ASSERT_TRUE(writeOriented(tmp / "s.jpg", 800, 600, 6));
    // The 150 does not limit the longer side, which comes out at 200. The next smaller reduction,
    // 1/8, would give only 100 × 75.
    auto picture = VXImage::reducedImageWithURL(tmp / "s.jpg", 150);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->imageWidth(), 150u);  // 200 × 150 decoded at 1/4, turned upright
    EXPECT_EQ(picture->imageHeight(), 200u);
    EXPECT_EQ(picture->type(), "public.jpeg");
    EXPECT_FALSE(picture->isRawImage());
    EXPECT_FALSE(VXImage::reducedImageWithURL(tmp / "missing.jpg", 150));

    StillPreviewEngine engine(picture);
    EXPECT_EQ(engine.image(), picture);
    EXPECT_EQ(engine.orientation(), 1);
    auto tile = engine.previewTileForRect({0, 0, 150, 200}, {75, 100}, false);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->imageWidth(), 75u);
    EXPECT_EQ(tile->imageHeight(), 100u);
    // Captured by reference and checked right after the call, so the engine has to answer before
    // getOutputImages returns. Both pointers are empty because it has nothing to render.
    bool answered = false;
    engine.getOutputImages([&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage> thumbnail) {
        answered = !image && !thumbnail;
    });
    EXPECT_TRUE(answered);
}

TEST(VXImage, ModeConversionOnlyForRawImages) {
    auto image = makeImage(4, 3, [](auto x, auto y) {
        return std::array<float, 4>{1.0f, float(x) / 4, float(y) / 3, 0.5f};
    });
    auto before = image->copyWithZone();
    // Without the RAW mark the call changes neither the mode nor a single byte.
    image->convertToPreviewMode();
    EXPECT_EQ(image->mode(), 0);
    EXPECT_EQ(std::memcmp(image->data(), before->data(), 4 * 3 * 16), 0);

    VXImageTestAccess::makeRaw(*image);
    image->convertToPreviewMode();
    EXPECT_EQ(image->mode(), 1);
    // The exponent is 1/2.4, so 0.5 becomes about 0.749.
    EXPECT_EQ(pixelAt(*image, 3, 2)[3], std::pow(0.5f, 0.41666666f));
    // Encoding the pixels a second time would raise 0.749 to about 0.887. The mode is what tells
    // the method that the work is done, so it must always match the state of the pixels.
    image->convertToPreviewMode();  // already in preview mode
    EXPECT_EQ(pixelAt(*image, 3, 2)[3], std::pow(0.5f, 0.41666666f));
    image->convertToExportMode();
    EXPECT_EQ(image->mode(), 0);
    // The way back uses the inverse power. Rounding keeps it from being exact, hence a tolerance
    // instead of a byte comparison.
    for (int i = 0; i < 4 * 3 * 4; ++i) EXPECT_NEAR(image->data()[i], before->data()[i], 2e-6);

    float negative[4] = {-1.0f, 0, 1, 4};
    // One pixel, all four lanes. Nothing is clamped first, so a negative base with a fractional
    // exponent gives NaN, and 4 becomes 2.
    VXImage::raiseToPower(negative, 1, 1, 0.5f);
    EXPECT_TRUE(std::isnan(negative[0]));
    EXPECT_EQ(negative[3], 2.0f);
}

TEST(VXImage, CopiesShareDescriptionButNotColourSpaceObjects) {
    auto image = makeImage(5, 2, [](auto x, auto y) { return std::array<float, 4>{0, float(x), float(y), 0.25f}; });
    VXImageTestAccess::makeRaw(*image);
    image->setExportDepth(12);
    image->setRestoreAlpha(true);
    image->setColorSpaceType(VXExportColorSpace::ProPhoto);
    image->setMode(1);
    image->setOrientation(2);
    // Carries the whole description but no pixels, while the bytes per row still report 5 × 16 =
    // 80. The metadata dictionary is shared, whereas the colour space is a separate object with
    // the same profile.
    auto bare = image->copyNoData();
    EXPECT_EQ(bare->data(), nullptr);
    EXPECT_EQ(bare->imageWidth(), 5u);
    EXPECT_EQ(bare->bytesPerRow(), 80u);
    EXPECT_EQ(bare->exportDepth(), 12);
    EXPECT_TRUE(bare->restoreAlpha());
    EXPECT_EQ(bare->colorSpaceType(), VXExportColorSpace::ProPhoto);
    EXPECT_EQ(bare->mode(), 1);
    EXPECT_TRUE(VXIsRawCamData(bare->camData()));
    EXPECT_EQ(bare->imageProperties(), image->imageProperties());  // the same dictionary
    EXPECT_NE(bare->colorSpace(), image->colorSpace());
    EXPECT_EQ(bare->colorSpace()->iccProfile(), image->colorSpace()->iccProfile());
    EXPECT_FALSE(bare->originalColorSpace());
    auto full = image->copyWithZone();
    ASSERT_TRUE(full->data());
    // The full copy has a buffer of its own, so editing one image leaves the other as it was.
    EXPECT_NE(full->data(), image->data());
    EXPECT_EQ(std::memcmp(full->data(), image->data(), 5 * 2 * 16), 0);
    CamData c;
    image->getCamData(&c);
    const CamData held = image->camData();
    EXPECT_EQ(std::memcmp(&c, &held, sizeof c), 0);
    // A null target is accepted and must not be written to.
    image->getCamData(nullptr);
}
