/*
 * Tests the holder of the image-processing input and the buffers that go with it. setImage()
 * supplies the input and fixes the size of the buffers that makeDummyImage() hands out and
 * freeDummyImage() takes back. Scratch images are a second store, found by key and dropped when a
 * new input arrives. resetCache() clears the input and both stores but leaves the crop, the mask
 * and the camera record in place.
 */
#include "engine/VXPreprocessor.h"

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The mask is only held here; any object stands in for it.
std::shared_ptr<VXMask> fakeMask() {
    // The aliasing constructor with an empty owner gives a pointer that deletes nothing, so the
    // static int is never freed. Each call returns the same address, on which the comparison after
    // resetCache() depends. The result must not be dereferenced, as no VXMask lives there.
    static int token;
    return std::shared_ptr<VXMask>(std::shared_ptr<int>(), reinterpret_cast<VXMask*>(&token));
}

CamData recordWithTemperature(float kelvin) {
    CamData data = VXNeutralCamData();
    data.default_temperature = kelvin;
    return data;
}

TEST(VXPreprocessorTest, FreshPreprocessorHasNothingToHandOut) {
    VXPreprocessor p;
    EXPECT_EQ(p.makeDummyImage(), nullptr);
    EXPECT_EQ(p.cachedImageForKey(VXDenoisedColorPixelsKey, true), nullptr);
    EXPECT_EQ(p.cachedImageForKey(VXDenoisedColorPixelsKey, false), nullptr);
    const CamData zero{};
    // The record is copied into a local first, because memcmp needs an address to read from.
    const CamData held = p.camData();
    EXPECT_EQ(std::memcmp(&held, &zero, sizeof zero), 0);
    EXPECT_STREQ(VXDenoisedColorPixelsKey, "VXDenoisedColorPixels");
    EXPECT_STREQ(VXRawPreprocessedPixelsKey, "VXRawPreprocessedPixels");
}

TEST(VXPreprocessorTest, BuffersAreRecycledOnlyAtTheInputsSize) {
    VXPreprocessor p;
    auto input = std::make_shared<VXImage>(100, 50);
    input->data()[0] = 0.75f;
    p.setImage(input, nullptr, {400, 200}, {10, 20, 100, 50}, VXNeutralCamData());

    auto first = p.makeDummyImage();
    ASSERT_TRUE(first);
    EXPECT_NE(first, input);
    EXPECT_NE(first->data(), input->data());
    EXPECT_EQ(first->imageWidth(), 100u);
    EXPECT_EQ(first->imageHeight(), 50u);
    // Its pixels are the caller's to write: the input's are not copied into it.
    first->data()[100 * 50 * 4 - 1] = 0.5f;
    EXPECT_EQ(input->data()[0], 0.75f);

    // The second free must find the buffer already in the pool. Otherwise two later calls would
    // receive the same pixels and overwrite each other's work.
    p.freeDummyImage(first);
    p.freeDummyImage(first);  // freed twice, handed out once
    EXPECT_EQ(p.makeDummyImage(), first);
    EXPECT_NE(p.makeDummyImage(), first);

    // A 50 × 100 buffer holds as many pixels as the 100 × 50 input but is refused, so width and
    // height are compared and not the byte count. Null is ignored.
    p.freeDummyImage(std::make_shared<VXImage>(50, 100));
    p.freeDummyImage(std::make_shared<VXImage>(100, 49));
    p.freeDummyImage(nullptr);
    EXPECT_EQ(p.recycledImageCount(), 0u);

    // A buffer of the old input is not reused after the input changes size.
    auto old = p.makeDummyImage();
    // The buffer is taken before the input changes and given back after it, so the size check has
    // to use the current input, 20 × 10.
    p.setImage(std::make_shared<VXImage>(20, 10), nullptr, {20, 10}, {0, 0, 20, 10}, VXNeutralCamData());
    p.freeDummyImage(old);
    EXPECT_EQ(p.recycledImageCount(), 0u);
    EXPECT_EQ(p.makeDummyImage()->imageWidth(), 20u);
}

