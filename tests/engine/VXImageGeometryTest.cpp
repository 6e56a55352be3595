/*
 * Checks how VXImage cuts, reduces, turns and exports its pixels. The synthetic images mostly put
 * the column and the row into the colour lanes, so a value read back tells which source pixel it
 * came from. A pixel is four floats with alpha in lane 0, rows are stored from the top, and
 * rectangles are given from the bottom. The cutting tests come first, then cropping, then the
 * conversion to integer or float bitmaps, and the last test writes TIFF files and has an external
 * tool read them back.
 */
#include "engine/VXImage.h"

#include "platform/ImageDestination.h"

#include "VXImageTestAccess.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

namespace {

// One shared 4000 × 3000 source: pixel (x, y) = (0, x / 4000, y / 3000, 0.5).
std::shared_ptr<VXImage> largeImage() {
    // Built on the first call and then shared, since the pixels take 4000 × 3000 × 16 =
    // 192,000,000 bytes. A test that changes the mode or the RAW mark has to work on a copy, or
    // the change would leak into the tests that run after it.
    static std::shared_ptr<VXImage> image = makeImage(4000, 3000, [](auto x, auto y) {
        return std::array<float, 4>{0.0f, float(x) / 4000, float(y) / 3000, 0.5f};
    });
    return image;
}

}  // namespace

// The rectangle is first clamped to the image and only then scaled. Without fit one factor serves
// both axes: for the whole image into 1000 × 1000 the factors are 1/4 and 1/3, the smaller wins,
// and 3000 rows become 750.
TEST(VXImageGeometry, CutOutSizes) {
    auto image = largeImage();
    struct Case {
        vx::Rect rect;
        vx::Size size;
        // When set, each axis gets its own factor, so the proportions may change. An axis whose
        // target exceeds the source keeps its size, as with 5000 asked for 3000 rows.
        bool fit;
        bool highQuality;
        vx::Size expected;
    };
    // The fractional case spans 10.5 to 110.5 and so touches columns 10 to 110, which is 101. The
    // negative case spans -50 to 50 and -20 to 80, of which 50 columns and 80 rows lie inside the
    // image.
    const Case cases[] = {
        {{3000, 0, 2000, 3000}, {2000, 3000}, false, false, {1000, 3000}},  // far edge pulled in
        {{0, 0, 4000, 3000}, {1000, 1000}, false, true, {1000, 750}},
        {{0, 0, 4000, 3000}, {1000, 1000}, true, true, {1000, 1000}},  // x by 0.25, y by 1/3
        {{0, 0, 4000, 3000}, {1000, 5000}, true, true, {1000, 3000}},  // y kept
        {{10.5, 0, 100, 100}, {100, 100}, false, false, {101, 100}},   // fractional origin adds a column
        {{-50, -20, 100, 100}, {100, 100}, false, false, {50, 80}},    // clamped on the near sides too
    };
    for (const Case& c : cases) {
        vx::Size out;
        auto pixels = image->newDataFromRect(c.rect, c.size, c.fit, &out, c.highQuality, false);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(out, c.expected) << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height();
    }
    // Starts at a non-default size so that the check below proves a failing call resets it.
    vx::Size out{1, 1};
    // Column 5000 lies beyond the width of 4000, so nothing is left after clamping. The next
    // rectangle ends at column -100 and fails on the other side.
    EXPECT_FALSE(image->newDataFromRect({5000, 0, 100, 100}, {100, 100}, false, &out, false, false));
    EXPECT_EQ(out, vx::Size());
    EXPECT_FALSE(image->newDataFromRect({-200, 0, 100, 100}, {100, 100}, false, &out, true, false));
    EXPECT_FALSE(image->newDataFromRect({0, 0, 0, 100}, {100, 100}, false, &out, true, false));
    // Every ordered comparison with NaN is false, so a plain test for a width of zero or less
    // would let this one through.
    EXPECT_FALSE(image->newDataFromRect({0, 0, NAN, 100}, {100, 100}, false, &out, true, false));
}

