// Bayer demosaicing on synthetic mosaics: every phase, flat fields, edges,
// tiny and odd sizes, and the scratch allocation failing.
#include "effects/Demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Phase {
    const char* name;
    int redX, redY;
};
constexpr Phase kPhases[] = {{"RGGB", 0, 0}, {"GRBG", 1, 0}, {"GBRG", 0, 1}, {"BGGR", 1, 1}};

// 0 red, 1 green, 2 blue: the colour of a site, written out from the layout's
// definition rather than taken from the code under test.
int siteColour(int x, int y, const Phase& p) {
    const bool redColumn = (x % 2) == p.redX, redRow = (y % 2) == p.redY;
    if (redColumn && redRow) return 0;
    if (!redColumn && !redRow) return 2;
    return 1;
}

// width × height sites, each taking its colour from a planar image.
struct Scene {
    int width, height;
    std::vector<float> planar;  // red, green, blue planes
    float& at(int c, int x, int y) { return planar[(std::size_t(c) * height + y) * width + x]; }
    float at(int c, int x, int y) const { return planar[(std::size_t(c) * height + y) * width + x]; }

    std::vector<float> mosaic(const Phase& p) const {
        std::vector<float> m(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) m[std::size_t(y) * width + x] = at(siteColour(x, y, p), x, y);
        return m;
    }
};

Scene flat(int w, int h, std::array<float, 3> rgb) {
    Scene s{w, h, std::vector<float>(3 * std::size_t(w) * h)};
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.at(c, x, y) = rgb[c];
    return s;
}

std::vector<float> randomMosaic(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> m(std::size_t(w) * h);
    for (float& v : m) v = u(rng);
    return m;
}

using DemosaicFn = void (*)(float*, const float*, int, int, int, int);
void hamiltonAdams(float* out, const float* in, int w, int h, int rx, int ry) {
    ASSERT_EQ(HamiltonAdamsDemosaic(out, in, w, h, rx, ry), 1);
}
struct Routine {
    const char* name;
    DemosaicFn fn;
};
constexpr Routine kRoutines[] = {{"bilinear", BilinearDemosaic}, {"Hamilton-Adams", hamiltonAdams}};

// Output buffers are exactly three planes, so a read or write past them shows
// under AddressSanitizer.
std::vector<float> run(const Routine& r, const std::vector<float>& mosaic, int w, int h, const Phase& p) {
    std::vector<float> out(3 * std::size_t(w) * h, -1.0f);
    r.fn(out.data(), mosaic.data(), w, h, p.redX, p.redY);
    return out;
}

TEST(Demosaic, FlatFieldsComeBackExactlyAtEverySizeAndPhase) {
    // Colours on a 1/256 grid, so colour differences to green are exact floats
    // and the difference-based interpolation must give the colour back bit for bit.
    const std::array<float, 3> colours[] = {{0.5f, 0.5f, 0.5f}, {0.3f, 0.3f, 0.3f}, {0.75f, 0.5f, 0.25f},
                                            {0.125f, 0.9375f, 0.0f}, {1.0f, 0.0f, 0.5f}};
    const std::pair<int, int> sizes[] = {{2, 2}, {3, 3}, {2, 7}, {5, 2}, {4, 4}, {5, 5}, {6, 6}, {7, 9}, {16, 11}};
    for (const Routine& r : kRoutines)
        for (const Phase& p : kPhases)
            for (auto [w, h] : sizes)
                for (const auto& rgb : colours) {
                    SCOPED_TRACE(std::string(r.name) + " " + p.name + " " + std::to_string(w) + "x" +
                                 std::to_string(h) + " rgb " + std::to_string(rgb[0]) + "," +
                                 std::to_string(rgb[1]) + "," + std::to_string(rgb[2]));
                    const Scene s = flat(w, h, rgb);
                    const std::vector<float> out = run(r, s.mosaic(p), w, h, p);
                    EXPECT_EQ(out, s.planar);
                }
}

TEST(Demosaic, ArbitraryFlatColoursComeBackWithinRounding) {
    const std::array<float, 3> colours[] = {{0.8f, 0.5f, 0.2f}, {0.9f, 0.01f, 0.33f}, {0.04f, 0.7f, 0.95f}};
    for (const Routine& r : kRoutines)
        for (const Phase& p : kPhases)
            for (const auto& rgb : colours) {
                SCOPED_TRACE(std::string(r.name) + " " + p.name);
                const Scene s = flat(9, 8, rgb);
                const std::vector<float> out = run(r, s.mosaic(p), 9, 8, p);
                for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], s.planar[i], 1e-6f) << i;
            }
}

