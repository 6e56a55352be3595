// Camera RAW loading: the camera record's pieces, synthetic DNGs through the
// whole road, and damaged files.
#include "engine/RawLoader.h"

#include "VXImageTestAccess.h"
#include "engine/ColorTemperature.h"
#include "engine/VXImage.h"
#include "platform/Log.h"
#include "platform/RawDataGuard.h"
#include "support/CutShortRawFiles.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

using namespace vx::test;

namespace {

// Held while a line is appended and while text() copies the string, so a line logged from another
// thread can't change gRawLog in the middle of a read.
std::mutex gRawLogMutex;
std::string gRawLog;
// Adds a newline after each line, which is why the expected texts end in one and a test can search
// for a whole line between two newlines.
void captureRawLog(vx::LogLevel, const char* line) {
    std::lock_guard lock(gRawLogMutex);
    gRawLog += line;
    gRawLog += '\n';
}

// Collects log lines for the length of a scope. Captures must not overlap: they share gRawLog, a
// second one would clear the first one's text, and the destructor sets the sink to null rather
// than putting an earlier sink back.
struct RawLogCapture {
    RawLogCapture() {
        // Cleared before the sink goes in, so text() holds nothing from an earlier capture.
        gRawLog.clear();
        vx::setLogSink(captureRawLog);
    }
    ~RawLogCapture() { vx::setLogSink(nullptr); }
    std::string text() {
        std::lock_guard lock(gRawLogMutex);
        return gRawLog;
    }
};

// The length is given because the four letters are compared without counting on a terminating zero
// after them.
std::string pattern(const CamData& cam) { return std::string(cam.CFAPattern, 4); }

// Returns the path even when writing fails. ASSERT macros need a function that returns void, so a
// failed write is recorded with EXPECT and the test goes on to fail at its load. A name used twice
// in one folder refers to the same file, so loops rewrite their fixture for each case.
std::string writeFixture(const fixtures::TempFolder& tmp, const std::string& name, const LinearImage& image,
                         const DngSpec& spec) {
    const std::string path = tmp / name;
    const vx::Status written = writeDng(path, image, spec);
    // error() is asked for only when the write failed; the message is evaluated only on failure as
    // well, but the condition keeps the two in step.
    EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().toString());
    return path;
}

}  // namespace

