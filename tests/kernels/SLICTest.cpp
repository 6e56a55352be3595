// Superpixel segmentation: colour conversion, seeds, window, connectivity,
// contours, and the wrapper that draws contours onto a float image.

#include "kernels/FlatAreaMask.h"
#include "kernels/SLIC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

// Packs a colour as 0x00RRGGBB. Each channel must lie in 0 to 255, or its bits spill into the
// neighbouring channel.
std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }

TEST(SLIC, LabValuesOfKnownColours) {
    struct Row {
        int r, g, b;
        double l, a, bb, tolerance;
    };
    const Row rows[] = {
        {0, 0, 0, 0.0, 0.0, 0.0, 1e-9},
        {255, 255, 255, 100.0, 0.0, 0.0, 0.01},
        {255, 0, 0, 53.2408, 80.0943, 67.2020, 1e-3},
    };
    for (const Row& r : rows) {
        double l, a, b;
        SLIC::RGB2LAB(r.r, r.g, r.b, l, a, b);
        // White has to hit L = 100 within 1e-4, while its a and b may be off by 0.01. The test on
        // both r and g keeps pure red, which also has r = 255, on its own tolerance.
        EXPECT_NEAR(r.l, l, r.r == 255 && r.g == 255 ? 1e-4 : r.tolerance) << r.r << "," << r.g << "," << r.b;
        EXPECT_NEAR(r.a, a, r.tolerance);
        EXPECT_NEAR(r.bb, b, r.tolerance);
    }
}

// 10000 pixels for 4 superpixels give a step of 50, yet three seeds are expected. The second row
// is shifted right by half a step, so it starts at x = 50 and its next place, x = 100, is already
// past the last column, 99. The image is uniform, so the edge map offers no better neighbour to
// move a seed to and the positions can be compared exactly.
TEST(SLIC, SeedsOfAUniformImageForFourSuperpixels) {
    const int w = 100, h = 100;
    std::vector<std::uint32_t> image(std::size_t(w * h), rgb(90, 120, 30));
    SLIC slic;
    slic.DoRGBtoLABConversion(image.data(), w, h);
    std::vector<double> edges;
    // The conversion must run first, because it fills the l, a and b planes that the edge
    // detection reads here.
    SLIC::DetectLabEdges(slic.l().data(), slic.a().data(), slic.b().data(), w, h, edges);
    SLIC::Seeds seeds;
    slic.GetLABXYSeeds_ForGivenK(seeds, 4, true, edges);
    ASSERT_EQ(3u, seeds.size());
    const double expected[3][2] = {{25, 25}, {75, 25}, {50, 75}};
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(expected[n][0], seeds.x[n]) << n;
        EXPECT_EQ(expected[n][1], seeds.y[n]) << n;
    }
}

// The expected values show where widening stops: a step of 8 becomes 8 × 1.5 = 12, a step of 10
// stays 10, and a step of 1 stays 1 because 1.5 is cut to a whole number.
TEST(SLIC, SearchWindowWidensSmallSteps) {
    EXPECT_EQ(12, SLIC::searchWindow(8));
    EXPECT_EQ(10, SLIC::searchWindow(10));
    EXPECT_EQ(1, SLIC::searchWindow(1));
}

TEST(SLIC, ConnectivityMergesAOnePixelIsland) {
    const int w = 8, h = 8;
    std::vector<int> labels(std::size_t(w * h), 0), merged(labels.size());
    // A single pixel at x = 4, y = 3 gets its own label. With 64 pixels and 4 superpixels asked
    // for, a region should hold about 16, so this one is far too small to survive and must take
    // the label around it.
    labels[std::size_t(3 * w + 4)] = 1;
    int count = 0;
    SLIC::EnforceLabelConnectivity(labels.data(), w, h, merged.data(), count, 4);
    EXPECT_EQ(1, count);
    for (int v : merged) ASSERT_EQ(0, v);
}

TEST(SLIC, ContoursOfTwoHalves) {
    const int w = 100, h = 6;
    std::vector<int> labels(std::size_t(w * h));
    // The comparison yields 0 or 1, so the label changes between columns 49 and 50.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) labels[std::size_t(y * w + x)] = x >= 50;
    const std::uint32_t grey = rgb(100, 100, 100);
    std::vector<std::uint32_t> one(labels.size(), grey), two(labels.size(), grey);
    SLIC::DrawContoursAroundSegments(one.data(), labels.data(), w, h, rgb(255, 0, 0));
    SLIC::DrawContoursAroundSegmentsTwoColors(two.data(), labels.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            // The one-colour version marks just the left side of the change, column 49. The
            // two-colour version marks both sides in white, 49 and 50, with a black line outside
            // each, 48 and 51. Rows at the top and bottom rim follow the same pattern.
            EXPECT_EQ(x == 49 ? rgb(255, 0, 0) : grey, one[i]) << x << "," << y;
            const std::uint32_t expected = x == 49 || x == 50 ? 0xffffffu : x == 48 || x == 51 ? 0u : grey;
            EXPECT_EQ(expected, two[i]) << x << "," << y;
        }
}

