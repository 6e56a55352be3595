/*
 * Compares the edge and gradient filters with plain loops over the same input, or with values that
 * follow by hand from a simple image. Four-channel pixels are interleaved floats, and luma weighs
 * channels 1 to 3 and leaves channel 0 out. The first test chains two helpers: referenceMagnitudes
 * gives the edge strength and expectedMaskOfMagnitude turns it into a mask value. Several outputs
 * start at -7 so that a channel the filter must leave alone is seen to keep it.
 */
#include "kernels/EdgeMask.h"

#include <gtest/gtest.h>

#include "KernelTestImages.h"
#include "kernels/ExposureCurve.h"

namespace {

// The gain is amount to the fourth power plus 1, so amount 0.3 gives 1.0081 and amount 1 gives 2.
// The second clamp is needed because contrast 0.8 can push the curve's result past 0..1.
float expectedMaskOfMagnitude(double m, float amount) {
    const float clamped = float(std::clamp(m, 0.0, 1.0));
    return std::clamp(apply_exposure(clamped, amount * amount * amount * amount + 1.0f, 0.8f, 0.5f), 0.0f, 1.0f);
}

// Gaussian of radius 5, Scharr with f = 0.5·amount + 0.25, magnitude / 9 × 10, in double.
std::vector<double> referenceMagnitudes(const std::vector<float>& plane, int w, int h, float amount) {
    // gaussianKernel fills in side, so it has to run before convolve, which takes side as kernel
    // width and height.
    int side = 0;
    const auto kernel = kt::gaussianKernel(5.0, side);
    const auto blurred = kt::convolve(kt::toDouble(plane), w, h, 1, kernel, side, side);
    // Either kernel sums to zero, so a flat area gives no gradient, and the sign convention drops
    // out when the magnitude squares both parts. Away from the borders a ramp rising s per column
    // gives |gx| = 32·s·f: with amount 0.5 (f = 0.5) and s = 0.05625 that is 0.9, which the
    // scaling below turns into 1, the top of the clamped range.
    const double kx[3][3] = {{3, 0, -3}, {10, 0, -10}, {3, 0, -3}}, ky[3][3] = {{3, 10, 3}, {0, 0, 0}, {-3, -10, -3}};
    const double f = 0.5 * amount + 0.25;
    std::vector<double> m(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double gx = 0, gy = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const double v = blurred[std::size_t(kt::clampIndex(y + dy, h)) * w + kt::clampIndex(x + dx, w)];
                    gx += kx[dy + 1][dx + 1] * v * f;
                    gy += ky[dy + 1][dx + 1] * v * f;
                }
            m[std::size_t(y) * w + x] = std::sqrt(gx * gx + gy * gy) / 9.0 * 10.0;
        }
    return m;
}

TEST(EdgeMask, MatchesReferenceOnANoisyPlane) {
    const int w = 24, h = 17;
    const auto plane = kt::randomFloats(std::size_t(w) * h, 71);
    for (float amount : {0.0f, 0.3f, 1.0f}) {
        std::vector<float> mask(plane.size());
        ZRFX_MakeEdgesMaskPlanarF(plane.data(), mask.data(), w, h, amount);
        const auto m = referenceMagnitudes(plane, w, h, amount);
        for (std::size_t i = 0; i < mask.size(); ++i)
            ASSERT_NEAR(mask[i], expectedMaskOfMagnitude(m[i], amount), 1e-3) << i << " amount " << amount;
    }
}

TEST(EdgeMask, ConstantPlaneGivesTheCurveAtZeroEverywhere) {
    const std::vector<float> flat(15 * 9, 0.6f);
    for (float amount : {0.0f, 0.5f, 1.0f}) {
        // The -1 fill lies outside the clamped 0..1 range, so a pixel the filter skips fails the
        // comparison.
        std::vector<float> mask(flat.size(), -1.0f);
        ZRFX_MakeEdgesMaskPlanarF(flat.data(), mask.data(), 15, 9, amount);
        const float expected = std::clamp(apply_exposure(0.0f, amount * amount * amount * amount + 1.0f, 0.8f, 0.5f), 0.0f, 1.0f);
        for (float v : mask) ASSERT_EQ(v, expected) << amount;
    }
}