// The letters (and an unknown flip) go to the log at debug level, not to
// standard output, where they would reach the batch's terminal.
TEST(RawLoader, CFAPatternFollowsTheFlipAndIsLogged) {
    const char cdesc[5] = {'R', 'G', 'B', 'G', 0};
    struct Case {
        int flip;
        const char* letters;
        const char* printed;
    } cases[] = {
        {0, "RGGB", "RGGB\n"},
        {3, "BGGR", "BGGR\n"},
        {5, "GBRG", "GBRG\n"},
        {6, "GRBG", "GRBG\n"},
        {1, "RGGB", "Unknown flip: 1\nRGGB\n"},
        {-1, "RGGB", "Unknown flip: 4294967295\nRGGB\n"},
    };
    // The filter word and the colour letters stay the same for all cases, so the flip alone
    // accounts for the different patterns. An unknown flip is reported first and then treated like
    // flip 0; it is printed as unsigned, so -1 appears as 4294967295.
    for (const Case& c : cases) {
        char letters[4] = {};
        testing::internal::CaptureStdout();
        {
            RawLogCapture log;
            RawLoader::fillCFAPattern(0x94949494u, cdesc, c.flip, letters);
            EXPECT_EQ(log.text(), c.printed) << c.flip;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.flip;
        EXPECT_EQ(std::string(letters, 4), c.letters) << c.flip;
    }
}

// Doubling stops before the value would reach 65536. 4095 doubles four times to 65520, 15000 twice
// to 60000, and 1 fifteen times to 32768, while 40000 stays because 80000 would be too large.
TEST(RawLoader, SaturationIsDoubledToJustBelow65536AndZeroIsNoLevel) {
    struct Case {
        unsigned maximum;
        std::int32_t rgbMax;
    } cases[] = {{16383, 65532}, {4095, 65520}, {15000, 60000}, {40000, 40000}, {65535, 65535}, {1, 32768}};
    for (const Case& c : cases) {
        // Must hold before the next line dereferences the result, which is empty when there is no
        // level.
        ASSERT_TRUE(RawLoader::rgbMaxForMaximum(c.maximum)) << c.maximum;
        EXPECT_EQ(*RawLoader::rgbMaxForMaximum(c.maximum), c.rgbMax) << c.maximum;
    }
    EXPECT_FALSE(RawLoader::rgbMaxForMaximum(0));  // would double forever
}

// Covers the matrix steps behind the camera record: the inverse, the ProPhoto product and the
// white taken from the multipliers.
TEST(RawLoader, CameraMatricesAndAsShotWhite) {
    const float rgbCam[3][4] = {{1.6f, -0.45f, -0.15f, 0}, {-0.2f, 1.5f, -0.3f, 0}, {0.05f, -0.55f, 1.5f, 0}};
    double camRgb[4][3];
    ASSERT_TRUE(RawLoader::invertCameraMatrix(rgbCam, camRgb));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double product = 0;
            // Multiplies the result by its source over the 3 x 3 part. The fourth column of rgbCam
            // takes no part, and the fourth row of camRgb is expected to be zero.
            for (int k = 0; k < 3; ++k) product += camRgb[i][k] * rgbCam[k][j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-6) << i << j;
        }
    EXPECT_EQ(camRgb[3][0] + camRgb[3][1] + camRgb[3][2], 0.0);

    // A matrix without an inverse gives the identity, not NaNs.
    const float singular[3][4] = {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 0, 0}};
    // The second row is twice the first and the third is zero, so no inverse exists. camRgb still
    // holds the inverse from the call above, so the identity found below must have been written by
    // this failing call.
    EXPECT_FALSE(RawLoader::invertCameraMatrix(singular, camRgb));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(camRgb[i][j], i == j ? 1.0 : 0.0);

    // ProPhoto of the identity is the ProPhoto matrix, each entry rounded to single precision.
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    double pro[4][3];
    RawLoader::prophotoFromCamera(identity, pro);
    // The comparison is exact, so the expected value takes the same detour through float; the
    // plain double 0.529317 would differ in its last digits.
    EXPECT_EQ(pro[0][0], double(float(0.529317)));
    EXPECT_EQ(pro[2][1], double(float(0.117663)));
    EXPECT_EQ(pro[3][2], 0.0);

    // A camera without a fourth multiplier has it read as 1.
    float camMul[4] = {2.0f, 1.0f, 1.5f, 0.0f};
    const float preMul[4] = {2.0f, 1.0f, 1.5f, 0.0f};
    // camMul is changed in place: its fourth entry goes from 0 to 1 while the first stays 2. The
    // red, green and blue multipliers equal those in preMul, so their ratios are 1 and the
    // identity matrix passes them on as a white of 1, 1, 1.
    const std::array<double, 3> white = RawLoader::asShotWhite(identity, preMul, camMul);
    EXPECT_EQ(camMul[3], 1.0f);
    EXPECT_EQ(camMul[0], 2.0f);
    EXPECT_EQ(white, (std::array<double, 3>{1.0, 1.0, 1.0}));
}

// The box is left, top, width, height. For 6000 of 6016 columns the margin is (6016 - 6000) / 2 =
// 8. A size larger than the picture, negative or NaN gives no box; NaN needs its own case because
// it compares false with everything, so a test for "too large" alone would let it through.
TEST(RawLoader, CropBoxIsCentredAndMustFit) {
    auto box = RawLoader::cropBox({6000, 4000}, 6016, 4016);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (std::array<unsigned, 4>{8, 8, 6000, 4000}));
    box = RawLoader::cropBox({6001, 4000}, 6016, 4016);  // 7.5 truncates to 7
    ASSERT_TRUE(box);
    EXPECT_EQ((*box)[0], 7u);
    EXPECT_FALSE(RawLoader::cropBox({6100, 4000}, 6016, 4016));
    EXPECT_FALSE(RawLoader::cropBox({6000, 4100}, 6016, 4016));
    EXPECT_FALSE(RawLoader::cropBox({-5, 4000}, 6016, 4016));
    EXPECT_FALSE(RawLoader::cropBox({NAN, 4000}, 6016, 4016));
}

