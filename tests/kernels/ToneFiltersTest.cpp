/*
 * Checks the tone filters on interleaved float images, mostly with alpha in channel 0 and colours
 * in 1 to 3. The larger filters are compared with slow references in double, built from the kt
 * helpers for box means and convolutions. Box radii are still worked out in float and cut to whole
 * numbers as written, since a different radius would change the whole result. The other tests use
 * inputs whose result is known beforehand, or check limits and symmetry.
 */
#include "kernels/ToneFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KernelTestImages.h"

namespace {

// Reads channels 1 to 3 and skips alpha. The weights add up to 0.9999, so white comes out slightly
// below 1.
double luma2989(const double* p) { return 0.2989 * p[1] + 0.587 * p[2] + 0.114 * p[3]; }

std::vector<double> referenceLightenShadows(const std::vector<float>& src, int w, int h, double amount, double rf) {
    const std::size_t n = std::size_t(w) * h;
    const auto S = kt::toDouble(src);
    std::vector<double> mask(n * 4);
    for (std::size_t p = 0; p < n; ++p) {
        mask[p * 4] = S[p * 4];
        // The mask is inverted brightness held to 0.5 to 1: a luma of 0.2 gives 0.8, and anything
        // brighter than 0.5 gives the neutral 0.5.
        mask[p * 4 + 1] = mask[p * 4 + 2] = mask[p * 4 + 3] = std::clamp(1 - luma2989(&S[p * 4]), 0.5, 1.0);
    }
    // For w = 41 and rf = 3 this is 41 × 2 × 3 × 0.15 × 0.25 = 9.225, so the radius is 9; rf = 0.5
    // gives 1.
    const auto B = kt::boxMean(mask, w, h, 4, int(float(w) * 2.0f * float(rf) * 0.15f * 0.25f));
    const double k = 1 + 0.15 * amount;
    std::vector<double> out(n * 4);
    for (std::size_t p = 0; p < n; ++p) {
        // Because the weights add up to 0.9999, a neutral mask of 0.5 comes back as 0.49995. The
        // maximum lifts it to 0.5 again, which keeps the term in the logarithm below from going
        // negative.
        const double lb = std::max(0.5, luma2989(&B[p * 4]));
        // At amount 0 the logarithm is of 1.5, the sum comes to about 0.43 and the maximum gives
        // 0.5, which leaves colours unchanged. A negative amount mirrors f around 0.5 and so
        // darkens.
        double f = std::max(0.5, std::sqrt(std::log((lb - 0.5) * 25 * amount * amount + 1.5)) - 0.70710677 + 0.5);
        if (amount < 0) f = 1 - f;
        for (int c = 0; c < 4; ++c) {
            const double m = c == 0 ? 1 : f, hh = S[p * 4 + c];
            // A soft-light blend with f as the upper layer. For f = 0.5 it reduces to hh. Alpha
            // uses an upper layer of 1 but follows the branch chosen by f: it becomes 2hh - hh²
            // when f is below 0.5 and the square root of hh otherwise.
            const double blend = f < 0.5 ? (1 - 2 * m) * hh * hh + 2 * hh * m : 2 * hh * (1 - m) + (2 * m - 1) * std::sqrt(hh);
            const double mid = c == 0 ? 1 : 0.5;
            // Colours are then stretched around 0.5 by k: at amount 1, k is 1.15 and 0.6 becomes
            // 0.615. For alpha the factor is 1, so this step just clamps it.
            out[p * 4 + c] = std::clamp((blend - mid) * (c == 0 ? 1 : k) + mid, 0.0, 1.0);
        }
    }
    return out;
}

TEST(LightenShadows, MatchesTheDoubleReference) {
    const int w = 41, h = 23;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 61);
    for (float amount : {0.0f, 0.4f, 1.0f, -0.8f})
        for (float rf : {0.5f, 3.0f}) {
            SCOPED_TRACE(::testing::Message() << "amount " << amount << " rf " << rf);
            std::vector<float> out(src.size());
            ZRFX_LightenShadowsF(out.data(), src.data(), w, h, amount, rf);
            EXPECT_LT(kt::maxAbsDifference(out, referenceLightenShadows(src, w, h, amount, rf)), 2e-5);
        }
    // Amount 0: colours come back, alpha becomes its square root.
    std::vector<float> out(src.size());
    ZRFX_LightenShadowsF(out.data(), src.data(), w, h, 0.0f, 1.0f);
    for (std::size_t i = 0; i < src.size(); ++i)
        EXPECT_NEAR(out[i], i % 4 ? src[i] : std::sqrt(src[i]), 2e-6f) << i;
}

