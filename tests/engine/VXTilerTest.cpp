/*
 * Checks how an image is cut into padded tiles, that a filter run tile by tile gives the same
 * pixels as one run over the whole image, and how a weighted grey value is written to an image.
 * The tile grid is first collected as plain rectangles, then exercised through small filters
 * passed as lambdas that get a source, a destination and a tile size. Log output reaches the
 * checks through a global string, which has to be cleared and hooked up before the call under test
 * and unhooked afterwards.
 */
#include "engine/VXSaturationFilter.h"
#include "engine/VXTiler.h"

#include "platform/Log.h"

#include "VXImageTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

// The four numbers are the padding present on each side of the padded rectangle. A side on the
// image border has 0, because there are no neighbouring pixels to borrow there.
struct Tile {
    VXTileRect padded;
    std::int32_t l, t, r, b;
};

std::vector<Tile> tiles(std::int32_t W, std::int32_t H, std::int32_t S, std::int32_t r) {
    std::vector<Tile> out;
    // The final false asks for a sequential run. The callback appends to a vector without a lock,
    // and the tests index the result in reading order.
    VXTiler::tileWidth(W, H, S, r,
                       [&](VXTileRect p, std::int32_t l, std::int32_t t, std::int32_t rr, std::int32_t b) {
                           out.push_back({p, l, t, rr, b});
                       },
                       false);
    return out;
}

std::mutex gLogMutex;
std::string gLog;
void capture(vx::LogLevel, const char* line) {
    // Lines may arrive from tiles running on several threads, so appending is serialised.
    std::lock_guard lock(gLogMutex);
    gLog += line;
}

}  // namespace

TEST(VXTiler, Geometry) {
    auto t = tiles(1000, 600, 512, 8);
    ASSERT_EQ(t.size(), 4u);
    // 1000 x 600 at tile size 512 needs 2 x 2 tiles of 500 x 300. The first gains 8 pixels only on
    // its inner sides, right and bottom, giving 508 x 308.
    EXPECT_EQ(t[0].padded, (VXTileRect{0, 0, 508, 308}));
    EXPECT_EQ((std::vector<int>{t[0].l, t[0].t, t[0].r, t[0].b}), (std::vector<int>{0, 0, 8, 8}));
    EXPECT_EQ(t[3].padded, (VXTileRect{492, 292, 508, 308}));
    EXPECT_EQ((std::vector<int>{t[3].l, t[3].t, t[3].r, t[3].b}), (std::vector<int>{8, 8, 0, 0}));
    EXPECT_EQ(t[1].padded.x, 492);  // reading order: row 0, column 1

    auto odd = tiles(1001, 100, 512, 0);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].padded.width, 500);
    // 1001 does not divide by 2, so the last column takes the spare pixel and the widths still add
    // up to the image width.
    EXPECT_EQ(odd[1].padded.width, 501);

    std::vector<std::pair<int, int>> sizes;
    VXTiler::estimateTilingForWitdh(1001, 600, 512, 0, [&](std::int32_t w, std::int32_t h) { sizes.emplace_back(w, h); });
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{500, 300}, {501, 300}, {500, 300}, {501, 300}}));

    EXPECT_TRUE(tiles(0, 600, 512, 8).empty());
    EXPECT_TRUE(tiles(1000, 600, 0, 8).empty());
    // Parallel runs visit the same tiles.
    std::mutex m;
    std::size_t count = 0;
    VXTiler::tileWidth(5000, 3000, 512, 16, [&](VXTileRect, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
        std::lock_guard lock(m);
        ++count;
    }, true);
    // The tile size bounds the unpadded tile: 5000 / 512 rounds up to 10 columns and 3000 / 512 to
    // 6 rows. With 16 pixels on both sides an inner tile is 532 wide, more than 512.
    EXPECT_EQ(count, 10u * 6u);
}