// Loads one grey picture under four mosaic orders and orientations and checks the record against
// the turned result. Turning moves the pattern's letters too: GBRG has the rows G B and R G, and a
// quarter turn clockwise (orientation 6) makes them R G and G B, which is RGGB.
TEST(RawLoader, SyntheticDNGsLoadWithTheirCameraRecord) {
    fixtures::TempFolder tmp;
    struct Case {
        CfaOrder cfa;
        std::uint16_t orientation;
        const char* printed;  // in the orientation of the decoded image
        bool portrait;
    } cases[] = {
        {CfaOrder::RGGB, 1, "RGGB", false},
        {CfaOrder::GRBG, 3, "GBRG", false},
        {CfaOrder::GBRG, 6, "RGGB", true},
        {CfaOrder::BGGR, 8, "GRBG", true},
    };
    const int w = 64, h = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(cfaOrderName(c.cfa));
        DngSpec spec;
        spec.cfa = c.cfa;
        spec.orientation = c.orientation;
        const std::string path = writeFixture(tmp, "grey.dng", LinearImage::filled(w, h, {0.25f, 0.25f, 0.25f}), spec);

        testing::internal::CaptureStdout();
        std::shared_ptr<VXImage> image;
        {
            RawLogCapture log;
            image = VXImage::imageWithURL(path);
            // The newline put before the log lets the first line match too, and the one before the
            // letters keeps a longer line that merely ends in them from matching.
            EXPECT_NE(("\n" + log.text()).find("\n" + std::string(c.printed) + "\n"), std::string::npos) << log.text();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(image);
        const CamData cam = image->camData();
        EXPECT_EQ(pattern(cam), c.printed);
        EXPECT_TRUE(VXIsRawCamData(cam));
        EXPECT_EQ(image->imageWidth(), std::uint64_t(c.portrait ? h : w));
        EXPECT_EQ(image->imageHeight(), std::uint64_t(c.portrait ? w : h));
        // Four float channels of 4 bytes make 16 bytes a pixel, with no padding at the end of a
        // row.
        EXPECT_EQ(image->bytesPerRow(), image->imageWidth() * 16);
        EXPECT_EQ(cam.width, w);  // the camera's sizes stay unrotated
        EXPECT_EQ(cam.height, h);
        // Orientations 1, 3, 6 and 8 become flips 0, 3, 6 and 5, the values that fillCFAPattern is
        // tested with above.
        EXPECT_EQ(cam.flip, c.orientation == 1 ? 0 : c.orientation == 3 ? 3 : c.orientation == 6 ? 6 : 5);
        EXPECT_EQ(cam.rgbMax, 65520);  // white level 4095
        EXPECT_EQ(cam.colors, 3);
        EXPECT_STREQ(cam.cdesc, "RGBG");
        EXPECT_EQ(cam.raw_image, 0u);
        EXPECT_FALSE(image->type());
        EXPECT_EQ(image->colorSpaceType(), VXExportColorSpace::Working);
        EXPECT_FALSE(image->originalColorSpace());
        EXPECT_EQ(image->originalBitsPerComponent(), 16);
        EXPECT_EQ(image->exportDepth(), 16);
        EXPECT_TRUE(image->isRawImage());
        EXPECT_EQ(image->mode(), 1);
        EXPECT_FLOAT_EQ(image->exifData().iso_speed, 200);

        // The camera's daylight multipliers, its matrices, and an as-shot
        // white that is daylight: the fixture camera's white is D65.
        EXPECT_NEAR(cam.pre_mul[0] / cam.pre_mul[1], 2.0, 1e-4);
        // Read relative to green, the multipliers don't depend on the overall scale of pre_mul.
        EXPECT_NEAR(cam.pre_mul[2] / cam.pre_mul[1], 1.0 / 0.7, 1e-4);
        EXPECT_NEAR(cam.default_temperature, 6503, 2);
        EXPECT_NEAR(cam.default_green, 1.001, 1e-3);
        for (int i = 0; i < 3; ++i) {
            // Rows that sum to 1 map equal channels to equal channels, so a neutral stays neutral
            // in both directions.
            EXPECT_NEAR(cam.rgb_cam[i][0] + cam.rgb_cam[i][1] + cam.rgb_cam[i][2], 1.0, 1e-5) << i;
            EXPECT_NEAR(cam.cam_rgb[i][0] + cam.cam_rgb[i][1] + cam.cam_rgb[i][2], 1.0, 1e-5) << i;
            // colorMatrix1 is a flat list stored row by row, so row i, column j is entry i * 3 +
            // j; row 1, column 2 is entry 5.
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(cam.cam_xyz[i][j], spec.colorMatrix1[std::size_t(i * 3 + j)], 1e-6);
        }

        // Alpha 1 stays 1 under the preview power; grey is neutral in the
        // camera space once the daylight balance is applied, at the level
        // where the first channel to clip (green, half of red's range) is 0.25 / 2.
        const float* p = image->data();
        // Alpha is the first of the four channels, hence p[i * 4]. The results are gathered in one
        // flag so that a fault shows up as one failure and not as up to 3072, one for each of the
        // 64 x 48 pixels.
        bool alphaOne = true;
        for (std::uint64_t i = 0; i < image->imageWidth() * image->imageHeight(); ++i) alphaOne &= p[i * 4] == 1.0f;
        EXPECT_TRUE(alphaOne);
        // Comes after the alpha check, which is about the pixels as loaded in preview mode, and
        // before the grey check, whose 0.125 holds for export values. The pixel pointer is taken
        // again afterwards.
        image->convertToExportMode();
        const float* centre = pixelAt(*image, image->imageWidth() / 2, image->imageHeight() / 2);
        for (int ch = 1; ch < 4; ++ch) EXPECT_NEAR(centre[ch], 0.125, 2e-4) << ch;
    }
}

