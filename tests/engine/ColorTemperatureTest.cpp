/*
 * Checks the black-body table, the RGB and XYZ matrices, the conversions between temperature and
 * RGB in both directions, and the image re-tint that uses the table. The table is pinned down by
 * fixed rows and smoothness rules, because the re-tint tests read their expected rows from that
 * same table and could not notice a wrong one. Those tests run one sample image through the engine
 * and compare it with expectedRetint or with another run.
 */
#include "engine/ColorTemperature.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

struct KnownRow {
    int kelvin;
    float red, green, blue;
};

// The reference rows the rest of the table is interpolated through.
const KnownRow kKnownRows[] = {
    {2000, 1.0000f, 0.2647f, 0.0100f},  {2500, 1.0000f, 0.3814f, 0.0588f},  {3000, 1.0000f, 0.4870f, 0.1411f},
    {3500, 1.0000f, 0.5809f, 0.2433f},  {4000, 1.0000f, 0.6636f, 0.3583f},  {4500, 1.0000f, 0.7360f, 0.4803f},
    {5000, 1.0000f, 0.7992f, 0.6045f},  {5400, 1.0000f, 0.8437f, 0.7032f},  {5500, 1.0000f, 0.8541f, 0.7277f},
    {6000, 1.0000f, 0.9019f, 0.8473f},  {6500, 1.0000f, 0.9436f, 0.9621f},  {6600, 1.0000f, 0.9513f, 0.9844f},
    {6700, 0.9937f, 0.9526f, 1.0000f},  {7000, 0.9337f, 0.9150f, 1.0000f},  {8000, 0.7874f, 0.8187f, 1.0000f},
    {10000, 0.6268f, 0.7039f, 1.0000f}, {12000, 0.5431f, 0.6389f, 1.0000f}, {15000, 0.4749f, 0.5824f, 1.0000f},
    {20000, 0.4196f, 0.5339f, 1.0000f}, {30000, 0.3751f, 0.4926f, 1.0000f}, {40000, 0.3563f, 0.4745f, 1.0000f},
};

// Rows are 100 K apart from 2000 K, so 6500 gives row 45 and 40000 gives the last, 380. Nothing is
// clamped here; callers keep to that range.
const float* rowFor(int kelvin) { return blackBodyWhiteBalance[(kelvin - 2000) / 100]; }

TEST(BlackBodyWhiteBalance, KnownRowsAreExact) {
    for (const KnownRow& k : kKnownRows) {
        SCOPED_TRACE(k.kelvin);
        EXPECT_EQ(rowFor(k.kelvin)[0], k.red);
        EXPECT_EQ(rowFor(k.kelvin)[1], k.green);
        EXPECT_EQ(rowFor(k.kelvin)[2], k.blue);
    }
}

TEST(BlackBodyWhiteBalance, RowsAreNormalisedAndFollowSmoothCurves) {
    for (int i = 0; i < 381; ++i) {
        const float* row = blackBodyWhiteBalance[i];
        SCOPED_TRACE(2000 + 100 * i);
        // Each row is scaled so that its largest channel is 1: red up to 6600 K, blue from 6700 K
        // on.
        if (2000 + 100 * i <= 6600) {
            EXPECT_EQ(row[0], 1.0f);
        } else {
            EXPECT_EQ(row[2], 1.0f);
        }
        for (int c = 0; c < 3; ++c) EXPECT_GT(row[c], 0.0f);
        for (int c = 0; c < 3; ++c) EXPECT_LE(row[c], 1.0f);
        if (i == 0) continue;
        // Ratios to red are compared because the scaling changes channel: from 7000 to 8000 K
        // green falls from 0.9150 to 0.8187, yet green over red rises from 0.98 to 1.04.
        const float* prev = blackBodyWhiteBalance[i - 1];
        // Warmer to cooler: blue and green gain on red everywhere.
        EXPECT_GE(row[2] / row[0], prev[2] / prev[0]);
        EXPECT_GE(row[1] / row[0], prev[1] / prev[0]);
        // No row jumps away from its neighbours by more than the steepest known step.
        for (int c = 0; c < 3; ++c) EXPECT_LT(std::fabs(row[c] - prev[c]), 0.03f);
    }
}

TEST(CIEMatrices, UndoEachOther) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += double(CIE_XYZ_RGB[i][k]) * CIE_RGB_XYZ[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 5e-5) << i << j;
        }
}

