#include "VXMaskTestSupport.h"

#include "engine/VXCropDescription.h"
#include "platform/Bitmap.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace {

using MaskGradient = MaskFixture;

// 64 × 64, centre (32, 32), length 0.25 × 64 = 16: rows (tilt 0) or columns
// (tilt π/2) at offset k from the centre line read round(((k + 16) / 32) × 255).
TEST_F(MaskGradient, PreviewRisesAlongTheTilt) {
    auto mask = makeMask(64, 64);
    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0, 0.25, 1);
    EXPECT_TRUE(mask->gradientMode());
    EXPECT_FALSE(mask->isDrawing());
    EXPECT_EQ(mask->data(), mask->sessionData());
    const struct {
        int row;
        std::uint8_t value;
    } rows[] = {{63, 0}, {48, 0}, {40, 64}, {33, 120}, {32, 128}, {24, 191}, {16, 255}, {0, 255}};
    for (auto r : rows)
        for (std::size_t x : {0u, 31u, 63u}) EXPECT_EQ(at(mask->data(), *mask, x, r.row), r.value) << r.row;
    // The mask itself is untouched until the gradient is applied.
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(64 * 64, 0));
    EXPECT_EQ(plane(mask->nonGradientData(), *mask), std::vector<std::uint8_t>(64 * 64, 0));

    // A later call replaces the preview.
    mask->generateGradientAtRelativePoint({0.5, 0.5}, M_PI / 2, 0.25, 1);
    for (auto r : rows) {
        if (r.row == 0) continue;
        const std::size_t column = 64 - std::size_t(r.row);  // rising to the right
        for (std::size_t y : {0u, 40u, 63u}) EXPECT_EQ(at(mask->data(), *mask, column, y), r.value) << column;
    }
    endTurn();
    auto seen = postsOf(*mask);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].userInfo.empty());
    mask->discardGradient();
}

TEST_F(MaskGradient, ScreensOverTheMask) {
    // Over a full mask every value stays 255.
    auto full = makeMask(32, 32);
    full->invert();
    full->generateGradientAtRelativePoint({0.3, 0.6}, 0.7, 0.2, 1);
    EXPECT_EQ(plane(full->data(), *full), std::vector<std::uint8_t>(32 * 32, 255));
    full->discardGradient();

    // Opacity 0 leaves the preview equal to the mask.
    auto mask = makeMask(64, 48);
    stroke(*mask, {{0.2, 0.3}, {0.7, 0.6}});
    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0.3, 0.5, 0);
    EXPECT_EQ(plane(mask->data(), *mask), committed(*mask));
    mask->discardGradient();

    // Zero length or a tilt that is not a number still gives bytes.
    mask->generateGradientAtRelativePoint({0.5, 0.5}, NAN, 0, 1);
    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0, 0, 1);
    EXPECT_EQ(at(mask->data(), *mask, 0, 0), 255);
    mask->discardGradient();
}

TEST_F(MaskGradient, ApplyIsOneUndoStepAndDiscardIsNone) {
    auto mask = makeMask(53, 41);
    mask->setBrushRadius(8);
    stroke(*mask, {{0.9, 0.1}, {1.0, 0.0}, {0.2, 0.8}});
    undo.removeAllActions();
    const auto before = committed(*mask);

    mask->generateGradientAtRelativePoint({0.4, 0.5}, 0.5, 0.3, 0.8);
    mask->generateGradientAtRelativePoint({0.6, 0.5}, 0.2, 0.3, 0.8);
    const auto preview = plane(mask->data(), *mask);
    mask->applyGradient();
    endTurn();
    EXPECT_FALSE(mask->gradientMode());
    EXPECT_EQ(committed(*mask), preview);
    EXPECT_EQ(plane(mask->nonGradientData(), *mask), preview);
    EXPECT_EQ(plane(mask->sessionData(), *mask), std::vector<std::uint8_t>(53 * 41, 0));

    undo.undo();
    EXPECT_EQ(committed(*mask), before);  // the last row and column included
    EXPECT_FALSE(undo.canUndo());
    endTurn();
    undo.redo();
    EXPECT_EQ(committed(*mask), preview);

    // Apply without a preview changes nothing.
    undo.removeAllActions();
    mask->applyGradient();
    endTurn();
    EXPECT_EQ(committed(*mask), preview);
    EXPECT_FALSE(undo.canUndo());

    // Discarding drops the preview without an undo step.
    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0, 0.3, 1);
    mask->discardGradient();
    endTurn();
    EXPECT_FALSE(mask->gradientMode());
    EXPECT_FALSE(mask->isGrouping());
    EXPECT_EQ(committed(*mask), preview);
    EXPECT_EQ(plane(mask->data(), *mask), preview);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(MaskGradient, FirstLayerMask) {
    auto mask = makeMask(40, 40);
    mask->setFirstLayerMode(true);
    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0, 0.25, 1);
    // The gradient lies over an emptied mask.
    EXPECT_EQ(at(mask->data(), *mask, 5, 39), 0);
    mask->discardGradient();
    endTurn();
    EXPECT_TRUE(mask->firstLayerMode());
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(1600, 255));
    EXPECT_EQ(plane(mask->data(), *mask), std::vector<std::uint8_t>(1600, 255));
    EXPECT_FALSE(undo.canUndo());

    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0, 0.25, 1);
    mask->applyGradient();
    endTurn();
    EXPECT_FALSE(mask->firstLayerMode());
    EXPECT_EQ(at(mask->committedData(), *mask, 5, 39), 0);
    undo.undo();
    EXPECT_TRUE(mask->firstLayerMode());
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(1600, 255));
}

