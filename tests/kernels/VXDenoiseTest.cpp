/*
 * Tests a tiled noise reduction from its building blocks up to whole images. First come the
 * reference positions, the split into tiles and the border rules; then the colour, luma and
 * single-plane entry points run on synthetic noisy pictures. Colour images keep alpha in channel
 * 0, and markers placed there show that the destination's alpha is left alone. Progress counters
 * are shared by the whole process, so the test that reads them resets them before and after. The
 * last tests demand identical bits whatever the thread count and when calls overlap.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "kernels/BlockMatchingCPU.h"
#include "kernels/DenoiseTiling.h"
#include "kernels/VXDenoise.h"
#include "platform/ProgressCounters.h"

namespace {

// With the default range it draws 23x17 patches at levels 0.1, 0.4 and 0.7 and adds Gaussian
// noise, which is not clamped and can fall below 0. Any other range drops the pattern and gives
// uniform values between low and high, which is how the tests get samples outside 0 to 1.
std::vector<float> noisyImage(int width, int height, int channels, unsigned seed, float low = 0.0f, float high = 1.0f) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::normal_distribution<float> noise(0.0f, 0.08f);
    std::vector<float> image(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // A smooth picture with edges under noise, so groups differ.
                const float base = ((x / 23 + y / 17 + c) % 3) * 0.3f + 0.1f;
                image[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    low == 0.0f && high == 1.0f ? base + noise(generator) : uniform(generator);
            }
    return image;
}

TEST(DenoiseTiling, ReferenceListsCoverTheTile) {
    std::vector<std::uint32_t> list;
    // A 512-pixel tile with 17 border pixels on both sides is 546 wide, less 7 for an 8-pixel
    // patch makes 539. Positions run from 8 in steps of 5 up to 528, and 530 = 539 - 8 - 1 is
    // added so that the far edge is covered.
    ind_initialize(list, 512 + 34 - 7, 8, 5);
    ASSERT_EQ(list.size(), 106u);
    EXPECT_EQ(list[0], 8u);
    EXPECT_EQ(list[104], 528u);
    EXPECT_EQ(list[105], 530u);
    // With 16-pixel borders the last position, 537 - 9 = 528, already lies on the step, so no
    // extra entry is added and none is repeated.
    ind_initialize(list, 512 + 32 - 7, 8, 5);
    ASSERT_EQ(list.size(), 105u);
    EXPECT_EQ(list.back(), 528u);
    ind_initialize(list, 1 + 34 - 7, 8, 5);
    EXPECT_EQ(list, (std::vector<std::uint32_t>{8, 13, 18, 19}));

    // 33 is a one-pixel tile with 16 border pixels on both sides. ind_size must predict the length
    // that ind_initialize produces at these widths.
    for (std::uint32_t W = 33; W <= 600; ++W) {
        ind_initialize(list, W - 7, 8, 5);
        ASSERT_EQ(ind_size(W - 7, 8, 5), list.size()) << W;
        ASSERT_EQ(list.back(), W - 16) << W;
        // The final gap is left out because the added last position may be closer than 5.
        for (std::size_t k = 1; k + 1 < list.size(); ++k) ASSERT_EQ(list[k] - list[k - 1], 5u);
    }
}

TEST(DenoiseTiling, TilesAreAtMost512AndDifferByOne) {
    struct Case {
        int extent;
        std::vector<int> sides;
    };
    // The tile count is the extent divided by 512, rounded up, and the larger tiles come last:
    // 1025 needs 3 tiles, cut at 341 and 683, which gives 341, 342 and 342.
    for (const Case& c : {Case{512, {512}}, Case{513, {256, 257}}, Case{1025, {341, 342, 342}}, Case{1, {1}},
                          Case{0, {}}, Case{6000, {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}}}) {
        const int tiles = vx::denoiseTileCount(c.extent);
        ASSERT_EQ(tiles, static_cast<int>(c.sides.size())) << c.extent;
        int next = 0;
        for (int i = 0; i < tiles; ++i) {
            const vx::DenoiseTileSpan span = vx::denoiseTileSpan(c.extent, tiles, i);
            // Each span must start where the one before ended, so there are neither gaps nor
            // overlaps.
            EXPECT_EQ(span.first, next);
            EXPECT_EQ(span.count, c.sides[i]) << c.extent << " tile " << i;
            next += span.count;
        }
    }
}

TEST(DenoiseTiling, ConstantsAndBorderRules) {
    // nextafter gives the largest float below 35, which pins the switch to the higher threshold at
    // exactly 35.
    EXPECT_EQ(vx::denoiseMatchingThreshold(std::nextafter(35.0f, 0.0f)), 0.03844675f);
    EXPECT_EQ(vx::denoiseMatchingThreshold(35.0f), 0.0768935f);
    EXPECT_EQ(vx::kVXDenoiseColorBorder, 17);
    EXPECT_EQ(vx::kVXDenoisePlaneBorder, 16);
    EXPECT_FLOAT_EQ(vx::kVXDenoiseHardThresholdFactor, 2.7f / 255.0f);

    struct Case {
        int u, n, mirror, clamp;
    };
    // Mirroring does not repeat the edge sample: -1 maps to 1, and 10 in a row of 10 maps to 8.
    // Far outside it does not keep bouncing: -20 in a row of 5 gives 0, where repeated reflection
    // would give 4. A row of one always gives 0.
    for (const Case& c : {Case{-1, 10, 1, 0}, Case{-9, 10, 9, 0}, Case{10, 10, 8, 9}, Case{12, 10, 6, 9},
                          Case{-17, 1, 0, 0}, Case{17, 1, 0, 0}, Case{-20, 5, 0, 0}, Case{4, 5, 4, 4}}) {
        EXPECT_EQ(vx::denoiseMirror(c.u, c.n), c.mirror) << c.u << " in " << c.n;
        EXPECT_EQ(vx::denoiseClamp(c.u, c.n), c.clamp) << c.u << " in " << c.n;
    }
}

TEST(VXDenoise, AmountZeroReturnsTheClampedSourceAcrossTiles) {
    const int width = 600, height = 37;  // two tile columns
    std::vector<float> source = noisyImage(width, height, 4, 1, -0.2f, 1.2f);
    // vx_denoise writes to its source, setting alpha to 1, so the comparison needs a copy made
    // before the call.
    const std::vector<float> original = source;
    std::vector<float> destination(source.size(), -5.0f);
    vx_denoise(source.data(), source.data(), destination.data(), width, height, 0.0f);
    for (std::size_t p = 0; p < source.size() / 4; ++p) {
        ASSERT_EQ(source[4 * p], 1.0f);
        ASSERT_EQ(destination[4 * p], -5.0f);
        for (int c = 1; c < 4; ++c)
            ASSERT_NEAR(destination[4 * p + c], std::clamp(original[4 * p + c], 0.0f, 1.0f), 1e-5) << p;
    }

    std::vector<float> plane = noisyImage(width, 530, 1, 2, -0.5f, 1.5f);  // four tiles, values kept unclamped
    std::vector<float> out(plane.size());
    vx_denoise_gray(plane.data(), plane.data(), out.data(), width, 530, 0.0f);
    for (std::size_t p = 0; p < plane.size(); ++p) ASSERT_NEAR(out[p], plane[p], 1e-5) << p;
}

TEST(VXDenoise, EmptyAndOnePixelImages) {
    float source[4] = {0.3f, 0.2f, 0.6f, 0.9f};
    float destination[4] = {-1, -1, -1, -1};
    // With no width or no height the functions must return without touching the destination.
    vx_denoise(source, source, destination, 1, 0, 0.5f);
    vx_denoise(source, source, destination, 0, 1, 0.5f);
    vx_denoise_luma(source, destination, 1, 0, 0.5f);
    for (float v : destination) EXPECT_EQ(v, -1.0f);

    // Around a single pixel the repeated border makes a constant area, so even a real filter
    // strength has nothing to remove and the colour comes back.
    vx_denoise(source, source, destination, 1, 1, 0.25f);
    EXPECT_EQ(destination[0], -1.0f);
    EXPECT_NEAR(destination[1], 0.2f, 1e-5);
    EXPECT_NEAR(destination[2], 0.6f, 1e-5);
    EXPECT_NEAR(destination[3], 0.9f, 1e-5);

    float plane = 0.4f, out = 0.0f;
    vx_denoise_gray(&plane, &plane, &out, 1, 1, 0.25f);
    EXPECT_NEAR(out, 0.4f, 1e-5);
}

TEST(VXDenoise, LumaOfAGreySourceStaysGrey) {
    const int width = 90, height = 70;
    std::vector<float> source = noisyImage(width, height, 4, 3);
    for (std::size_t p = 0; p < source.size() / 4; ++p) {
        source[4 * p] = 1.0f;
        // With red, green and blue equal there is no colour part, so any difference between the
        // output channels would come from the filter itself.
        source[4 * p + 2] = source[4 * p + 3] = source[4 * p + 1];
    }
    std::vector<float> destination(source.size(), -5.0f);
    vx_denoise_luma(source.data(), destination.data(), width, height, 0.2f);
    double change = 0;
    for (std::size_t p = 0; p < source.size() / 4; ++p) {
        ASSERT_EQ(destination[4 * p], -5.0f);
        ASSERT_NEAR(destination[4 * p + 2], destination[4 * p + 1], 1e-6);
        ASSERT_NEAR(destination[4 * p + 3], destination[4 * p + 1], 1e-6);
        change += std::abs(destination[4 * p + 1] - source[4 * p + 1]);
    }
    // A function that merely copied its input would pass the grey checks above; the mean change
    // rules that out.
    EXPECT_GT(change / (width * height), 0.01) << "the luma was filtered";
}

TEST(VXDenoise, AlphaScalesTheLumaThreshold) {
    const int width = 64, height = 48;
    std::vector<float> source = noisyImage(width, height, 4, 4);
    // Alpha 0 scales the threshold down to nothing, so strength 0.5 must match strength 0 on this
    // noisy image.
    for (std::size_t p = 0; p < source.size() / 4; ++p) source[4 * p] = 0.0f;
    std::vector<float> destination(source.size()), unfiltered(source.size());
    vx_denoise_luma(source.data(), destination.data(), width, height, 0.5f);
    vx_denoise_luma(source.data(), unfiltered.data(), width, height, 0.0f);
    for (std::size_t p = 0; p < source.size(); ++p) {
        if (p % 4 == 0) continue;
        ASSERT_NEAR(destination[p], unfiltered[p], 1e-5) << "alpha 0 leaves nothing to remove";
    }
}

TEST(VXDenoise, ProgressAdvancesOncePerTile) {
    VXProgressReset();
    VXProgressSetMax(1 << 30);
    const std::vector<float> plane = noisyImage(1025, 3, 1, 5);
    std::vector<float> out(plane.size());
    vx_denoise_gray(plane.data(), plane.data(), out.data(), 1025, 3, 0.1f);
    // 1025 columns make three tiles in one row. Each adds the pixel count divided by the number of
    // tiles, 3075 / 3 = 1025, for a total of 3075.
    EXPECT_EQ(VXProgressGet(), 3 * (1025 * 3 / 3));
    std::int64_t work = 17;
    vx_denoiseCalcProgress(1025, 3, &work);
    // The work estimate must leave the caller's value as it was.
    EXPECT_EQ(work, 17);
    VXProgressReset();
}

struct Outputs {
    std::vector<float> color, luma, gray;
};

Outputs runAllEngines(const std::vector<float>& image, const std::vector<float>& plane, int width, int height) {
    Outputs out{std::vector<float>(image.size(), 0.0f), std::vector<float>(image.size(), 0.0f),
                std::vector<float>(plane.size(), 0.0f)};
    // The colour function changes its first argument, so it gets a private copy. This also lets
    // two threads run on the same const input.
    std::vector<float> source = image;
    vx_denoise(source.data(), image.data(), out.color.data(), width, height, 0.3f);
    vx_denoise_luma(image.data(), out.luma.data(), width, height, 0.3f);
    vx_denoise_gray(plane.data(), plane.data(), out.gray.data(), width, height, 0.3f);
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Comparing sizes first keeps memcmp within both buffers. Comparing bytes is stricter than ==:
    // it tells 0.0 from -0.0.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(VXDenoise, ResultIsBitIdenticalForOneAndEightThreads) {
    const int width = 1100, height = 530;  // six tiles, run by several lanes at once with eight threads
    const std::vector<float> image = noisyImage(width, height, 4, 6);
    const std::vector<float> plane = noisyImage(width, height, 1, 7);
    Outputs one, eight;
    {
        // The limit lasts as long as this object. The braces end it before the next one is made,
        // because TBB applies the smallest of the limits active at once and eight threads would
        // otherwise still run as one.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one = runAllEngines(image, plane, width, height);
    }
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        eight = runAllEngines(image, plane, width, height);
    }
    EXPECT_TRUE(sameBits(one.color, eight.color));
    EXPECT_TRUE(sameBits(one.luma, eight.luma));
    EXPECT_TRUE(sameBits(one.gray, eight.gray));
}

TEST(VXDenoise, TwoCallsAtOnceGiveTheirSerialResults) {
    const int width = 200, height = 150;
    const std::vector<float> first = noisyImage(width, height, 4, 8);
    const std::vector<float> second = noisyImage(width, height, 4, 9);
    const std::vector<float> plane = noisyImage(width, height, 1, 10);
    // The serial runs come first and serve as the expected results. If overlapping calls shared
    // scratch memory, the parallel results would differ from them.
    const Outputs serialFirst = runAllEngines(first, plane, width, height);
    const Outputs serialSecond = runAllEngines(second, plane, width, height);
    Outputs parallelFirst, parallelSecond;
    std::thread a([&] { parallelFirst = runAllEngines(first, plane, width, height); });
    std::thread b([&] { parallelSecond = runAllEngines(second, plane, width, height); });
    // Both threads must finish before their outputs are read, since the lambdas write to these
    // locals by reference.
    a.join();
    b.join();
    EXPECT_TRUE(sameBits(parallelFirst.color, serialFirst.color));
    EXPECT_TRUE(sameBits(parallelSecond.color, serialSecond.color));
    EXPECT_TRUE(sameBits(parallelFirst.luma, serialFirst.luma));
    EXPECT_TRUE(sameBits(parallelSecond.gray, serialSecond.gray));
}

}  // namespace