TEST(TemperatureToRGB, DaylightWhites) {
    struct Case {
        double kelvin, r, g, b;
    } cases[] = {
        {6500, 0.9993731, 1.0, 0.9985843},
        {10000, 0.5872974, 0.7207318, 1.0},
        {4000, 1.0, 0.6746608, 0.3577493},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        double rgb[3];
        Temperature_to_RGB(rgb, c.kelvin);
        EXPECT_NEAR(rgb[0], c.r, 1e-7);
        EXPECT_NEAR(rgb[1], c.g, 1e-7);
        EXPECT_NEAR(rgb[2], c.b, 1e-7);
        EXPECT_EQ(std::max({rgb[0], rgb[1], rgb[2]}), 1.0);
    }
}

TEST(RGBToTemperature, WorkedExamples) {
    struct Case {
        double r, g, b, kelvin, green;
    } cases[] = {
        {1, 1, 1, 6503.215789794922, 1.0009232579892773},
        {1, 0.5, 0.2, 3286.7393493652344, 1.0790279794366606},
        // Bluer or redder than the search range: the answer sticks to its end.
        {1, 1, 0.001, 2000.0495910644531, 0.2524585974282442},
        {1, 1, 100, 14999.950408935547, 1.377795771783754},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        double kelvin = 0, green = 0;
        // The last two expected temperatures lie 13000 / 2^18 = 0.0496 K inside 2000 and 15000,
        // which is what halving that range 18 times leaves. Changing the search's ends or its
        // number of steps breaks these values.
        RGB_to_Temperature(c.r, c.g, c.b, &kelvin, &green);
        EXPECT_DOUBLE_EQ(kelvin, c.kelvin);
        EXPECT_NEAR(green, c.green, 1e-12);
    }
}

TEST(RGBToTemperature, GreenFactorIsClamped) {
    double kelvin = 0, neutralGreen = 0, green = 0;
    RGB_to_Temperature(1, 1, 1, &kelvin, &neutralGreen);
    // The factor is the neutral green divided by the green passed in, with red and blue unchanged.
    // This call would give 3 and is held at 2.5; the next would give 0.1 and is raised to 0.2.
    RGB_to_Temperature(1, neutralGreen / 3.0, 1, &kelvin, &green);
    EXPECT_EQ(green, 2.5);
    RGB_to_Temperature(1, neutralGreen / 0.1, 1, &kelvin, &green);
    EXPECT_EQ(green, 0.2);
    RGB_to_Temperature(1, 0.0, 1, &kelvin, &green);
    EXPECT_EQ(green, 2.5);
}

TEST(RGBToTemperature, BlackWhiteGivesNeutralGreen) {
    double kelvin = 0, green = 0;
    // With black the channel ratios are 0 / 0, so the temperature is only required to be finite,
    // and green falls back to 1.
    RGB_to_Temperature(0, 0, 0, &kelvin, &green);
    EXPECT_TRUE(std::isfinite(kelvin));
    EXPECT_EQ(green, 1.0);
}

// Pixels in ARGB order, with values outside 0..1 to show the clamp.
std::vector<float> samplePixels() {
    // The alphas 1, 0.25 and 0 make it visible that the output alpha is set, not copied. In total
    // there are 1 + 216 + 1 = 218 pixels.
    std::vector<float> px = {1.0f, 0.3f, 0.3f, 0.3f};
    const float values[] = {0.0f, 0.02f, 0.18f, 0.5f, 0.9f, 1.0f};
    for (float r : values)
        for (float g : values)
            for (float b : values) px.insert(px.end(), {0.25f, r, g, b});
    px.insert(px.end(), {0.0f, 1.5f, -0.5f, 2.0f});
    return px;
}

std::vector<float> retint(float kelvin, float tint) {
    std::vector<float> px = samplePixels();
    std::vector<float> out(px.size(), -7.0f);
    ZRFX_ColorTemperatureF(out.data(), px.data(), px.size() / 4, 1, kelvin, tint);
    return out;
}

