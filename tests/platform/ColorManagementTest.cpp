/*
 * Checks colour spaces and the transforms between them by converting known pixels and comparing
 * the results with values worked out here. Float conversions go through one helper whose pixels
 * have four lanes, the first skipped, so colour sits at indexes 1 to 3. The 16-bit path and
 * refused input call the factories directly.
 */
#include "platform/ColorSpace.h"
#include "platform/ColorTransform.h"
#include "platform/IccProfileFactory.h"
#include "platform/ResourceResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace vx;

namespace {

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // non-ASCII byte in a plain char can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The RAW white balance's encoding of linear light.
double encode(double h) {
    // The two branches meet at the threshold: at h = 0.04045 both give about 0.190. The power
    // branch reaches 1 at h = 1.
    if (h < 0.04045) return h * 4.698321210196409;
    return std::pow(h * 1.0245905198345644 - 0.02459051983456436, 0.40666651537032183);
}

std::array<float, 4> convert(const ColorSpace& from, const ColorSpace& to, std::array<float, 4> argb) {
    auto t = ColorTransform::create(from, PixelLayout::argbFloatSkipFirst(), to, PixelLayout::argbFloatSkipFirst());
    EXPECT_TRUE(t.ok());
    std::array<float, 4> out{};
    // After a failed create the caller gets zeros, because EXPECT_TRUE records the failure and
    // carries on.
    if (t.ok()) t->apply(argb.data(), out.data(), 1);
    return out;
}

}  // namespace

TEST(ColorManagement, BuildGeneratesTheProfileResources) {
    for (const char* name : {"ZediradUDI", "ProPhoto"}) {
        ASSERT_TRUE(ResourceResolver::pathForResource(name, "icc")) << name;
        auto contents = ResourceResolver::contentsOfResource(name, "icc");
        ASSERT_TRUE(contents) << name;
        auto space = ColorSpace::withICCProfile(std::make_shared<const Bytes>(contents->begin(), contents->end()));
        ASSERT_TRUE(space) << name;
        EXPECT_EQ(space->model(), ColorSpace::Model::RGB);
    }
    auto working = ColorSpace::workingSpace();
    ASSERT_TRUE(working);
    EXPECT_EQ(working->model(), ColorSpace::Model::RGB);
    const std::string d = lower(working->description());
    // An empty description would pass the three searches below, so it is ruled out first.
    EXPECT_FALSE(d.empty());
    EXPECT_EQ(d.find("srgb"), std::string::npos);
    EXPECT_EQ(d.find("adobe"), std::string::npos);
    EXPECT_EQ(d.find("prophoto"), std::string::npos);
    EXPECT_NE(lower(ColorSpace::proPhoto()->description()).find("prophoto"), std::string::npos);
    EXPECT_NE(lower(ColorSpace::adobeRGB1998()->description()).find("adobe"), std::string::npos);
    EXPECT_NE(lower(ColorSpace::sRGB()->description()).find("srgb"), std::string::npos);
}

// Working-space values decode with the inverse of the white balance's tone
// curve onto ProPhoto primaries: converting to the ProPhoto profile (gamma
// 1.8, same primaries and white) must give h^(1/1.8) on both curve branches.
TEST(ColorManagement, WorkingSpaceCurveInvertsTheRawToneCurve) {
    auto working = ColorSpace::workingSpace();
    auto prophoto = ColorSpace::proPhoto();
    // 0.04 and 0.05 lie on either side of encode's threshold. For h = 0.18 the expected value is
    // about 0.386.
    for (double h : {0.001, 0.01, 0.04, 0.05, 0.18, 0.5, 0.9, 1.0}) {
        const float v = float(encode(h));
        auto out = convert(*working, *prophoto, {0, v, v, v});
        const double expected = std::pow(h, 1 / 1.8);
        EXPECT_NEAR(out[1], expected, 2e-4) << h;
        EXPECT_NEAR(out[2], expected, 2e-4) << h;
        EXPECT_NEAR(out[3], expected, 2e-4) << h;
        EXPECT_EQ(out[0], 0.0f);  // the skipped lane is not written
    }
}

TEST(ColorManagement, AdobeRGBAndSRGBWhiteAndPrimaries) {
    auto working = ColorSpace::workingSpace();
    for (auto space : {ColorSpace::sRGB(), ColorSpace::adobeRGB1998()}) {
        auto white = convert(*space, *working, {0, 1, 1, 1});
        EXPECT_NEAR(white[1], 1.0, 2e-3);
        EXPECT_NEAR(white[2], 1.0, 2e-3);
        EXPECT_NEAR(white[3], 1.0, 2e-3);
    }
    // Adobe RGB's green lies outside sRGB: converted to sRGB its red goes below 0.
    auto green = convert(*ColorSpace::adobeRGB1998(), *ColorSpace::sRGB(), {0, 0, 1, 0});
    // Holds only if the float path leaves out-of-range values unclamped.
    EXPECT_LT(green[1], -0.1f);
    // Adobe RGB mid grey with gamma 563/256 against sRGB's curve.
    auto grey = convert(*ColorSpace::adobeRGB1998(), *ColorSpace::sRGB(), {0, 0.5f, 0.5f, 0.5f});
    // 0.5 decodes to about 0.2178, which sRGB's curve encodes as about 0.504. That is twice the
    // tolerance away from 0.5, so an unchanged value would fail.
    const double linear = std::pow(0.5, 563.0 / 256.0);
    const double srgb = 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    EXPECT_NEAR(grey[1], srgb, 2e-3);
}

TEST(ColorManagement, SixteenBitTransformIntoSkipFirstLayout) {
    auto t = ColorTransform::create(*ColorSpace::greySRGB(), {1, 0, false, SampleType::UInt8}, *ColorSpace::workingSpace(),
                                    PixelLayout::argb16SkipFirst());
    ASSERT_TRUE(t.ok());
    const std::uint8_t grey[3] = {0, 128, 255};
    std::uint16_t out[12] = {};
    t->apply(grey, out, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i * 4], 0);
        EXPECT_EQ(out[i * 4 + 1], out[i * 4 + 2]);
        EXPECT_EQ(out[i * 4 + 2], out[i * 4 + 3]);
    }
    // out[1] belongs to the black pixel and out[9] (2 * 4 + 1) to the white one; each may miss its
    // end of the range by 2.
    EXPECT_LE(out[1], 2);
    EXPECT_GE(out[9], 65533);
}

TEST(ColorManagement, RefusesGarbageAndMismatchedLayouts) {
    // Three bytes cannot hold even the 128-byte ICC header.
    EXPECT_FALSE(ColorSpace::withICCProfile(std::make_shared<const Bytes>(Bytes{1, 2, 3})));
    EXPECT_FALSE(ColorSpace::withICCProfile(nullptr));
    // The one-channel layout accepted for the grey source above must be refused for an RGB one.
    auto t = ColorTransform::create(*ColorSpace::sRGB(), {1, 0, false, SampleType::UInt8}, *ColorSpace::workingSpace(),
                                    PixelLayout::argb16SkipFirst());
    EXPECT_FALSE(t.ok());
}