// A rectangle of the image's full size is taken as the whole image whatever its origin. Clamping
// from (123, 456) would have left 3877 × 2544 instead.
TEST(VXImageGeometry, WholeImageShortcutIsAnExactCopyAndKeepsTheMode) {
    auto image = largeImage()->copyWithZone();
    // The RAW mark makes mode conversions take effect. With the high-quality flag set, a trip
    // through the preview encoding and back would leave rounding differences that the byte
    // comparison below would show.
    VXImageTestAccess::makeRaw(*image);
    image->setMode(0);
    vx::Size out;
    auto pixels = image->newDataFromRect({123, 456, 4000, 3000}, {4000, 3000}, false, &out, true, false);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(out, (vx::Size{4000, 3000}));
    EXPECT_EQ(image->mode(), 0);
    EXPECT_EQ(std::memcmp(pixels.get(), image->data(), 4000ull * 3000 * 16), 0);
}

// The buffer is reused only when the cut is the whole image at full size and the caller was its
// sole owner. In the other cases the result is made anew, and either way it must equal what
// VXImageFromRect gives for the same pixels.
TEST(VXImageGeometry, AHandedOverImageGivesTheCutOfItsPixelsWithoutACopy) {
    // RAW in display mode, as the batch hands its render over, and a plain photo.
    struct Case {
        const char* what;
        bool raw;
        vx::Rect rect;
        vx::Size size;
        bool shared;    // somebody else still holds the image
        bool takesOver; // the cut keeps the image's pixel buffer
    };
    const Case cases[] = {
        {"whole RAW image", true, {0, 0, 60, 40}, {60, 40}, false, true},
        {"whole plain image", false, {0, 0, 60, 40}, {60, 40}, false, true},
        {"held elsewhere too", true, {0, 0, 60, 40}, {60, 40}, true, false},
        {"a part", false, {10, 5, 30, 20}, {30, 20}, false, false},
        {"reduced", true, {0, 0, 60, 40}, {30, 20}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called twice per case, so the reference and the handed-over image have equal pixels but
        // no common owner that would prevent the reuse.
        auto make = [&] {
            auto image = makeImage(60, 40, [](auto x, auto y) {
                return std::array<float, 4>{0, float(x) / 60, float(y) / 40, 0.3f};
            });
            if (c.raw) VXImageTestAccess::makeRaw(*image);
            image->setMode(1);
            image->setExportDepth(16);
            image->setColorSpaceType(VXExportColorSpace::ProPhoto);
            return image;
        };
        auto reference = make()->VXImageFromRect(c.rect, c.size, true, true);
        auto image = make();
        // A second shared_ptr to the same image: taking its buffer would empty the image under the
        // other holder, so a copy is required.
        auto keeper = c.shared ? image : nullptr;
        // Kept for comparing addresses only. The image may be gone after the hand-over, so nothing
        // is read through this pointer.
        const float* pixels = image->data();
        auto cut = VXImage::VXImageFromRectTakingImage(std::move(image), c.rect, c.size, true, true);
        ASSERT_TRUE(cut && reference);
        // The caller's pointer is given up in every case, also where the pixels had to be copied.
        EXPECT_FALSE(image);
        EXPECT_EQ(cut->data() == pixels, c.takesOver);
        ASSERT_EQ(cut->size(), reference->size());
        EXPECT_EQ(std::memcmp(cut->data(), reference->data(), std::size_t(cut->imageWidth() * cut->imageHeight() * 16)),
                  0);
        EXPECT_EQ(cut->mode(), reference->mode());
        EXPECT_EQ(cut->exportDepth(), 16);
        EXPECT_EQ(cut->colorSpaceType(), VXExportColorSpace::ProPhoto);
        EXPECT_EQ(VXIsRawCamData(cut->camData()), c.raw);
        if (keeper) EXPECT_TRUE(keeper->data());
    }
}

// The bottom 100 of 800 rows are rows 700 to 799 counted from the top. The cut is itself stored
// top first, so its row r is source row 700 + r.
TEST(VXImageGeometry, RectanglesCountRowsFromTheBottom) {
    // The lanes hold plain column and row numbers far above 1. They come back exactly, which also
    // shows that a cut without reduction does not clamp.
    auto image = makeImage(1000, 800, [](auto x, auto y) { return std::array<float, 4>{0, float(x), float(y), 0}; });
    vx::Size out;
    auto pixels = image->newDataFromRect({0, 0, 100, 100}, {100, 100}, false, &out, true, false);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(out, (vx::Size{100, 100}));
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 100; ++c) {
            ASSERT_EQ(pixels[(r * 100 + c) * 4 + 1], float(c));
            ASSERT_EQ(pixels[(r * 100 + c) * 4 + 2], float(700 + r));
        }
}

