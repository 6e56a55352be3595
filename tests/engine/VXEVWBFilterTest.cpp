// The RAW white-balance filter: tone curve, multipliers, the per-pixel
// conversion, and decoded synthetic DNGs through it.
#include "engine/VXEVWBFilter.h"

#include "VXImageTestAccess.h"
#include "engine/ColorTemperature.h"
#include "engine/RawLoader.h"
#include "engine/VXImage.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vx::test;

namespace {

// A camera record with identity matrices and the given daylight multipliers.
CamData cameraRecord(float r, float g, float b) {
    CamData cam = VXNeutralCamData();
    cam.pre_mul[0] = r;
    cam.pre_mul[1] = g;
    cam.pre_mul[2] = b;
    cam.rgbMax = 65520;
    return cam;
}

// One row of pixels (1, r, g, b) with the given camera record.
std::shared_ptr<VXImage> rowOf(const std::vector<std::array<float, 3>>& colours, const CamData& cam) {
    auto image = makeImage(colours.size(), 1, [&](std::uint64_t x, std::uint64_t) {
        const auto& c = colours[x];
        return std::array<float, 4>{1.0f, c[0], c[1], c[2]};
    });
    VXImageTestAccess::setCamData(*image, cam);
    return image;
}

}  // namespace

TEST(VXEVWBFilter, ToneCurveEntries) {
    const VXEVWBFilter filter;
    const auto& curve = filter.gammaCurve();
    struct Case {
        std::size_t index;
        std::uint16_t value;
    } cases[] = {{0, 0}, {1, 4}, {2650, 12450}, {2652, 12460}, {32768, 48940}, {65534, 65535}, {65535, 65535}};
    for (const Case& c : cases) EXPECT_EQ(curve[c.index], c.value) << c.index;
    // The two branches meet without a step back.
    for (std::size_t i = 1; i < curve.size(); ++i) ASSERT_LE(curve[i - 1], curve[i]) << i;
}

TEST(VXEVWBFilter, CurveIsReadyBeforeAHistogramImageAndFilledAgainForANewOne) {
    VXEVWBFilter filter;
    EXPECT_FALSE(filter.scaleCalculated());
    const VXEVWBFilter::ToneCurve expected = filter.gammaCurve();
    EXPECT_EQ(expected[32768], 48940);

    // A render before any histogram image is not black.
    auto image = rowOf({{0.5f, 0.5f, 0.5f}}, cameraRecord(2, 1, 1.25f));
    filter.filterRawImage(*image, *image, 6500, 1, 1);
    EXPECT_EQ(image->data()[0], 1.0f);
    EXPECT_GT(image->data()[2], 0.5f);

    auto a = std::make_shared<VXImage>(2, 2);
    auto b = std::make_shared<VXImage>(2, 2);
    filter.setHistogramImage(a);
    EXPECT_TRUE(filter.scaleCalculated());
    EXPECT_EQ(filter.histogramImage(), a);
    filter.setHistogramImage(a);
    EXPECT_EQ(filter.histogramImage(), a);
    filter.setHistogramImage(b);
    EXPECT_EQ(filter.histogramImage(), b);
    EXPECT_TRUE(filter.gammaCurve() == expected);
}

TEST(VXEVWBFilter, MultipliersAreRelativeToTheLargestAndGuarded) {
    const CamData cam = cameraRecord(2, 1, 1.25f);
    float mul[3], scale = 0;
    GetWBFromTemp(mul, &scale, cam, 6500, 1);
    const float top = std::max({mul[0], mul[1], mul[2]});
    const float bottom = std::min({mul[0], mul[1], mul[2]});
    EXPECT_FLOAT_EQ(top, 65536.0f / 65520.0f);
    EXPECT_FLOAT_EQ(bottom, scale * 65536.0f / 65520.0f);
    EXPECT_NEAR(scale, 0.5, 1e-3);  // the daylight multipliers' smallest over largest
    EXPECT_EQ(mul[0], top);

    // Warmer light asks more of blue, colder light more of red.
    float warm[3], cold[3];
    GetWBFromTemp(warm, nullptr, cam, 3000, 1);
    GetWBFromTemp(cold, nullptr, cam, 10000, 1);
    EXPECT_GT(warm[2] / warm[0], mul[2] / mul[0]);
    EXPECT_LT(cold[2] / cold[0], mul[2] / mul[0]);

    // A tint of 0 or less is a tint of 1; a tint of 2 halves the green of the white.
    float tinted[3], halved[3];
    for (float tint : {0.0f, -1.0f}) {
        GetWBFromTemp(tinted, nullptr, cam, 5000, tint);
        GetWBFromTemp(halved, nullptr, cam, 5000, 1);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(tinted[c], halved[c]) << tint;
    }
    GetWBFromTemp(halved, nullptr, cam, 5000, 2);
    EXPECT_GT(halved[1] / halved[0], tinted[1] / tinted[0]);

    // Zero multipliers or a zero saturation level balance nothing instead of dividing by zero.
    CamData broken = cam;
    broken.pre_mul[1] = 0;
    broken.rgbMax = 0;
    GetWBFromTemp(mul, &scale, broken, 4000, 1);
    for (float m : mul) EXPECT_FLOAT_EQ(m, 65536.0f / 65535.0f);
    EXPECT_EQ(scale, 1.0f);
}

