/*
 * Checks the bilateral grid and the splitting of an image into detail levels against results
 * worked out separately. The grid is held to a slow double-precision model of its splat, blur and
 * slice steps, which must run in that order on one grid before it is freed. The detail tests
 * rebuild the expected levels by calling the filters directly, each level fed from the one before,
 * and show which levels given by the caller survive. Two small helpers, a running median and a
 * vector scale, are compared with values computed by hand or by sorting.
 */
#include "kernels/BilateralGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "KernelTestImages.h"
#include "kernels/GuidedFilter.h"
#include "kernels/TruncatedBilateralFilter.h"

namespace {

// Node count along one axis for an extent of q cells: the rounded count plus one, at least 5 and
// at most limit. For example 34 / 10 = 3.4 rounds to 3 and gives 5, while 61 / 8 = 7.625 rounds to
// 8 and gives 9.
int cells(double q, int limit) {
    const double x = std::round(q);
    return x < 4 ? 5 : x <= limit - 1 ? int(x) + 1 : limit;
}

// The grid chain in double: trilinear splat, (1, 4, 6, 4, 1)/16 along x and y,
// the smoothed derivative along the value axis, trilinear slice.
std::vector<double> referenceBilateral(const std::vector<float>& in, int w, int h, double sigmaS, double sigmaR) {
    const int sx = cells(w / sigmaS, 901), sy = cells(h / sigmaS, 901), sz = cells(1 / sigmaR, 51);
    // Rounding the node counts changes the real cell size, so it is worked out again. Taking the
    // larger of the two axes keeps both inside the grid: 61 x 43 at sigma 8 has 9 x 6 nodes, and
    // max(43 / 5, 61 / 8) = 8.6 pixels per cell.
    const double ss = std::max(double(h) / (sy - 1), double(w) / (sx - 1)), sr = 1.0 / (sz - 1);
    std::vector<double> grid(std::size_t(sx) * sy * sz, 0);
    auto at = [&](int x, int y, int z) -> double& { return grid[std::size_t(x) + std::size_t(sx) * (y + std::size_t(sy) * z)]; };
    // Visits the eight nodes around a pixel's position in the grid with their trilinear weights,
    // and returns the clamped value. Splat and slice both go through it, so they use the same
    // nodes and weights.
    auto corners = [&](int i, int j, double v, auto&& fn) {
        const double L = std::clamp(v, 0.0, 1.0);
        const double g[3] = {std::clamp(i / ss, 0.0, sx - 1.0), std::clamp(j / ss, 0.0, sy - 1.0), std::clamp(L / sr, 0.0, sz - 1.0)};
        const int n[3] = {sx, sy, sz};
        int lo[3];
        double f[3];
        // The lower node stops at n - 2 so that lo + 1 still exists. A value of 1 on 11 nodes has
        // g = 10, which gives lo = 9 and f = 1, so all the weight falls on the last node.
        for (int k = 0; k < 3; ++k) lo[k] = std::min(int(std::floor(g[k])), n[k] - 2), f[k] = g[k] - lo[k];
        // Bits 0, 1 and 2 of c choose the upper node along x, y and the value axis; c = 5 is
        // upper, lower, upper with weight f[0] * (1 - f[1]) * f[2].
        for (int c = 0; c < 8; ++c)
            fn(at(lo[0] + (c & 1), lo[1] + (c >> 1 & 1), lo[2] + (c >> 2 & 1)),
               (c & 1 ? f[0] : 1 - f[0]) * (c & 2 ? f[1] : 1 - f[1]) * (c & 4 ? f[2] : 1 - f[2]));
        return L;
    };
    // Each pixel spreads 100 / ss² over its eight nodes. About ss² pixels share a node in the
    // plane, so the sums stay comparable whatever the cell size.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) corners(i, j, in[std::size_t(j) * w + i], [&](double& cell, double wt) { cell += 100 / (ss * ss) * wt; });
    auto filterAxis = [&](int axis, auto&& taps) {
        // The taps must read the values from before this pass, so they work on a copy while the
        // grid is overwritten.
        const auto old = grid;
        const int n[3] = {sx, sy, sz};
        for (int z = 0; z < sz; ++z)
            for (int y = 0; y < sy; ++y)
                for (int x = 0; x < sx; ++x) {
                    const int p[3] = {x, y, z};
                    auto get = [&](int d) {
                        int q[3] = {x, y, z};
                        q[axis] += d;
                        // Nodes outside the grid count as zero, and the weights are not
                        // renormalised at the border.
                        if (q[axis] < 0 || q[axis] >= n[axis]) return 0.0;
                        return old[std::size_t(q[0]) + std::size_t(sx) * (q[1] + std::size_t(sy) * q[2])];
                    };
                    (void)p;
                    at(x, y, z) = taps(get);
                }
    };
    auto smooth = [](auto get) { return (get(-2) + 4 * get(-1) + 6 * get(0) + 4 * get(1) + get(2)) / 16; };
    filterAxis(0, smooth);
    filterAxis(1, smooth);
    // Positive where more weight lies at higher values than at lower ones, so adding it in the
    // slice moves a pixel towards the values its neighbourhood mostly holds.
    filterAxis(2, [](auto get) { return 0.25 * (get(1) - get(-1)) + 0.125 * (get(2) - get(-2)); });
    std::vector<double> out(in.size());
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            double g = 0;
            const double L = corners(i, j, in[std::size_t(j) * w + i], [&](double& cell, double wt) { g += wt * cell; });
            // The result builds on the clamped value, not the raw input, and is limited below at 0
            // but not above.
            out[std::size_t(j) * w + i] = std::max(0.0, L + 0.04 * sr * g);
        }
    return out;
}

