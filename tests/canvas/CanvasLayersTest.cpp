// The canvas's layers: configuration, picture sizes, the preview overlay,
// quick compare, shadows, the informative overlay, and the layer model itself.
#include "CanvasTestSupport.h"

#include "support/WaitLimit.h"
#include "ui/canvas/CanvasLayer.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/display/PlainDisplayLayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vx::canvas::test {
namespace {

class CanvasLayersTest : public CanvasTest {};

// Pictures over the limit shrink by sqrt(4000000 / pixels) on both sides and are rounded. For 6000
// x 4000 the factor is about 0.408, giving 2449.5 by 1632.99 and so 2449 x 1633. For 4000 x 1001
// it is about 0.9995, giving 3998 x 1000. A size within the limit comes back untouched with its
// fractions, and an empty one stays empty.
TEST_F(CanvasLayersTest, FittingSizeLimitsPicturesToFourMillionPixels) {
    struct Case {
        Size in;
        bool limit;
        Size out;
    } cases[] = {
        {{6000, 4000}, true, {2449, 1633}},
        {{2000, 2000}, true, {2000, 2000}},
        {{2000.9, 2000.9}, true, {2000.9, 2000.9}},  // whole pixels decide
        {{4000, 1001}, true, {3998, 1000}},
        {{6000, 4000}, false, {6000, 4000}},
        {{0, 0}, true, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VXImageView::fittingSizeForSizeWithLimit(c.in, c.limit), c.out) << c.in.width << " " << c.limit;
}

TEST_F(CanvasLayersTest, ProbeModelsDecideTheLimit) {
    using Models = std::optional<std::vector<std::string>>;
    // One model outside the limited kind is enough to lift the limit, even next to a limited one.
    EXPECT_FALSE(VXImageView::pictureSizeLimitForModels(Models({"Intel HD Graphics 3000", "Mesa llvmpipe"})));
    // An empty list keeps the limit, as does a probe without an answer below: full size needs a
    // model that is known to allow it.
    EXPECT_TRUE(VXImageView::pictureSizeLimitForModels(Models(std::vector<std::string>{})));
    EXPECT_TRUE(VXImageView::pictureSizeLimitForModels(Models({"Intel HD Graphics 3000", "Intel HD Graphics 3900"})));
    EXPECT_TRUE(VXImageView::pictureSizeLimitForModels(std::nullopt));

    // The probe runs once per process, on the first picture size asked.
    int asked = 0;
    VXImageView::setGraphicsModelProbe([&] {
        ++asked;
        return Models({"AMD Radeon"});
    });
    // The answer is held for the process, so an earlier canvas may already have fixed it; without
    // the reset the new probe might never be asked.
    VXImageView::resetGraphicsProbe();
    VXImageView v;
    // The reported model lifts the limit, so the size comes back whole. The second call must use
    // the stored answer, which the count of 1 confirms.
    EXPECT_EQ(v.fittingSizeForSize({6000, 4000}), (Size{6000, 4000}));
    EXPECT_EQ(v.fittingSizeForSize({6000, 4000}), (Size{6000, 4000}));
    EXPECT_EQ(asked, 1);
}

// Follows one canvas through several images. The delegate's list of picture requests grows along
// the way, so the counts below depend on the order of the steps.
TEST_F(CanvasLayersTest, ConfiguringKeepsTheLastReportedScaleAndAsksForOneWholePicture) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {6000, 4000});
    // No report yet: display scale 2.
    EXPECT_DOUBLE_EQ(displayScale(*v), 2.0);
    ASSERT_EQ(d.tiles.size(), 1u);
    EXPECT_EQ(d.tiles[0].rect, Rect(0, 0, 6000, 4000));
    // The picture is asked for at the limited size while the rectangle still covers the full
    // image, so the layer stretches it.
    EXPECT_EQ(d.tiles[0].size, (Size{2449, 1633}));
    EXPECT_FALSE(d.tiles[0].original);
    EXPECT_NE(v->croppedImageLayer()->contents(), nullptr);
    EXPECT_TRUE(v->croppedImageLayer()->shadow().pathIsBounds);