// With w = 20 the step lies between columns 9 and 10, and column x is paired with 19 - x. A
// uniform mask would be symmetric too, so the last check asks for more beside the step than at the
// far left.
TEST(EdgeMask, VerticalStepGivesAMaskSymmetricAboutIt) {
    const int w = 20, h = 6;
    std::vector<float> step(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) step[std::size_t(y) * w + x] = x < w / 2 ? 0.0f : 1.0f;
    std::vector<float> mask(step.size());
    ZRFX_MakeEdgesMaskPlanarF(step.data(), mask.data(), w, h, 0.5f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            EXPECT_NEAR(mask[std::size_t(y) * w + x], mask[std::size_t(y) * w + (w - 1 - x)], 1e-4) << x << "," << y;
    EXPECT_GT(mask[w / 2], mask[0]);
}

TEST(EdgeMask, ArgbMaskIsThePlaneMaskOfTheLumaWithAlphaOne) {
    const int w = 18, h = 13;
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 72);
    std::vector<float> luma(std::size_t(w) * h), planeMask(luma.size()), mask(argb.size());
    // Channel 0 takes no part, so the random alpha values must not affect the mask.
    for (std::size_t i = 0; i < luma.size(); ++i)
        luma[i] = 0.299f * argb[i * 4 + 1] + 0.587f * argb[i * 4 + 2] + 0.114f * argb[i * 4 + 3];
    ZRFX_MakeEdgesMaskPlanarF(luma.data(), planeMask.data(), w, h, 0.4f);
    ZRFX_MakeEdgesMaskARGBFFFF(argb.data(), mask.data(), w, h, 0.4f);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        ASSERT_EQ(mask[i * 4], 1.0f);
        ASSERT_EQ(mask[i * 4 + 1], mask[i * 4 + 2]);
        ASSERT_EQ(mask[i * 4 + 1], mask[i * 4 + 3]);
        ASSERT_NEAR(mask[i * 4 + 1], planeMask[i], 1e-3) << i;
    }
}

TEST(DifferenceFilter, AboveAndBelowMinusLeftAndRight) {
    const int w = 7, h = 5;
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 73);
    std::vector<float> out(argb.size());
    ZRFX_EdgesARGBFFFF(out.data(), argb.data(), w, h);
    // The kernel is written row by row and reads the same when turned by 180 degrees, so
    // convolution and correlation agree. Channel 0 goes through it like the colours.
    const auto expected = kt::convolve(kt::toDouble(argb), w, h, 4, {0, 1, 0, -1, 0, -1, 0, 1, 0}, 3, 3);
    EXPECT_LT(kt::maxAbsDifference(out, expected), 1e-6);
}

// Accepts coordinates outside the image, which the clamp maps to the border pixel: at x = 0 the
// horizontal difference becomes luma(1) - luma(0).
double lumaAt(const std::vector<float>& argb, int w, int h, int x, int y) {
    const float* p = &argb[(std::size_t(kt::clampIndex(y, h)) * w + kt::clampIndex(x, w)) * 4];
    return 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3];
}