TEST(BilateralGrid, GridSizesAndMemory) {
    dt_bilateral_t* b = dt_bilateral_init(1000, 500, 10.0f, 0.1f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size_x, 101);
    EXPECT_EQ(b->size_y, 51);
    EXPECT_EQ(b->size_z, 11);
    EXPECT_FLOAT_EQ(b->sigma_s, 10.0f);
    EXPECT_FLOAT_EQ(b->sigma_r, 0.1f);
    dt_bilateral_free(b);
    // Both functions must give the same figure, which is larger than the 226644 bytes that 101 x
    // 51 x 11 floats take.
    EXPECT_EQ(dt_bilateral_memory_use(1000, 500, 10.0f, 0.1f), 1050804u);
    EXPECT_EQ(dt_bilateral_singlebuffer_size(1000, 500, 10.0f, 0.1f), 1050804u);

    // x, y and z are the node counts expected. In the last row a negative and a NaN sigma must
    // both end in the coarsest grid, and the sigmas stored must still be finite.
    struct Case {
        int w, h;
        float s, r;
        int x, y, z;
    } cases[] = {
        {34, 30, 10.0f, 0.1f, 5, 5, 11},     // both below 3.5 cells
        {1, 1, 10.0f, 0.1f, 5, 5, 11},
        {20000, 9, 1.0f, 0.001f, 901, 10, 51},  // clamped to the largest grid
        {40, 40, 0.0f, 0.0f, 41, 41, 51},       // zero sigmas: the finest grid the image allows
        {40, 40, -3.0f, NAN, 5, 5, 5},
    };
    for (const Case& c : cases) {
        dt_bilateral_t* g = dt_bilateral_init(c.w, c.h, c.s, c.r);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->size_x, c.x) << c.w << " " << c.s;
        EXPECT_EQ(g->size_y, c.y) << c.h << " " << c.s;
        EXPECT_EQ(g->size_z, c.z) << c.r;
        EXPECT_TRUE(std::isfinite(g->sigma_s) && std::isfinite(g->sigma_r));
        dt_bilateral_free(g);
    }
    dt_bilateral_free(nullptr);
}