    // A scale set by hand survives a new image: 0.5 stays 0.5 although the image is half as large,
    // and only the bounds follow.
    v->setScale(0.5);
    v->configureForImageSize({3000, 2000}, nullptr);
    EXPECT_DOUBLE_EQ(displayScale(*v), 0.5);
    EXPECT_EQ(v->croppedImageLayer()->bounds(), Rect(0, 0, 3000, 2000));

    // A fit canvas fits the new image.
    v->fitToContainerAnimated(false);
    // With 30 points free on each side, 740 x 540 exactly fills an 800 x 600 canvas at scale 1. A
    // canvas that kept its old scale would not arrive at 1.
    v->configureForImageSize({740, 540}, nullptr);
    EXPECT_DOUBLE_EQ(displayScale(*v), 1.0);

    // The original: its own picture, asked with YES; nil empties the cropped layer.
    v->configureForOriginalImageSize({6000, 4000});
    // Three requests came from the three processed images so far, and the fourth is for the
    // original.
    ASSERT_EQ(d.tiles.size(), 4u);
    EXPECT_TRUE(d.tiles[3].original);
    EXPECT_NE(v->originalImageLayer()->contents(), nullptr);
    EXPECT_TRUE(v->originalImageLayer()->isHidden());
    v->configureForOriginalImage(nullptr);
    EXPECT_EQ(v->croppedImageLayer()->contents(), nullptr);

    // A nil picture leaves the layer empty.
    d.tile = nullptr;
    v->configureForImageSize({100, 100}, nullptr);
    EXPECT_EQ(v->croppedImageLayer()->contents(), nullptr);
}

// The numbers select the canvas mode. The same image is set again after each change, because the
// mode at the time of setting decides whether the overlay shows it.
TEST_F(CanvasLayersTest, PreviewOverlayFollowsModeAndDragging) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {4000, 3000});
    v->setScale(1);
    auto image = solidImage(4, 4, 1, 0, 0);

    v->setMode(1);
    v->setPreviewImage(image);
    EXPECT_TRUE(v->previewLayerHidden());
    EXPECT_TRUE(v->croppedImageLayer()->isHidden());  // crop mode shows the original instead

    v->setMode(2);
    v->setPreviewImage(image);
    // In this mode the image is kept but not shown, so storing and showing are checked apart.
    EXPECT_EQ(v->previewImage(), image);
    EXPECT_TRUE(v->previewLayerHidden());
    EXPECT_FALSE(v->croppedImageLayer()->isHidden());

    v->setMode(0);
    v->setPreviewImage(image);
    EXPECT_FALSE(v->previewLayerHidden());
    // The overlay takes the place of the picture: exactly one of the two is visible, and removing
    // the preview must bring the picture back.
    EXPECT_TRUE(v->croppedImageLayer()->isHidden());
    EXPECT_EQ(v->displayLayer()->image(), image);
    // The last sublayer is the topmost, so the preview covers everything else on the canvas.
    EXPECT_EQ(v->rootLayer()->sublayers().back(), v->previewLayer());

    v->setPreviewImage(nullptr);
    EXPECT_TRUE(v->previewLayerHidden());
    EXPECT_FALSE(v->croppedImageLayer()->isHidden());
    EXPECT_EQ(v->displayLayer()->image(), nullptr);

    // Dragging outside draw mode: not stored, hidden; in draw mode: shown.
    v->setDragging(true);
    auto other = solidImage(4, 4, 0, 0, 1);
    v->setPreviewImage(other);
    EXPECT_NE(v->previewImage(), other);
    EXPECT_TRUE(v->previewLayerHidden());
    // Dragging is still on here; the mode alone makes the difference.
    v->setMode(3);
    v->setPreviewImage(other);
    EXPECT_EQ(v->previewImage(), other);
    EXPECT_FALSE(v->previewLayerHidden());
}