std::vector<double> referenceDarkenHighlights(const std::vector<float>& src, const float* guide, int w, int h,
                                              double amount, double rf) {
    const std::size_t n = std::size_t(w) * h;
    const auto S = kt::toDouble(src);
    std::vector<double> level(n);
    // Zero lies at a luma of 0.6: 0.9 maps to about 0.5, and darker pixels go negative.
    for (std::size_t p = 0; p < n; ++p) level[p] = (luma2989(&S[p * 4]) - 0.6) * 1.6666666;
    // The size is cut to a whole number twice. With w = 44 and rf = 2 the first step turns 4.4
    // into 4, and the second gives a box radius of 2 × 4 × 0.25 = 2.
    const float a = std::trunc(float(w) * float(rf) * 0.2f * 0.25f);
    const auto M = kt::boxMean(level, w, h, 1, int(2.0f * a * 0.25f));
    const double k = 2 * amount;
    std::vector<double> out(n * 4);
    for (std::size_t p = 0; p < n; ++p) {
        // Both branches amount to M times the size of k, so t does not depend on the sign of the
        // amount. Where the surroundings average below 0.6, M is negative and t is 0, which leaves
        // the colours as they are.
        const double t = std::clamp(k > 0 ? M[p] * k : -M[p] * k, 0.0, 1.0);
        // With a guide, alpha carries the blurred level instead of the source alpha.
        out[p * 4] = guide ? M[p] : S[p * 4];
        for (int c = 1; c < 4; ++c) {
            const double s = S[p * 4 + c];
            // A positive amount adds t × s × (1 - s), so 0.5 at t = 1 becomes 0.75 and the ends 0
            // and 1 stay put. Without a guide, a negative amount moves towards s / (8 - 7s), which
            // takes 0.5 to about 0.11 and also keeps 0 and 1.
            if (k > 0) out[p * 4 + c] = s * (1 + t) - s * s * t;
            else if (guide) {
                double g[4] = {guide[p * 4], guide[p * 4 + 1], guide[p * 4 + 2], guide[p * 4 + 3]};
                out[p * 4 + c] = s * (1 - (1 - luma2989(g)) * t) + std::pow(s, 8) * t;
            } else out[p * 4 + c] = (1 - t) * s + t * s / (8 - 8 * s + s);
        }
    }
    return out;
}

TEST(DarkenHighlights, MatchesTheDoubleReference) {
    const int w = 44, h = 19;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 62);
    const auto guide = kt::randomFloats(src.size(), 63);
    for (float amount : {0.6f, -0.6f, -2.0f, 0.0f})
        for (bool guided : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "amount " << amount << " guide " << guided);
            std::vector<float> out(src.size());
            ZRFX_DarkenHighlightsF(out.data(), src.data(), guided ? guide.data() : nullptr, w, h, amount, 2.0f);
            // With a guide and amount 0 the filter returns the source bit for bit, alpha included.
            // The reference would put the blurred level into alpha, so this case is compared with
            // the source directly.
            if (guided && amount == 0.0f) {
                EXPECT_EQ(out, src);
                continue;
            }
            EXPECT_LT(kt::maxAbsDifference(out, referenceDarkenHighlights(src, guided ? guide.data() : nullptr, w, h, amount, 2.0f)),
                      2e-5);
        }
}

TEST(Vignette, AmountZeroAndSymmetry) {
    const int w = 60, h = 40;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 64);
    std::vector<float> out(src.size());
    ZRFX_VignetteF(out.data(), src.data(), w, h, 0.0f, 0.0f, 0.0f, 0.5f);
    // Amount 0 leaves the colours exact but sets alpha to 1.
    for (std::size_t i = 0; i < src.size(); ++i) ASSERT_EQ(out[i], i % 4 ? src[i] : 1.0f) << i;

    // On a flat grey the mask shows directly: mirrored left to right (the outline
    // is mirrored top to bottom too, but gaps between its samples are filled
    // downwards), the corners pulled fully to white, the centre untouched.
    for (float feather : {0.0f, 0.3f}) {
        SCOPED_TRACE(feather);
        std::vector<float> grey(std::size_t(w) * h * 4, 0.5f), v(grey.size());
        ZRFX_VignetteF(v.data(), grey.data(), w, h, 1.0f, 0.0f, 0.5f, feather);
        // Captures v by reference, so after the second call it reads the darkened image.
        auto red = [&](int x, int y) { return v[(std::size_t(y) * w + x) * 4 + 1]; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(red(x, y), red(w - 1 - x, y)) << x << "," << y;
                // Without feathering the mask is all or nothing, so the grey either stays at 0.5
                // or goes fully to 1.
                if (feather == 0.0f)
                    ASSERT_TRUE(std::fabs(red(x, y) - 0.5f) < 1e-6f || std::fabs(red(x, y) - 1.0f) < 1e-6f) << x << "," << y;
            }
        EXPECT_NEAR(red(0, 0), 1.0f, 1e-6f);
        EXPECT_EQ(red(w / 2, h / 2), 0.5f);
        // Darkening pulls towards 0 the same way.
        ZRFX_VignetteF(v.data(), grey.data(), w, h, -1.0f, 0.0f, 0.5f, feather);
        EXPECT_NEAR(red(0, 0), 0.0f, 1e-6f);
    }
}

