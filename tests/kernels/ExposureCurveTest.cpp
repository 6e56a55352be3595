/*
 * Checks the exposure curve in layers: the spline through expCurvePoints, the tables sampled from
 * it, and apply_exposure with its gain and contrast. The tables are read at indices 0 to 65534, so
 * a position of 1 has to be held at the last entry. Tolerances widen from 1e-6 for the spline to
 * 1e-4 and more where a truncated table lookup is involved.
 */
#include "kernels/ExposureCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ExposureCurve, SplinePassesThroughItsPointsAndGivesTheDarknessValues) {
    for (const CurvePoint& p : expCurvePoints) EXPECT_NEAR(spline(expCurvePoints, 17, p.x), p.y, 1e-6) << p.x;
    EXPECT_NEAR(spline(expCurvePoints, 17, 0.25f), 0.050447, 1e-6);
    EXPECT_NEAR(spline(expCurvePoints, 17, 0.5f), 0.4540425, 1e-6);
    EXPECT_NEAR(spline(expCurvePoints, 17, 0.75f), 0.973407, 1e-6);
    // Through the tables (a sample just below each input).
    EXPECT_NEAR(pixel_value_from_exposureS(0.25f), 0.0504, 1e-4);
    EXPECT_NEAR(pixel_value_from_exposureS(0.5f), 0.454, 1e-4);
    EXPECT_NEAR(pixel_value_from_exposureS(0.75f), 0.973, 1e-3);
}

TEST(ExposureCurve, TableEnds) {
    const CExposureD& d = exposureInstanceD();
    EXPECT_EQ(d.forward()[0], 0.0f);
    EXPECT_GT(d.forward()[65534], 0.99999f);
    EXPECT_LT(d.forward()[65534], 1.0f);
    float darkest = 0.0f;
    // 0.3 / 13 is about 0.0231, so the loop covers indices 0 to 1512; taking the maximum needs no
    // assumption that the curve rises there.
    for (int i = 0; float(i) / 65535.0f <= float(0.3 / 13.0); ++i) darkest = std::max(darkest, d.forward()[i]);
    EXPECT_LT(darkest, 0.00012f);
    for (int j = 0; j < 65535; ++j) {
        ASSERT_GE(d.inverse()[j], 0.0f) << j;
        ASSERT_LE(d.inverse()[j], 1.0f) << j;
    }
    // The lightness table reads the same curve at 0.95 of the position.
    EXPECT_NEAR(exposureInstanceL().forward()[65534], spline(expCurvePoints, 17, 65534.0f * 0.95f / 65535.0f), 1e-7);
}

TEST(ExposureCurve, IndexIsTruncatedAndHeldInTheTable) {
    struct Case {
        float x;
        int index;
    };
    // The position is scaled by 65535 and loses its fraction: 0.5 gives 32767.5 and so 32767,
    // while 1.0 gives 65535 and is held at 65534. Negative input and NaN go to 0.
    for (Case c : {Case{1.0f, 65534}, Case{65534.0f / 65535.0f, 65534}, Case{7.0f, 65534}, Case{0.5f, 32767},
                   Case{0.0f, 0}, Case{-0.1f, 0}, Case{-1e30f, 0}, Case{NAN, 0}})
        EXPECT_EQ(CExposureD::index(c.x), c.index) << c.x;
}

TEST(ExposureCurve, GainOneIsTheIdentityUpToTheTables) {
    for (float contrast : {1.0f, 0.9f, 0.8f})
        for (int i = 0; i <= 200; ++i) {
            const float v = float(i) / 200.0f;
            EXPECT_NEAR(apply_exposure(v, 1.0f, contrast, 0.5f), v, 1e-4) << v << " contrast " << contrast;
        }
}

TEST(ExposureCurve, BrighteningCompressesAndLowContrastLeavesTheRange) {
    // Gain 2 brightens midtones without clipping them.
    const float mid = apply_exposure(0.4f, 2.0f, 1.0f, 0.5f);
    EXPECT_GT(mid, 0.4f);
    EXPECT_LT(mid, 1.0f);
    // Contrast 0.8 stretches back by 1/0.8 around 0.5, so results beyond 0..1 occur and are the caller's to clamp.
    EXPECT_GT(apply_exposure(1.0f, 2.0f, 0.8f, 0.5f), 1.0f);
    EXPECT_NEAR(apply_exposure(0.0f, 1.0f, 0.8f, 0.5f), 0.0f, 1e-4);
}

}  // namespace
