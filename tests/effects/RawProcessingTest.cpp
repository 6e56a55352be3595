// The slider mappings and pixel operations of the RAW Processing group.
#include "effects/RawProcessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace RawProcessing;

// Two straight lines meet at 6500 K. The rows at -1 and 1 pin the step on either side, 45 K down
// to 6455 and 135 K up to 6635.
TEST(RawProcessing, TemperatureSliderMapsOntoKelvin) {
    struct Case {
        float v, kelvin;
    } cases[] = {{-100, 2000}, {-50, 4250}, {0, 6500}, {50, 13250}, {100, 20000}, {-1, 6455}, {1, 6635}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(kelvinForRelativeTemperature(c.v), c.kelvin) << c.v;
}

// A value is placed on its own side of the stored default, with 2000 or 20000 as the far end: 3600
// against 5200 is -1600 of 3200, so -50, and 12600 is 7400 of 14800, so 50. Where a side has no
// width, the default itself gives 0 and anything beyond it the slider's end, as 25000 against
// 20000 gives 100.
TEST(RawProcessing, KelvinMapsBackAgainstAStoredDefault) {
    struct Case {
        float kelvin, defaultKelvin, v;
    } cases[] = {
        {5200, 6500, -28.888889f},  // a stored 5200 K applied to a slider in relative form
        {2000, 6500, -100}, {6500, 6500, 0}, {20000, 6500, 100}, {13250, 6500, 50},
        {3600, 5200, -50}, {12600, 5200, 50},
        // Defaults on a range end: that side has no width and must not divide by zero.
        {2000, 2000, 0}, {1500, 2000, -100}, {11000, 2000, 50},
        {20000, 20000, 0}, {25000, 20000, 100}, {11000, 20000, -50},
        {30000, 25000, 100}, {25000, 25000, 0},
    };
    for (const Case& c : cases) {
        const float v = relativeTemperatureForKelvin(c.kelvin, c.defaultKelvin);
        EXPECT_NEAR(v, c.v, 1e-4f) << c.kelvin << " K against " << c.defaultKelvin;
        EXPECT_TRUE(std::isfinite(v));
    }
    // The two mappings are inverse to each other against the neutral default.
    for (float v = -100; v <= 100; v += 12.5f)
        EXPECT_NEAR(relativeTemperatureForKelvin(kelvinForRelativeTemperature(v), 6500), v, 1e-3f) << v;
}

// The factor falls as the slider rises, with a different slope on each side of 1.0: -50 gives 1 +
// 0.5 * 1.5 = 1.75 and 50 gives 1 - 0.5 * 0.8 = 0.6. The second table is the way back from a
// camera's green to the slider.
TEST(RawProcessing, TintSliderAndCameraGreen) {
    struct Case {
        float v, factor;
    } tints[] = {{-100, 2.5f}, {-50, 1.75f}, {0, 1.0f}, {50, 0.6f}, {100, 0.2f}};
    for (const Case& c : tints) EXPECT_NEAR(tintFactorForTint(c.v), c.factor, 1e-6f) << c.v;

    struct Green {
        float green, tint;
    } greens[] = {{0.2f, 100}, {0.6f, 50}, {1.0f, 0}, {1.2f, -13.333333f}, {2.5f, -100}};
    for (const Green& g : greens) EXPECT_NEAR(tintForCameraGreen(g.green), g.tint, 1e-4f) << g.green;
}

// Each side of the default is scaled by itself. With the default moved from 0 to -20, -50 is
// halfway down and lands halfway between -20 and -100, at -60, while 50 lands halfway between -20
// and 100, at 40. A value outside its range counts as the end, so 150 gives 100.
TEST(RawProcessing, ValuesMoveBetweenRangesByTheirPlaceAroundTheDefault) {
    struct Case {
        const char* name;
        float value, min, def, max;
        float toMin, toDef, toMax;
        float expected;
    } cases[] = {
        {"same range", 30, -100, 0, 100, -100, 0, 100, 30},
        {"below the default", -50, -100, 0, 100, -100, -20, 100, -60},
        {"above the default", 50, -100, 0, 100, -100, -20, 100, 40},
        {"the default itself", 0, -100, 0, 100, -50, 10, 100, 10},
        {"minimum", -100, -100, 0, 100, -50, 10, 100, -50},
        {"maximum", 100, -100, 0, 100, -50, 10, 100, 100},
        // A stored default on a range end: the empty side never divides.
        {"default at the minimum", -100, -100, -100, 100, -100, 0, 100, 0},
        {"default at the minimum, above", 0, -100, -100, 100, -100, 0, 100, 50},
        {"default at the maximum", 100, -100, 100, 100, -100, 0, 100, 0},
        {"default at the maximum, below", 0, -100, 100, 100, -100, 0, 100, -50},
        {"value outside its range", 150, -100, 0, 100, -100, 0, 100, 100},
        {"single-point range", 5, 5, 5, 5, -100, 0, 100, 0},
    };
    for (const Case& c : cases) {
        const float v = valueByDefaultPosition(c.value, c.min, c.def, c.max, c.toMin, c.toDef, c.toMax);
        EXPECT_FLOAT_EQ(v, c.expected) << c.name;
    }
}

TEST(RawProcessing, ExposureAndContrastGains) {
    struct Case {
        float v, exposure, contrast;
    } cases[] = {{-100, 0.65f, 0.6f}, {-50, 0.825f, 0.8f}, {0, 1.0f, 1.0f}, {50, 1.25f, 1.3f}, {100, 1.5f, 1.6f}};
    // Both gains are 1 at slider 0 and have their own slope on each side: at -50 exposure is 1 -
    // 0.5 * 0.35 = 0.825, at 50 it is 1 + 0.5 * 0.5 = 1.25.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(exposureGain(c.v), c.exposure) << c.v;
        EXPECT_FLOAT_EQ(contrastGain(c.v), c.contrast) << c.v;
    }
}