TEST(VXEVWBFilter, AtDaylightEachChannelOnlyClipsAtTheCommonPoint) {
    const CamData cam = cameraRecord(2, 1, 1.25f);
    float ref[3], s = 0;
    GetWBFromTemp(ref, &s, cam, 6500, 1);
    const std::vector<float> levels = {0.0f, 0.1f, s / 2, s, 0.9f, 1.5f};
    std::vector<std::array<float, 3>> colours;
    for (float v : levels) colours.push_back({v, v * 0.5f, std::min(1.5f, v * 2)});
    auto input = rowOf(colours, cam);
    VXImage output(colours.size(), 1);
    VXEVWBFilter filter;
    filter.processRawImage(*input, output, 6500, 1);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const float* p = pixelAt(output, i, 0);
        EXPECT_EQ(p[0], 0.0f);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c + 1], std::min(s, colours[i][std::size_t(c)]) / s) << i << c;
    }
}

TEST(VXEVWBFilter, HighlightsAreCompressedKeepingTheHueThenClamped) {
    CamData cam = VXNeutralCamData();
    for (int i = 0; i < 3; ++i) cam.rgb_cam[i][i] = 1.4;
    float ref[3], s = 0;
    GetWBFromTemp(ref, &s, cam, 6500, 1);
    // Scaled by s so that the balanced samples are (1, 0.5, 0.25); the matrix makes (1.4, 0.7, 0.35).
    auto image = rowOf({{s, 0.5f * s, 0.25f * s}, {0.5f * s, 0.25f * s, 0.0f}}, cam);
    VXEVWBFilter filter;
    filter.processRawImage(*image, *image, 6500, 1);
    const float* p = image->data();
    EXPECT_NEAR(p[1], 1.0f, 1e-6);
    EXPECT_NEAR(p[2], 0.55f, 1e-6);
    EXPECT_NEAR(p[3], 0.275f, 1e-6);
    EXPECT_NEAR(p[5], 0.7f, 1e-6);  // below 1 nothing is compressed
    EXPECT_NEAR(p[6], 0.35f, 1e-6);
}

TEST(VXEVWBFilter, ToneEncodingRoundsToTheNearestEntry) {
    VXEVWBFilter filter;
    const auto& curve = filter.gammaCurve();
    struct Case {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {-0.5f, 0.0f},
        {2.0f, 1.0f},
        {NAN, 0.0f},
        {0.5f, 48940 / 65535.0f},  // 32767.5: the tie goes to the even 32768
        {2650 / 65535.0f, 12450 / 65535.0f},
        {1 / 65535.0f, curve[1] / 65535.0f},
    };
    std::vector<std::array<float, 3>> colours;
    for (const Case& c : cases) colours.push_back({c.in, c.in, c.in});
    auto image = rowOf(colours, VXNeutralCamData());
    filter.applyRawGamma(*image, *image);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const float* p = pixelAt(*image, i, 0);
        EXPECT_EQ(p[0], 1.0f);
        for (int c = 1; c < 4; ++c) EXPECT_EQ(p[c], cases[i].out) << cases[i].in;
    }
}

TEST(VXEVWBFilter, NormalImagesAreRetintedExceptAtDaylight) {
    auto input = makeImage(7, 5, [](std::uint64_t x, std::uint64_t y) {
        return std::array<float, 4>{0.0f, 0.1f * float(x), 0.15f * float(y), 0.5f};
    });
    auto sentinel = [] { return makeImage(7, 5, [](std::uint64_t, std::uint64_t) { return std::array<float, 4>{9, 9, 9, 9}; }); };
    VXEVWBFilter filter;
    for (float tint : {1.0f, 0.0f, -3.0f}) {
        auto output = sentinel();
        filter.filterNormalImage(*input, *output, 6500, tint, 1);
        EXPECT_EQ(output->data()[17], 9.0f) << tint;
    }
    auto output = sentinel();
    filter.filterNormalImage(*input, *output, 6499, 1, 1);
    VXImage expected(7, 5);
    ZRFX_ColorTemperatureF(expected.data(), input->data(), 7, 5, 6400, 1);
    for (std::size_t i = 0; i < 7 * 5 * 4; ++i) ASSERT_EQ(output->data()[i], expected.data()[i]) << i;
}

TEST(VXEVWBFilter, ShortOutputsAreRefused) {
    auto input = rowOf({{0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}}, cameraRecord(2, 1, 1.25f));
    VXImage small(1, 1);
    VXImage empty;
    VXEVWBFilter filter;
    filter.filterRawImage(*input, small, 5000, 1, 1);
    filter.filterNormalImage(*input, small, 5000, 1, 1);
    filter.filterRawImage(*input, empty, 5000, 1, 1);
    EXPECT_EQ(small.data()[1], 0.0f);  // untouched
}

