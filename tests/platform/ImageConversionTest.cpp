/*
 * Checks conversions between float and byte planes, including a round trip of every byte value,
 * and the filling of chosen channels in interleaved four-byte pixels.
 */
#include "platform/ImageConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ImageConversion, FloatToByteRoundsAndClamps) {
    // Scaled by 255, 0.5f / 255 gives 0.5 and rounds up to 1, 0.49 falls to 0, and 0.5f gives
    // 127.5, so 128. NAN must come out as 0.
    const std::vector<float> src = {0.0f, 1.0f, 0.5f / 255.0f, 0.49f / 255.0f, 0.5f, -0.2f, 1.7f, NAN};
    std::vector<std::uint8_t> dst(src.size());
    ASSERT_TRUE(vx::convertPlanarFtoPlanar8(src.data(), dst.data(), 4, 2).ok());
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{0, 255, 1, 0, 128, 0, 255, 0}));
}

TEST(ImageConversion, ByteToFloatMaps255ToOne) {
    std::vector<std::uint8_t> src(256);
    for (int i = 0; i < 256; ++i) src[i] = std::uint8_t(i);
    std::vector<float> dst(256);
    ASSERT_TRUE(vx::convertPlanar8toPlanarF(src.data(), dst.data(), 16, 16).ok());
    EXPECT_EQ(dst[0], 0.0f);
    EXPECT_EQ(dst[255], 1.0f);
    std::vector<std::uint8_t> back(256);
    ASSERT_TRUE(vx::convertPlanarFtoPlanar8(dst.data(), back.data(), 16, 16).ok());
    EXPECT_EQ(back, src);
}

TEST(ImageConversion, OverwritesOnlyTheMaskedChannels) {
    std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // Mask bit n selects byte n of a pixel: bits 0 and 2 replace the first and third bytes.
    ASSERT_TRUE(vx::overwriteChannelsWithScalarARGB8888(pixels.data(), 2, 1, 255, (1u << 0) | (1u << 2)).ok());
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 2, 255, 4, 255, 6, 255, 8}));
    EXPECT_FALSE(vx::overwriteChannelsWithScalarARGB8888(pixels.data(), 0, 1, 0, 1).ok());
}

}  // namespace