// Loads from memory instead of a path. The white level differs from the 4095 of the test above, so
// an rgbMax of 65532 (16383 doubled twice) shows that the level was read from these bytes.
TEST(RawLoader, BytesLoadLikeTheFile) {
    DngSpec spec;
    spec.make = "Apple";
    spec.whiteLevel = 16383;
    auto bytes = dngBytes(LinearImage::filled(32, 24, {0.5f, 0.4f, 0.3f}), spec);
    ASSERT_TRUE(bytes.ok());
    testing::internal::CaptureStdout();
    std::shared_ptr<VXImage> image;
    {
        RawLogCapture log;
        image = VXImage::imageWithData(std::make_shared<const vx::Bytes>(*bytes));
        EXPECT_NE(("\n" + log.text()).find("\nRGGB\n"), std::string::npos) << log.text();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->camData().rgbMax, 65532);
    EXPECT_EQ(image->mode(), 1);
    EXPECT_TRUE(image->isAppleMobileImage());
    EXPECT_EQ(image->imageWidth(), 32u);
}

// A size of 0 x 0 means no override and keeps the whole picture. Otherwise the margins are half
// the difference, cut to whole pixels: 47 x 35 out of 64 x 48 gives 8.5 and 6.5, stored as 8 and
// 6. One pixel too many in either direction fails the load.
TEST(RawLoader, OverriddenSizeCropsTheCentreOrFails) {
    fixtures::TempFolder tmp;
    auto photo = loadLinearPhoto(QUENARA_TESTDATA "/coffee.png");
    ASSERT_TRUE(photo.ok());
    struct Case {
        std::uint16_t orientation;
        vx::Size size;
        const char* result;
        std::uint64_t width, height;  // of the decoded image
        std::uint16_t left, top;
    } cases[] = {
        {1, {48, 36}, "loaded", 48, 36, 8, 6},
        {1, {64, 48}, "loaded", 64, 48, 0, 0},
        {1, {0, 0}, "loaded", 64, 48, 0, 0},
        {1, {47, 35}, "loaded", 47, 35, 8, 6},
        {6, {48, 36}, "loaded", 36, 48, 8, 6},  // the crop is taken before the turn
        {1, {65, 48}, "failed", 0, 0, 0, 0},
        {1, {64, 49}, "failed", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height << " orientation " << c.orientation);
        DngSpec spec;
        spec.orientation = c.orientation;
        const std::string path = writeFixture(tmp, "photo.dng", photo->tiled(64, 48), spec);
        VXImage image;
        RawLogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(VXImageTestAccess::loadRaw(image, path, c.size), c.result);
        // Ends the capture before the loop can continue: GoogleTest allows one stdout capture at a
        // time and aborts when a second one is started.
        testing::internal::GetCapturedStdout();
        if (std::string(c.result) == "failed") {
            EXPECT_NE(log.text().find("does not fit"), std::string::npos);
            // A failed load has no sizes or margins to compare, so the logged reason is all that
            // is checked.
            continue;
        }
        EXPECT_EQ(image.imageWidth(), c.width);
        EXPECT_EQ(image.imageHeight(), c.height);
        EXPECT_EQ(image.camData().left_margin, c.left);
        EXPECT_EQ(image.camData().top_margin, c.top);
    }
}

