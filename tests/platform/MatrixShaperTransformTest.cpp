// The tabulated conversion of whole pictures between the working space and
// the export spaces against the colour library's own float transform.

#include "platform/ColorTransform.h"
#include "platform/MatrixShaperTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Compares the fast conversion with the colour library's float transform on the same pixels, one
// export space at a time, and bounds the largest channel difference. Pixels are four floats, the
// first being skipped by the reference layout. The reference may leave 0 to 1, so its values are
// clamped before the comparison, while the fast results are taken as they are. A second test
// covers in-place use and NaN input.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Grey ramps, primaries, values just around 0 and 1, beyond them, and random colours.
std::vector<float> samples() {
    std::vector<float> argb;
    auto add = [&](float r, float g, float b) { argb.insert(argb.end(), {1.0f, r, g, b}); };
    // Both ends are included, and i / 4096 is exact in a float, so 0 and 1 themselves are tested.
    for (int i = 0; i <= 4096; ++i) {
        const float v = float(i) / 4096.0f;
        add(v, v, v);
        add(v, 0, 0);
        add(0, v, 0);
        add(0, 0, v);
    }
    // The three channels leave the range in different directions: v = 4 gives (4, 2, -3).
    for (float v : {-0.5f, -1e-7f, 1e-7f, 1e-4f, 0.04045f, 0.999999f, 1.000001f, 1.5f, 4.0f}) add(v, v * 0.5f, 1.0f - v);
    // The fixed seed repeats the same colours on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) add(any(random), any(random), any(random));
    return argb;
}

}  // namespace

TEST(MatrixShaperTransform, FollowsTheFloatTransformFromTheWorkingSpaceToEveryExportSpace) {
    const auto from = vx::ColorSpace::workingSpace();
    ASSERT_TRUE(from);
    const std::vector<float> in = samples();
    const std::size_t pixels = in.size() / 4;
    for (const auto& to : {vx::ColorSpace::sRGB(), vx::ColorSpace::adobeRGB1998(), vx::ColorSpace::proPhoto()}) {
        ASSERT_TRUE(to);
        SCOPED_TRACE(to->description());
        auto fast = vx::MatrixShaperTransform::create(*from, *to);
        ASSERT_TRUE(fast);
        auto exact = vx::ColorTransform::create(*from, vx::PixelLayout::argbFloatSkipFirst(), *to,
                                                vx::PixelLayout::argbFloatSkipFirst());
        ASSERT_TRUE(exact);
        std::vector<float> expected(in.size(), 0.0f), got(in.size(), 0.0f);
        exact->apply(in.data(), expected.data(), pixels);
        fast->apply(in.data(), got.data(), pixels);
        float worst = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The input holds 1 here, so a copied first float would fail.
            if (i % 4 == 0) {
                EXPECT_EQ(got[i], 0.0f);
                continue;
            }
            worst = std::max(worst, std::fabs(unit(expected[i]) - got[i]));
        }
        // A fifth of a step of a 16-bit export (1.5e-5) at the very most.
        EXPECT_LT(worst, 3e-6f);
    }
}

TEST(MatrixShaperTransform, WritesInPlaceAndTurnsNaNIntoBlack) {
    auto fast = vx::MatrixShaperTransform::create(*vx::ColorSpace::workingSpace(), *vx::ColorSpace::sRGB());
    ASSERT_TRUE(fast);
    std::vector<float> pixels = {1, 0.2f, 0.4f, 0.6f, 1, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f};
    std::vector<float> separate(pixels.size());
    // This call must come first, as the next one overwrites its input.
    fast->apply(pixels.data(), separate.data(), 2);
    fast->apply(pixels.data(), pixels.data(), 2);
    // Equality also needs the first float written: left alone, it would stay 1 in place but 0 in
    // the separate buffer.
    EXPECT_EQ(pixels, separate);
    // The matrix mixes channels, so a NaN in red could reach all three outputs.
    for (int c = 1; c < 4; ++c) EXPECT_FALSE(std::isnan(pixels[4 + c]));
}
