/*
 * Pins down how a crop description starts out, compares, copies and survives archiving. The first
 * tests work on values alone, while the CropArchive tests share a fixture that registers the
 * class, archives an object to bytes and decodes it again. Real descriptions must come back equal
 * through that path; hand-written field sets show what the decoder fills in and what it refuses.
 */
#include "engine/VXCropDescription.h"

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

TEST(VXCropDescription, NewDescriptionIsAllZero) {
    const VXCropDescription d;
    EXPECT_EQ(d.guidesType(), 0);
    EXPECT_EQ(d.rotation(), 0);
    EXPECT_EQ(d.aspectRatio(), VXAspectRatioFreeform);
    EXPECT_EQ(d.imageSize(), (vx::Size{0, 0}));
    EXPECT_EQ(d.cropRect(), vx::Rect());
}

TEST(VXCropDescription, IdentityComparesSizeAndRotationOnly) {
    VXCropDescription d = VXCropDescription::descriptionForImageSize({4000, 3000});
    EXPECT_EQ(d.cropRect(), vx::Rect(0, 0, 4000, 3000));
    EXPECT_EQ(d.aspectRatio(), VXAspectRatioFreeform);
    EXPECT_TRUE(d.isIdentity());

    // Only the origin moves. The size still matches the image, so this counts as an identity
    // although the rect now reaches 10 pixels past the right and bottom edges.
    d.setCropRect(vx::Rect(10, 10, 4000, 3000));
    EXPECT_TRUE(d.isIdentity());
    d.setRotation(0.01);
    EXPECT_FALSE(d.isIdentity());
    // Rotation goes back to 0 first, so that the width of 3999 alone must break the identity.
    d.setRotation(0);
    d.setCropRect(vx::Rect(0, 0, 3999, 3000));
    EXPECT_FALSE(d.isIdentity());
    // A one-pixel image is an identity as well.
    EXPECT_TRUE(VXCropDescription::descriptionForImageSize({1, 1}).isIdentity());
}

TEST(VXCropDescription, RatiosCompareRegardlessOfOrientation) {
    struct Case {
        vx::Size r1, r2;
        bool equal;
    };
    // Sides may be swapped or scaled, so 16:9 matches 9:16 and 6:4 matches 3:2. The last two rows
    // bracket the tolerance: as quotients, 3:2.00001 is about 0.0000075 away from 1.5 and passes,
    // while 3:2.0001 is about 0.000075 away and fails.
    const Case cases[] = {
        {{0, 0}, {0, 0}, true},
        {{0, 0}, {1, 1}, false},
        {VXAspectRatioOriginal, {1, 1}, false},
        {VXAspectRatioOriginal, VXAspectRatioOriginal, true},
        {VXAspectRatioOriginal, VXAspectRatioFreeform, false},
        {{1, 1}, {2, 2}, true},
        {{16, 9}, {9, 16}, true},
        {{3, 2}, {2, 3}, true},
        {{3, 2}, {6, 4}, true},
        {{4, 3}, {3, 2}, false},
        {{4, 3}, {2, 3}, false},
        {{3, 2}, {3, 2.00001}, true},
        {{3, 2}, {3, 2.0001}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VXCropDescription::cropRatio(c.r1, c.r2), c.equal)
            << c.r1.width << ":" << c.r1.height << " vs " << c.r2.width << ":" << c.r2.height;
    }
}

TEST(VXCropDescription, CopyIsEqualAndIndependent) {
    VXCropDescription d = VXCropDescription::descriptionForImageSize({600, 400});
    d.setGuidesType(1);
    d.setRotation(0.25);
    d.setAspectRatio({3, 2});
    d.setCropRect(vx::Rect(12.5, 20, 300, 200));

    const std::shared_ptr<VXCropDescription> copy = d.copy();
    EXPECT_EQ(*copy, d);
    copy->setRotation(0.5);
    copy->setCropRect(vx::Rect(0, 0, 1, 1));
    EXPECT_EQ(d.rotation(), 0.25);
    EXPECT_EQ(d.cropRect(), vx::Rect(12.5, 20, 300, 200));
    EXPECT_NE(*copy, d);
}