// An ISO speed of 0 counts as unknown and takes the file's 200, while 800 is kept. The shutter is
// set in both rounds and has to survive the load.
TEST(RawLoader, DecoderFillsOnlyUnknownExifValues) {
    fixtures::TempFolder tmp;
    const std::string path = writeFixture(tmp, "iso.dng", LinearImage::filled(32, 24, {0.2f, 0.2f, 0.2f}), DngSpec{});
    for (float iso : {0.0f, 800.0f}) {
        VXImage image;
        ExifData exif;
        exif.iso_speed = iso;
        exif.shutter = 0.25f;
        // Set before loading, since the load is the step that decides which values are still
        // unknown.
        VXImageTestAccess::setExifData(image, exif);
        testing::internal::CaptureStdout();
        EXPECT_EQ(VXImageTestAccess::loadRaw(image, path, {}), "loaded");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(image.exifData().iso_speed, iso == 0 ? 200.0f : iso);
        EXPECT_EQ(image.exifData().shutter, 0.25f);
    }
}

// Each light is given as XYZ with Y = 1, and the resulting temperature is checked against a range
// rather than one exact value.
TEST(RawLoader, AsShotWhiteGivesTheTemperatureOfTheLight) {
    // Under a warm light the camera's white is warm: the record's default
    // temperature is that light's, from the as-shot neutral.
    struct Case {
        std::array<double, 3> xyz;
        double low, high;
    } cases[] = {
        {{1.0985, 1.0, 0.3558}, 2700, 3000},  // incandescent
        {{0.9495, 1.0, 1.2261}, 7300, 7700},  // shade, about 7500 K daylight
    };
    fixtures::TempFolder tmp;
    for (const Case& c : cases) {
        DngSpec spec;
        // The neutral is computed with the same matrix that the file carries, so the loader can go
        // back from camera values to the light.
        spec.asShotNeutral = cameraNeutral(spec.colorMatrix1, c.xyz);
        const std::string path = writeFixture(tmp, "light.dng", LinearImage::filled(32, 24, {0.2f, 0.2f, 0.2f}), spec);
        testing::internal::CaptureStdout();
        auto image = VXImage::imageWithURL(path);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(image);
        EXPECT_GT(image->camData().default_temperature, c.low);
        EXPECT_LT(image->camData().default_temperature, c.high);
    }
}

// Damaged files: no image, a logged reason, and never a crash, whether read
// from a path or from bytes.
TEST(RawLoader, DamagedDNGsGiveNoImageAndALoggedReason) {
    DngSpec spec;
    auto good = dngBytes(LinearImage::filled(64, 48, {0.3f, 0.3f, 0.3f}), spec);
    ASSERT_TRUE(good.ok());
    const std::vector<std::uint8_t>& bytes = *good;
    const std::size_t n = bytes.size();
    // Patches a fresh copy, so damage from one case doesn't carry over into the next. The check on
    // the result matters: if the tag weren't found, the case would quietly test an undamaged file.
    auto patched = [&](std::uint16_t tag, std::uint32_t value) {
        std::vector<std::uint8_t> copy = bytes;
        EXPECT_TRUE(patchFirstDirectoryEntry(copy, tag, value)) << tag;
        return copy;
    };
    // The offset case leaves 64 bytes for the picture, far fewer than 64 x 48 pixels need. With
    // the white level equal to the black level the usable range is 0, the input for which
    // rgbMaxForMaximum returns no level.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // in the log; null when any reason will do
    } cases[] = {
        {"empty", {}, nullptr},
        {"cut in the pixels (directory lost)", truncatedCopy(bytes, n / 2), nullptr},
        {"cut to the header", truncatedCopy(bytes, 16), nullptr},
        {"pixels past the end", patched(273, std::uint32_t(n - 64)), "picture data are cut short: its picture data: "},
        {"white level at the black level", patched(50717, spec.blackLevel), "saturation level of 0"},
        {"width 0", patched(256, 0), nullptr},
        {"height 0", patched(257, 0), nullptr},
        {"width far beyond the pixels", patched(256, 60000), nullptr},
    };
    fixtures::TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp / "damaged.dng";
        ASSERT_TRUE(writeBytes(path, c.bytes).ok());
        // The file and the bytes hold the same content, so both ways in must refuse it, each with
        // its own fresh log.
        for (bool fromData : {false, true}) {
            RawLogCapture log;
            testing::internal::CaptureStdout();
            auto image = fromData ? VXImage::imageWithData(std::make_shared<const vx::Bytes>(c.bytes))
                                  : VXImage::imageWithURL(path);
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(image) << (fromData ? "data" : "file");
            EXPECT_FALSE(log.text().empty()) << (fromData ? "data" : "file");
            if (c.reason) {
                EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
            }
        }
    }
}

