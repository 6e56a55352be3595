/*
 * Checks how the smart brush turns picked hues into a table of weights with one entry per degree.
 * Colour classes are built first, each with a range that detects a hue, a range that gets painted
 * and a list of weights to spread over it; updateSmartBrush then writes the classes that hold the
 * hue, in list order, so later ones overwrite earlier ones. The class list is shared state, so the
 * fixture builds it once before its tests run. The helpers for ranges, flat tables and pixel hues
 * are also tested directly, down to their messages.
 */
#include "engine/SmartBrush.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <sstream>
#include <string>

namespace {

using Weights = std::array<float, kSmartBrushTableSize>;

// The table starts at zero because the tests read an untouched entry as "not painted".
Weights weightsForHue(float hue) {
    Weights w{};
    const float hues[] = {hue};
    updateSmartBrush(SmartBrushTable(w), hues);
    return w;
}

class SmartBrush : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The printed line is kept in a static member so
    // that a later test can still compare it.
    static void SetUpTestSuite() {
        ::testing::internal::CaptureStdout();
        initializeSmartBrush();
        printed_ = ::testing::internal::GetCapturedStdout();
    }
    static std::string printed_;
};
std::string SmartBrush::printed_;

TEST_F(SmartBrush, ClassListIsBuiltFromTheTables) {
    EXPECT_EQ(printed_, "Smart brush used colors: Red White Orange Yellow Green Auqa Blue Purple Magenta \n");
    ASSERT_EQ(colors().size(), 9u);
    const HLSColor& green = colors()[4];
    EXPECT_EQ(green.name, "Green");
    EXPECT_EQ(green.detectionRange, (HueRange{113, 170}));
    EXPECT_EQ(green.targetRange, (HueRange{90, 170}));
    EXPECT_EQ(green.remapVector, std::vector<float>{1});
    EXPECT_EQ(colors()[0].remapVector,
              (std::vector<float>{0.05f, 0.1f, 0.4f, 0.8f, 1.0f, 0.8f, 0.4f, 0.1f, 0.05f}));
    // A start above the end wraps through 0, so this range covers 359, 0 and 1.
    EXPECT_EQ(colors()[1].detectionRange, (HueRange{359, 1}));
    // Building again starts from an empty list.
    ::testing::internal::CaptureStdout();
    initializeSmartBrush();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(colors().size(), 9u);
}

// Nine weights spread over 61 degrees make eight segments of about 7.5 degrees, which is why the
// inner values land near 337, 345 and 352.
TEST_F(SmartBrush, RedCentreRampsOverSixtyOneDegreesThenWhiteTops) {
    const Weights w = weightsForHue(0);
    struct Plateau {
        int first, last;
        float value;
    };
    // Each segment ends on its second value, so inner values repeat on two
    // neighbouring degrees.
    const Plateau plateaus[] = {{330, 330, 0.05f}, {336, 337, 0.1f}, {344, 345, 0.4f}, {351, 352, 0.8f},
                                {359, 359, 1.0f},  {0, 0, 1.0f},     {7, 8, 0.8f},     {14, 15, 0.4f},
                                {22, 23, 0.1f},    {30, 30, 0.05f}};
    for (const Plateau& p : plateaus) {
        for (int i = p.first; i <= p.last; ++i) EXPECT_NEAR(w[i], p.value, 1e-6) << i;
    }
    EXPECT_EQ(w[330], 0.05f);
    EXPECT_EQ(w[31], 0);
    EXPECT_EQ(w[329], 0);
    // "White" overwrites 359, 0 and 1 with 1.
    EXPECT_EQ(w[359], 1.0f);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 1.0f);
    // Two steps of seven on the way from 1.0 at degree 0 to 0.8 at degree 7, about 0.943.
    EXPECT_FLOAT_EQ(w[2], 1.0f + 2 * (0.8f - 1.0f) / 7);
    int nonZero = 0;
    for (float v : w) nonZero += v != 0;
    // 30 degrees from 330 to 359 and 31 from 0 to 30.
    EXPECT_EQ(nonZero, 61);
}