TEST(BilateralGrid, MatchesTheDoubleReference) {
    struct Case {
        int w, h;
        float s, r;
    } cases[] = {{61, 43, 8.0f, 0.1f}, {61, 43, 3.0f, 0.25f}, {9, 70, 2.0f, 0.05f}, {1, 1, 10.0f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " s" << c.s << " r" << c.r);
        // The range goes past 0 and 1 on both sides so that the clamping is exercised too.
        auto in = kt::randomFloats(std::size_t(c.w) * c.h, 21, -0.2f, 1.2f);
        std::vector<float> out(in.size());
        dt_bilateral_gray(in.data(), out.data(), c.w, c.h, c.s, c.r);
        // Worked out before the second call, which overwrites in with its own result.
        const auto expected = referenceBilateral(in, c.w, c.h, c.s, c.r);
        EXPECT_LT(kt::maxAbsDifference(out, expected), 2e-5);
        for (float v : out) EXPECT_GE(v, 0.0f);
        // In place gives the same plane.
        dt_bilateral_gray(in.data(), in.data(), c.w, c.h, c.s, c.r);
        EXPECT_EQ(in, out);
    }
}

TEST(BilateralGrid, SliceToOutputAddsTheGridTerm) {
    const int w = 20, h = 10;
    const auto in = kt::randomFloats(std::size_t(w) * h, 23);
    dt_bilateral_t* b = dt_bilateral_init(w, h, 4.0f, 0.2f);
    dt_bilateral_splat(b, in.data());
    dt_bilateral_blur(b);
    std::vector<float> sliced(in.size()), zeros(in.size(), 0.0f), added(in.size(), 0.0f);
    dt_bilateral_slice(b, in.data(), sliced.data(), 0.0f);
    EXPECT_EQ(sliced, in);  // detail 0 adds nothing
    dt_bilateral_slice(b, in.data(), sliced.data(), -2.0f);
    // Starts as a copy of the input because this slice adds its term to what the output already
    // holds; the sum should then equal the plain slice up to rounding.
    std::vector<float> base = in;
    dt_bilateral_slice_to_output(b, in.data(), base.data(), -2.0f);
    EXPECT_LT(kt::maxAbsDifference(base, sliced), 1e-6);
    dt_bilateral_free(b);
}

TEST(DetailSplit, EightBitRecomputesUpperLevelsAndKeepsLevelZero) {
    const int w = 24, h = 18;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 37) % 251);
    const float spatial[3] = {1, 2, 4}, range[3] = {1, 0.1f, 0.2f};
    float* levels[3] = {nullptr, nullptr, nullptr};
    // With a level count of 0 nothing may be allocated, so the null pointers must stay null.
    split_color_image_to_gray_details(pixels.data(), levels, spatial, range, 0, w, h, 1);
    EXPECT_EQ(levels[0], nullptr);
    split_color_image_to_gray_details(pixels.data(), levels, spatial, range, 3, w, h, 1);
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t* p = &pixels[std::size_t(i) * 4];
        // Byte 0 of a pixel takes no part; bytes 1 to 3 are weighted, and the factor is 1 / 255.
        EXPECT_FLOAT_EQ(levels[0][i], (0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3]) * 0.003921569f);
    }
    std::vector<float> expected1(std::size_t(w) * h), expected2(expected1.size());
    // Level 1 is filtered from level 0 and level 2 from level 1, each with the spatial and range
    // entry of its own index.
    dt_bilateral_gray(levels[0], expected1.data(), w, h, 2, 0.1f);
    dt_bilateral_gray(expected1.data(), expected2.data(), w, h, 4, 0.2f);
    EXPECT_EQ(std::vector<float>(levels[1], levels[1] + w * h), expected1);
    EXPECT_EQ(std::vector<float>(levels[2], levels[2] + w * h), expected2);

    // Level 0 is kept as given; level 1 is always recomputed, here by the truncated-kernel filter.
    std::fill(levels[0], levels[0] + w * h, 0.5f);
    // A value the filter cannot produce from a plane of 0.5, so a level 1 that was kept by mistake
    // would show.
    std::fill(levels[1], levels[1] + w * h, -7.0f);
    split_color_image_to_gray_details(pixels.data(), levels, spatial, range, 2, w, h, 0);
    EXPECT_EQ(levels[0][3], 0.5f);
    std::vector<float> flat(std::size_t(w) * h, 0.5f), flatOut(flat.size());
    truncated_kernel_bf_gray(flat.data(), flatOut.data(), w, h, 2, 0.1f);
    EXPECT_EQ(std::vector<float>(levels[1], levels[1] + w * h), flatOut);
    for (float* level : levels) std::free(level);
}

