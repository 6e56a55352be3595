#include "engine/VXShowMaskEffect.h"

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Pixel = std::array<float, 4>;

std::shared_ptr<VXImage> imageOf(std::size_t w, std::size_t h, Pixel (*fill)(std::size_t, std::size_t)) {
    auto image = std::make_shared<VXImage>(w, h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const Pixel p = fill(x, y);
            std::copy(p.begin(), p.end(), image->data() + (y * w + x) * 4);
        }
    return image;
}

Pixel pixel(const VXImage& image, std::size_t x, std::size_t y) {
    const float* p = image.data() + (y * image.imageWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Pixel varied(std::size_t x, std::size_t y) {
    return {1.0f, float(x % 7) / 7, float(y % 5) / 5, float((x + y) % 3) / 3};
}

// A mask whose block [x0, x1) × [y0, y1) (rows top-down) is 255.
std::shared_ptr<VXMask> maskWithBlock(std::size_t w, std::size_t h, std::int32_t x0, std::int32_t y0,
                                      std::int32_t x1, std::int32_t y1) {
    auto mask = VXMask::initWithSize({double(w), double(h)});
    if (x1 > x0) mask->setUndoData(std::make_shared<const vx::Bytes>(std::size_t(x1 - x0) * (y1 - y0), 255),
                                   {x0, y0, x1, y1});
    vx::MainQueue::runUntilIdle();
    return mask;
}

// How far each channel moved towards the tint target (0, 1, 0, 0); −1 where
// the channel already sat on the target.
std::array<float, 4> towardsTarget(const Pixel& before, const Pixel& after) {
    const Pixel target{0, 1, 0, 0};
    std::array<float, 4> f{};
    for (int k = 0; k < 4; ++k)
        f[k] = before[k] == target[k] ? -1 : (after[k] - before[k]) / (target[k] - before[k]);
    return f;
}

bool tinted(const VXImage& before, const VXImage& after, std::size_t x, std::size_t y) {
    return pixel(before, x, y) != pixel(after, x, y);
}

TEST(VXShowMaskEffect, TintFollowsTheMask) {
    const auto original = imageOf(37, 23, varied);

    // An empty mask changes nothing.
    auto empty = maskWithBlock(80, 50, 0, 0, 0, 0);
    auto image = imageOf(37, 23, varied);
    VXShowMaskEffect::showMask(*empty, *image, {80, 50}, {0, 0, 80, 50}, nullptr);
    for (std::size_t y = 0; y < 23; ++y)
        for (std::size_t x = 0; x < 37; ++x) ASSERT_EQ(pixel(*image, x, y), pixel(*original, x, y));

    // A full mask moves every channel 0.790625 to 0.796875 of the way.
    auto full = maskWithBlock(80, 50, 0, 0, 80, 50);
    VXShowMaskEffect::showMask(*full, *image, {80, 50}, {0, 0, 80, 50}, nullptr);
    for (std::size_t y = 0; y < 23; ++y)
        for (std::size_t x = 0; x < 37; ++x)
            for (float f : towardsTarget(pixel(*original, x, y), pixel(*image, x, y)))
                if (f != -1) {
                    ASSERT_GE(f, 0.790625f - 1e-6f) << x << ", " << y;
                    ASSERT_LE(f, 0.796875f + 1e-6f) << x << ", " << y;
                }
}

TEST(VXShowMaskEffect, TintSamplesTheProcessRectangle) {
    // Top half of a 80 × 60 mask painted (rows 0..29 top-down).
    auto mask = maskWithBlock(80, 60, 0, 0, 80, 30);
    const auto original = imageOf(40, 30, varied);

    // Without a crop the rectangle (y from the bottom) is read directly:
    // (0, 30, 80, 30) is the top half, (0, 0, 80, 30) the bottom half.
    auto top = imageOf(40, 30, varied);
    VXShowMaskEffect::showMask(*mask, *top, {80, 60}, {0, 30, 80, 30}, nullptr);
    auto bottom = imageOf(40, 30, varied);
    VXShowMaskEffect::showMask(*mask, *bottom, {80, 60}, {0, 0, 80, 30}, nullptr);
    for (std::size_t y = 0; y < 30; ++y)
        for (std::size_t x = 0; x < 40; ++x) {
            ASSERT_TRUE(tinted(*original, *top, x, y) || pixel(*original, x, y)[1] == 1) << x << ", " << y;
            ASSERT_FALSE(tinted(*original, *bottom, x, y)) << x << ", " << y;
        }

    // A crop turned by π about its centre reads the mask mirrored both ways.
    auto corner = maskWithBlock(80, 60, 0, 0, 20, 20);  // top-left
    VXCropDescription crop = VXCropDescription::descriptionForImageSize({80, 60});
    crop.setRotation(M_PI);
    const auto before = imageOf(80, 60, varied);
    auto turned = imageOf(80, 60, varied);
    VXShowMaskEffect::showMask(*corner, *turned, {80, 60}, {0, 0, 80, 60}, &crop);
    EXPECT_TRUE(tinted(*before, *turned, 70, 50));
    EXPECT_FALSE(tinted(*before, *turned, 10, 10));
}

TEST(VXShowMaskEffect, OnePixelImagesAndMasksNeedNoStep) {
    auto mask = maskWithBlock(1, 1, 0, 0, 1, 1);
    auto image = imageOf(1, 1, [](std::size_t, std::size_t) { return Pixel{1, 0, 0, 0}; });
    VXShowMaskEffect::showMask(*mask, *image, {1, 1}, {0, 0, 1, 1}, nullptr);
    // m = (254 × 255) >> 8 = 253: t = 253 / 256 × 0.8.
    const float t = 253.0f / 256.0f * 0.8f;
    EXPECT_FLOAT_EQ(pixel(*image, 0, 0)[1], t);
    EXPECT_FLOAT_EQ(pixel(*image, 0, 0)[0], 1 - t);

    auto row = imageOf(5, 1, varied);
    auto wide = maskWithBlock(9, 4, 0, 0, 9, 4);
    VXShowMaskEffect::showMask(*wide, *row, {9, 4}, {0, 0, 9, 4}, nullptr);
    EXPECT_NE(pixel(*row, 4, 0), varied(4, 0));
}

TEST(VXShowMaskEffect, ClippingMarks) {
    const struct {
        Pixel in;
        bool highlights, shadows;
        Pixel out;
    } cases[] = {
        {{1, 1, 1, 1}, true, false, {1, 1, 0, 0}},
        {{1, 1, 1, 1}, false, true, {1, 1, 1, 1}},
        {{1, 0, 0, 0}, false, true, {1, 0, 0, 1}},
        {{1, 0, 0, 0}, true, false, {1, 0, 0, 0}},
        {{0.5f, 0.5f, 0.5f, 0.5f}, true, true, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{1, 1, 1, 1}, false, false, {1, 1, 1, 1}},
        {{0.2f, 0.995f, 0.99f, 0.995f}, true, true, {1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        auto image = std::make_shared<VXImage>(3, 2);
        for (int i = 0; i < 6; ++i) std::copy(c.in.begin(), c.in.end(), image->data() + i * 4);
        VXShowMaskEffect::showClippedValuesShowHighlightsShadows(*image, c.highlights, c.shadows);
        EXPECT_EQ(pixel(*image, 2, 1), c.out) << c.in[1] << " " << c.highlights << c.shadows;
    }

    auto image = imageOf(1, 1, [](std::size_t, std::size_t) { return Pixel{1, 0.995f, 0.5f, 0.99f}; });
    VXShowMaskEffect::showClippedValuesClipLimit(*image, 0.99f);
    EXPECT_EQ(pixel(*image, 0, 0), (Pixel{1, 1, 0, 0}));
    image = imageOf(1, 1, [](std::size_t, std::size_t) { return Pixel{0.005f, 0.02f, 0.01f, 0}; });
    VXShowMaskEffect::showClippedValuesClipLimit(*image, 0.01f);
    EXPECT_EQ(pixel(*image, 0, 0), (Pixel{0, 1, 0, 0}));
}

std::vector<VXZoneColor> zoneColors(std::size_t n) {
    std::vector<VXZoneColor> colors;
    for (std::size_t i = 0; i < n; ++i) colors.push_back({float(i) / 10, 0.25f, 0.75f});
    return colors;
}

TEST(VXShowMaskEffect, IntensityZonesHatchTheirPixels) {
    auto grey = [](std::size_t, std::size_t) { return Pixel{1, 0.5f, 0.5f, 0.5f}; };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    // 500 wide: period trunc(500 × 0.008) = 4; luma 0.5 lies in zone 5 of 11,
    // an odd zone, hatched along x + y.
    auto image = imageOf(500, 20, grey);
    VXShowMaskEffect::showIntensityLevels(*image, all, zoneColors(11));
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 500; ++x) {
            const Pixel expected = (x + y) % 4 == 0 ? Pixel{0, 0.5f, 0.25f, 0.75f} : grey(x, y);
            ASSERT_EQ(pixel(*image, x, y), expected) << x << ", " << y;
        }

    // An even zone is hatched along x − y (negative differences included).
    auto dark = imageOf(500, 20, [](std::size_t, std::size_t) { return Pixel{1, 0.4f, 0.4f, 0.4f}; });
    VXShowMaskEffect::showIntensityLevels(*dark, all, zoneColors(11));
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 500; ++x)
            ASSERT_EQ(pixel(*dark, x, y)[0] == 0, (std::int64_t(x) - std::int64_t(y)) % 4 == 0) << x << ", " << y;

    // A zone that is not listed (and listed numbers out of range) change nothing.
    auto hidden = imageOf(500, 20, grey);
    VXShowMaskEffect::showIntensityLevels(*hidden, {4, 6, 11, -1}, zoneColors(11));
    for (std::size_t x = 0; x < 500; ++x) ASSERT_EQ(pixel(*hidden, x, 0), grey(x, 0));

    // Under 125 pixels on the longer side the period is 0: no hatching.
    auto small = imageOf(124, 60, grey);
    VXShowMaskEffect::showIntensityLevels(*small, all, zoneColors(11));
    for (std::size_t x = 0; x < 124; ++x) ASSERT_EQ(pixel(*small, x, 0), grey(x, 0));

    // A luma halfway between two zones goes to the even one: with five
    // zones, 0.5 → 0, 1.5 → 2, 2.5 → 2, 3.5 → 4 (each grey's luma is exact).
    struct Tie {
        float grey;
        std::size_t zone;
    };
    for (const Tie t : {Tie{0.125f, 0}, Tie{0.375f, 2}, Tie{0.625f, 2}, Tie{0.875f, 4}}) {
        for (int shown = 0; shown < 5; ++shown) {
            auto tie = imageOf(500, 2, [](std::size_t, std::size_t) { return Pixel{1, 0, 0, 0}; });
            for (std::size_t i = 0; i < 500 * 2; ++i)
                for (int c = 1; c < 4; ++c) tie->data()[i * 4 + std::size_t(c)] = t.grey;
            VXShowMaskEffect::showIntensityLevels(*tie, {shown}, zoneColors(5));
            // (0, 0) lies on the hatch lines of both kinds of zone.
            EXPECT_EQ(pixel(*tie, 0, 0)[0] == 0, std::size_t(shown) == t.zone) << t.grey << " shown " << shown;
        }
    }

    // No colours, no zones.
    auto none = imageOf(500, 2, grey);
    VXShowMaskEffect::showIntensityLevels(*none, all, {});
    EXPECT_EQ(pixel(*none, 0, 0), grey(0, 0));
}

}  // namespace