// Four flat quadrants of different colours: superpixels never straddle a
// quadrant border, every label is used, and labels are 4-connected regions.
TEST(SLIC, SegmentsFollowColourBordersAtManySizes) {
    const int sizes[][3] = {{64, 48, 8}, {33, 17, 5}, {7, 5, 3}, {3, 2, 10}, {1, 1, 1}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1], step = s[2];
        std::vector<std::uint32_t> image(std::size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image[std::size_t(y * w + x)] = x < w / 2 ? (y < h / 2 ? rgb(200, 30, 30) : rgb(30, 200, 30))
                                                          : (y < h / 2 ? rgb(30, 30, 200) : rgb(220, 220, 40));
        // The start value -7 is no valid label, so a pixel left unassigned fails the lower bound
        // below.
        std::vector<int> labels(image.size(), -7);
        int count = 0;
        SLIC slic;
        slic.PerformSLICO_ForGivenStepSize(image.data(), w, h, labels.data(), count, step, 10.0);
        ASSERT_GE(count, 1) << w << "x" << h;
        // Three checks together prove the labels are exactly 0 to count - 1 without gaps: as many
        // distinct values as count, none below 0, none at or above count.
        std::set<int> used(labels.begin(), labels.end());
        EXPECT_EQ(std::size_t(count), used.size()) << w << "x" << h;
        EXPECT_GE(*used.begin(), 0);
        EXPECT_LT(*used.rbegin(), count);
        // The small images are left out because their quadrants hold few pixels: in 7x5 the top
        // left one is 3x2, less than one 3x3 step, and may be merged into a neighbour.
        if (w >= 33) {
            for (int y = 0; y < h; ++y)
                for (int x = 1; x < w; ++x)
                    if (image[std::size_t(y * w + x)] != image[std::size_t(y * w + x - 1)]) {
                        EXPECT_NE(labels[std::size_t(y * w + x)], labels[std::size_t(y * w + x - 1)]) << x << "," << y;
                    }
        }
    }
    // About K superpixels for a given K.
    const int w = 60, h = 60;
    std::vector<std::uint32_t> image(std::size_t(w * h));
    // Green grows by 4 per row and reaches 59 × 4 = 236, so it still fits in its 8 bits.
    for (int i = 0; i < w * h; ++i) image[std::size_t(i)] = rgb((i * 7) % 256, (i / w) * 4, 90);
    std::vector<int> labels(image.size());
    int count = 0;
    SLIC().PerformSLICO_ForGivenK(image.data(), w, h, labels.data(), count, 16, 10.0);
    // The count may lie between half and twice the 16 asked for, since seeding and merging both
    // change it.
    EXPECT_GE(count, 8);
    EXPECT_LE(count, 32);
    // Asking for more superpixels than pixels (or fewer than one) stays bounded.
    for (const int K : {std::numeric_limits<int>::max(), 0, -5}) {
        std::vector<int> few(16);
        // The first 16 entries of the larger image are read here as a 4x4 picture, so 16 is the
        // most superpixels there can be.
        SLIC().PerformSLICO_ForGivenK(image.data(), 4, 4, few.data(), count, K, 10.0);
        EXPECT_GE(count, 1) << K;
        EXPECT_LE(count, 16) << K;
        for (int v : few) {
            ASSERT_GE(v, 0) << K;
            ASSERT_LT(v, count) << K;
        }
    }
}

TEST(SLIC, WrapperDrawsBordersAndKeepsAlpha) {
    const int w = 40, h = 20;
    std::vector<float> src(std::size_t(w * h * 4)), dst(src.size(), -1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = src.data() + 4 * (y * w + x);
            p[0] = 0.5f;
            p[1] = x < w / 2 ? 0.8f : 0.1f;
            p[2] = 0.4f;
            p[3] = x < w / 2 ? 0.1f : 0.9f;
        }
    slic(src.data(), dst.data(), w, h, 2.5f, 0.01f);  // step 10
    int white = 0, black = 0;
    for (int i = 0; i < w * h; ++i) {
        const float* p = dst.data() + 4 * i;
        // The destination's alpha must keep its -1 marker: the wrapper writes colours and leaves
        // channel 0 alone.
        ASSERT_EQ(-1.0f, p[0]);
        // No source colour is pure white or pure black, so such a pixel can only come from a
        // contour.
        if (p[1] == 1 && p[2] == 1 && p[3] == 1) ++white;
        else if (p[1] == 0 && p[2] == 0 && p[3] == 0) ++black;
        else {
            const float* s = src.data() + 4 * i;
            // Pixels away from contours pass through 8 bits and are cut, not rounded: 0.1 × 255 =
            // 25.5 becomes 25, which comes back as about 0.098.
            for (int c = 1; c < 4; ++c) ASSERT_FLOAT_EQ(std::trunc(s[c] * 255.0f) / 255.0f, p[c]);
        }
    }
    EXPECT_GT(white, h) << "at least the colour border is drawn";
    EXPECT_GT(black, 0);
    // Steps that would be 0, negative or not a number, and values outside 0–1, still give an image.
    for (const float factor : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
        std::vector<float> odd = src;
        odd[1] = 7.0f;
        odd[2] = -2.0f;
        slic(odd.data(), dst.data(), w, h, factor, 1.0f);
        for (std::size_t i = 0; i < dst.size(); ++i)
            if (i % 4) {
                // A NaN fails both comparisons, so this catches it along with values out of range.
                ASSERT_TRUE(dst[i] >= 0.0f && dst[i] <= 1.0f) << factor;
            }
    }
}

}  // namespace