TEST_F(CanvasLayersTest, ScaleToFillWhenMagnifiedBeyondOneDevicePixel) {
    struct Case {
        double cs, displayScale;
        bool fill;
    } cases[] = {{1, 1, false}, {1, 1.5, true}, {2, 1, false}, {2, 2.5, true}, {2, 0.5, false}};
    for (const Case& c : cases) {
        RecordingDelegate d;
        auto v = makeCanvas(d, {0, 0, 800, 600}, {4000, 3000}, c.cs);
        v->setScale(c.displayScale);
        v->setPreviewImage(solidImage(2, 2, 1, 1, 1));
        EXPECT_EQ(v->displayLayer()->scaleToFill(), c.fill) << c.cs << " " << c.displayScale;
    }
}

TEST_F(CanvasLayersTest, QuickCompareShowsTheOriginalCutOnlyOverAPreview) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {4000, 3000});
    d.originalPreview = solidImage(2, 2, 0.1f, 0.1f, 0.1f);
    // Without a preview there is nothing to swap, so comparing must not bring up the overlay by
    // itself.
    v->setCompareVisible(true);
    EXPECT_TRUE(v->previewLayerHidden());

    auto processed = solidImage(2, 2, 0.9f, 0.9f, 0.9f);
    v->setPreviewImage(processed);
    v->setCompareVisible(true);
    EXPECT_FALSE(v->previewLayerHidden());
    EXPECT_EQ(v->displayLayer()->image(), d.originalPreview);
    // Ending the comparison brings back the very same processed image, so it has to be kept aside
    // while the original is shown.
    v->setCompareVisible(false);
    EXPECT_EQ(v->displayLayer()->image(), processed);
}

// A delegate whose whole-photo pictures are made on the picture queue; the
// first one waits there until the test lets it go.
class BackgroundPictureDelegate : public RecordingDelegate {
public:
    // Releases a maker that still waits when an ASSERT leaves the test early; it would otherwise
    // block the picture queue for good.
    ~BackgroundPictureDelegate() override { letFirstGo(); }
    TileMaker imageViewTileMakerForRectSizeOriginalSource(VXImageView*, Rect, Size size, bool) override {
        // Which maker is the first is settled when it is asked for, not when it runs, so the plain
        // counter is not touched by the queue's thread.
        const bool first = ++makers == 1;
        return [this, size, first] {
            if (first) {
                // Set on the queue's thread and read by the test's, hence atomic.
                firstStarted = true;
                std::unique_lock lock(mutex_);
                // The predicate covers a release that comes before the wait as well as a spurious
                // wake-up.
                released_.wait(lock, [this] { return letGo_; });
            }
            return solidImage(int(size.width), int(size.height), 0.5f, 0.5f, 0.5f);
        };
    }
    void letFirstGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        released_.notify_all();
    }
    int makers = 0;
    std::atomic<bool> firstStarted{false};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool letGo_ = false;
};