TEST(Vignette, AnySizeAndShapeStaysInsideItsBuffers) {
    // Outlines that reach far outside the image, feathers wider than it and tiny images.
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 7}, {5, 3}, {120, 9}})
        for (float midpoint : {-0.5f, 0.0f, 3.0f})
            for (float roundness : {-1.0f, -0.3f, 0.0f, 0.8f})
                for (float feather : {0.0f, 1.0f, 50.0f}) {
                    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 65);
                    // NaN fails both comparisons below, so a sample left unwritten, alpha
                    // included, fails the test.
                    std::vector<float> out(src.size(), NAN);
                    ZRFX_VignetteF(out.data(), src.data(), w, h, 0.7f, midpoint, roundness, feather);
                    for (float v : out) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << w << "x" << h << " " << midpoint;
                }
}

TEST(FocusMask, MarksWhereTheBlurredSecondDerivativeIsBelowTheThreshold) {
    const int w = 25, h = 18;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 66);
    std::vector<double> grey(std::size_t(w) * h);
    for (std::size_t p = 0; p < grey.size(); ++p)
        grey[p] = double((src[p * 4 + 1] + src[p * 4 + 2] + src[p * 4 + 3]) * 0.333f);
    // Both kernels add up to 0, so a flat area gives 0, falls below the threshold of 0.01 and is
    // marked. Detail that keeps a positive response after the blur is not. The sign counts: no
    // absolute value is taken.
    const auto first = kt::convolve(grey, w, h, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 3, 3);
    const auto second = kt::convolve(first, w, h, 1, {0, -1, 0, -1, 4, -1, 0, -1, 0}, 3, 3);
    int side = 0;
    // Sets side to the kernel's width, which the convolution on the next line needs.
    const auto gaussian = kt::gaussianKernel(5.0, side);
    const auto blurred = kt::convolve(second, w, h, 1, gaussian, side, side);
    const float threshold = 0.01f, amount = 0.4f;
    std::vector<float> out(src.size());
    ZRFX_FocusMask(out.data(), src.data(), w, h, 0.0f, threshold, amount);
    for (std::size_t p = 0; p < grey.size(); ++p) {
        EXPECT_EQ(out[p * 4], src[p * 4]);
        EXPECT_EQ(out[p * 4 + 2], src[p * 4 + 2]);
        EXPECT_EQ(out[p * 4 + 3], src[p * 4 + 3]);
        if (std::fabs(blurred[p] - threshold) < 1e-5) continue;  // too close to call in float
        const double mask = blurred[p] < threshold ? 1 : 0;
        // Under the mask red is scaled by 0.6 × 0.4 = 0.24; outside it red becomes 0. Alpha, green
        // and blue are copied exactly.
        EXPECT_NEAR(out[p * 4 + 1], src[p * 4 + 1] * (1 - amount) * mask * amount, 1e-6) << p;
    }
}

TEST(Binarization, ThresholdItselfCountsAsAbove) {
    const std::vector<float> src = {0.1f, 0.5f, 0.9f, 0.4999f, -1.0f, 2.0f};
    std::vector<float> out(src.size());
    ZRFX_Binarization(out.data(), src.data(), 3, 2, false, 0.5f);
    // With the flag false, values below the threshold become 1 and the rest 0: 0.4999 gives 1 and
    // 0.5 gives 0. The flag swaps the two outputs, and inputs outside 0 to 1 follow the same rule.
    EXPECT_EQ(out, (std::vector<float>{1, 0, 0, 1, 1, 0}));
    ZRFX_Binarization(out.data(), src.data(), 3, 2, true, 0.5f);
    EXPECT_EQ(out, (std::vector<float>{0, 1, 1, 0, 0, 1}));
}

TEST(Grayscale, AveragesTheColourChannels) {
    // The alpha of 9 would stand out in the result if it were averaged in. White gives 3 × 0.333 =
    // 0.999, not 1.
    const std::vector<float> argb = {9, 0.3f, 0.6f, 0.9f, 1, 1, 1, 1};
    std::vector<float> grey(2);
    rgbaToGrayscale(grey.data(), argb.data(), 2, 1);
    EXPECT_FLOAT_EQ(grey[0], (0.3f + 0.6f + 0.9f) * 0.333f);
    EXPECT_FLOAT_EQ(grey[1], 0.999f);
}

}  // namespace
