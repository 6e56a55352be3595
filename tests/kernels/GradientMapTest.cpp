/*
 * Checks ZRFX_GradientMapARGBtoF, which turns an ARGB image into one float per pixel that says how
 * strong an edge lies near it. Synthetic images with a known answer go in (flat, a single step,
 * noise, a step in red alone), and the map is compared with hand-derived values or bounds. The map
 * needs width × height floats, a quarter of the source.
 */
#include "kernels/GradientMap.h"

#include <gtest/gtest.h>

#include <random>

#include "KernelTestImages.h"

namespace {

// Callers scale the map by 30 and clamp: 1/30 or more is a full edge.
constexpr float kFullEdge = 1.0f / 30.0f;

// Equal red, green and blue make the luma equal to value(x, y). The parameter is a plain function
// pointer, so only lambdas without captures fit.
std::vector<float> greyImage(int w, int h, float (*value)(int x, int y)) {
    std::vector<float> argb(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &argb[(std::size_t(y) * w + x) * 4];
            p[0] = 0.5f;  // alpha plays no part
            p[1] = p[2] = p[3] = value(x, y);
        }
    return argb;
}

TEST(GradientMap, ZeroOnAConstantImage) {
    const auto flat = greyImage(21, 13, [](int, int) { return 0.42f; });
    std::vector<float> map(21 * 13, -1.0f);
    ZRFX_GradientMapARGBtoF(flat.data(), map.data(), 21, 13, 8);
    for (float v : map) ASSERT_EQ(v, 0.0f);
}

TEST(GradientMap, StepReadsItsHeightOnTheEdgeAndNothingBeyondTheRadius) {
    const int w = 40, h = 9, r = 7, edge = 20;  // columns ≥ 20 are 0.1 brighter
    const auto step = greyImage(w, h, [](int x, int) { return x < 20 ? 0.3f : 0.4f; });
    std::vector<float> map(std::size_t(w) * h);
    ZRFX_GradientMapARGBtoF(step.data(), map.data(), w, h, r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = map[std::size_t(y) * w + x];
            ASSERT_GE(v, 0.0f);
            // Falls linearly from the full height at the edge to 0 at r pixels from it.
            const int distance = x < edge ? edge - x : x - edge + 1;
            // With r = 7, columns 19 and 20 read 0.1 × 7 / 7 = 0.1, column 13 reads 0.1 / 7 ≈
            // 0.014 and column 12 reads 0.
            const double expected = 0.1 * std::max(0, r + 1 - distance) / r;
            ASSERT_NEAR(v, expected, 1e-6) << x << "," << y;
        }
    EXPECT_GE(map[edge], kFullEdge);

    // Turned by a quarter it reads the same.
    const auto rows = greyImage(h, w, [](int, int y) { return y < 20 ? 0.3f : 0.4f; });
    std::vector<float> turned(map.size());
    ZRFX_GradientMapARGBtoF(rows.data(), turned.data(), h, w, r);
    // Compares row y, column 4 of the turned map with row 4, column y of the first.
    for (int y = 0; y < w; ++y) ASSERT_NEAR(turned[std::size_t(y) * h + 4], map[std::size_t(4) * w + y], 1e-6) << y;
}

TEST(GradientMap, NoiseOnAFlatAreaStaysBelowAFullEdge) {
    const int w = 96, h = 96;
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.5f, 0.02f);
    std::vector<float> argb(std::size_t(w) * h * 4);
    for (float& v : argb) v = noise(rng);
    for (int radius : {7, 8}) {
        std::vector<float> map(std::size_t(w) * h);
        ZRFX_GradientMapARGBtoF(argb.data(), map.data(), w, h, radius);
        std::size_t full = 0;
        for (float v : map) full += v >= kFullEdge;
        // One pixel in a hundred may reach a full edge: 92 of 9216.
        EXPECT_LE(full, map.size() / 100) << radius;
    }
}

TEST(GradientMap, UsesTheLumaWeightsAndAtLeastRadiusOne) {
    const int w = 10, h = 3;
    std::vector<float> red(std::size_t(w) * h * 4, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 5; x < w; ++x) red[(std::size_t(y) * w + x) * 4 + 1] = 1.0f;
    std::vector<float> map(std::size_t(w) * h);
    for (int radius : {0, -4, 1}) {
        // Radii 0 and -4 must read like 1: the step of 1.0 in red weighs 0.299, and column 2,
        // three pixels off, is out of reach.
        ZRFX_GradientMapARGBtoF(red.data(), map.data(), w, h, radius);
        EXPECT_NEAR(map[w + 5], 0.299f, 1e-6) << radius;  // on the edge, radius 1
        EXPECT_EQ(map[w + 2], 0.0f) << radius;
    }
}

}  // namespace