// Two images are configured in turn while the picture of the first is held back. The outcome must
// depend on which image is newest, not on which picture is finished first.
TEST_F(CanvasLayersTest, APictureMadeOffTheMainThreadShowsOnlyIfNoNewerImageCameSince) {
    BackgroundPictureDelegate d;
    VXImageView v;
    v.setDelegate(&d);
    v.setBounds({0, 0, 800, 600});
    // The first image's picture is held on the queue: its layer shows nothing meanwhile.
    v.configureForImageSize({40, 30}, nullptr);
    // Even with the main queue drained nothing may appear, because the maker has not returned yet.
    MainQueue::runUntilIdle();
    EXPECT_TRUE(v.picturesPending());
    EXPECT_FALSE(v.croppedImageLayer()->contents());
    bool ready = false;
    // Registered while the first picture is pending, so it must carry over to the second one
    // rather than be lost with the first.
    v.whenPicturesReady([&] { ready = true; });
    // Every picture the layer ever shows from here on.
    std::vector<int> shownWidths;
    // Records what the layer holds at each redraw, so even a brief appearance of the 40-pixel
    // picture would be caught, not just a wrong final state.
    v.setNeedsDisplayHandler([&] {
        if (const auto& shown = v.croppedImageLayer()->contents()) shownWidths.push_back(shown->width());
    });
    // A newer image while the first one's picture is being made; that one arrives late.
    const auto deadline = vx::test::waitDeadline();
    // The maker must be running before the newer image arrives; otherwise the test would not cover
    // a picture that is already being made. The deadline is shared with the loop below, so a hang
    // ends as a failure.
    while (!d.firstStarted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(d.firstStarted);
    v.configureForImageSize({60, 20}, nullptr);
    // Released only after the newer image is configured. In the other order the first picture
    // would still be the current one and could rightly be shown.
    d.letFirstGo();
    while (v.picturesPending() && std::chrono::steady_clock::now() < deadline) {
        // Finished pictures are handed back through the main queue, so it has to be run here for
        // the wait to end.
        MainQueue::runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(d.makers, 2);
    EXPECT_FALSE(v.picturesPending());
    EXPECT_TRUE(ready) << "readiness waits for the newest picture";
    const auto& picture = v.croppedImageLayer()->contents();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 60);
    EXPECT_EQ(picture->height(), 20);
    // Nothing of the first image comes afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    MainQueue::runUntilIdle();
    EXPECT_EQ(v.croppedImageLayer()->contents(), picture);
    EXPECT_EQ(std::count(shownWidths.begin(), shownWidths.end(), 40), 0) << "the first image's picture never shows";
    // The handler refers to shownWidths, which is destroyed before the canvas, so it is removed
    // first.
    v.setNeedsDisplayHandler({});
}

// The shadow must fall to the lower right for the viewer at each quarter turn, so its logical
// direction turns against the canvas. With y up, (1, -1) is right and down, and 450 degrees counts
// as 90.
TEST_F(CanvasLayersTest, ShadowsFollowRotationScaleAndTheDisabledFlag) {
    struct Case {
        double rotation;
        Point m;
    } cases[] = {{0, {1, -1}}, {90, {-1, -1}}, {180, {-1, 1}}, {270, {1, 1}}, {450, {-1, -1}}};
    for (const Case& c : cases) EXPECT_EQ(VXImageView::shadowOffsetMultiplier(c.rotation), c.m) << c.rotation;

    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {4000, 3000});
    v->setScale(0.5);
    v->setFrameCenterRotation(180);
    const CanvasShadow image = v->croppedImageLayer()->shadow();
    // The picture's layer is itself scaled, so its shadow is divided by the scale to keep its
    // shown size: 4 / 0.5 = 8. The preview layer is not scaled and keeps 4, as its offset below
    // shows.
    EXPECT_DOUBLE_EQ(image.radius, 8);
    EXPECT_EQ(image.offset, (Point{-8, 8}));
    EXPECT_DOUBLE_EQ(image.opacity, 1);
    EXPECT_EQ(v->originalImageLayer()->shadow().radius, 8);
    EXPECT_EQ(v->previewLayer()->shadow().offset, (Point{-4, 4}));
    // Switching shadows off works through the opacity and must reach all three layers that carry
    // one.
    v->setShadowDisabled(true);
    for (const auto& layer : {v->croppedImageLayer(), v->originalImageLayer(), v->previewLayer()})
        EXPECT_DOUBLE_EQ(layer->shadow().opacity, 0);
}