TEST(Demosaic, SitesOneWideOrHighTakeGreenForTheColoursTheyLack) {
    // A 1-site-wide or -high image holds only two of the three colours (or one);
    // a missing colour reads as grey, never as stale memory.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 2}, {2, 1}, {1, 7}, {6, 1}};
    for (const Routine& r : kRoutines)
        for (const Phase& p : kPhases)
            for (auto [w, h] : sizes) {
                SCOPED_TRACE(std::string(r.name) + " " + p.name + " " + std::to_string(w) + "x" + std::to_string(h));
                const Scene s = flat(w, h, {0.75f, 0.5f, 0.25f});
                const std::vector<float> m = s.mosaic(p);
                const std::vector<float> out = run(r, m, w, h, p);
                const std::size_t n = std::size_t(w) * h;
                bool hasColour[3] = {false, false, false};
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) hasColour[siteColour(x, y, p)] = true;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::size_t i = std::size_t(y) * w + x;
                        const float green = hasColour[1] ? 0.5f : m[i];
                        for (int c = 0; c < 3; ++c) {
                            const float expected = hasColour[c] ? s.at(c, x, y) : green;
                            EXPECT_EQ(out[c * n + i], expected) << "colour " << c << " at " << x << "," << y;
                        }
                    }
            }
}

TEST(Demosaic, EachSiteKeepsItsOwnSample) {
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {5, 4}, {8, 8}, {13, 9}};
    for (const Routine& r : kRoutines)
        for (const Phase& p : kPhases)
            for (auto [w, h] : sizes) {
                SCOPED_TRACE(std::string(r.name) + " " + p.name + " " + std::to_string(w) + "x" + std::to_string(h));
                const std::vector<float> m = randomMosaic(w, h, unsigned(w * 31 + h));
                const std::vector<float> out = run(r, m, w, h, p);
                const std::size_t n = std::size_t(w) * h;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::size_t i = std::size_t(y) * w + x;
                        EXPECT_EQ(out[siteColour(x, y, p) * n + i], m[i]) << x << "," << y;
                        for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(out[c * n + i]));
                    }
            }
}