// The warp's frame must agree with the copy's: a reduction by a hair gives
// nearly the pixels of the copy.
TEST(VXImageGeometry, HighQualityWarpAgreesWithTheCopy) {
    auto image = makeImage(400, 300, [](auto x, auto y) {
        return std::array<float, 4>{0, float(x) / 400, float(y) / 300, 0.25f};
    });
    vx::Size copySize, warpSize;
    auto copy = image->newDataFromRect({100, 0, 200, 150}, {200, 150}, false, &copySize, false, false);
    // A height of 149.9 for 150 rows forces the resampling path while the result still rounds to
    // 150 rows. The greatest drift is a tenth of a row, about 0.0003 in the green lane. A frame
    // off by a whole row would differ by 1/300 = 0.0033 and one off by a column by 1/400 = 0.0025,
    // both above the tolerance of 0.002.
    auto warp = image->newDataFromRect({100, 0, 200, 150}, {200, 149.9}, true, &warpSize, true, false);
    ASSERT_TRUE(copy && warp);
    ASSERT_EQ(copySize, warpSize);
    for (int r = 2; r < 148; ++r)
        for (int c = 2; c < 198; ++c)
            for (int l = 1; l < 4; ++l)
                ASSERT_NEAR(warp[(r * 200 + c) * 4 + l], copy[(r * 200 + c) * 4 + l], 2e-3) << r << "," << c;
}

// Covers lane 0 as well as the colours, since the source leaves the range 0 to 1 in all four.
TEST(VXImageGeometry, HighQualityReductionClampsEveryLane) {
    auto image = makeImage(640, 480, [](auto x, auto y) {
        // Integer division makes cells of 3 × 2 pixels that alternate between 1.8 and -0.4.
        const float v = ((x / 3 + y / 2) % 2) ? 1.8f : -0.4f;  // fine detail beyond 0..1 rings in the filter
        return std::array<float, 4>{v, v, 1 - v, 2.5f};
    });
    vx::Size out;
    auto pixels = image->newDataFromRect({0, 0, 640, 480}, {100, 100}, false, &out, true, false);
    ASSERT_TRUE(pixels);
    // The factors are 100/640 and 100/480; the smaller one gives 480 × 0.15625 = 75 rows.
    ASSERT_EQ(out, (vx::Size{100, 75}));
    for (std::size_t i = 0; i < 100 * 75 * 4; ++i) {
        ASSERT_GE(pixels[i], 0.0f);
        ASSERT_LE(pixels[i], 1.0f);
    }
    // A flat region reduces to its own value.
    auto flat = makeImage(300, 200, [](auto, auto) { return std::array<float, 4>{0, 0.3f, 0.6f, 0.9f}; });
    // Holds only if the filter weights add up to one at each position, including those near the
    // edges.
    auto reduced = flat->newDataFromRect({0, 0, 300, 200}, {75, 50}, false, &out, true, false);
    ASSERT_TRUE(reduced);
    for (std::size_t i = 0; i < 75 * 50; ++i) ASSERT_NEAR(reduced[i * 4 + 2], 0.6f, 1e-5);
}

// Besides the size, the cut has to take over RAW mark, export depth and colour space type. The
// factor is 0.5, so 200 × 100 becomes 100 × 50 with 100 × 16 = 1600 bytes per row.
TEST(VXImageGeometry, CutOutImageCarriesTheDescriptionInExportMode) {
    auto image = makeImage(200, 100, [](auto x, auto) { return std::array<float, 4>{0, float(x) / 200, 0.25f, 0.5f}; });
    VXImageTestAccess::makeRaw(*image);
    image->setMode(0);
    image->setExportDepth(16);
    image->setColorSpaceType(VXExportColorSpace::AdobeRGB);
    auto cut = image->VXImageFromRect({0, 0, 200, 100}, {100, 100}, false, true);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->imageWidth(), 100u);
    EXPECT_EQ(cut->imageHeight(), 50u);
    EXPECT_EQ(cut->bytesPerRow(), 1600u);
    EXPECT_EQ(cut->mode(), 0);  // RAW cut-outs are delivered linear
    // The source was linear before the call and must be so afterwards, whatever encoding the
    // resampling used in between.
    EXPECT_EQ(image->mode(), 0);
    EXPECT_EQ(cut->exportDepth(), 16);
    EXPECT_EQ(cut->colorSpaceType(), VXExportColorSpace::AdobeRGB);
    EXPECT_TRUE(VXIsRawCamData(cut->camData()));
    EXPECT_NEAR(pixelAt(*cut, 50, 25)[2], 0.25f, 1e-4);  // resampled in preview encoding, back to linear

    auto plain = makeImage(20, 10, [](auto, auto) { return std::array<float, 4>{0, 0.1f, 0.2f, 0.3f}; });
    auto same = plain->VXImageConstrainedToSize({20, 10});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->mode(), 1);  // no effect on an image that is not RAW
    EXPECT_EQ(std::memcmp(same->data(), plain->data(), 20 * 10 * 16), 0);
    // Column 30 lies outside the 20 columns, so there is no image rather than an empty one.
    EXPECT_FALSE(plain->VXImageFromRectConstrainedToSizeHighQuality({30, 0, 5, 5}, {5, 5}, true));
}