// The detection range decides whether a class applies, the target range what it paints: 120 lies
// in 113 to 170, yet weights start at 90. Hue 45 is the shared end of two ranges, so both are
// painted, 23 to 90.
TEST_F(SmartBrush, CentreHueSelectsItsClasses) {
    struct Case {
        float hue;
        int first, last;  // the degrees at weight 1, wrapping when first > last; 0 weights elsewhere
    };
    const Case cases[] = {
        {120, 90, 170},   // "Green" only, over its wider target range
        {45, 23, 90},     // "Orange" then "Yellow"
        {200, 190, 240},  // "Blue"
        {330, 285, 330},  // "Magenta"; "Red" also holds 330 and writes first
    };
    for (const Case& c : cases) {
        const Weights w = weightsForHue(c.hue);
        for (int i = c.first; i <= c.last; ++i) EXPECT_EQ(w[i], 1.0f) << c.hue << " at " << i;
        // "Red" paints degrees outside "Magenta" here, so the check for zeros elsewhere doesn't
        // apply.
        if (c.hue == 330) continue;
        for (int i = 0; i < 360; ++i) {
            if (i < c.first || i > c.last) {
                EXPECT_EQ(w[i], 0.0f) << c.hue << " at " << i;
            }
        }
    }
    // Between 90 and 113 no class holds the hue: nothing is painted.
    for (float hue : {100.0f, 91.0f, 112.5f, 360.0f, -1.0f}) {
        const Weights w = weightsForHue(hue);
        for (float v : w) ASSERT_EQ(v, 0.0f) << hue;
    }
}

TEST_F(SmartBrush, InRange360IncludesBothEndsAndWraps) {
    for (float hue : {330.0f, 359.5f, 0.0f, 30.0f}) EXPECT_TRUE(inRange360(hue, 330, 30)) << hue;
    for (float hue : {31.0f, 329.0f, 360.0f, -0.5f}) EXPECT_FALSE(inRange360(hue, 330, 30)) << hue;
    EXPECT_TRUE(inRange360(45, 23, 45));
    EXPECT_TRUE(inRange360(45, 45, 90));
    EXPECT_FALSE(inRange360(22.9f, 23, 45));

    ::testing::internal::CaptureStderr();
    // 360 is refused as a bound, so the answer is false although 10 lies between the two.
    EXPECT_FALSE(inRange360(10, 0, 360));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "inRange360 error value! problem in Angle0 360\n");
}

TEST_F(SmartBrush, RangeLengths) {
    // Both ends count: 30 degrees up to 359 plus 31 from 0.
    EXPECT_EQ(getLength360({330, 30}), 61);
    EXPECT_EQ(getLength360({359, 1}), 3);
    EXPECT_EQ(getLength360({23, 45}), 23);
    EXPECT_EQ(getLength360({5, 5}), 1);
    EXPECT_EQ(getLength360({325, 320}), 356);
}

TEST_F(SmartBrush, RemapRejectsAVectorLongerThanItsRange) {
    Weights w{};
    ::testing::internal::CaptureStdout();
    // Degrees 10 to 12 have room for three weights. The fourth makes the call report and leave the
    // table untouched.
    setRemapFunction(SmartBrushTable(w), {0.1f, 0.2f, 0.3f, 0.4f}, {10, 12});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "setRemapFunction! remapFunction is to length 4 (for this case max 3)\n");
    for (float v : w) ASSERT_EQ(v, 0.0f);
    // A single value on a single degree, and ranges outside the table.
    setRemapFunction(SmartBrushTable(w), {0.5f}, {7, 7});
    EXPECT_EQ(w[7], 0.5f);
    setRemapFunction(SmartBrushTable(w), {0.5f}, {350, 400});
    setRemapFunction(SmartBrushTable(w), {0.5f}, {-5, 10});
    // Degree 0 lies inside -5 to 10, so a range that was clipped instead of refused would show
    // here.
    EXPECT_EQ(w[0], 0.0f);
}

