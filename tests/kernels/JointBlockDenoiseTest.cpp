// The joint-RGB block-matching denoiser: its transforms, the candidate grid
// and group selection, the threshold rule, the band split, and its effect on
// a noisy image.

#include "kernels/JointBlockDenoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> image(int w, int h, float sigma, std::uint32_t seed = 7) {
    std::vector<float> p(std::size_t(w * h * 4));
    std::uint32_t state = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = p.data() + 4 * (y * w + x);
            px[0] = 0.5f;
            const float base = x < w / 2 ? 0.25f : 0.75f;
            for (int c = 1; c < 4; ++c) {
                // The shift below drops the low bits, which repeat quickly in a generator modulo
                // 2³², and leaves 24 bits, which a float holds exactly.
                state = state * 1664525u + 1013904223u;
                px[c] = base + 0.05f * float(c) + sigma * (float(state >> 8) / float(1u << 24) - 0.5f) * 3.4f;
            }
        }
    return p;
}

double mse(const std::vector<float>& a, const std::vector<float>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4) s += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return s / double(a.size() * 3 / 4);
}

TEST(JointBlockDenoise, TransformsInvertUpToTheirScale) {
    float v[16], w[16];
    for (int i = 0; i < 16; ++i) v[i] = w[i] = float(i * i % 7) - 2.5f;
    fwht_non_seq_non_norm(v, 16);
    // The unnormalised Walsh–Hadamard matrix of order 16 is its own inverse up to a factor of 16,
    // so a second forward pass must return 16 times the input.
    fwht_non_seq_non_norm(v, 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(16 * w[i], v[i]);

    std::vector<float> block(256), original(256);
    for (int i = 0; i < 256; ++i) block[std::size_t(i)] = original[std::size_t(i)] = float((i * 37) % 101) / 100.f;
    DCT2D16x16(block.data(), 1);
    // The DC is the sum over 16, here about 256 · 0.5 / 16 = 8. The tolerance is wide because 256
    // samples are not a whole number of the pattern's 101-step cycles, so its mean is only near
    // 0.5.
    EXPECT_NEAR(0.25 * 0.25 * 256 * 0.5, block[0], 1.0) << "DC of an orthonormal transform is 16 × the mean";
    DCT2D16x16(block.data(), -1);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(original[std::size_t(i)], block[std::size_t(i)], 1e-5f);

    testing::internal::CaptureStdout();
    float out[16] = {};
    DCT1D16(w, out, 0);
    EXPECT_EQ("Error: DCT1D flag should be 1 (forward) or -1 (inverse). \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0.f, out[3]);
}

TEST(JointBlockDenoise, CandidateGridAndGroupSelection) {
    dist_t records[256];
    EXPECT_EQ(36u, vx::fbm3d::candidates(50, 50, 100, 100, records));
    // At the corner a quarter of the 36 interior candidates remain.
    EXPECT_EQ(9u, vx::fbm3d::candidates(0, 0, 100, 100, records));
    EXPECT_EQ(1, records[0].x);
    EXPECT_EQ(1, records[0].y);

    struct Case {
        std::size_t records;
        int nn;
    };
    // The record count is rounded up to a power of two and held within 2…16: 5 gives 8, while 36
    // gives 16.
    for (const Case c : {Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{9, 16}, Case{36, 16}})
        EXPECT_EQ(c.nn, vx::fbm3d::groupSize(c.records)) << c.records;

    // Three candidates: a copy of the first pads the group to four, then sorted.
    dist_t three[256] = {{1, 1, 0.3f}, {2, 2, 0.1f}, {3, 3, 0.2f}};
    // The count is passed by reference and comes back with the padding included, so the array
    // needs room beyond its records.
    std::size_t count = 3;
    ASSERT_EQ(4, vx::fbm3d::selectGroup(three, count));
    EXPECT_EQ(4u, count);
    const float want[4] = {0.1f, 0.2f, 0.3f, 0.3f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], three[i].distance) << i;

    // Of many, the sixteen nearest lead in ascending order.
    dist_t many[256];
    // 17 and 36 share no factor, so the distances are 0…35 shuffled and without ties; distance 1
    // belongs to record 17 (289 mod 36).
    for (int i = 0; i < 36; ++i) many[i] = {i, 0, float((i * 17) % 36)};
    count = 36;
    ASSERT_EQ(16, vx::fbm3d::selectGroup(many, count));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(float(i), many[i].distance);
}

TEST(JointBlockDenoise, ThresholdZeroKeepsTheImageAndAPositiveOneDenoises) {
    const int w = 40, h = 32;
    auto clean = image(w, h, 0);
    auto noisy = image(w, h, 0.05f);
    std::vector<float> out(noisy.size(), -1.f);
    testing::internal::CaptureStdout();
    fbm3d_denoise(noisy.data(), out.data(), w, h, 0.f);
    EXPECT_EQ("fbm3d:[40x32] amount:0\n", testing::internal::GetCapturedStdout());
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i % 4) {
            ASSERT_NEAR(noisy[i], out[i], 1e-4f) << i;
        } else {
            ASSERT_EQ(-1.f, out[i]) << "alpha is not touched";
        }

    testing::internal::CaptureStdout();
    fbm3d_denoise(noisy.data(), out.data(), w, h, 0.3f);
    testing::internal::GetCapturedStdout();
    // The noise variance is 0.17² / 12 ≈ 0.0024, so the remaining error has to fall below about
    // 0.0012.
    EXPECT_LT(mse(clean, out), 0.5 * mse(clean, noisy));

    // In place, and in bands of any height, the result is the same.
    auto inPlace = noisy;
    std::vector<float> banded(noisy.size(), -1.f);
    // A band height of 1000 exceeds the 32 rows, while 5 does not divide them evenly. The
    // comparison is exact, so band borders may not alter even the rounding of a sum.
    vx::fbm3d::denoiseInBands(inPlace.data(), inPlace.data(), w, h, 0.3f, 1000);
    vx::fbm3d::denoiseInBands(noisy.data(), banded.data(), w, h, 0.3f, 5);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i % 4) {
            ASSERT_EQ(out[i], inPlace[i]) << i;
            ASSERT_EQ(out[i], banded[i]) << i;
        }
}

TEST(JointBlockDenoise, TinyImagesAndFarBlocksKeepTheSource) {
    auto tiny = image(2, 5, 0.05f);
    // The output starts at zero, so equality below shows that the source colours were really
    // copied, despite the positive threshold.
    std::vector<float> out(tiny.size(), 0.f);
    vx::fbm3d::denoiseInBands(tiny.data(), out.data(), 2, 5, 0.5f, 100);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i % 4) {
            EXPECT_EQ(tiny[i], out[i]);
        }

    // Values far apart give distances above 1: their weights count as zero and
    // every result stays finite.
    auto wild = image(24, 24, 0);
    // The width is even, so the parity of the pixel index is that of the column: the image becomes
    // vertical stripes of 9 and −9.
    for (std::size_t i = 0; i < wild.size(); ++i)
        if (i % 4) wild[i] = (i / 4) % 2 ? 9.f : -9.f;
    std::vector<float> result(wild.size());
    vx::fbm3d::denoiseInBands(wild.data(), result.data(), 24, 24, 0.1f, 100);
    for (std::size_t i = 0; i < result.size(); ++i)
        if (i % 4) {
            ASSERT_TRUE(std::isfinite(result[i])) << i;
        }
}

}  // namespace
