#include "canvas/DisplayTestSupport.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using vx::ui::ColorCube;
using vx::ui::VXImageDisplayLayer;

TEST(VXImageDisplayLayer, FloatsBecomeRoundedClampedBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::uint8_t byte;
    } cases[] = {
        {1.0f, 255}, {0.5f, 128},  // 127.5 rounds to even
        {-0.2f, 0}, {1.7f, 255}, {0.0f, 0},
        {1.5f / 255, 2}, {2.5f / 255, 2}, {3.5f / 255, 4},  // halves to even
        {nan, 0}, {inf, 0}, {-inf, 0},
        {1e10f, 0},      // 255·v ≥ 2^31 is not a number the conversion can hold
        {8.0e6f, 255},   // 2.04e9 < 2^31 still clamps
        {-1e10f, 0},
    };
    // The same values at every position of a row, so both the vector body and the tail see each.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<float> row(4 * 5, c.value);
        std::vector<std::uint8_t> out(row.size(), 77);
        VXImageDisplayLayer::prepareTextureBuffer(row.data(), 5, 1, out.data());
        for (std::uint8_t b : out) ASSERT_EQ(b, c.byte);
    }
}

TEST(VXImageDisplayLayer, BufferKeepsChannelOrderAndRows) {
    std::vector<std::uint8_t> argb = vx::test::testPixels(7, 3);
    auto image = vx::test::imageWithBytes(7, 3, argb);
    VXImageDisplayLayer layer;
    layer.setImage(image);
    ASSERT_NE(layer.textureBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(layer.textureBuffer()) % 16, 0u);
    EXPECT_EQ(std::memcmp(layer.textureBuffer(), argb.data(), argb.size()), 0);
}

TEST(VXImageDisplayLayer, BufferIsReusedForTheSameSizeAndRemadeForAnother) {
    VXImageDisplayLayer layer;
    layer.setContentsScale(2.0);
    auto first = vx::test::imageWithBytes(4, 4, std::vector<std::uint8_t>(64, 10));
    layer.setImage(first);
    EXPECT_EQ(layer.imageContentScale(), 2.0);
    EXPECT_EQ(layer.textureBuffer()[1], 10);

    // The same object again: no refill, even though its pixels changed.
    first->data()[1] = 1.0f;
    layer.displayed();
    layer.setImage(first);
    EXPECT_TRUE(layer.needsDisplay());
    EXPECT_EQ(layer.textureBuffer()[1], 10);

    auto second = vx::test::imageWithBytes(4, 4, std::vector<std::uint8_t>(64, 20));
    layer.setContentsScale(1.0);
    layer.setImage(second);
    EXPECT_EQ(layer.textureBuffer()[1], 20);
    EXPECT_EQ(layer.imageContentScale(), 1.0);

    // A different size reallocates: the buffer fits the new image exactly.
    layer.setImage(vx::test::imageWithBytes(8, 2, std::vector<std::uint8_t>(64, 30)));
    EXPECT_EQ(layer.textureWidth(), 8u);
    EXPECT_EQ(layer.textureHeight(), 2u);
    EXPECT_EQ(layer.textureBuffer()[63], 30);

    layer.setImage(nullptr);
    EXPECT_EQ(layer.textureBuffer(), nullptr);
    EXPECT_EQ(layer.viewport(QSize(10, 10)), QRect(0, 0, 10, 10));
}

TEST(VXImageDisplayLayer, ProfileChangeDropsTheCubeButNotTheBuffer) {
    VXImageDisplayLayer layer;
    layer.setImage(vx::test::imageWithBytes(2, 2, std::vector<std::uint8_t>(16, 200)));
    auto cube = std::make_shared<ColorCube>(ColorCube::identityLattice(8), 8);
    layer.setColorCube(cube);
    const std::uint8_t* buffer = layer.textureBuffer();
    layer.displayed();
    vx::ui::DisplayColorMapping::shared().screenProfileChanged();  // as a window would report it
    EXPECT_TRUE(layer.needsDisplay());
    EXPECT_NE(layer.colorCube(), cube);  // taken anew from the mapping
    EXPECT_EQ(layer.textureBuffer(), buffer);
    EXPECT_EQ(layer.textureBuffer()[0], 200);
}

// With scaleToFill NO the image keeps its pixel size, scaled by the ratio of
// the contents scale now to the one it was set with; YES fills the layer.
TEST(VXImageDisplayLayer, ViewportFollowsTheContentsScaleRatio) {
    VXImageDisplayLayer layer;
    layer.setContentsScale(2.0);
    layer.setImage(vx::test::imageWithBytes(101, 51, std::vector<std::uint8_t>(101 * 51 * 4, 0)));
    EXPECT_EQ(layer.viewport(QSize(400, 300)), QRect(0, 0, 101, 51));
    layer.setContentsScale(1.0);
    EXPECT_EQ(layer.viewport(QSize(400, 300)), QRect(0, 0, 51, 26));  // 50.5 and 25.5 round away from zero
    layer.setContentsScale(3.0);
    EXPECT_EQ(layer.viewport(QSize(400, 300)), QRect(0, 0, 152, 77));
    layer.setScaleToFill(true);
    EXPECT_EQ(layer.viewport(QSize(400, 300)), QRect(0, 0, 400, 300));
}