// A grey patch photographed under any light is grey again once the filter
// balances for the camera's as-shot temperature and green.
TEST(VXEVWBFilter, GreyPatchStaysNeutralAtTheAsShotTemperature) {
    auto photo = loadLinearPhoto(QUENARA_TESTDATA "/coffee.png");
    ASSERT_TRUE(photo.ok());
    LinearImage scene = photo->tiled(96, 64);
    for (int y = 20; y < 44; ++y)
        for (int x = 36; x < 60; ++x) {
            float* p = scene.pixel(x, y);
            p[0] = p[1] = p[2] = 0.25f;
        }
    struct Case {
        const char* light;
        std::array<double, 3> xyz;
        CfaOrder cfa;
    } cases[] = {
        {"D65", {0.95047, 1.0, 1.08883}, CfaOrder::RGGB},
        {"incandescent", {1.0985, 1.0, 0.3558}, CfaOrder::GRBG},
        {"shade", {0.9495, 1.0, 1.2261}, CfaOrder::BGGR},
        {"green fluorescent", {0.95, 1.1, 0.9}, CfaOrder::GBRG},
    };
    fixtures::TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        DngSpec spec;
        spec.cfa = c.cfa;
        spec.whiteLevel = 16383;
        spec.asShotNeutral = cameraNeutral(spec.colorMatrix1, c.xyz);
        ASSERT_TRUE(writeDng(tmp / "patch.dng", scene, spec).ok());
        testing::internal::CaptureStdout();
        auto image = VXImage::imageWithURL(tmp / "patch.dng");
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(image);
        image->convertToExportMode();
        const CamData cam = image->camData();

        VXEVWBFilter filter;
        filter.setHistogramImage(image);
        auto linear = image->copyWithZone();
        filter.processRawImage(*image, *linear, cam.default_temperature, cam.default_green);
        filter.filterRawImage(*image, *image, cam.default_temperature, cam.default_green, 1);
        for (const VXImage* result : {linear.get(), image.get()}) {
            for (std::uint64_t y : {24u, 32u, 39u})
                for (std::uint64_t x : {40u, 48u, 55u}) {
                    const float* p = pixelAt(*result, x, y);
                    EXPECT_NEAR(p[1], p[2], 1e-3) << x << "," << y;
                    EXPECT_NEAR(p[3], p[2], 1e-3) << x << "," << y;
                    EXPECT_GT(p[2], 0.1f);
                }
        }
    }
}

// Grey passes any camera matrix whose rows sum to 1; a saturated colour does
// not. The fixture camera's matrix says its channels see each other (its
// crosstalk C), while the mosaic holds the pixels as written: a patch written
// as C·s is the scene colour s, and at the as-shot white the filter must give
// s in ProPhoto, at the scale the grey patch beside it shows.
TEST(VXEVWBFilter, ASaturatedPatchPinsTheCameraMatrix) {
    const double crosstalk[3][3] = {{0.80, 0.15, 0.05}, {0.10, 0.80, 0.10}, {0.05, 0.20, 0.75}};
    const double scene[3] = {0.6, 0.1, 0.05};  // a saturated red
    float written[3];
    for (int i = 0; i < 3; ++i)
        written[i] = float(crosstalk[i][0] * scene[0] + crosstalk[i][1] * scene[1] + crosstalk[i][2] * scene[2]);
    LinearImage patches = LinearImage::filled(96, 64, {0.25f, 0.25f, 0.25f});
    for (int y = 0; y < 64; ++y)
        for (int x = 48; x < 96; ++x) std::copy(written, written + 3, patches.pixel(x, y));

    fixtures::TempFolder tmp;
    DngSpec spec;
    spec.whiteLevel = 16383;
    ASSERT_TRUE(writeDng(tmp / "red.dng", patches, spec).ok());
    testing::internal::CaptureStdout();
    auto image = VXImage::imageWithURL(tmp / "red.dng");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(image);
    image->convertToExportMode();
    const CamData cam = image->camData();
    VXEVWBFilter filter;
    auto linear = image->copyWithZone();
    filter.processRawImage(*image, *linear, cam.default_temperature, cam.default_green);

    const float* grey = pixelAt(*linear, 24, 32);
    const float* red = pixelAt(*linear, 72, 32);
    const double scale = grey[2] / 0.25;
    ASSERT_GT(scale, 0.1);
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    double prophoto[4][3];
    RawLoader::prophotoFromCamera(identity, prophoto);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(grey[i + 1], grey[2], 1e-3) << "grey, channel " << i;
        const double expected =
            scale * (prophoto[i][0] * scene[0] + prophoto[i][1] * scene[1] + prophoto[i][2] * scene[2]);
        EXPECT_NEAR(red[i + 1], expected, 2e-3) << "red, channel " << i;
    }
}