// The damage is derived from the seed, so the number in a failure message is enough to repeat that
// case. Both outcomes are accepted: no image together with a log line, or an image that has a size
// and pixels.
TEST(RawLoader, RandomlyCorruptedDNGsNeverCrash) {
    auto good = dngBytes(LinearImage::filled(48, 32, {0.3f, 0.5f, 0.2f}), DngSpec{});
    ASSERT_TRUE(good.ok());
    const std::size_t n = good->size();
    // Two bytes for each of the 48 x 32 pixels make 3072. Even seeds pass this as the lower bound
    // and stay clear of the start of the file; odd seeds pass 0 and n, the whole file.
    const std::size_t pixelBytes = 48 * 32 * 2;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        // Half the cases hit the directory and tags at the end, half the header and pixels.
        const bool directory = seed % 2 == 0;
        const auto bytes = directory ? corruptedCopy(*good, seed, 6, pixelBytes, n) : corruptedCopy(*good, seed, 6, 0, n);
        RawLogCapture log;
        testing::internal::CaptureStdout();
        auto image = VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes));
        testing::internal::GetCapturedStdout();
        if (!image) {
            EXPECT_FALSE(log.text().empty()) << seed;
            continue;
        }
        // What still decodes is a whole image.
        EXPECT_GT(image->imageWidth() * image->imageHeight(), 0u) << seed;
        EXPECT_TRUE(image->data()) << seed;
    }
}

// Camera RAW files whose picture data are missing or cut short, through the
// decoder process as every road opens them: no image, and the reason in the
// user's words, which the roads put after the file's name.
TEST(RawLoader, RawFilesWhosePictureDataAreCutShortAreRefusedInTheUsersWords) {
    fixtures::TempFolder tmp;
    std::vector<RawFixture> files = cutShortRawFiles();
    // The loop keeps the returned list alive until it ends, so its files can be moved out instead
    // of copied.
    for (RawFixture& f : badlyDecodingRawFiles()) files.push_back(std::move(f));
    for (const RawFixture& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = tmp / f.name;
        ASSERT_TRUE(writeBytes(path, f.bytes).ok());
        for (bool fromData : {false, true}) {
            RawLogCapture log;
            // A new error for each way in, so a code or text left from the previous call can't
            // satisfy the checks.
            vx::Error error;
            auto image = fromData ? VXImage::imageWithData(std::make_shared<const vx::Bytes>(f.bytes), &error)
                                  : VXImage::imageWithURL(path, &error);
            EXPECT_FALSE(image) << (fromData ? "data" : "file");
            EXPECT_EQ(error.code(), vx::kErrorCorruptData);
            EXPECT_EQ(error.localizedDescription(), vx::kRawDataCutShortText);
            EXPECT_NE(log.text().find("picture data are cut short: "), std::string::npos) << log.text();
        }
        // The reduced development a first look asks for, in the decoder process too
        // (a preview the camera embedded may still serve as a thumbnail).
        {
            vx::Error error;
            // The smaller picture must be refused with the same words as the full one; otherwise a
            // first look would show something that cannot be opened.
            EXPECT_FALSE(VXImage::reducedImageWithURL(path, 64, &error)) << "reduced";
            EXPECT_EQ(error.localizedDescription(), vx::kRawDataCutShortText) << "reduced";
        }
        VXImage here;
        // The same refusal is expected when the file is decoded directly in this process.
        EXPECT_FALSE(VXImageTestAccess::loadRawHere(here, path, {}));
    }
}