TEST(VXTiler, TiledFilterMatchesTheWholeImage) {
    const std::int32_t W = 301, H = 203;
    std::vector<float> in(std::size_t(W) * H * 4);
    // Gives a repeatable, uneven pattern in which neighbours differ, for example 0, 0.761, 0.522,
    // so a misplaced tile shows up.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    // A 3 × 3 box blur with a reach of 1 (edges clamped): tiles with radius 1 must agree exactly.
    auto box = [](const float* src, float* dst, std::int32_t w, std::int32_t h) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                for (int l = 0; l < 4; ++l) {
                    float s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            // Inside a tile this clamps at the tile's edge, not the image's. The
                            // wrong values land only in the one-pixel padding, which must be cut
                            // off before the result is stored.
                            const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                            s += src[(std::size_t(yy) * w + xx) * 4 + l];
                        }
                    dst[(std::size_t(y) * w + x) * 4 + l] = s / 9;
                }
    };
    std::vector<float> whole(in.size()), tiled(in.size());
    box(in.data(), whole.data(), W, H);
    for (bool parallel : {false, true}) {
        VXTiler::tileBuffer(in.data(), tiled.data(), W, H, 64, 1, parallel, box);
        EXPECT_EQ(tiled, whole);
    }
    std::vector<float> inPlace = in;
    // With one buffer for both, a tile's padding overlaps pixels that its neighbours write, so the
    // filters must still see the original values.
    VXTiler::tileBuffer(inPlace.data(), inPlace.data(), W, H, 64, 1, true, box);
    EXPECT_EQ(inPlace, whole);
}

TEST(VXTiler, TestFlagReports) {
    const std::int32_t W = 40, H = 30;
    std::vector<float> in(std::size_t(W) * H * 4, 0.5f), out(in.size());
    gLog.clear();
    vx::setLogSink(capture);
    auto point = [](const float* s, float* d, std::int32_t w, std::int32_t h) {
        for (std::size_t i = 0; i < std::size_t(w) * h * 4; ++i) d[i] = s[i] * 2;
    };
    VXTiler::tileBuffer(in.data(), out.data(), W, H, 16, 2, false, point, true);
    EXPECT_NE(gLog.find("TEST: Passed"), std::string::npos);
    gLog.clear();
    // The verdict goes to the log sink but the details of a mismatch go to standard output, so
    // both are captured.
    testing::internal::CaptureStdout();
    // A filter that depends on where the tile lies cannot be tiled.
    auto positional = [](const float*, float* d, std::int32_t w, std::int32_t h) {
        // The whole image would be filled with 40, a tile with its own smaller width, so the
        // results differ from pixel 0:0 on.
        for (std::size_t i = 0; i < std::size_t(w) * h * 4; ++i) d[i] = float(w);
    };
    VXTiler::tileBuffer(in.data(), out.data(), W, H, 16, 2, false, positional, true);
    const std::string printed = testing::internal::GetCapturedStdout();
    vx::setLogSink(nullptr);
    EXPECT_NE(gLog.find("TEST: Failed"), std::string::npos);
    EXPECT_NE(printed.find("inconsistensy at: 0:0 : r:"), std::string::npos);
}

TEST(VXSaturationFilter, LumaIntoAllLanes) {
    auto in = makeImage(3, 2, [](auto x, auto) {
        if (x == 0) return std::array<float, 4>{0.3f, 1, 1, 1};
        if (x == 1) return std::array<float, 4>{0, 1, 0, 0};
        return std::array<float, 4>{0, 0.2f, 0.4f, 0.6f};
    });
    auto out = std::make_shared<VXImage>(3, 2);
    VXSaturationFilter::grayscaleImage(*in, *out);
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(pixelAt(*out, 0, 1)[l], 1.0f);
        EXPECT_EQ(pixelAt(*out, 1, 0)[l], 0.299f);
        // The first lane does not count towards the sum but receives it like the others: 0.0598 +
        // 0.2348 + 0.0684 = 0.363.
        EXPECT_FLOAT_EQ(pixelAt(*out, 2, 0)[l], 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.6f);
    }
}

TEST(VXTiler, WithoutATileGridTheImageStaysAsItWas) {
    const std::int32_t W = 20, H = 10;
    std::vector<float> image(std::size_t(W) * H * 4);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = float(i % 97) / 97.0f;
    const std::vector<float> before = image;
    int calls = 0;
    auto doubling = [&](const float* s, float* d, std::int32_t w, std::int32_t h) {
        ++calls;
        for (std::size_t i = 0; i < std::size_t(w) * h * 4; ++i) d[i] = s[i] * 2;
    };
    struct Case { std::int32_t tileSize, radius; };
    for (const Case c : {Case{0, 4}, Case{-8, 4}, Case{16, -1}}) {
        for (bool parallel : {false, true}) {
            // Source and destination are the same buffer, so any write at all would show up
            // against the saved copy.
            VXTiler::tileBuffer(image.data(), image.data(), W, H, c.tileSize, c.radius, parallel, doubling);
            EXPECT_EQ(image, before) << "tile size " << c.tileSize << ", radius " << c.radius;
        }
    }
    EXPECT_EQ(calls, 0);
}