// ---- Thumbnail ----

std::vector<std::uint8_t> pixels(const vx::Bitmap& b) {
    return std::vector<std::uint8_t>(b.data.get(), b.data.get() + b.byteCount());
}

TEST_F(MaskGradient, ThumbnailOfAFirstLayerMaskIsAGreyFrame) {
    auto mask = makeMask(100, 50);
    mask->setFirstLayerMode(true);
    auto thumb = mask->snapshotScaledToSize({40, 40}, 0, nullptr);  // f = 0.4
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 40u);
    EXPECT_EQ(thumb->height, 20u);
    EXPECT_EQ(thumb->colorModel, vx::Bitmap::ColorModel::Gray);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 40; ++x) {
            const bool frame = x == 0 || y == 0 || x == 39 || y == 19;
            ASSERT_EQ(thumb->data[y * 40 + x], frame ? 0 : 107) << x << ", " << y;
        }
    auto turned = mask->snapshotScaledToSize({40, 40}, 90, nullptr);
    EXPECT_EQ(turned->width, 20u);
    EXPECT_EQ(turned->height, 40u);

    // While a grouping is open the plane itself is shown.
    mask->beginGrouping();
    auto open = mask->snapshotScaledToSize({40, 40}, 0, nullptr);
    EXPECT_EQ(pixels(*open), std::vector<std::uint8_t>(800, 0));
    mask->endGrouping();

    // Nothing to draw: null.
    EXPECT_FALSE(mask->snapshotScaledToSize({0, 0}, 0, nullptr));
    const VXCropDescription emptyCrop = VXCropDescription::descriptionForImageSize({0, 0});
    EXPECT_FALSE(mask->snapshotScaledToSize({40, 40}, 0, &emptyCrop));
}

TEST_F(MaskGradient, ThumbnailSamplesTheMaskAndCropsLikeTheImage) {
    auto mask = makeMask(100, 50);
    // Column x holds 2x + 1; rows alike.
    for (std::int32_t x = 0; x < 100; ++x) write(*mask, {x, 0, x + 1, 50}, std::uint8_t(2 * x + 1));

    auto thumb = mask->snapshotScaledToSize({50, 50}, 0, nullptr);  // f = 0.5
    ASSERT_TRUE(thumb);
    ASSERT_EQ(thumb->width, 50u);
    ASSERT_EQ(thumb->height, 25u);
    for (std::size_t x = 0; x < 50; ++x) EXPECT_EQ(thumb->data[10 * 50 + x], 2 * (2 * x) + 1) << x;

    // The right half of the image (y from the bottom, whole height).
    VXCropDescription crop = VXCropDescription::descriptionForImageSize({100, 50});
    crop.setCropRect({50, 0, 50, 50});
    auto cropped = mask->snapshotScaledToSize({25, 25}, 0, &crop);  // f = 0.5, offset 25
    ASSERT_TRUE(cropped);
    ASSERT_EQ(cropped->width, 25u);
    ASSERT_EQ(cropped->height, 25u);
    for (std::size_t x = 0; x < 25; ++x) EXPECT_EQ(cropped->data[3 * 25 + x], 2 * (2 * (x + 25)) + 1) << x;

    // Turned by the rotation in degrees: 180 reverses the columns.
    auto turned = mask->snapshotScaledToSize({50, 50}, 180, nullptr);
    ASSERT_TRUE(turned);
    for (std::size_t x = 0; x < 50; ++x) EXPECT_EQ(turned->data[10 * 50 + x], thumb->data[14 * 50 + 49 - x]);
}

TEST_F(MaskGradient, ThumbnailWaitsForTheStrokesQueuedBeforeIt) {
    // Strokes write the planes on the image-processing queue; the thumbnail
    // samples them there too (ThreadSanitizer runs check the race), so a
    // thumbnail asked for after the strokes shows all of them.
    auto mask = makeMask(100, 50);
    mask->beginGrouping();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    VXLayerController::imageProcessingQueue()->async([opened] { opened.wait(); });
    const double xs[] = {0.1, 0.5, 0.9};
    for (double x : xs) mask->updateAtRelativePointBrushScalePressure({x, 0.5}, 1, 1);
    std::thread opener([&] {
        // Only so that a reader that does not wait would look too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.set_value();
    });
    auto thumb = mask->snapshotScaledToSize({50, 50}, 0, nullptr);  // f = 0.5: 50 × 25
    opener.join();
    ASSERT_TRUE(thumb);
    for (double x : xs) EXPECT_GT(thumb->data[12 * 50 + std::size_t(x * 49)], 0) << "stroke at " << x;
    drainQueue();
    mask->endGrouping();
    endTurn();
}

}  // namespace