TEST_F(CanvasLayersTest, InformativeOverlayIsPlacedByRelativeSizeAndBottomCentre) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 1200, 1000}, {1001, 801});
    v->setScale(1);
    // The odd image size tests the whole-pixel rule: half of 1001 x 801 is 500.5 x 400.5, and the
    // layer becomes 500 x 400.
    v->setInformativeOverlayView(VXImageView::InformativeOverlay{{0.5, 0.5}, {0.5, 0.5}});
    const auto layer = v->informativeLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->bounds(), Rect(0, 0, 500, 400));
    // With y up, an anchor at y 0 is the bottom edge, so the overlay is placed by its bottom
    // centre.
    EXPECT_EQ(layer->anchorPoint(), (Point{0.5, 0}));
    const Rect f = layer->frame();
    // The frame must start on whole coordinates even though half of an odd size does not.
    EXPECT_EQ(f.x(), std::floor(f.x()));
    EXPECT_EQ(f.y(), std::floor(f.y()));
    EXPECT_EQ(layer->superlayer(), v->rootLayer().get());
    v->setInformativeOverlayView(std::nullopt);
    EXPECT_EQ(v->informativeLayer(), nullptr);
    // The local pointer keeps the layer alive, so it can be checked that it left the tree and was
    // not merely forgotten by the canvas.
    EXPECT_FALSE(layer->isInTree());
}

TEST_F(CanvasLayersTest, DrawingCallbackAsksForTheClipAtTheShownSize) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {4000, 3000}, 2);
    v->setScale(0.5);  // layer scale 0.25
    // Building the canvas already asked for a picture, so the list is cleared to count only what
    // drawing asks for.
    d.tiles.clear();
    VXImageView::DrawContext context;
    context.clip = {100, 200, 400, 300};
    Rect drawnInto;
    context.drawPicture = [&](const std::shared_ptr<VXImage>&, Rect r) { drawnInto = r; };
    v->drawLayerInContext(*v->croppedImageLayer(), context);
    ASSERT_EQ(d.tiles.size(), 1u);
    // Layer scale 0.25 times content scale 2 is 0.5 device pixels for each image pixel, so the 400
    // x 300 clip needs only 200 x 150.
    EXPECT_EQ(d.tiles[0].size, (Size{200, 150}));
    EXPECT_FALSE(d.tiles[0].original);
    EXPECT_TRUE(context.highQualityInterpolation);
    // The smaller picture is still drawn over the whole clip, which is in image coordinates.
    EXPECT_EQ(drawnInto, context.clip);
    // The root layer shows no photograph, so drawing it must not ask for anything.
    v->drawLayerInContext(*v->rootLayer(), context);
    EXPECT_EQ(d.tiles.size(), 1u);
}

TEST(CanvasLayerModel, FrameConversionAndAnchorChangesKeepTheLayerInPlace) {
    auto root = std::make_shared<CanvasLayer>();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, 800, 600});
    auto layer = std::make_shared<CanvasLayer>();
    root->addSublayer(layer);
    layer->setBounds({0, 0, 400, 200});
    layer->setPosition({300, 200});
    layer->setTransform(CanvasTransform::scale(0.5, 0.5));
    // 400 x 200 at half scale is 200 x 100, and around the default centre anchor at (300, 200) it
    // starts at (200, 150).
    EXPECT_EQ(layer->frame(), Rect(200, 150, 200, 100));
    // The layer's upper right corner lands on the frame's: 200 + 400 * 0.5 = 400 and 150 + 200 *
    // 0.5 = 250. The next line takes the same point back.
    EXPECT_EQ(layer->convertPointToLayer({400, 200}, root.get()), (Point{400, 250}));
    EXPECT_EQ(root->convertPointToLayer({400, 250}, layer.get()), (Point{400, 200}));

    SetAnchorPointAdjustingPosition(*layer, {0.25, 1});
    EXPECT_EQ(layer->frame(), Rect(200, 150, 200, 100));
    // The position moves to where the new anchor already lies in the frame: 200 + 0.25 * 200 = 250
    // and 150 + 1 * 100 = 250. Setting the anchor alone would make the layer jump.
    EXPECT_EQ(layer->position(), (Point{250, 250}));

    // Adding a layer again puts it on top.
    auto other = std::make_shared<CanvasLayer>();
    root->addSublayer(other);
    root->addSublayer(layer);
    EXPECT_EQ(root->sublayers().back(), layer);
    // Adding a layer twice moves it and does not leave a second entry.
    EXPECT_EQ(root->sublayers().size(), 2u);
}