TEST_F(SmartBrush, TestRemapSpansTheWrappingRange) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(testRemap(true), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    std::string first, last;
    while (std::getline(lines, line)) {
        if (count == 0) first = line;
        last = line;
        ++count;
    }
    // 35 entries from 325 to 359 and 321 from 0 to 320; degrees 321 to 324 are not printed.
    EXPECT_EQ(count, 356);
    EXPECT_EQ(first.substr(0, 5), "   0 ");  // entries 325..359 then 0..320, printed by index
    EXPECT_EQ(last.substr(0, 5), " 359 ");
    EXPECT_NE(out.find(" 320 0.8\n"), std::string::npos);
    EXPECT_NE(out.find(" 325 1\n"), std::string::npos);
    EXPECT_EQ(out.find(" 321 "), std::string::npos);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(testRemap(false), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(SmartBrush, FlatTablesAreReadAsPairsAndSeparatedVectors) {
    const float flat[] = {1, 2, 3, 4, 5};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cstyleVectorPairFF(flat, 4), (std::vector<HueRange>{{1, 2}, {3, 4}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    // The fifth value has no partner: it is dropped and reported, and the two full pairs remain.
    EXPECT_EQ(cstyleVectorPairFF(flat, 5).size(), 2u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "}{yuhR\n");

    const float sequence[] = {-1, 0.5f, 1, 2, 0.25f, 32767, -1, 0.75f};
    // -1 opens a new list and 32767 ends the reading, so the 0.75 after it is ignored.
    EXPECT_EQ(cstyleVectorVectorF(sequence, std::size(sequence)),
              (std::vector<std::vector<float>>{{0.5f, 1}, {0.25f}}));
    // Without an end marker reading stops at the end of the values.
    const float unterminated[] = {-1, 0.5f, -1};
    // The last -1 opens a list that gets no values, and it is kept as an empty one.
    EXPECT_EQ(cstyleVectorVectorF(unterminated, 3), (std::vector<std::vector<float>>{{0.5f}, {}}));
}

// Alpha comes first in each pixel. For red 1 and blue 0.5 the hue is -0.5 * 60 = -30, which
// becomes 330. Grey and black have no hue and give 0.
TEST(SmartBrushHue, PixelHue) {
    struct Case {
        float argb[4];
        float hue;
    };
    const Case cases[] = {
        {{1, 1, 0, 0}, 0},     {{1, 0, 1, 0}, 120},     {{1, 0, 0, 1}, 240},   {{1, 1, 0, 0.5f}, 330},
        {{1, 1, 1, 0}, 60},    {{1, 0, 1, 1}, 180},     {{1, 1, 0, 1}, 300},   {{1, 0.5f, 0.5f, 0.5f}, 0},
        {{0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZRPixelF2H(c.argb), c.hue) << c.argb[1] << " " << c.argb[2] << " " << c.argb[3];

    // Just below 360 in exact arithmetic, exactly 360 in single precision:
    // the same hue as 0 and the same table entry.
    const float nearlyRed[4] = {1, 1, 0, 1e-8f};
    EXPECT_EQ(ZRPixelF2H(nearlyRed), 360.0f);
    EXPECT_EQ(smartBrushWeightIndex(ZRPixelF2H(nearlyRed)), 0u);
    EXPECT_EQ(smartBrushWeightIndex(359.99f), 359u);
    EXPECT_EQ(smartBrushWeightIndex(12.7f), 12u);
    // NaN, negative and huge hues must still give an index inside the table, since the result is
    // used to address it.
    EXPECT_EQ(smartBrushWeightIndex(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(smartBrushWeightIndex(-3), 0u);
    EXPECT_LT(smartBrushWeightIndex(std::numeric_limits<float>::max()), 360u);
}

}  // namespace
