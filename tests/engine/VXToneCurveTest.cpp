#include "engine/VXToneCurve.h"

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

std::vector<float> entries(const VXToneCurveTable& table) {
    if (!table.elements()) return {};
    return std::vector<float>(table.elements(), table.elements() + table.numElements() + 1);
}

std::vector<float> sample(std::vector<vx::Point> points, double power, std::int64_t n = 1000) {
    return entries(VXToneCurve::curveWithPoints(std::move(points), power).tableWithNumberOfElements(n));
}

TEST(VXToneCurve, PowerFunction) {
    struct Case {
        double power, exponent;
    };
    const Case cases[] = {{0.5, 1}, {0.6, 0.85}, {0.4, 1.5}, {1, 0.25}, {0, 3.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(VXToneCurvePowerFunction(c.power), c.exponent) << c.power;
}

TEST(VXToneCurve, DiagonalReadsOneEntryLowWhereTheSinglePrecisionIndexFallsShort) {
    const VXToneCurveTable table =
        VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, 0.5).tableWithNumberOfElements(1000);
    ASSERT_NE(table.elements(), nullptr);
    EXPECT_EQ(table.numElements(), 1000);
    const std::set<int> low = {251, 253, 502, 506, 511};
    for (int i = 0; i <= 1000; ++i) {
        const int read = low.count(i) ? i - 1 : i;
        ASSERT_EQ(table.elements()[i], float(read / 1000.0)) << i;
    }
}

TEST(VXToneCurve, FlatOutsideTheFirstAndLastPoint) {
    const std::vector<float> t = sample({{0.2, 0.3}, {0.8, 0.6}}, 0.5);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(t[i], 0.3f) << i;
    for (int i = 800; i <= 1000; ++i) ASSERT_EQ(t[i], 0.6f) << i;
    // Between them the two-point natural spline is the straight line.
    EXPECT_NEAR(t[500], 0.45f, 1e-6);
    EXPECT_NEAR(t[350], 0.375f, 1e-6);
}

TEST(VXToneCurve, ClampsPointsAndOvershoot) {
    EXPECT_EQ(sample({{0, -0.5}, {1.5, 1.5}}, 0.5), sample({{0, 0}, {1, 1}}, 0.5));
    // A sharp peak makes the spline overshoot on both sides of it.
    const std::vector<float> t = sample({{0, 0}, {0.1, 1}, {0.2, 0}, {1, 1}}, 0.5);
    float lowest = 1, highest = 0;
    for (float v : t) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 1.0f);
    int clampedHigh = 0;
    for (int i = 50; i < 150; ++i) clampedHigh += t[i] == 1.0f;
    EXPECT_GT(clampedHigh, 1);
}

TEST(VXToneCurve, SplineThroughThreePoints) {
    // A natural spline through (0, 0), (0.5, 0.75), (1, 1): with the points
    // scaled by 1000 the middle second derivative is -3/1000, so the first
    // half is y = (1.75 t - 0.25 t^3) / 2 on t = x / 0.5.
    const std::vector<float> t = sample({{1, 1}, {0, 0}, {0.5, 0.75}}, 0.5);
    for (int i : {100, 250, 400}) {
        const double s = i / 500.0;
        EXPECT_NEAR(t[i], (1.75 * s - 0.25 * s * s * s) / 2, 1e-6) << i;
    }
    EXPECT_NEAR(t[500], 0.75, 1e-6);
    EXPECT_EQ(t[1000], 1.0f);
    // Given out of order, the same table as sorted.
    EXPECT_EQ(t, sample({{0, 0}, {0.5, 0.75}, {1, 1}}, 0.5));
}

TEST(VXToneCurve, PowerBendsTheCurveBetweenFixedPoints) {
    const std::vector<vx::Point> points = {{0, 0}, {0.5, 0.5}, {1, 1}};
    const std::vector<float> unbent = sample(points, 0.5);
    const std::vector<float> bent = sample(points, 0.3);
    // e = 2: the middle point moves to x = 0.5^(1/2) for the interpolation
    // and is read back there, so it keeps its place while the curve moves.
    EXPECT_NEAR(bent[500], 0.5f, 2e-3);
    EXPECT_NE(bent[250], unbent[250]);
    EXPECT_EQ(bent[0], 0.0f);
    EXPECT_EQ(bent[1000], 1.0f);
}

