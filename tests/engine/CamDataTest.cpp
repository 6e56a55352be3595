/*
 * Checks the neutral camera record field by field, then that VXIsRawCamData takes a record for raw
 * as soon as one byte differs from it, padding included, and that a fresh ExifData is zero
 * throughout.
 */
#include "engine/CamData.h"
#include "engine/ExifData.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CamData, NeutralRecord) {
    const CamData c = VXNeutralCamData();
    EXPECT_EQ(c.default_temperature, 6500.0f);
    EXPECT_EQ(c.default_green, 1.0f);
    EXPECT_EQ(c.rgbMax, 0xffff);
    EXPECT_EQ(c.colors, 3);
    for (float m : c.pre_mul) EXPECT_EQ(m, 1.0f);
    // Four rows by three columns: the fourth row has no diagonal element, so it must be zero
    // throughout.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(c.cam_rgb[i][j], i == j ? 1.0 : 0.0);
            EXPECT_EQ(c.rgb_cam[i][j], i == j ? 1.0 : 0.0);
            EXPECT_EQ(c.cam_xyz[i][j], 0.0);
        }
    EXPECT_EQ(c.raw_image, 0u);
    EXPECT_FALSE(VXIsRawCamData(c));
    CamData copy = c;  // explicit padding members travel with a plain copy
    EXPECT_FALSE(VXIsRawCamData(copy));
}

TEST(CamData, AnyDifferingByteMarksRaw) {
    CamData warmer = VXNeutralCamData();
    warmer.default_temperature = 5000;
    EXPECT_TRUE(VXIsRawCamData(warmer));

    CamData padded = VXNeutralCamData();
    // Written through the object's bytes, not a member, so the check does not depend on which
    // field lies there.
    reinterpret_cast<unsigned char*>(&padded)[333] = 1;
    EXPECT_TRUE(VXIsRawCamData(padded));
    CamData padded2 = VXNeutralCamData();
    padded2.padding1[1] = 1;
    EXPECT_TRUE(VXIsRawCamData(padded2));
}

TEST(ExifData, UnknownValuesAreZero) {
    ExifData e;
    const unsigned char zero[16] = {};
    EXPECT_EQ(std::memcmp(&e, zero, 16), 0);
}
