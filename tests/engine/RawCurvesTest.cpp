#include "engine/RawCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ColorTemperature.h"

namespace {

TEST(RawCurves, BlackBodyRowIsClampedToTheTable) {
    struct Case {
        float temperature;
        int row;
    } cases[] = {{1500, 0}, {2000, 0}, {2099, 0}, {6500, 45}, {40000, 380}, {50000, 380}, {NAN, 0}};
    for (const Case& c : cases) {
        float r, g, b;
        getBlackBodyColorR(&r, &g, &b, c.temperature);
        EXPECT_EQ(r, blackBodyWhiteBalance[c.row][0]) << c.temperature;
        EXPECT_EQ(g, blackBodyWhiteBalance[c.row][1]) << c.temperature;
        EXPECT_EQ(b, blackBodyWhiteBalance[c.row][2]) << c.temperature;
    }
}

CamData identityCamera(std::int32_t rgbMax) {
    CamData cam = VXNeutralCamData();
    cam.rgbMax = rgbMax;
    for (int c = 0; c < 3; ++c) {
        cam.pre_mul[c] = 1.0f;
        for (int j = 0; j < 3; ++j) cam.cam_rgb[c][j] = c == j;
    }
    return cam;
}

TEST(RawCurves, IntegerMultipliersFollowTheDaylightWhite) {
    const CamData cam = identityCamera(16383);
    std::int64_t m[3], scale = 0;
    GetWBFromTemp(m, &scale, 5000.0f, 1.0f, cam);
    // With an identity camera the multipliers are 1 / white, relative to the smallest.
    double rgb[3];
    Temperature_to_RGB(rgb, 5000.0);
    double inv[3] = {1 / rgb[0], 1 / rgb[1], 1 / rgb[2]};
    const double smallest = std::min({inv[0], inv[1], inv[2]});
    for (double& v : inv) v /= smallest;
    const double s = 65535.0 / std::max({inv[0], inv[1], inv[2]});
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m[c], std::int64_t(inv[c] * s * 65535.0 / 16383.0)) << c;
    EXPECT_EQ(scale, std::int64_t(std::floor(s)));

    // A green factor of 0 divides nothing; a camera without a response balances nothing.
    GetWBFromTemp(m, nullptr, 5000.0f, 0.0f, cam);
    CamData dead = identityCamera(65535);
    for (auto& row : dead.cam_rgb)
        for (double& v : row) v = 0;
    GetWBFromTemp(m, &scale, 5000.0f, 1.0f, dead);
    EXPECT_EQ(m[0], 65535);
    EXPECT_EQ(m[1], 65535);
    EXPECT_EQ(m[2], 65535);
}

TEST(RawCurves, GammaCurve) {
    std::vector<std::uint16_t> curve(65536);
    BuildEVGammaCurve(65535, curve.data(), 1.0f, 2.2f);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(curve[std::size_t(i)], i);

    // A pure power curve (no linear part): y = (v / 65536)^p · 65536 with p = gamma.
    BuildEVGammaCurve(65535, curve.data(), 0.0f, 0.45f);
    for (int i : {0, 1, 100, 5000, 30000, 65535})
        EXPECT_EQ(curve[std::size_t(i)], std::min(65535.0, std::trunc(std::pow(i / 65536.0, 0.45) * 65536.0))) << i;

    // With a linear toe the curve is continuous at the limit and rises throughout.
    BuildEVGammaCurve(65535, curve.data(), 0.018f, 0.45f);
    for (int i = 1; i < 65536; ++i) ASSERT_GE(curve[std::size_t(i)], curve[std::size_t(i - 1)]) << i;
    const int knee = int(0.018 * 65536);
    EXPECT_NEAR(curve[std::size_t(knee)], curve[std::size_t(knee + 1)], 20);
    EXPECT_EQ(curve[65535], 65535);

    // Above 16 bits the base table compresses: it starts at 0, ends at 65535 and rises.
    BuildEVGammaCurve(4 * 65536, curve.data(), 1.0f, 1.0f);
    EXPECT_EQ(curve[0], 0);
    EXPECT_GE(curve[65535], 65530);
    for (int i = 1; i < 65536; ++i) ASSERT_GE(curve[std::size_t(i)], curve[std::size_t(i - 1)]);
    EXPECT_GT(curve[1000], 1000);  // the compression lifts the low end

    // gamma × linearLimit of exactly 1 would divide by zero: the curve stays the base table.
    BuildEVGammaCurve(65535, curve.data(), 0.5f, 2.0f);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(curve[std::size_t(i)], i);
}

}  // namespace