TEST(VXImageGeometry, CropByRect) {
    auto image = makeImage(60, 40, [](auto x, auto y) {
        // Lane 0 starts at 0.9 because the crop is expected to clear it. The blue lane jumps by
        // 0.3 or 0.7 between neighbouring columns, so sampling even slightly beside the pixel
        // centres would show.
        return std::array<float, 4>{0.9f, float(x) / 60, float(y) / 40, float((x * 7 + y * 3) % 10) / 10};
    });
    auto crop = image->cropByRect({10, 5, 20, 15}, 0);
    ASSERT_TRUE(crop);
    ASSERT_EQ(crop->imageWidth(), 20u);
    ASSERT_EQ(crop->imageHeight(), 15u);
    EXPECT_EQ(crop->bytesPerRow(), 320u);
    // Rectangle at (10, 5) from the bottom: top row of the crop is source row 40 - 20 = 20.
    for (std::uint64_t r = 0; r < 15; ++r)
        for (std::uint64_t c = 0; c < 20; ++c) {
            const float* p = pixelAt(*crop, c, r);
            const float* s = pixelAt(*image, 10 + c, 20 + r);
            EXPECT_EQ(p[0], 0.0f);
            for (int l = 1; l < 4; ++l) ASSERT_NEAR(p[l], s[l], 1e-6) << r << "," << c;
        }
    // Half a turn about the rectangle's centre reverses it.
    auto turned = image->cropByRect({10, 5, 20, 15}, M_PI);
    ASSERT_TRUE(turned);
    for (std::uint64_t r = 0; r < 15; ++r)
        for (std::uint64_t c = 0; c < 20; ++c)
            for (int l = 1; l < 4; ++l)
                ASSERT_NEAR(pixelAt(*turned, c, r)[l], pixelAt(*image, 10 + 19 - c, 20 + 14 - r)[l], 1e-5);
    // A quarter turn of a square shows the source turned the other way; corners outside stay black.
    auto quarter = image->cropByRect({20, 10, 10, 10}, M_PI / 2);
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(pixelAt(*quarter, 0, 0)[1], pixelAt(*image, 20, 20)[1], 1e-5);
    EXPECT_FALSE(image->cropByRect({0, 0, 0, 10}, 0));
}

// Clamping has to come before the conversion to bytes, as converting a float that does not fit the
// integer type is undefined in C++. 1.7 would give 433.5, and NaN has to be caught too, ending as
// 0.
TEST(VXImageGeometry, DisplayRenditionClampsBeforeConverting) {
    auto image = makeImage(6, 1, [](auto x, auto) {
        const float values[6] = {0.5f, 1.0f, 1.7f, -0.3f, std::numeric_limits<float>::quiet_NaN(), 0.999f};
        return std::array<float, 4>{0, values[x], values[x], values[x]};
    });
    auto bitmap = image->CGImage();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bitsPerComponent, 8u);
    // Six pixels of three bytes, with no alpha and no padding at the end of the row.
    EXPECT_EQ(bitmap->bytesPerRow, 18u);
    EXPECT_EQ(bitmap->alphaInfo, 0u);
    EXPECT_EQ(bitmap->colorSpace->iccProfile(), image->colorSpace()->iccProfile());
    // To the nearest level: 127.5 is 128, 254.7 is 255.
    const std::uint8_t expected[6] = {128, 255, 255, 0, 0, 255};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(bitmap->data[x * 3], expected[x]) << x;
}