TEST(CanvasLayerModel, PresentationInterpolatesWithTheTimingCurve) {
    EXPECT_NEAR(animationProgress(AnimationTiming::Default, 0.5), 0.8024, 1e-4);
    EXPECT_DOUBLE_EQ(animationProgress(AnimationTiming::Linear, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(animationProgress(AnimationTiming::Default, 1), 1);
    CanvasLayer layer;
    // The layer itself holds the final position from the start; the animation only changes what is
    // presented on the way there.
    layer.setPosition({100, 0});
    CanvasLayer::Animation a;
    a.keyPath = "position";
    a.fromPosition = {0, 0};
    a.toPosition = {100, 0};
    a.beginTime = 10;
    a.timing = AnimationTiming::Linear;
    layer.addAnimation(a, "position");
    // The default duration is 0.2 seconds, so 0.05 seconds after the start at 10 a linear run has
    // covered a quarter of the 100 points.
    EXPECT_NEAR(layer.presentationPosition(10.05).x, 25, 1e-9);
    EXPECT_NEAR(layer.presentation(10.1)->position().x, 50, 1e-9);
    EXPECT_TRUE(layer.isAnimating(10.15));
    // At its end time the animation no longer counts, and the position comes from the layer
    // itself; pruning at the same time removes it.
    EXPECT_DOUBLE_EQ(layer.presentationPosition(10.2).x, 100);
    layer.pruneAnimations(10.2);
    EXPECT_TRUE(layer.animations().empty());
}

TEST(CanvasPictures, PyramidHalvesAndPicksTheLevelAboveTheShownSize) {
    QImage image(101, 60, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(250, 250, 250));
    CanvasPicture picture(image);
    ASSERT_GE(picture.levels().size(), 2u);
    // Odd sizes are halved upwards, 101 to 51, so the last column is not lost.
    EXPECT_EQ(picture.levels()[1].size(), QSize(51, 30));
    // The 2 x 2 mean of one bright and three dark pixels.
    EXPECT_EQ(picture.levels()[1].pixel(0, 0), qRgb((250 + 30 + 2) / 4, (250 + 60 + 2) / 4, (250 + 90 + 2) / 4));
    // The level chosen is the smallest that still covers the asked size, so pictures are only ever
    // reduced from it: 51 covers 40 but not 60. Beyond the full size the full picture is all there
    // is.
    EXPECT_EQ(picture.levelForSize(40, 20).width(), 51);
    EXPECT_EQ(picture.levelForSize(60, 20).width(), 101);
    EXPECT_EQ(picture.levelForSize(500, 500).width(), 101);
}

// Converting a float outside the integer's range is undefined in C++, so samples have to be
// limited before the conversion. Not-a-number fails every comparison and can slip through a simple
// clamp, so it is checked separately.
TEST(CanvasPictures, SamplesBecomeBytesSaturatedAndNotANumberBlack) {
    EXPECT_EQ(PlainDisplayLayer::byteFromSample(0.5f), 128);  // 127.5 rounds to even
    EXPECT_EQ(PlainDisplayLayer::byteFromSample(1e9f), 255);
    EXPECT_EQ(PlainDisplayLayer::byteFromSample(-3.0f), 0);
    EXPECT_EQ(PlainDisplayLayer::byteFromSample(std::nanf("")), 0);
}

}  // namespace
}  // namespace vx::canvas::test