TEST(Demosaic, BilinearMeansCountOnlyNeighboursInsideTheImage) {
    // RGGB 4 × 4 with sample value x + 10 y: means can be checked by hand.
    const int w = 4, h = 4;
    std::vector<float> m(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[y * w + x] = float(x + 10 * y);
    std::vector<float> out(3 * w * h);
    BilinearDemosaic(out.data(), m.data(), w, h, 0, 0);
    auto red = [&](int x, int y) { return out[y * w + x]; };
    auto green = [&](int x, int y) { return out[w * h + y * w + x]; };
    auto blue = [&](int x, int y) { return out[2 * w * h + y * w + x]; };
    // Red corner (0, 0): green from two neighbours, blue from the one diagonal.
    EXPECT_FLOAT_EQ(green(0, 0), (1 + 10) / 2.0f);
    EXPECT_FLOAT_EQ(blue(0, 0), 11);
    // Green (1, 0) on a red row, top edge: red from left and right, blue from below only.
    EXPECT_FLOAT_EQ(red(1, 0), (0 + 2) / 2.0f);
    EXPECT_FLOAT_EQ(blue(1, 0), 11);
    // Red (2, 0) on the top edge: three green neighbours, two diagonal blues.
    EXPECT_FLOAT_EQ(green(2, 0), (1 + 3 + 12) / 3.0f);
    EXPECT_FLOAT_EQ(blue(2, 0), (11 + 13) / 2.0f);
    // Blue (3, 3), bottom right corner: red from the one diagonal.
    EXPECT_FLOAT_EQ(red(3, 3), 22);
    // Interior blue (1, 1): four greens, four diagonal reds.
    EXPECT_FLOAT_EQ(green(1, 1), (10 + 12 + 1 + 21) / 4.0f);
    EXPECT_FLOAT_EQ(red(1, 1), (0 + 2 + 20 + 22) / 4.0f);
    // Green (0, 1) on a blue row, left edge: blue from the right only, red from above and below.
    EXPECT_FLOAT_EQ(blue(0, 1), 11);
    EXPECT_FLOAT_EQ(red(0, 1), (0 + 20) / 2.0f);
}

TEST(Demosaic, LinearRampsAreExactAwayFromTheEdges) {
    // Each channel a different plane a + b x + c y: both routines interpolate
    // such fields exactly where every neighbour they use exists.
    const int w = 14, h = 12;
    Scene s{w, h, std::vector<float>(3 * w * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s.at(0, x, y) = 0.1f + 0.02f * x + 0.01f * y;
            s.at(1, x, y) = 0.3f + 0.01f * x + 0.03f * y;
            s.at(2, x, y) = 0.6f - 0.015f * x + 0.02f * y;
        }
    for (const Routine& r : kRoutines)
        for (const Phase& p : kPhases) {
            SCOPED_TRACE(std::string(r.name) + " " + p.name);
            const std::vector<float> out = run(r, s.mosaic(p), w, h, p);
            for (int c = 0; c < 3; ++c)
                for (int y = 3; y < h - 3; ++y)
                    for (int x = 3; x < w - 3; ++x)
                        ASSERT_NEAR(out[(std::size_t(c) * h + y) * w + x], s.at(c, x, y), 2e-6f)
                            << "colour " << c << " at " << x << "," << y;
        }
}

TEST(Demosaic, HamiltonAdamsFollowsEdgesThatBilinearBlurs) {
    // A grey step edge, vertical or horizontal: green is taken along the edge,
    // so the grey comes back exactly where the interpolation stays clear of the
    // two-site frame; the bilinear demosaic smears it.
    const int w = 12, h = 12;
    for (bool vertical : {true, false})
        for (const Phase& p : kPhases) {
            SCOPED_TRACE(std::string(vertical ? "vertical " : "horizontal ") + p.name);
            Scene s{w, h, std::vector<float>(3 * w * h)};
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) s.at(c, x, y) = (vertical ? x : y) < 6 ? 0.2f : 0.8f;
            const std::vector<float> m = s.mosaic(p);
            const std::vector<float> ha = run(kRoutines[1], m, w, h, p);
            const std::vector<float> bl = run(kRoutines[0], m, w, h, p);
            float bilinearError = 0;
            for (int c = 0; c < 3; ++c)
                for (int y = 3; y < h - 3; ++y)
                    for (int x = 3; x < w - 3; ++x) {
                        const std::size_t i = (std::size_t(c) * h + y) * w + x;
                        EXPECT_EQ(ha[i], s.at(c, x, y)) << "colour " << c << " at " << x << "," << y;
                        bilinearError = std::max(bilinearError, std::fabs(bl[i] - s.at(c, x, y)));
                    }
            EXPECT_GT(bilinearError, 0.1f);
        }
}

// A red site at (4, 4) of an RGGB mosaic, with its cross of neighbours set.
struct Cross {
    float c, left, right, up, down, left2, right2, up2, down2;
};
std::vector<float> crossMosaic(const Cross& k) {
    std::vector<float> m(9 * 9, 0.5f);
    auto set = [&](int x, int y, float v) { m[y * 9 + x] = v; };
    set(4, 4, k.c);
    set(3, 4, k.left), set(5, 4, k.right), set(4, 3, k.up), set(4, 5, k.down);
    set(2, 4, k.left2), set(6, 4, k.right2), set(4, 2, k.up2), set(4, 6, k.down2);
    return m;
}

TEST(Demosaic, HamiltonAdamsGreenPicksTheSmootherDirection) {
    struct Case {
        const char* name;
        Cross k;
        enum { Average, Horizontal, Vertical } expect;
    } cases[] = {
        // dH = 0.1 + 0.05, dV = 0.1 + 0.05: equal, so both estimates are averaged.
        {"equal gradients", {0.5f, 0.45f, 0.55f, 0.45f, 0.55f, 0.5f, 0.45f, 0.5f, 0.45f}, Case::Average},
        // dH − dV = 0.007 below 2/255: still the average.
        {"just below the threshold", {0.5f, 0.4f, 0.4f, 0.4f, 0.407f, 0.5f, 0.5f, 0.5f, 0.5f}, Case::Average},
        // dH − dV = 0.009 above 2/255: the smoother (horizontal) direction alone.
        {"just above the threshold", {0.5f, 0.4f, 0.4f, 0.4f, 0.409f, 0.5f, 0.5f, 0.5f, 0.5f}, Case::Horizontal},
        {"vertical is smoother", {0.5f, 0.1f, 0.9f, 0.45f, 0.46f, 0.5f, 0.5f, 0.5f, 0.5f}, Case::Vertical},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const Cross& k = t.k;
        const std::vector<float> m = crossMosaic(k);
        std::vector<float> out(3 * 81);
        ASSERT_EQ(HamiltonAdamsDemosaic(out.data(), m.data(), 9, 9, 0, 0), 1);
        const double h = (2.0 * (k.c + k.left + k.right) - k.left2 - k.right2) / 4.0;
        const double v = (2.0 * (k.c + k.up + k.down) - k.up2 - k.down2) / 4.0;
        const double expected = t.expect == Case::Average ? (h + v) / 2 : t.expect == Case::Horizontal ? h : v;
        EXPECT_NEAR(out[81 + 4 * 9 + 4], expected, 1e-6);
    }
}

TEST(Demosaic, HamiltonAdamsKeepsBilinearGreenWhenTooSmallForTheGradients) {
    // Heights (or widths) of 4 and less have no site two away from every edge.
    const std::pair<int, int> sizes[] = {{9, 1}, {9, 2}, {9, 3}, {9, 4}, {4, 9}, {3, 3}};
    for (const Phase& p : kPhases)
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const std::vector<float> m = randomMosaic(w, h, 7);
            const std::vector<float> ha = run(kRoutines[1], m, w, h, p);
            const std::vector<float> bl = run(kRoutines[0], m, w, h, p);
            const std::size_t n = std::size_t(w) * h;
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(ha[n + i], bl[n + i]) << i;
        }
}

