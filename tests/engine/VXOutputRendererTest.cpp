/*
 * Checks how a request turns an image into an output bitmap. The request's depth rule, region,
 * size and colour space are set against the depth and colour space passed for the source, and the
 * bitmap is then examined for bits, dimensions and profile name. A result converts to false on
 * failure, so the tests assert it before they dereference it.
 */
#include "engine/VXOutputRenderer.h"

#include "engine/VXImage.h"
#include "platform/ColorSpace.h"

#include "VXImageTestAccess.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<VXImage> grey(std::uint64_t width, std::uint64_t height) {
    return makeImage(width, height, [](auto, auto) { return std::array<float, 4>{1, 0.5f, 0.5f, 0.5f}; });
}

}  // namespace

// Each road's rule reaches the written bitmap: the source's depth, the
// source's capped, or a depth of the caller's own.
TEST(VXOutputRenderer, TheCallersDepthRuleGivesTheWrittenDepth) {
    using Rule = VXOutputRenderer::DepthRule;
    struct Case {
        const char* name;
        Rule rule;
        std::int64_t sourceDepth;
        std::size_t written;
    } cases[] = {
        {"the source's 16", Rule::sourceDepth(), 16, 16},
        {"the source's 8", Rule::sourceDepth(), 8, 8},
        {"float capped at 16", Rule::sourceDepthAtMost(16), 32, 16},
        {"8 under the cap", Rule::sourceDepthAtMost(16), 8, 8},
        {"16 asked of an 8-bit source", Rule::fixed(16), 8, 16},
        {"8 asked of a float source", Rule::fixed(8), 32, 8},
    };
    // Source depth and rule vary independently, so a rule that ignored its cap or its fixed value
    // would fail at least one row.
    for (const Case& c : cases) {
        VXOutputRenderer::Request request;
        request.depth = c.rule;
        auto bitmap =
            VXOutputRenderer::bitmapForOutput(grey(4, 3), c.sourceDepth, VXExportColorSpace::Working, request);
        ASSERT_TRUE(bitmap) << c.name;
        EXPECT_EQ((*bitmap)->bitsPerComponent, c.written) << c.name;
        EXPECT_EQ((*bitmap)->width, 4u) << c.name;
        EXPECT_EQ((*bitmap)->height, 3u) << c.name;
    }
}

TEST(VXOutputRenderer, ARegionIsCutAtTheSizeAskedAndTheColourSpaceFollowsTheRequestOrTheSource) {
    VXOutputRenderer::Request request;
    request.depth = VXOutputRenderer::DepthRule::fixed(8);
    // The region is 4 × 2 and so is the size asked, so the cut involves no scaling. Both differ
    // from the 8 × 6 source, which shows that the region was applied.
    request.region = vx::Rect(2, 1, 4, 2);
    request.size = vx::Size(4, 2);
    request.colorSpace = VXExportColorSpace::SRGB;
    auto cut = VXOutputRenderer::bitmapForOutput(grey(8, 6), 8, VXExportColorSpace::ProPhoto, request);
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)->width, 4u);
    EXPECT_EQ((*cut)->height, 2u);
    EXPECT_NE((*cut)->colorSpace->description().find("sRGB"), std::string::npos);

    // A fresh request names no region, size or colour space, so the whole 8 × 6 image comes back
    // in the source's ProPhoto.
    request = {};
    auto whole = VXOutputRenderer::bitmapForOutput(grey(8, 6), 8, VXExportColorSpace::ProPhoto, request);
    ASSERT_TRUE(whole);
    EXPECT_EQ((*whole)->width, 8u);
    EXPECT_EQ((*whole)->height, 6u);
    EXPECT_NE((*whole)->colorSpace->description().find("ProPhoto"), std::string::npos);
}

TEST(VXOutputRenderer, NothingToRenderIsAnErrorNotAnEmptyBitmap) {
    VXOutputRenderer::Request request;
    EXPECT_FALSE(VXOutputRenderer::renderForOutput(nullptr, request));
    EXPECT_FALSE(VXOutputRenderer::bitmapForOutput(nullptr, 8, VXExportColorSpace::Working, request));
}