// The producers read ARGB floats and write RGB, with an alpha component only where the code asks
// for one. Integer results are clamped; 8 bits round to the nearest level while 16 bits cut the
// fraction off.
TEST(VXImageGeometry, ProducerLayouts) {
    const float px[8] = {0.0f, 0.25f, 0.5f, 1.0f, 0.0f, 2.0f, 0.0f, 0.5f};  // two ARGB pixels
    auto plain16 = VXImage::CreateCGImageFromDataF(px, 2, 1, 16, nullptr);
    ASSERT_TRUE(plain16);
    EXPECT_EQ(plain16->bytesPerRow, 12u);
    const auto* p16 = reinterpret_cast<const std::uint16_t*>(plain16->data.get());
    // 0.25 × 65535 is 16383.75 and 0.5 × 65535 is 32767.5, and both lose their fraction.
    EXPECT_EQ(p16[0], 16383);
    EXPECT_EQ(p16[1], 32767);
    EXPECT_EQ(p16[2], 65535);
    EXPECT_EQ(p16[3], 65535);  // 2.0 clamped
    auto plain32 = VXImage::CreateCGImageFromDataF(px, 2, 1, 32, nullptr);
    // Index 3 is the red of the second pixel, because the plain layout has three components per
    // pixel.
    EXPECT_EQ(reinterpret_cast<const float*>(plain32->data.get())[3], 2.0f);  // floats copied unchanged

    // Code 0 has no alpha. Codes 2, 4 and 6 put it before the colours, codes 1, 3, 5 and 7 after
    // them.
    for (std::uint32_t code = 0; code <= 7; ++code) {
        auto b = VXImage::CreateCGImageFromDataFAlpha(px, 2, 1, 8, code, nullptr);
        ASSERT_TRUE(b);
        if (code == 0) {
            EXPECT_EQ(b->bytesPerRow, 6u);
            continue;
        }
        EXPECT_EQ(b->bytesPerRow, 8u);
        const bool first = code == 2 || code == 4 || code == 6;
        // The source alpha is 0, yet the bitmap gets full opacity: the lane is not carried over.
        EXPECT_EQ(b->data[first ? 0 : 3], 255) << code;
        EXPECT_EQ(b->data[first ? 1 : 0], 64) << code;  // 63.75 to the nearest level; 16 bits keep the cut
    }
    auto a16 = VXImage::CreateCGImageFromDataFAlpha(px, 2, 1, 16, 4, nullptr);
    const auto* q = reinterpret_cast<const std::uint16_t*>(a16->data.get());
    EXPECT_EQ(q[0], 65535);
    EXPECT_EQ(q[1], 16383);
    EXPECT_EQ(q[2], 32767);
    EXPECT_EQ(q[3], 65535);
    auto a32 = VXImage::CreateCGImageFromDataFAlpha(px, 2, 1, 32, 3, nullptr);
    EXPECT_EQ(reinterpret_cast<const float*>(a32->data.get())[3], 1.0f);
    // A depth no layout exists for is written at the nearest integer depth.
    auto odd = VXImage::CreateCGImageFromDataFAlpha(px, 2, 1, 5, 3, nullptr);
    EXPECT_EQ(odd->bitsPerComponent, 8u);
}

// The matrix to the smaller gamut gives green a negative red and a green above 1. Both have to be
// clipped before they become integers, while equal lanes must stay equal.
TEST(VXImageGeometry, SRGBExportClipsOutOfGamutColours) {
    // Pure working-space green lies far outside sRGB.
    auto image = makeImage(2, 1, [](auto x, auto) {
        // Column 0 is the pure green and column 1 the grey, so indices 0 to 2 of the bitmap are
        // the green pixel and 3 to 5 the grey one.
        return x ? std::array<float, 4>{0, 0.5f, 0.5f, 0.5f} : std::array<float, 4>{0, 0, 1, 0};
    });
    image->setColorSpaceType(VXExportColorSpace::SRGB);
    image->setExportDepth(16);
    auto bitmap = image->exportBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->colorSpace->description().find("sRGB"), 0u);
    const auto* p = reinterpret_cast<const std::uint16_t*>(bitmap->data.get());
    EXPECT_EQ(p[0], 0);      // red clipped at 0
    EXPECT_EQ(p[1], 65535);  // green clipped at 1
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], p[4]);  // grey stays grey
    EXPECT_EQ(p[4], p[5]);
}

