/*
 * Checks the 8 by 8 DCT, the Walsh transform and the Kaiser window table against their defining
 * formulas evaluated in double. The block DCT is first compared with the direct sum, and then
 * serves as the reference for the per-position and whole-plane stages, so an error in it can
 * surface in those tests too. Output buffers are prefilled with marker values where a test must
 * show that a routine left memory alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "kernels/BlockMatchingCPU.h"
#include "kernels/DctTransforms.h"

namespace {

// The factor is sqrt(1/8) for the constant row and sqrt(2/8) = 0.5 for the others, which gives
// each row of the 8-point matrix unit length.
double dctScale(int k) { return k == 0 ? std::sqrt(1.0 / 8.0) : 0.5; }

double dctCosine(int k, int n) { return std::cos((2 * n + 1) * k * std::numbers::pi / 16.0); }

std::vector<float> randomValues(std::size_t count, unsigned seed, float low = 0.0f, float high = 1.0f) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> values(count);
    for (float& v : values) v = uniform(generator);
    return values;
}

TEST(DctTransforms, BasisIsTheOrthonormalDctTwoMatrix) {
    for (int k = 0; k < 8; ++k) {
        for (int n = 0; n < 8; ++n) EXPECT_NEAR(DCTbasis[k][n], dctScale(k) * dctCosine(k, n), 1e-7) << k << "," << n;
        // Rows of unit length at right angles to each other make the inverse simply the transpose.
        for (int l = 0; l < 8; ++l) {
            double dot = 0;
            for (int n = 0; n < 8; ++n) dot += double(DCTbasis[k][n]) * DCTbasis[l][n];
            EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-6);
        }
    }
}

TEST(DctTransforms, BlockTransformMatchesTheDirectFormulaAndInverts) {
    const std::vector<float> pixels = randomValues(64, 7, -1.0f, 2.0f);
    std::vector<float> block = pixels;
    DCT2D8x8(block.data(), 1);
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j)
                    sum += dctScale(v) * dctScale(u) * dctCosine(v, i) * dctCosine(u, j) * pixels[8 * i + j];
            EXPECT_NEAR(block[8 * v + u], sum, 1e-5) << "v " << v << " u " << u;
        }
    }
    DCT2D8x8(block.data(), -1);
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(block[k], pixels[k], 1e-5);

    // A constant block has only its first coefficient: 64 * 0.25 * (1/8) = 2.
    std::vector<float> constant(64, 0.25f);
    DCT2D8x8(constant.data(), 1);
    EXPECT_NEAR(constant[0], 2.0f, 1e-6);
    for (int k = 1; k < 64; ++k) EXPECT_NEAR(constant[k], 0.0f, 1e-6);
    DCT2D8x8(constant.data(), -1);
    for (float v : constant) EXPECT_NEAR(v, 0.25f, 1e-6);
}

TEST(DctTransforms, DCT1DRejectsOtherFlags) {
    const float source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The 9s show that a flag other than 1 or -1 leaves the destination alone.
    float destination[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    testing::internal::CaptureStdout();
    DCT1D(source, destination, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: DCT1D flag should be 1 (forward) or -1 (inverse). \n");
    for (float v : destination) EXPECT_EQ(v, 9.0f);
}

TEST(DctTransforms, PerPositionTransformWritesOnlyWholePatches) {
    const int width = 12, height = 11;
    const std::vector<float> plane = randomValues(width * height, 3);
    std::vector<float> out(64 * width * height, -7.0f);
    // Positions stop before width - 8 and height - 8: with width 12, x = 3 is written and x = 4 is
    // not. The marker -7 reveals a write at the excluded positions.
    DCT2D8x8(width - 8, 0, plane.data(), out.data(), width, height);
    DCT2D8x8(0, height - 8, plane.data(), out.data(), width, height);
    for (float v : out) ASSERT_EQ(v, -7.0f);

    DCT2D8x8(3, 2, plane.data(), out.data(), width, height);
    float block[64];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) block[8 * i + j] = plane[(2 + i) * width + 3 + j];
    DCT2D8x8(block, 1);
    // A position owns 64 coefficients, ordered by row and then column, so x = 3, y = 2 starts at
    // 64 * 27 = 1728.
    for (int k = 0; k < 64; ++k) EXPECT_EQ(out[64 * (2 * width + 3) + k], block[k]);
}

// The vectorised plane stages compute exactly what the block routines compute.
TEST(DctTransforms, PlaneStagesEqualTheBlockRoutines) {
    const int W = 41, H = 37;
    const std::vector<float> plane = randomValues(W * H, 11);
    // Equal markers in both buffers turn a position that only one side writes into a mismatch.
    std::vector<float> viaPlane(64 * W * H, -7.0f), viaBlocks(64 * W * H, -7.0f);
    vx::_dct_CPU(plane.data(), viaPlane.data(), W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) DCT2D8x8(x, y, plane.data(), viaBlocks.data(), W, H);
    ASSERT_EQ(viaPlane, viaBlocks);

    std::vector<float> coefficients = randomValues(64 * 3 * 5, 5, -2.0f, 2.0f);
    std::vector<float> expected = coefficients;
    vx::_idct_CPU(coefficients.data(), 3, 5);
    VX_iDCT8x8(expected.data(), 15);
    EXPECT_EQ(coefficients, expected);
    iDCT2D8x8(15, expected.data(), 15);  // beyond the count: untouched
    EXPECT_EQ(coefficients, expected);
}

// Grows the matrix from a single 1 by doubling, so its entries are 1 or -1. n must be a power of
// two: 3 would return a 4 by 4 matrix.
std::vector<std::vector<double>> sylvester(int n) {
    std::vector<std::vector<double>> h{{1.0}};
    for (int size = 1; size < n; size *= 2) {
        std::vector<std::vector<double>> next(2 * size, std::vector<double>(2 * size));
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j) {
                next[i][j] = next[i][j + size] = next[i + size][j] = h[i][j];
                next[i + size][j + size] = -h[i][j];
            }
        h = next;
    }
    return h;
}

// Mirrors the low bits of an index below n, a power of two: for n = 8, 1 becomes 4 and 3 becomes
// 6. For n = 1 the loop does not run and the result is 0.
int bitReversed(int value, int n) {
    int out = 0;
    for (int bit = 1, mirror = n / 2; bit < n; bit *= 2, mirror /= 2)
        if (value & bit) out |= mirror;
    return out;
}

TEST(DctTransforms, WalshIsTheSylvesterMatrixInBitReversedOrder) {
    const int width = 8, height = 4;
    const std::vector<float> image = randomValues(width * height * 3, 13);
    std::vector<float> transformed = image;
    walsh(transformed.data(), width, height);

    const auto hw = sylvester(width);
    const auto hh = sylvester(height);
    for (int c = 0; c < 3; ++c) {
        std::vector<double> rows(width * height);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width; ++i) {
                double sum = 0;
                for (int g = 0; g < width; ++g) sum += hw[i][g] * image[3 * (y * width + g) + c];
                // Only the output position is bit-reversed; the samples are read in natural order.
                // The column pass below then works on these finished rows.
                rows[y * width + bitReversed(i, width)] = sum / std::sqrt(double(width));
            }
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < height; ++i) {
                double sum = 0;
                for (int g = 0; g < height; ++g) sum += hh[i][g] * rows[g * width + x];
                EXPECT_NEAR(transformed[3 * (bitReversed(i, height) * width + x) + c], sum / std::sqrt(double(height)),
                            1e-5);
            }
    }
    // With this scaling and order the transform is its own inverse, so a second call restores the
    // image.
    walsh(transformed.data(), width, height);
    for (std::size_t k = 0; k < image.size(); ++k) EXPECT_NEAR(transformed[k], image[k], 1e-5);

    float one[3] = {0.1f, 0.2f, 0.3f};
    walsh(one, 1, 1);
    EXPECT_EQ(one[0], 0.1f);
    EXPECT_EQ(one[2], 0.3f);
    // The two results are the sum and the difference of the pixels over sqrt(2); index 3 is the
    // second pixel's first channel.
    float two[6] = {1.0f, 0, 0, 0.5f, 0, 0};
    walsh(two, 2, 1);
    EXPECT_NEAR(two[0], 1.5 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(two[3], 0.5 / std::sqrt(2.0), 1e-6);
}

TEST(DctTransforms, KaiserWindowIsTheBesselWindowProductToFourDecimals) {
    const double beta = 2.0;
    double window[8];
    for (int n = 0; n < 8; ++n) {
        const double t = 2.0 * n / 7.0 - 1.0;
        // At both ends t is -1 or 1, the root is 0 and the value is 1 / I0(2) = 0.4387. Its
        // square, 0.19244, stands in the table corner as 0.1924.
        window[n] = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - t * t)) / std::cyl_bessel_i(0.0, beta);
    }
    EXPECT_NEAR(window[0], 0.438676, 1e-6);
    EXPECT_NEAR(window[3], 0.985823, 1e-6);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            EXPECT_FLOAT_EQ(vx::kaiser_window[i][j], float(std::round(window[i] * window[j] * 1e4) / 1e4))
                << i << "," << j;
}

}  // namespace
