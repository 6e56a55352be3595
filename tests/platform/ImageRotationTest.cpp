/*
 * Builds tiny 8-bit grey bitmaps from strings, turns them with vx::imageRotated and compares the
 * result as text. Multiples of 90 degrees must move the pixels exactly, other angles must give a
 * larger square, and 16-bit input must give no image.
 */
#include "platform/ImageRotation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Rows are packed without padding (bytesPerRow equals w), so the string is the picture row by row.
// It must hold at least w * h characters, as memcpy reads that many.
std::shared_ptr<const vx::Bitmap> grey(std::size_t w, std::size_t h, const std::string& bytes) {
    auto b = std::make_shared<vx::Bitmap>();
    b->width = w;
    b->height = h;
    b->bitsPerComponent = 8;
    b->bitsPerPixel = 8;
    b->bytesPerRow = w;
    b->colorModel = vx::Bitmap::ColorModel::Gray;
    b->allocate();
    std::memcpy(b->data.get(), bytes.data(), w * h);
    return b;
}

std::string bytesOf(const vx::Bitmap& b) { return std::string(b.data.get(), b.data.get() + b.byteCount()); }

TEST(ImageRotation, QuarterTurnsMovePixelsExactly) {
    // abc
    // def   (top row first)
    const auto image = grey(3, 2, "abcdef");
    // Comparing shared pointers: full turns must hand back the same object, not an equal copy.
    EXPECT_EQ(vx::imageRotated(image, 0), image);
    EXPECT_EQ(vx::imageRotated(image, 360), image);
    EXPECT_EQ(vx::imageRotated(image, -720), image);

    // At 90 the right column c, f becomes the top row, giving cf, be, ad.
    const struct {
        float degrees;
        std::size_t w, h;
        const char* bytes;
    } cases[] = {
        {90, 2, 3, "cfbead"},  // counter-clockwise
        {450, 2, 3, "cfbead"},
        {-270, 2, 3, "cfbead"},
        {270, 2, 3, "daebfc"},
        {-90, 2, 3, "daebfc"},
        {180, 3, 2, "fedcba"},
        {-180, 3, 2, "fedcba"},
    };
    for (const auto& c : cases) {
        auto turned = vx::imageRotated(image, c.degrees);
        ASSERT_TRUE(turned) << c.degrees;
        EXPECT_EQ(turned->width, c.w) << c.degrees;
        EXPECT_EQ(turned->height, c.h) << c.degrees;
        EXPECT_EQ(bytesOf(*turned), c.bytes) << c.degrees;
    }
}

TEST(ImageRotation, OtherAnglesGiveACentredSquare) {
    const auto image = grey(8, 6, std::string(48, char(200)));
    auto turned = vx::imageRotated(image, 45);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 28u);
    EXPECT_EQ(turned->height, 28u);
    // The middle of 28 pixels falls between 13 and 14, so both are checked.
    EXPECT_EQ(turned->data[13 * 28 + 13], 200);
    EXPECT_EQ(turned->data[14 * 28 + 14], 200);
    EXPECT_EQ(turned->data[0], 0);
    EXPECT_EQ(turned->data[27 * 28 + 27], 0);

    // Only 8-bit samples are turned.
    auto wide = std::make_shared<vx::Bitmap>();
    wide->width = wide->height = 1;
    wide->bitsPerComponent = 16;
    wide->bitsPerPixel = 16;
    wide->bytesPerRow = 2;
    wide->allocate();
    EXPECT_FALSE(vx::imageRotated(wide, 90));
}

}  // namespace