// Sound files of the same layouts load: the DNG of lossless-JPEG tiles
// exactly as its uncompressed twin, the RW2 with its mosaic's size.
TEST(RawLoader, SoundCompressedDngAndRw2Load) {
    fixtures::TempFolder tmp;
    auto plain = dngBytes(rawFixtureScene(), rawFixtureSpec());
    ASSERT_TRUE(plain.ok());
    // Made from the same scene and spec as the compressed file, which is why the pixels can be
    // compared without a tolerance.
    auto twin = VXImage::imageWithData(std::make_shared<const vx::Bytes>(*plain));
    ASSERT_TRUE(twin);
    for (const RawFixture& f : soundRawFiles()) {
        SCOPED_TRACE(f.name);
        const std::string path = tmp / f.name;
        ASSERT_TRUE(writeBytes(path, f.bytes).ok());
        testing::internal::CaptureStdout();
        vx::Error error;
        auto image = VXImage::imageWithURL(path, &error);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(image) << error.localizedDescription();
        EXPECT_TRUE(image->isRawImage());
        ASSERT_EQ(image->imageWidth(), std::uint64_t(rawFixtureScene().width));
        ASSERT_EQ(image->imageHeight(), std::uint64_t(rawFixtureScene().height));
        if (f.name.ends_with(".dng")) {
            const std::size_t floats = image->imageWidth() * image->imageHeight() * 4;
            // std::equal takes its length from the first range alone, so the twin must hold at
            // least as many floats. The size checks above tie that length to the scene from which
            // both pictures come.
            EXPECT_TRUE(std::equal(image->data(), image->data() + floats, twin->data())) << "as the uncompressed DNG";
        }
    }
}

// The same file gives the same outcome in every run: the RW2 whose data the
// decoder once read from memory it never filled (20 MB declared in 12 KB),
// the one cut inside its data, and the sound one, whose pixels are the same
// every time. Decoded here, as the decoder process decodes them.
TEST(RawLoader, AnRw2GivesTheSameOutcomeInEveryRun) {
    fixtures::TempFolder tmp;
    std::vector<RawFixture> files;
    // The elements of a braced list are const. Taking each set by value gives a copy whose files
    // can be moved from.
    for (std::vector<RawFixture> set : {soundRawFiles(), cutShortRawFiles()})
        for (RawFixture& f : set)
            if (f.name.ends_with(".rw2")) files.push_back(std::move(f));
    // Stops a renamed or dropped fixture from passing unnoticed, as the loop below would simply
    // run over fewer files.
    ASSERT_EQ(files.size(), 3u);
    for (const RawFixture& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = tmp / f.name;
        ASSERT_TRUE(writeBytes(path, f.bytes).ok());
        // A set keeps equal outcomes once, so 20 equal runs leave a single entry.
        std::set<std::string> outcomes;
        for (int run = 0; run < 20; ++run) {
            RawLogCapture log;
            // A new image for each run, so pixels from an earlier run can't hide a difference.
            VXImage image;
            std::string outcome = VXImageTestAccess::loadRawHereSaying(image, path);
            if (outcome == "loaded") {
                const auto* bytes = reinterpret_cast<const char*>(image.data());
                // The hash stands for the pixels, 16 bytes each. std::hash promises equal results
                // within one run of the program, which is enough here because the values are
                // neither stored nor compared with constants.
                outcome += " " + std::to_string(std::hash<std::string_view>{}(
                                     std::string_view(bytes, image.imageWidth() * image.imageHeight() * 16)));
            }
            outcomes.insert(outcome);
        }
        // Has to hold before the next check reads the first entry as the outcome of all runs.
        ASSERT_EQ(outcomes.size(), 1u) << f.name;
        // Compares two truth values: the cut-short text must appear for the damaged files and must
        // not appear for the sound one.
        EXPECT_EQ(*outcomes.begin() == "failed: " + std::string(vx::kRawDataCutShortText), f.name != "sound.rw2")
            << *outcomes.begin();
    }
}