// The re-tint worked out by hand from a row of the table.
std::array<float, 3> expectedRetint(const float* row, double tint, const float* pixel) {
    const double red = row[0], green = row[1] / tint, blue = row[2];
    const double x = 0.4887 * red + 0.1762 * green;
    const double y = 0.3107 * red + 0.813 * green + 0.0102 * blue;
    const double z = 0.2006 * red + 0.0108 * green + 0.9898 * blue;
    // The divisors are x, y and z of the 5400 K row at tint 1, for example 0.4887 + 0.1762 *
    // 0.8437 = 0.63736. At that setting the exponents are 1 and the pixel comes back as it was,
    // apart from rounding and the clamp.
    const double r1 = std::pow(pixel[1], x / 0.6373599);
    const double g1 = std::pow(pixel[2], y / 1.0038007);
    const double b1 = std::pow(pixel[3], z / 0.9057393);
    const double X = 0.4887 * r1 + 0.1762 * g1, Y = 0.3107 * r1 + 0.8130 * g1 + 0.0102 * b1,
                 Z = 0.2006 * r1 + 0.0108 * g1 + 0.9898 * b1;
    auto clamp = [](double v) { return static_cast<float>(std::min(std::max(v, 0.0), 1.0)); };
    return {clamp(2.3707 * X - 0.5139 * Y + 0.0053 * Z), clamp(-0.9001 * X + 1.4253 * Y - 0.0147 * Z),
            clamp(-0.4706 * X + 0.0886 * Y + 1.0094 * Z)};
}

TEST(ColorTemperatureF, At5400KelvinOnlyClampsAndSetsAlpha) {
    const std::vector<float> in = samplePixels();
    const std::vector<float> out = retint(5400, 1);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        EXPECT_EQ(out[i], 1.0f);
        for (int c = 1; c < 4; ++c) EXPECT_NEAR(out[i + c], std::min(std::max(in[i + c], 0.0f), 1.0f), 1e-4) << i;
    }
}

TEST(ColorTemperatureF, MatchesTheHandWorkedRetint) {
    // The row is found by rounding down, not to the nearest: 6499 uses 6400.
    struct Case {
        float kelvin, tint;
        int row;
    } cases[] = {{6549, 2, 6500}, {3000, 1, 3000}, {6499, 1, 6400}, {12000, 0.5f, 12000}, {5400, 1, 5400}};
    const std::vector<float> in = samplePixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        const std::vector<float> out = retint(c.kelvin, c.tint);
        // The last sample pixel is left out: its green of -0.5 has no real power for the
        // fractional exponents of the hand-worked formula.
        for (std::size_t i = 0; i + 4 < in.size(); i += 4) {
            const auto e = expectedRetint(rowFor(c.row), c.tint, &in[i]);
            EXPECT_NEAR(out[i + 1], e[0], 2e-6) << i;
            EXPECT_NEAR(out[i + 2], e[1], 2e-6) << i;
            EXPECT_NEAR(out[i + 3], e[2], 2e-6) << i;
        }
    }
}

TEST(ColorTemperatureF, TemperatureSelectsItsRow) {
    struct Case {
        float kelvin, sameAs;
    } cases[] = {
        {6549, 6500}, {6599.9f, 6500}, {1000, 2000}, {-3000, 2000}, {NAN, 2000}, {45000, 40000}, {1e30f, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        // NaN and temperatures below 2000 take the first row, those above 40000 the last. 1e30 has
        // to be limited before it becomes an integer index, which could not hold it.
        EXPECT_EQ(retint(c.kelvin, 1), retint(c.sameAs, 1));
    }
    EXPECT_NE(retint(6549, 1), retint(6600, 1));
    EXPECT_NE(retint(39999, 1), retint(40000, 1));
}

TEST(ColorTemperatureF, TintOfZeroOrLessIsNoTint) {
    const std::vector<float> plain = retint(4500, 1);
    EXPECT_EQ(retint(4500, 0), plain);
    EXPECT_EQ(retint(4500, -2), plain);
    EXPECT_EQ(retint(4500, NAN), plain);
    EXPECT_NE(retint(4500, 2), plain);
}

TEST(ColorTemperatureF, WorksInPlace) {
    std::vector<float> px = samplePixels();
    const std::vector<float> expected = retint(8000, 1.2f);
    // Source and target are one buffer, and the 218 pixels go in as two packed rows of 109 instead
    // of one row; neither may change the result.
    ZRFX_ColorTemperatureF(px.data(), px.data(), px.size() / 8, 2, 8000, 1.2f);
    EXPECT_EQ(px, expected);
}

}  // namespace