TEST(DetailSplit, FloatSplitFillsOnlyMissingLevels) {
    const int w = 16, h = 12;
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 25);
    const float spatial[3] = {1, 2, 3}, range[3] = {1, 0.2f, 0.4f};
    // Allocated with malloc because every level, given or created by the split, is released with
    // free at the end.
    float* levels[3] = {nullptr, static_cast<float*>(std::malloc(sizeof(float) * w * h)), nullptr};
    std::fill(levels[1], levels[1] + w * h, 0.25f);
    testing::internal::CaptureStdout();
    split_color_image_to_gray_details_f(argb.data(), levels, spatial, range, 3, w, h);
    // One line only, with the parameters of level 2, shows that the level 1 already given was not
    // filtered again.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "spatial: 3.000000 range: 0.400000\n");
    // Pixel 5 starts at index 20, so 21 to 23 are its colour values; float input gets no 1 / 255
    // scaling.
    EXPECT_FLOAT_EQ(levels[0][5], 0.299f * argb[21] + 0.587f * argb[22] + 0.114f * argb[23]);
    EXPECT_EQ(levels[1][0], 0.25f);
    std::vector<float> expected(std::size_t(w) * h);
    // The input is the level 1 that was kept. For spatial 3 and range 0.4 the guided filter must
    // have run with 7.5 = 2.5 x 3 and 0.2 = 0.4 / 2.
    guided_filter_gray(levels[1], expected.data(), w, h, 7.5f, 0.2f);
    EXPECT_EQ(std::vector<float>(levels[2], levels[2] + w * h), expected);
    for (float* level : levels) std::free(level);
}

TEST(FilterHistogram, RunningUpperMedian) {
    std::vector<int> bins(256);
    // 73 is odd, so the 256 values are all different and each window has one definite median.
    for (int i = 0; i < 256; ++i) bins[std::size_t(i)] = (i * 73) % 256;
    const auto original = bins;
    filter_histogram(bins.data(), 256, 0.1f);  // c = 26
    // Sorts a window of the untouched copy, since the filter works in place. The windows run from
    // i - 26 up to but not including i + 26, cut at the ends: bin 100 takes 74 to 125.
    auto medianOf = [&](int first, int end) {
        std::vector<int> window(original.begin() + first, original.begin() + end);
        std::sort(window.begin(), window.end());
        return window[window.size() / 2];
    };
    EXPECT_EQ(bins[0], medianOf(0, 26));
    EXPECT_EQ(bins[100], medianOf(74, 126));
    EXPECT_EQ(bins[255], medianOf(229, 256));
    // A fraction too small for a window still takes the one-element window.
    std::vector<int> small = {5, 1, 9};
    filter_histogram(small.data(), 3, 0.0f);
    // The windows are {5}, {5, 1} and {1, 9}; with two elements the upper one is taken, which
    // gives 5, 5 and 9.
    EXPECT_EQ(small, (std::vector<int>{5, 5, 9}));
}

TEST(MultiplyVector, ScalesEveryElement) {
    // Seven elements leave a remainder for a loop that works in fours, and halving these values is
    // exact, so equality can be asked.
    std::vector<float> v = {1, 2, 3, 4, 5, 6, 7};
    ZR_MultiplyVectorF(v.data(), v.size(), 0.5f);
    EXPECT_EQ(v, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}));
}

}  // namespace