std::vector<float> pixels(std::initializer_list<std::array<float, 4>> argb) {
    std::vector<float> p;
    for (const auto& px : argb) p.insert(p.end(), px.begin(), px.end());
    return p;
}

TEST(RawProcessing, ContrastStretchesAboutTheMiddleAndClamps) {
    const std::vector<float> in = pixels({{1.0f, 0.75f, 0.25f, 0.5f}, {1.5f, 1.0f, 0.0f, 0.95f}, {-0.5f, 0.5f, 0.6f, 0.4f}});
    // 9 is a value the clamped result can never hold, so a lane left unwritten fails the
    // comparison.
    std::vector<float> out(in.size(), 9.0f);
    applyContrast(in.data(), out.data(), 3, 1, contrastGain(100));
    const std::vector<float> strong = pixels({{1.0f, 0.9f, 0.1f, 0.5f}, {1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.66f, 0.34f}});
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], strong[i], 1e-6f) << i;

    applyContrast(in.data(), out.data(), 3, 1, contrastGain(-100));
    EXPECT_NEAR(out[1], 0.65f, 1e-6f);
    EXPECT_NEAR(out[2], 0.35f, 1e-6f);

    // In place, as full-size renders call it.
    std::vector<float> same = in;
    // Source and destination are the same buffer, so each lane may depend only on its own input;
    // reading a neighbour already written would change the result.
    applyContrast(same.data(), same.data(), 3, 1, contrastGain(100));
    for (std::size_t i = 0; i < same.size(); ++i) EXPECT_NEAR(same[i], strong[i], 1e-6f) << i;
}

TEST(RawProcessing, ExposureFollowsItsGainAndLeavesAlpha) {
    std::vector<float> in;
    // 41 pixels step from 0 to 1, and the colour lanes carry v, v / 2 and 1 - v, so a mix-up
    // between lanes would show.
    for (int i = 0; i <= 40; ++i) {
        const float v = i / 40.0f;
        in.insert(in.end(), {0.25f, v, v * 0.5f, 1.0f - v});
    }
    const std::size_t n = in.size() / 4;
    std::vector<float> unity(in.size(), 9.0f), brighter(in.size(), 9.0f), darker(in.size(), 9.0f);
    applyExposure(in.data(), unity.data(), n, 1, 1.0f);
    applyExposure(in.data(), brighter.data(), n, 1, exposureGain(100));
    applyExposure(in.data(), darker.data(), n, 1, exposureGain(-100));
    for (std::size_t p = 0; p < n; ++p) {
        // Unlike applyContrast, which writes a clamped alpha, applyExposure writes only the
        // colours. A caller with a separate output buffer has to fill alpha itself.
        EXPECT_EQ(unity[4 * p], 9.0f) << "alpha is not written";
        for (int c = 1; c < 4; ++c) {
            const std::size_t i = 4 * p + c;
            // A gain of 1 goes through the curve and back: only the tables' steps remain.
            EXPECT_NEAR(unity[i], in[i], 2e-3f) << i;
            // The strict comparisons leave out the ends of the scale, since 0 stays 0 under a gain
            // and a value near 1 has little room to get brighter.
            if (in[i] > 0.05f && in[i] < 0.95f) {
                EXPECT_GT(brighter[i], in[i]) << i;
                EXPECT_LT(darker[i], in[i]) << i;
            }
        }
    }
}

}  // namespace