// Every depth × alpha layout × colour space, written to TIFF and read back by exiftool.
TEST(VXImageGeometry, ExportBitmapsReadBackWithExiftool) {
    if (fixtures::run("exiftool -ver").empty()) GTEST_SKIP() << "exiftool is not installed";
    fixtures::TempFolder tmp;
    auto image = makeImage(8, 4, [](auto x, auto y) {
        return std::array<float, 4>{0, float(x) / 8, float(y) / 4, 0.5f};
    });
    VXImageTestAccess::setOriginal(*image, 8, 0);
    const vx::Dictionary props{{"{TIFF}", vx::Value(vx::Dictionary{{"Make", vx::Value("Maker")}})}};
    // Indexed by the numeric value of VXExportColorSpace, so the order has to follow that
    // enumeration.
    const char* descriptions[4] = {"ZediradUDI", "sRGB", "Adobe RGB (1998)", "ProPhoto RGB"};
    struct Expect {
        std::string bits;
        int samples;
        std::string profile;
    };
    std::map<std::string, Expect> expected;
    for (int space = 0; space < 4; ++space)
        for (int depth : {8, 16})
            for (std::uint32_t alpha : {0u, 3u, 4u}) {
                image->setColorSpaceType(VXExportColorSpace(space));
                image->setExportDepth(depth);
                image->setRestoreAlpha(alpha != 0);
                // The alpha layout and the depth come from what the image remembers of its source,
                // so both are set again for each combination. That makes 4 × 2 × 3 = 24 files.
                VXImageTestAccess::setOriginal(*image, depth, alpha);
                auto bitmap = image->exportBitmap();
                ASSERT_TRUE(bitmap);
                const std::string name =
                    "e" + std::to_string(space) + "_" + std::to_string(depth) + "_" + std::to_string(alpha) + ".tif";
                ASSERT_TRUE(vx::ImageDestination::writeBitmap(*bitmap, tmp / name, "public.tiff", &props).ok());
                const int samples = alpha ? 4 : 3;
                std::string bits;
                for (int s = 0; s < samples; ++s) bits += (s ? " " : "") + std::to_string(depth);
                expected[name] = {bits, samples, descriptions[space]};
            }
    // The float layout of an original 32-bit source with its alpha restored.
    image->setColorSpaceType(VXExportColorSpace::Working);
    image->setRestoreAlpha(true);
    // The export depth is still 16 from the loop. It is the original depth of 32 that selects
    // float components here.
    VXImageTestAccess::setOriginal(*image, 32, 3);
    auto floats = image->exportBitmap();
    ASSERT_TRUE(floats);
    EXPECT_TRUE(floats->floatComponents);
    ASSERT_TRUE(vx::ImageDestination::writeBitmap(*floats, tmp / "f32.tif", "public.tiff", &props).ok());
    expected["f32.tif"] = {"32 32 32 32", 4, descriptions[0]};

    // The -T option prints one tab-separated line per file and a dash for a missing tag, so each
    // line splits into five fields even when the make is absent.
    const std::string out = fixtures::run("exiftool -T -FileName -BitsPerSample -SamplesPerPixel -ProfileDescription "
                                          "-Make '" + tmp.path.string() + "'");
    std::istringstream lines(out);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
        ASSERT_EQ(f.size(), 5u) << line;
        auto it = expected.find(f[0]);
        ASSERT_NE(it, expected.end()) << f[0];
        EXPECT_EQ(f[1], it->second.bits) << f[0];
        EXPECT_EQ(f[2], std::to_string(it->second.samples)) << f[0];
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test and text after the name is accepted.
        EXPECT_EQ(f[3].rfind(it->second.profile, 0), 0u) << f[0] << ": " << f[3];
        // EXIF comes from a source's block alone: a make that only the
        // dictionary holds is not made into a tag.
        EXPECT_EQ(f[4], "-") << f[0];
        ++seen;
    }
    // Each line was matched to an expected name above, so equal counts mean that no written file
    // is missing from the listing.
    EXPECT_EQ(seen, int(expected.size()));
}