// Writes whatever a test asks under the description's class name.
class ForgedCrop : public vx::Coding {
public:
    // Must be set before encoding, since calling an empty std::function throws.
    std::function<void(vx::KeyedArchiver&)> body;
    // Borrowing this name leads the unarchiver to the real class, so its decoder meets whatever
    // fields the body wrote.
    std::string className() const override { return "VXCropDescription"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override { body(c); }
};

class CropArchive : public ::testing::Test {
protected:
    void SetUp() override { VXCropDescription::registerArchiveClasses(registry); }
    vx::Result<std::shared_ptr<VXCropDescription>> decode(const vx::Coding& root) {
        auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(&root);
        EXPECT_TRUE(bytes);
        return vx::KeyedUnarchiver::unarchiveObjectOfClass<VXCropDescription>(*bytes, registry);
    }
    vx::Result<std::shared_ptr<VXCropDescription>> decodeForged(std::function<void(vx::KeyedArchiver&)> body) {
        ForgedCrop forged;
        forged.body = std::move(body);
        return decode(forged);
    }
    vx::ClassRegistry registry;
};

TEST_F(CropArchive, RoundTripsEveryField) {
    VXCropDescription d = VXCropDescription::descriptionForImageSize({6000, 4000});
    d.setGuidesType(1);
    d.setRotation(-0.125);
    d.setAspectRatio(VXAspectRatioOriginal);
    d.setCropRect(vx::Rect(12.5, 20.25, 3000.5, 2000));
    auto back = decode(d);
    ASSERT_TRUE(back) << back.error().toString();
    EXPECT_EQ(**back, d);

    // The keys as stored.
    vx::KeyedArchiver archiver;
    archiver.encodeRootObject(&d);
    auto value = archiver.archiveValue();
    ASSERT_TRUE(value);
    // Entry 0 of a keyed archive's object table is the null placeholder, so the root's fields sit
    // at entry 1.
    const vx::Dictionary& fields = *value->dictionary()->find("$objects")->array()->at(1).dictionary();
    EXPECT_EQ(*fields.find("imageSize")->string(), "{6000, 4000}");
    EXPECT_EQ(*fields.find("cropRect")->string(), "{{12.5, 20.25}, {3000.5, 2000}}");
    EXPECT_EQ(fields.find("rotation")->toDouble(), -0.125);
    EXPECT_EQ(fields.find("guidesType")->toInt64(), 1);
}

TEST_F(CropArchive, MissingKeysAreZeroAndUnusableNumbersAreRefused) {
    auto partial = decodeForged([](vx::KeyedArchiver& a) {
        a.encodeSize({400, 300}, "imageSize");
        a.encodeRect({0, 0, 200, 100}, "cropRect");
        a.encodeDouble(0.5, "rotation");
    });
    ASSERT_TRUE(partial);
    EXPECT_EQ((*partial)->guidesType(), 0);
    EXPECT_EQ((*partial)->aspectRatio(), VXAspectRatioFreeform);
    EXPECT_EQ((*partial)->cropRect(), vx::Rect(0, 0, 200, 100));
    EXPECT_EQ((*partial)->rotation(), 0.5);

    // A crop turned inside its image may reach past the unturned bounds.
    EXPECT_TRUE(decodeForged([](vx::KeyedArchiver& a) {
        // The rect runs from x = -40 to 440 on an image 400 wide. Its width of 480 is still below
        // the diagonal of 500, and its centre (200, 150) is the image's own.
        a.encodeSize({400, 300}, "imageSize");
        a.encodeRect({-40, 100, 480, 100}, "cropRect");
        a.encodeDouble(0.3, "rotation");
    }));

    // A NaN fails the whole decode; it is not replaced by the 0 that a missing key gets.
    EXPECT_FALSE(decodeForged([](vx::KeyedArchiver& a) { a.encodeDouble(NAN, "rotation"); }));
    struct Case {
        const char* what;
        vx::Size imageSize;
        vx::Rect cropRect;
    };
    // Each of these would have the crop allocate far more than the image.
    const Case outside[] = {
        {"sides longer than the diagonal", {400, 300}, {0, 0, 40000, 30000}},
        {"centre beyond the image", {400, 300}, {1e6, 1e6, 100, 100}},
        {"centre before the image", {400, 300}, {-500, 0, 100, 100}},
        {"a crop of no image", {0, 0}, {0, 0, 4000, 3000}},
        {"an image above the pixel ceiling", {1e6, 1e6}, {0, 0, 1e6, 1e6}},
    };
    // For the 400 by 300 rows the diagonal is 500, far below a side of 40000, and the rect at
    // (-500, 0) has its centre at x = -450. In the last row the crop equals its image, so only the
    // count of 1e12 pixels can have it refused.
    for (const auto& c : outside)
        EXPECT_FALSE(decodeForged([&](vx::KeyedArchiver& a) {
            a.encodeSize(c.imageSize, "imageSize");
            a.encodeRect(c.cropRect, "cropRect");
        })) << c.what;
    EXPECT_FALSE(decodeForged([](vx::KeyedArchiver& a) { a.encodeSize({-400, 300}, "imageSize"); }));
    // The key is written twice, as text that is no rect and then as a number. Whichever of them
    // the decoder finds, it has no rectangle to read and must refuse.
    EXPECT_FALSE(decodeForged([](vx::KeyedArchiver& a) { a.encodeString("wide", "cropRect"); a.encodeDouble(1, "cropRect"); }));
}

}  // namespace