TEST(LumaGradient, CentralDifferencesPlusBiasesAndChannelZeroUntouched) {
    const int w = 6, h = 5;
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 74);
    std::vector<float> out(argb.size(), -7.0f);
    // Three different biases show which one lands where: 0.5 on the magnitude, 0.25 on gx and
    // -0.25 on gy.
    ZRFX_GradientAGGxGyFromARGBF(argb.data(), out.data(), w, h, 0.5f, 0.25f, -0.25f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &out[(std::size_t(y) * w + x) * 4];
            const double gx = lumaAt(argb, w, h, x + 1, y) - lumaAt(argb, w, h, x - 1, y);
            const double gy = lumaAt(argb, w, h, x, y + 1) - lumaAt(argb, w, h, x, y - 1);
            EXPECT_EQ(p[0], -7.0f);
            EXPECT_NEAR(p[1], std::sqrt(gx * gx + gy * gy) + 0.5, 1e-6);
            EXPECT_NEAR(p[2], gx + 0.25, 1e-6);
            EXPECT_NEAR(p[3], gy - 0.25, 1e-6);
        }

    // One pixel wide: both horizontal neighbours are the pixel itself.
    const auto column = kt::randomFloats(9 * 4, 75);
    std::vector<float> g(column.size());
    ZRFX_GradientAGGxGyFromARGBF(column.data(), g.data(), 1, 9, 0.0f, 0.0f, 0.0f);
    for (int y = 0; y < 9; ++y) EXPECT_EQ(g[std::size_t(y) * 4 + 2], 0.0f);
}

TEST(AveragedGradient, ConeWeightedSumOverTheWindowDividedBySampleCount) {
    const int w = 8, h = 6, r = 2;
    auto gradient = kt::randomFloats(std::size_t(w) * h * 4, 76, -1.0f, 1.0f);
    std::vector<float> out(gradient.size(), -7.0f);
    ZRFX_AverageGradientAGGxGy(gradient.data(), out.data(), w, h, 2.9f);
    // n is a double because an integer division in weight would give 0 for every offset. Radius
    // 2.9 is expected to truncate to 2, so n = 25 and the weight falls from 1 at the centre to 1 -
    // sqrt(8/25), about 0.434, at a corner. Dividing by 25 and not by the weight sum of about
    // 15.63 shrinks a constant gradient to about 0.625 of itself.
    const double n = (2 * r + 1) * (2 * r + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sx = 0, sy = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const double weight = 1.0 - std::sqrt((dy * dy + dx * dx) / n);
                    const float* p = &gradient[(std::size_t(kt::clampIndex(y + dy, h)) * w + kt::clampIndex(x + dx, w)) * 4];
                    sx += weight * p[2];
                    sy += weight * p[3];
                }
            sx /= n;
            sy /= n;
            const float* p = &out[(std::size_t(y) * w + x) * 4];
            EXPECT_EQ(p[0], -7.0f);
            // The magnitude comes from the averaged components, not from averaging channel 1 of
            // the input, so opposing gradients cancel.
            EXPECT_NEAR(p[1], std::sqrt(sx * sx + sy * sy), 1e-5);
            EXPECT_NEAR(p[2], sx, 1e-5);
            EXPECT_NEAR(p[3], sy, 1e-5);
        }
}

TEST(CoherenceMask, NoStepsOrNoGradientGiveZeroAndARampGivesFourTimesItsSlope) {
    const int w = 9, h = 7;
    const auto noisy = kt::randomFloats(std::size_t(w) * h * 4, 77);
    std::vector<float> out(noisy.size(), -7.0f);
    // The noisy image has gradients, so the zeros come from a last argument too small for a step.
    fsmooth_mask(noisy.data(), out.data(), w, h, 1.0f / 128.0f);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 4 == 0 ? -7.0f : 0.0f) << i;

    const std::vector<float> flat(std::size_t(w) * h * 4, 0.3f);
    fsmooth_mask(flat.data(), out.data(), w, h, 1.0f);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 4 == 0 ? -7.0f : 0.0f) << i;

    // Grey rising 0.01 a column: the tracers run down the column, where the
    // central difference is 0.02 at every step, so the coherence is 4 × 0.02.
    std::vector<float> ramp(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) ramp[(std::size_t(y) * w + x) * 4 + c] = 0.01f * float(x);
    // Pixel (4, 3) is the centre, away from the first and last columns, where a clamped difference
    // would be 0.01.
    fsmooth_mask(ramp.data(), out.data(), w, h, 0.5f);
    EXPECT_NEAR(out[(std::size_t(3) * w + 4) * 4 + 1], 0.08f, 1e-5);
}

}  // namespace
