// The blend-mode table: names, the menu list and every mode's arithmetic on a
// table of input pairs, checked against the formulas evaluated here in
// double precision.

#include "effects/VXBlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pins the blend-mode table from three sides: its names and menu list, its per-channel arithmetic
// and its whole-pixel blending. The position of a name in the list is the mode number used
// throughout. Per-channel modes are compared with formula(), a double-precision copy of the
// arithmetic, while modes 6 and 7 mix the three channels and are checked through ycc() and its
// inverse. The remaining checks hold exact results at the poles and feed values outside 0…1.
TEST(BlendModes, NamesAndMenuList) {
    const std::vector<std::string> expected = {
        "Normal",     "Soft Light", "Hard Light",         "Overlay",           "Multiply", "Screen",
        "Luminosity", "Color",      "Color Dodge",        "Color Burn",        "Linear Color Dodge",
        "Linear Color Burn", "Darken", "Lighten",          "Difference",        "Exclusion",
        "Reflex",     "Linear Light", "Pin Light",        "Vivid Light",       "Hard Mix"};
    // Stops here on a mismatch, because the loop below indexes expected by mode number.
    ASSERT_EQ(expected.size(), std::size_t(kVXBlendModeCount));
    for (int i = 0; i < kVXBlendModeCount; ++i) EXPECT_EQ(expected[std::size_t(i)], ZR_BlendName(i)) << i;
    EXPECT_EQ(nullptr, ZR_BlendName(-1));
    EXPECT_EQ(nullptr, ZR_BlendName(21));
    // A menu position is not a mode number: mode 2 is left out, so the third entry is mode 3.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 5, 6, 7}),
              std::vector<int>(Quorral_Blend_Modes, Quorral_Blend_Modes + kVXMenuBlendModeCount));
}

// The formula of each per-channel mode, written from the mode table.
double formula(int mode, double a, double b) {
    // Burns with 2b below 0.5 and dodges with 2(b - 0.5) from there on. For a = 0.75, b = 0.25 it
    // gives 1 - 0.25 / 0.5 = 0.5. The tests for c == 0 and d == 1 keep b = 0 and b = 1 from
    // dividing by zero.
    auto vivid = [](double a, double b) {
        if (b < 0.5) {
            const double c = 2 * b;
            return c == 0 ? 0.0 : std::max(1 - (1 - a) / c, 0.0);
        }
        const double d = 2 * (b - 0.5);
        return d == 1 ? 1.0 : std::min(a / (1 - d), 1.0);
    };
    switch (mode) {
    case 1: return b < 0.5 ? 2 * a * b + a * a * (1 - 2 * b) : std::sqrt(a) * (2 * b - 1) + 2 * a * (1 - b);
    // Modes 2 and 3 share their two expressions and differ in which input picks the branch. With a
    // = 0.25 and b = 0.75, mode 2 gives 0.625 and mode 3 gives 0.375.
    case 2: return b < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case 3: return a < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case 4: return a * b;
    case 5: return a + b - a * b;
    case 8: return b == 1 ? 1 : std::min(a / (1 - b), 1.0);
    case 9: return b == 0 ? 0 : std::max(1 - (1 - a) / b, 0.0);
    case 10: return std::min(a + b, 1.0);
    case 11: return std::max(a + b - 1, 0.0);
    case 12: return std::min(a, b);
    case 13: return std::max(a, b);
    case 14: return std::fabs(a - b);
    case 15: return a + b - a * b;  // the Screen arithmetic, as the table says
    case 16: return b == 1 ? 1 : std::min(a * a / (1 - b), 1.0);
    case 17: return b < 0.5 ? std::max(a + 2 * b - 1, 0.0) : std::min(a + 2 * (b - 0.5), 1.0);
    case 18: return b < 0.5 ? std::min(a, 2 * b) : std::max(a, 2 * (b - 0.5));
    case 19: return vivid(a, b);
    case 20: return vivid(a, b) < 0.5 ? 0 : 1;
    }
    // Modes 0, 6 and 7 have no case above; asking for one fails the test instead of comparing
    // against a silent 0.
    ADD_FAILURE() << "no formula for mode " << mode;
    return 0;
}