TEST(Demosaic, BilinearDifferenceAddsInterpolatedDifferencesToGreen) {
    // Green 0.5 everywhere, differences 0.1 at red sites and −0.2 at blue
    // sites: red and blue are flat at 0.6 and 0.3, borders included.
    const int w = 5, h = 4;
    for (const Phase& p : kPhases) {
        SCOPED_TRACE(p.name);
        std::vector<float> image(3 * w * h, 0.0f), diff(w * h, 0.0f);
        for (int i = 0; i < w * h; ++i) image[w * h + i] = 0.5f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = siteColour(x, y, p);
                diff[y * w + x] = c == 0 ? 0.1f : c == 2 ? -0.2f : 0.0f;
            }
        BilinearDifference(image.data(), diff.data(), w, h, p.redX, p.redY);
        for (int i = 0; i < w * h; ++i) {
            EXPECT_FLOAT_EQ(image[i], 0.6f) << i;
            EXPECT_FLOAT_EQ(image[w * h + i], 0.5f) << i;
            EXPECT_FLOAT_EQ(image[2 * w * h + i], 0.3f) << i;
        }
    }
}

TEST(Demosaic, FailedScratchAllocationIsReportedAndLeavesTheOutputAlone) {
    const int w = 6, h = 6;
    const std::vector<float> m = randomMosaic(w, h, 3);
    std::vector<float> out(3 * w * h, 42.0f);
    const std::uint64_t runs = HamiltonAdamsDemosaicRunCount();

    testing::internal::CaptureStderr();
    SetMallocBudgetForCurrentThread(0);
    const int result = HamiltonAdamsDemosaic(out.data(), m.data(), w, h, 0, 0);
    SetMallocBudgetForCurrentThread(-1);
    const std::string message = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(message, "Memory allocation of 144 bytes failed.\n");
    EXPECT_EQ(out, std::vector<float>(3 * w * h, 42.0f));
    EXPECT_EQ(HamiltonAdamsDemosaicRunCount(), runs);

    ASSERT_EQ(HamiltonAdamsDemosaic(out.data(), m.data(), w, h, 0, 0), 1);
    EXPECT_EQ(HamiltonAdamsDemosaicRunCount(), runs + 1);
}

TEST(Demosaic, EmptySizesWriteNothing) {
    float out = 42.0f, in = 0.5f;
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 3}}) {
        EXPECT_EQ(HamiltonAdamsDemosaic(&out, &in, w, h, 0, 0), 1);
        BilinearDemosaic(&out, &in, w, h, 0, 0);
        CfaFlatten(&out, &in, w, h, 0, 0);
    }
    EXPECT_EQ(out, 42.0f);
}

TEST(Demosaic, FlattenTakesEachSitesOwnColour) {
    const int w = 5, h = 3;
    Scene s{w, h, std::vector<float>(3 * w * h)};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < w * h; ++i) s.planar[c * w * h + i] = float(c * 100 + i);
    for (const Phase& p : kPhases) {
        std::vector<float> m(w * h);
        CfaFlatten(m.data(), s.planar.data(), w, h, p.redX, p.redY);
        EXPECT_EQ(m, s.mosaic(p)) << p.name;
    }
}

}  // namespace
