/*
 * Checks smoothGroup, which writes a flat-area mask to channel 0, and validatePixelsARGBFFFF,
 * which looks for NaN. Neighbours, diagonals included, join a region when their luma differs by no
 * more than the tolerance. A region is flat from minFlat pixels on; the remaining pixels form
 * islands regardless of luma, and an island of up to maxIsland pixels counts as flat too. Small
 * images are compared with a predicate per case, tall ones with floodFillMask. Tests that touch
 * the shared progress counter, log sink or allocation switch reset them before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernels/FlatAreaMask.h"
#include "platform/Log.h"
#include "platform/ProgressCounters.h"

namespace {

// A neutral ARGB image (red = green = blue, so luma equals the value) from value(x, y);
// channels 1 to 3 hold the value, alpha holds 0.5.
std::vector<float> neutralImage(int width, int height, const std::function<float(int, int)>& value) {
    std::vector<float> image(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &image[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = 0.5f;
            p[1] = p[2] = p[3] = value(x, y);
        }
    return image;
}

// The mask as a string of rows, '#' flat and '.' not, for readable failures.
std::string maskOf(const std::vector<float>& dst, int width, int height) {
    std::string s;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float m = dst[(static_cast<std::size_t>(y) * width + x) * 4];
            // A '?' marks a value other than 0 or 1, such as a 0.75 from runMask that was not
            // overwritten.
            s += m == 1.0f ? '#' : (m == 0.0f ? '.' : '?');
        }
        s += '\n';
    }
    return s;
}

// dst starts at 0.75, which is no mask value, so tests can see that channel 0 was written and
// channels 1 to 3 were not.
std::vector<float> runMask(const std::vector<float>& src, int width, int height, int minFlat, int maxIsland,
                           float tolerance) {
    std::vector<float> dst(src.size(), 0.75f);
    smoothGroup(src.data(), dst.data(), width, height, minFlat, maxIsland, tolerance);
    return dst;
}

// One step right changes the remainder by 919 or -81, one step down by 729 or -271. Over the eight
// neighbours the smallest difference is 0.081, so at the small tolerances used with it each noise
// pixel is a region of its own.
float noise(int x, int y) { return float((x * 7919 + y * 104729) % 1000) / 1000.0f; }

TEST(FlatAreaMask, RegionsAndIslandsDecideTheMask) {
    struct Case {
        const char* what;
        int width, height;
        std::function<float(int, int)> value;
        int minFlat, maxIsland;
        float tolerance;
        std::function<bool(int, int)> flat;  // the expected mask
    };
    auto all = [](int, int) { return true; };
    auto none = [](int, int) { return false; };
    // The two 0.2 quadrants of 256 pixels touch at a corner, as do the two at 0.8. Neither reaches
    // the minimum of 300 by itself; joined diagonally they count 512.
    auto quadrant = [](int x, int y) { return (x < 16) == (y < 16) ? 0.2f : 0.8f; };
    // Nine noise pixels on a 0.4 ground, lifted by 2 to keep clear of it. They are nine regions by
    // luma but one island of 9, so maxIsland 9 fills them in and 8 does not.
    auto blob = [](int bx, int by) {
        return [=](int x, int y) { return x >= bx && x < bx + 3 && y >= by && y < by + 3 ? noise(x, y) + 2.0f : 0.4f; };
    };
    auto outsideBlob = [](int bx, int by) {
        return [=](int x, int y) { return !(x >= bx && x < bx + 3 && y >= by && y < by + 3); };
    };
    // Sizes sit at the limits: 50 × 40 = 2000 meets the minimum of 2000, 50 × 39 = 1950 misses it.
    // The tolerance applies between neighbours, not across a region, so the slow ramp stays whole
    // although it rises by 0.063 in total. Steps of 0.001 against 0.0009 leave columns of 64
    // pixels, far below 4096. At tolerance 0 the left half has 32 × 64 = 2048 equal pixels, while
    // the right half splits into rows of 32.
    const std::vector<Case> cases = {
        {"constant image at the minimum", 50, 40, [](int, int) { return 0.3f; }, 2000, 0, 0.0f, all},
        {"constant image below the minimum, no islands", 50, 39, [](int, int) { return 0.3f; }, 2000, 0, 0.0f, none},
        {"40 x 40 noise is all flat through the island rule", 40, 40, noise, 2000, 2000, 0.001f, all},
        {"slow ramp within the tolerance is one region", 64, 64, [](int x, int) { return x * 0.001f; }, 4096, 0,
         0.0011f, all},
        {"steeper ramp splits into columns", 64, 64, [](int x, int) { return x * 0.001f; }, 4096, 0, 0.0009f, none},
        {"tolerance 0 links equal luma only", 64, 64, [](int x, int y) { return x < 32 ? 0.5f : 0.5f + (1 + y % 2) * 1e-6f; },
         2048, 0, 0.0f, [](int x, int) { return x < 32; }},
        {"diagonal contact joins quadrants", 32, 32, quadrant, 300, 0, 0.1f, all},
        {"island inside a flat area at its size", 64, 64, blob(30, 20), 1000, 9, 0.01f, all},
        {"island inside a flat area over the size", 64, 64, blob(30, 20), 1000, 8, 0.01f, outsideBlob(30, 20)},
        {"island at the corner counts alike", 64, 64, blob(61, 61), 1000, 9, 0.01f, all},
        {"island at the corner over the size", 64, 64, blob(61, 61), 1000, 8, 0.01f, outsideBlob(61, 61)},
        {"one pixel", 1, 1, [](int, int) { return 0.3f; }, 1, 0, 0.0f, all},
        {"one row", 70, 1, noise, 2, 0, 0.0f, none},
        {"one column", 1, 70, [](int, int) { return 0.1f; }, 70, 0, 0.0f, all},
    };
    for (const Case& c : cases) {
        const std::vector<float> src = neutralImage(c.width, c.height, c.value);
        const std::vector<float> dst = runMask(src, c.width, c.height, c.minFlat, c.maxIsland, c.tolerance);
        const std::vector<float> expected =
            neutralImage(c.width, c.height, [&](int x, int y) { return c.flat(x, y) ? 1.0f : 0.0f; });
        std::vector<float> expectedMask(dst.size());
        // neutralImage puts the expected value in channels 1 to 3, but maskOf reads channel 0,
        // hence the copy.
        for (std::size_t p = 0; p < dst.size() / 4; ++p) expectedMask[4 * p] = expected[4 * p + 1];
        EXPECT_EQ(maskOf(dst, c.width, c.height), maskOf(expectedMask, c.width, c.height)) << c.what;
    }
}

// The mask as a flood fill from every pixel finds it, written plainly: the
// reference for images whose regions wind across many rows.
std::string floodFillMask(const std::vector<float>& src, int width, int height, int minFlat, int maxIsland,
                          float tolerance) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    auto luma = [&](std::size_t i) { return 0.299f * src[4 * i + 1] + 0.587f * src[4 * i + 2] + 0.114f * src[4 * i + 3]; };
    // Returns for each pixel the size of its region, or 0 where member is false. It serves twice:
    // first with pixels joined by luma, then with the pixels left over joined regardless of it.
    auto regionSizes = [&](const std::function<bool(std::size_t, std::size_t)>& joins,
                           const std::function<bool(std::size_t)>& member) {
        std::vector<int> region(n, -1), size;
        for (std::size_t seed = 0; seed < n; ++seed) {
            if (region[seed] >= 0 || !member(seed)) continue;
            const int id = int(size.size());
            size.push_back(0);
            std::vector<std::size_t> stack{seed};
            // Marking a pixel when it is pushed, not when it is popped, keeps it from being pushed
            // twice and counted double.
            region[seed] = id;
            while (!stack.empty()) {
                const std::size_t p = stack.back();
                stack.pop_back();
                ++size[id];
                const int x = int(p % width), y = int(p / width);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const std::size_t q = std::size_t(ny) * width + nx;
                        if (region[q] >= 0 || !member(q) || !joins(p, q)) continue;
                        region[q] = id;
                        stack.push_back(q);
                    }
            }
        }
        std::vector<int> out(n, 0);
        for (std::size_t p = 0; p < n; ++p) out[p] = region[p] >= 0 ? size[region[p]] : 0;
        return out;
    };
    const float t2 = tolerance * tolerance;
    const auto first = regionSizes(
        [&](std::size_t a, std::size_t b) {
            // A NaN luma makes the comparison below false, so such a pixel joins nothing; at
            // tolerance 0 equal luma still joins.
            const float d = luma(a) - luma(b);
            return d * d <= t2;
        },
        [](std::size_t) { return true; });
    std::vector<bool> flat(n);
    for (std::size_t p = 0; p < n; ++p) flat[p] = first[p] >= minFlat;
    const auto islands = regionSizes([](std::size_t, std::size_t) { return true; }, [&](std::size_t p) { return !flat[p]; });
    std::vector<float> mask(n * 4, 0.0f);
    // The condition groups as (flat or small island) ? 1 : 0. With maxIsland 0 no leftover pixel
    // qualifies, as its island has at least one pixel.
    for (std::size_t p = 0; p < n; ++p) mask[4 * p] = flat[p] || islands[p] <= maxIsland ? 1.0f : 0.0f;
    return maskOf(mask, width, height);
}

// Regions that run across many rows: a winding path, stairs joined only
// diagonally, and a random field of three levels with many small regions.
TEST(FlatAreaMask, TallImagesGiveTheMaskAFloodFillGives) {
    struct Case {
        const char* what;
        int width, height;
        std::function<float(int, int)> value;
        int minFlat, maxIsland;
        float tolerance;
    };
    auto snake = [](int x, int y) {
        // Rows of a path joined at alternate ends, on a noisy background.
        const bool path = (y % 4 == 0) || (y % 8 == 1 && x == 0) || (y % 8 == 2 && x == 0) || (y % 8 == 3 && x == 0) ||
                          (y % 8 == 5 && x == 29) || (y % 8 == 6 && x == 29) || (y % 8 == 7 && x == 29);
        return path ? 0.5f : 2.0f + noise(x, y);
    };
    auto stairs = [](int x, int y) { return (x + y) % 7 == 0 ? 0.2f : 0.9f + 0.01f * float((x * 3 + y * 5) % 11); };
    // A hash on wrapping unsigned arithmetic picks 0, 0.3 or 0.6, so at tolerance 0.1 only equal
    // levels join.
    auto levels = [](int x, int y) {
        const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
        return 0.3f * float((h >> 7) % 3);
    };
    const std::vector<Case> cases = {
        {"a path winding down through every row is one region", 30, 300, snake, 3000, 0, 0.01f},
        {"the winding path below the minimum leaves islands", 30, 300, snake, 5000, 40, 0.01f},
        {"stairs joined only diagonally across rows", 45, 260, stairs, 200, 3, 0.005f},
        {"three levels at random, small regions flat", 97, 333, levels, 6, 4, 0.1f},
        {"three levels at random, islands kept", 97, 333, levels, 40, 0, 0.1f},
        {"one column across many rows", 1, 200, levels, 2, 1, 0.1f},
    };
    for (const Case& c : cases) {
        const std::vector<float> src = neutralImage(c.width, c.height, c.value);
        const std::vector<float> dst = runMask(src, c.width, c.height, c.minFlat, c.maxIsland, c.tolerance);
        EXPECT_EQ(maskOf(dst, c.width, c.height),
                  floodFillMask(src, c.width, c.height, c.minFlat, c.maxIsland, c.tolerance))
            << c.what;
    }
}

// The NaN at (7, 5) makes that pixel's luma NaN, so it can't join the other 599 and becomes an
// island of one: maxIsland 0 leaves it out and 1 takes it in.
TEST(FlatAreaMask, NaNNeverJoinsAndOtherChannelsStay) {
    const int width = 30, height = 20;
    std::vector<float> src = neutralImage(width, height, [](int, int) { return 0.6f; });
    src[(5 * width + 7) * 4 + 2] = NAN;
    for (int maxIsland : {0, 1}) {
        const std::vector<float> dst = runMask(src, width, height, 100, maxIsland, 0.5f);
        for (std::size_t p = 0; p < dst.size() / 4; ++p) {
            const bool isNaN = p == 5 * width + 7;
            EXPECT_EQ(dst[4 * p], isNaN && maxIsland == 0 ? 0.0f : 1.0f) << p;
            for (int c = 1; c < 4; ++c) ASSERT_EQ(dst[4 * p + c], 0.75f);
        }
    }
}

TEST(FlatAreaMask, ProgressAdvancesHalfAWidthPerRowInEachPass) {
    VXProgressReset();
    VXProgressSetMax(1 << 30);
    const std::vector<float> src = neutralImage(101, 37, noise);
    runMask(src, 101, 37, 2000, 2000, 0.01f);
    // 101 / 2 truncates to 50 per row, over 37 rows and two passes: 3700.
    EXPECT_EQ(VXProgressGet(), 2 * 37 * 50);
    VXProgressReset();
}

TEST(FlatAreaMask, ValidationLooksForNaNInColourOnly) {
    struct Case {
        int channel;  // where the NaN goes, -1 for none
        int expected;
    };
    for (const Case& c : {Case{-1, 1}, Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{3, 0}}) {
        std::vector<float> pixels = neutralImage(9, 4, noise);
        // Pixel (8, 3) is the last of the 9 × 4 image, so the scan has to reach the end.
        if (c.channel >= 0) pixels[(3 * 9 + 8) * 4 + c.channel] = NAN;
        EXPECT_EQ(validatePixelsARGBFFFF(pixels.data(), 9, 4), c.expected) << c.channel;
    }
}

// A global because the sink is a plain function pointer and can't carry state.
int g_errorLines = 0;
void countErrors(vx::LogLevel level, const char*) { g_errorLines += level == vx::LogLevel::Error; }

TEST(FlatAreaMask, WithoutMemoryNothingIsFlatAndItIsLogged) {
    const std::vector<float> src = neutralImage(50, 40, [](int, int) { return 0.3f; });
    g_errorLines = 0;
    vx::setLogSink(&countErrors);
    // These 2000 equal pixels would otherwise come out wholly flat, so the zeros below stem from
    // the failed allocation. Switch and sink are put back before the first check, since a failing
    // ASSERT leaves the test at once.
    vx::failFlatAreaMaskAllocationsForTesting(true);
    const std::vector<float> dst = runMask(src, 50, 40, 2000, 2000, 0.0f);
    vx::failFlatAreaMaskAllocationsForTesting(false);
    vx::setLogSink(nullptr);
    EXPECT_EQ(g_errorLines, 1);
    for (std::size_t p = 0; p < dst.size() / 4; ++p) {
        ASSERT_EQ(dst[4 * p], 0.0f);
        ASSERT_EQ(dst[4 * p + 1], 0.75f);
    }
}

}  // namespace