TEST(VXPreprocessorTest, ScratchImagesAreSharedByKeyUntilTheInputChanges) {
    VXPreprocessor p;
    p.setImage(std::make_shared<VXImage>(8, 4), nullptr, {8, 4}, {0, 0, 8, 4}, VXNeutralCamData());
    auto a = p.cachedImageForKey(VXRawPreprocessedPixelsKey, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(p.cachedImageForKey(VXRawPreprocessedPixelsKey, true), a);
    EXPECT_EQ(p.cachedImageForKey(VXRawPreprocessedPixelsKey, false), a);
    EXPECT_EQ(p.cachedImageForKey(VXDenoisedColorPixelsKey, false), nullptr);

    // The new input has the same size as the old one, yet the scratch image goes: its contents
    // belong to the previous pixels.
    p.setImage(std::make_shared<VXImage>(8, 4), nullptr, {8, 4}, {0, 0, 8, 4}, VXNeutralCamData());
    EXPECT_EQ(p.cachedImageForKey(VXRawPreprocessedPixelsKey, false), nullptr);

    // Not kept: none is made, one already there is still handed out.
    auto kept = p.cachedImageForKey(VXRawPreprocessedPixelsKey, true);
    p.setKeepsScratchImages(false);
    EXPECT_EQ(p.cachedImageForKey(VXDenoisedColorPixelsKey, true), nullptr);
    EXPECT_EQ(p.cachedImageForKey(VXDenoisedColorPixelsKey, false), nullptr);
    EXPECT_EQ(p.cachedImageForKey(VXRawPreprocessedPixelsKey, true), kept);
    p.setKeepsScratchImages(true);
    EXPECT_TRUE(p.cachedImageForKey(VXDenoisedColorPixelsKey, true));
}

TEST(VXPreprocessorTest, ResetKeepsCropMaskAndCameraRecord) {
    VXPreprocessor p;
    auto crop = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({400, 200}));
    p.setCropDescription(crop);
    p.setMask(fakeMask());
    auto blend = std::make_shared<VXImage>(100, 50);
    p.setImage(std::make_shared<VXImage>(100, 50), blend, {400, 200}, {10, 20, 100, 50}, recordWithTemperature(5000));
    EXPECT_EQ(p.blendImage(), blend);
    EXPECT_EQ(p.originalSize(), (vx::Size{400, 200}));
    EXPECT_EQ(p.cropRect(), (vx::Rect{10, 20, 100, 50}));
    // Puts one buffer into the pool, and the next line makes one scratch image, so that the reset
    // has something to clear in both stores.
    p.freeDummyImage(p.makeDummyImage());
    p.cachedImageForKey("k", true);

    p.resetCache();
    EXPECT_EQ(p.image(), nullptr);
    EXPECT_EQ(p.blendImage(), nullptr);
    EXPECT_EQ(p.originalSize(), vx::Size());
    EXPECT_EQ(p.cropRect(), vx::Rect());
    EXPECT_EQ(p.recycledImageCount(), 0u);
    EXPECT_EQ(p.cachedImageForKey("k", false), nullptr);
    EXPECT_EQ(p.makeDummyImage(), nullptr);
    EXPECT_EQ(p.cropDescription(), crop);
    EXPECT_EQ(p.mask(), fakeMask());
    EXPECT_EQ(p.camData().default_temperature, 5000);
}

TEST(VXPreprocessorTest, SwappedOutInputStillGivesAFullBuffer) {
    VXPreprocessor p;
    auto input = std::make_shared<VXImage>(16, 8);
    // Swapping leaves the input without pixels in memory but with its size. makeDummyImage() needs
    // the size alone, so it gives a full buffer and does not bring the input back, as the last
    // check confirms.
    ASSERT_TRUE(input->swap());
    ASSERT_EQ(input->data(), nullptr);
    p.setImage(input, nullptr, {16, 8}, {0, 0, 16, 8}, VXNeutralCamData());
    auto out = p.makeDummyImage();
    ASSERT_TRUE(out);
    ASSERT_NE(out->data(), nullptr);
    EXPECT_EQ(out->imageWidth(), 16u);
    out->data()[16 * 8 * 4 - 1] = 1.0f;  // the whole buffer is writable
    EXPECT_EQ(input->data(), nullptr);
}

}  // namespace