TEST(BlendModes, EveryChannelModeMatchesItsFormulaOnATableOfPairs) {
    // Ends, the 0.5 branch points from both sides, and ordinary values.
    const std::vector<float> values = {0.f, 1e-4f, 0.1f, 0.25f, 0.4999f, 0.5f, 0.5001f, 0.75f, 0.9f, 0.9999f, 1.f};
    for (int mode : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        for (float a : values)
            for (float b : values) {
                // The floats widen to double exactly, so both sides start from the same inputs and
                // only the arithmetic can differ.
                const double want = formula(mode, a, b);
                const float got = ZR_BlendChannel(mode, a, b);
                // Division near the poles magnifies single-precision rounding.
                const double tolerance = mode == 20 ? 0 : 2e-6 * std::max(1.0, std::fabs(want)) + 1e-6;
                // Mode 20 yields just 0 or 1, so its tolerance is zero; a vivid value of exactly
                // 0.5, as at a = 0.25, b = 0.75, must land on 1.
                EXPECT_NEAR(want, got, tolerance) << "mode " << mode << " a " << a << " b " << b;
            }
}

TEST(BlendModes, EdgeCasesOfTheTable) {
    EXPECT_EQ(0.f, ZR_BlendChannel(9, 1.f, 0.f));   // Color Burn, b = 0
    EXPECT_EQ(1.f, ZR_BlendChannel(8, 0.f, 1.f));   // Color Dodge, b = 1
    EXPECT_EQ(1.f, ZR_BlendChannel(16, 0.f, 1.f));  // Reflex, b = 1
    // Lower branch: 2 * 0.5 * 0.25 + 0.25 * 0.5 = 0.375. The next line reaches the same value by
    // the square-root branch: 0.5 * 0.5 + 2 * 0.25 * 0.25.
    EXPECT_FLOAT_EQ(0.375f, ZR_BlendChannel(1, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(0.375f, ZR_BlendChannel(1, 0.25f, 0.75f));
    for (float a : {0.f, 0.3f, 1.f}) {
        EXPECT_EQ(0.f, ZR_BlendChannel(20, a, 0.f));
        for (float b : {0.f, 0.2f, 0.6f, 1.f}) {
            const float m = ZR_BlendChannel(20, a, b);
            EXPECT_TRUE(m == 0.f || m == 1.f);
            EXPECT_EQ(ZR_BlendChannel(5, a, b), ZR_BlendChannel(15, a, b));
        }
    }
}

TEST(BlendModes, OutOfRangeInputsNeverGiveNaN) {
    // Upstream effects do not clamp: bases and blends a little outside 0…1.
    for (int mode = 1; mode < kVXBlendModeCount; ++mode)
        for (float a : {-0.2f, -1e-6f, 0.f, 0.5f, 1.f, 1.3f})
            for (float b : {-0.2f, 0.f, 0.5f, 1.f, 1.0001f, 1.3f}) {
                // Three different blend values per pixel: b = 1 also puts 0 in the last channel,
                // so one call meets both poles.
                const float base[4] = {1, a, a, a}, blend[4] = {1, b, b * 0.5f, 1 - b};
                // The 7 marks the alpha slot, so a write to it would show.
                float out[4] = {7, 0, 0, 0};
                ZR_BlendPixel(mode, base, blend, out);
                for (int c = 1; c < 4; ++c) EXPECT_FALSE(std::isnan(out[c])) << mode << " " << a << " " << b;
                EXPECT_EQ(7.f, out[0]) << "alpha is not the blend's to write";
            }
}

// JFIF YCbCr in double precision.
void ycc(const double* rgb, double& y, double& cb, double& cr) {
    // Both chroma values are centred on 0, with no 0.5 offset; the inverse used for want relies on
    // that.
    y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    cb = -0.1687 * rgb[0] - 0.3313 * rgb[1] + 0.5 * rgb[2];
    cr = 0.5 * rgb[0] - 0.4187 * rgb[1] - 0.0813 * rgb[2];
}

TEST(BlendModes, LuminosityAndColorSwapLumaAndChroma) {
    const double below[3] = {0.8, 0.2, 0.1}, layer[3] = {0.1, 0.5, 0.9};
    const float base[4] = {1, 0.8f, 0.2f, 0.1f}, blend[4] = {1, 0.1f, 0.5f, 0.9f};
    for (int mode : {6, 7}) {
        double yb, cbb, crb, yl, cbl, crl;
        ycc(below, yb, cbb, crb);
        ycc(layer, yl, cbl, crl);
        // Mode 6 takes luma from the layer and chroma from below; mode 7 does the reverse.
        const double y = mode == 6 ? yl : yb, cb = mode == 6 ? cbb : cbl, cr = mode == 6 ? crb : crl;
        const double want[3] = {y + 1.402 * cr, y - 0.34414 * cb - 0.71414 * cr, y + 1.772 * cb};
        float out[4] = {};
        ZR_BlendPixel(mode, base, blend, out);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[c], out[c + 1], 1e-5) << "mode " << mode << " channel " << c;
    }
    // A saturated colour under a bright luma leaves 0…1 (the final effect clamps).
    const float red[4] = {1, 1, 0, 0}, white[4] = {1, 1, 1, 1};
    float out[4] = {};
    // White gives y = 1 and red gives cr = 0.5, so the red channel becomes 1 + 1.402 * 0.5 =
    // 1.701.
    ZR_BlendPixel(6, red, white, out);
    EXPECT_GT(out[1], 1.f);
}

}  // namespace