TEST(VXToneCurve, DegenerateInputs) {
    // No points: no buffer.
    const VXToneCurveTable empty = VXToneCurve::curveWithPoints({}, 0.5).tableWithNumberOfElements(1000);
    EXPECT_EQ(empty.elements(), nullptr);
    EXPECT_EQ(empty.numElements(), 1000);
    // No entries to sample into.
    for (std::int64_t n : {0, -5}) {
        const VXToneCurveTable t = VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, 0.5).tableWithNumberOfElements(n);
        EXPECT_EQ(t.elements(), nullptr);
        EXPECT_EQ(t.numElements(), n);
    }
    // One entry: inputs 0 and 1.
    EXPECT_EQ(sample({{0, 0.25}, {1, 0.75}}, 0.5, 1), (std::vector<float>{0.25f, 0.75f}));
    // One point: flat.
    EXPECT_EQ(sample({{0.4, 0.7}}, 0.5, 4), std::vector<float>(5, 0.7f));
    // Points at one input: the later one counts.
    EXPECT_EQ(sample({{0, 0}, {0.5, 0.2}, {0.5, 0.6}, {1, 1}}, 0.5), sample({{0, 0}, {0.5, 0.6}, {1, 1}}, 0.5));
    // Points that are not numbers are left out.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(sample({{0, 0}, {nan, 0.5}, {0.5, nan}, {1, 1}}, 0.5), sample({{0, 0}, {1, 1}}, 0.5));
    // An exponent of zero or below (power 7/6 and up, or not a number) bends nothing.
    EXPECT_EQ(sample({{0, 0}, {0.3, 0.6}, {1, 1}}, 1.5), sample({{0, 0}, {0.3, 0.6}, {1, 1}}, 0.5));
    EXPECT_EQ(sample({{0, 0}, {0.3, 0.6}, {1, 1}}, nan), sample({{0, 0}, {0.3, 0.6}, {1, 1}}, 0.5));
}

TEST(VXToneCurve, LastPointJustBelowOneStillDefinesTheEnd) {
    const std::vector<float> t = sample({{0, 0.1}, {0.9995, 0.9}}, 0.5);
    for (int i = 999; i <= 1000; ++i) EXPECT_EQ(t[i], 0.9f) << i;
    for (float v : t) ASSERT_TRUE(v >= 0.1f - 1e-6f && v <= 0.9f + 1e-6f);
}

TEST(VXToneCurve, EqualityHashAndCopy) {
    const VXToneCurve a = VXToneCurve::curveWithPoints({{0, 0}, {0.25, 0.5}, {1, 1}}, 0.6);
    const VXToneCurve b = VXToneCurve::curveWithPoints({{0, 0}, {0.25, 0.5}, {1, 1}}, 0.6);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // x 25000 ^ y 50000 ^ 100000 ^ 100000 ^ power 60000.
    EXPECT_EQ(a.hash(), 25000u ^ 50000u ^ 60000u);

    VXToneCurve copy = a;
    EXPECT_EQ(copy, a);
    copy.setPower(0.7);
    EXPECT_NE(copy, a);
    EXPECT_EQ(a.power(), 0.6);
    EXPECT_NE(VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, 0.6), VXToneCurve::curveWithPoints({{1, 1}, {0, 0}}, 0.6));

    // Stored points are not clamped; negative and huge ones still hash.
    const VXToneCurve odd = VXToneCurve::curveWithPoints({{-0.5, 2}, {1e300, 0}}, -1);
    EXPECT_EQ(odd.hash(), VXToneCurve::curveWithPoints({{-0.5, 2}, {1e300, 0}}, -1).hash());
}

TEST(VXToneCurve, ArchiveRoundTrip) {
    vx::ClassRegistry registry;
    VXToneCurve::registerArchiveClasses(registry);
    const VXToneCurve curves[] = {
        VXToneCurve::curveWithPoints({{0, 0.125}, {0.3, 0.7}, {1, 0.9}, {0.6, 0.55}}, 0.65),
        VXToneCurve::curveWithPoints({}, 0.5),
    };
    for (const VXToneCurve& curve : curves) {
        auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(&curve);
        ASSERT_TRUE(bytes);
        auto back = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXToneCurve>(*bytes, registry);
        ASSERT_TRUE(back) << back.error().toString();
        EXPECT_EQ(**back, curve);
        EXPECT_EQ((*back)->hash(), curve.hash());
    }
}

}  // namespace
