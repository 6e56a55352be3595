// Zoom limits, fitting, scale setting, panning limits and resizing of the canvas core.
#include "CanvasTestSupport.h"

#include <cmath>

namespace vx::canvas::test {
namespace {

// Tests build their own canvases, with the delegate declared first so that it is destroyed last.
// Two units of scale appear: the display scale is the layer's current scale times the contents
// scale, so at contents scale 2 a display scale of 3 is a current scale of 1.5.
class ImageViewZoomTest : public CanvasTest {};

// The three cases fit 300 divided by the longer image side, capped at 1: 300 / 6000 gives 0.05,
// 300 / 1200 gives 0.25, and 300 / 200 would give 1.5 and so becomes 1.
TEST_F(ImageViewZoomTest, MinScaleFollowsImageSizeAndStopsZoomingOut) {
    struct Case {
        Size image;
        double minScale;
    } cases[] = {{{6000, 4000}, 0.05}, {{200, 150}, 1.0}, {{600, 1200}, 0.25}};
    for (const Case& c : cases) {
        RecordingDelegate d;
        auto v = makeCanvas(d, {0, 0, 800, 600}, c.image);
        EXPECT_DOUBLE_EQ(v->minScale(), c.minScale);
        // Each step multiplies by 0.7, and forty of them would shrink the scale over a million
        // times, so the result rests on the limit and not on the starting scale.
        for (int i = 0; i < 40; ++i) v->zoomOut();
        EXPECT_DOUBLE_EQ(displayScale(*v), c.minScale) << c.image.width;
    }
}

// Thirty points on each side leave 1000 x 700 of the view, or 2000 x 1400 in display units. The
// image allows 2000 / 4000 = 0.5 across and 1400 / 3000 = 0.4667 down. The smaller wins, and half
// of it is the layer's current scale.
TEST_F(ImageViewZoomTest, FitUsesThirtyPointMarginsTimesContentsScaleAndCapsAtThree) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 1060, 760}, {4000, 3000}, 2);
    v->fitToContainerAnimated(false);
    EXPECT_TRUE(v->isFit());
    EXPECT_NEAR(displayScale(*v), 0.4667, 1e-4);
    EXPECT_NEAR(v->currentScale(), 0.2333, 1e-4);
    // Centred in the view.
    EXPECT_DOUBLE_EQ(v->croppedImageLayer()->position().x, 530);
    EXPECT_DOUBLE_EQ(v->croppedImageLayer()->position().y, 380);

    // A fit canvas fits a new image size without another fit call. Here 1400 / 30 would give about
    // 46.7, so the cap of 3 decides.
    v->configureForImageSize({40, 30}, nullptr);
    EXPECT_DOUBLE_EQ(displayScale(*v), 3.0);
}

TEST_F(ImageViewZoomTest, ZoomInAtMaximumComparesLayerUnitsWithDisplayUnits) {
    // cs 1: already at 3, nothing changes and the canvas stays fit.
    RecordingDelegate d1;
    auto v1 = makeCanvas(d1, {0, 0, 1060, 760}, {40, 30}, 1);
    v1->fitToContainerAnimated(false);
    ASSERT_DOUBLE_EQ(displayScale(*v1), 3.0);
    v1->zoomIn();
    EXPECT_TRUE(v1->isFit());
    EXPECT_DOUBLE_EQ(displayScale(*v1), 3.0);
    EXPECT_TRUE(v1->croppedImageLayer()->animations().empty());

    // cs 2: the display-unit clamp differs from the layer-unit transform, so it is applied again.
    RecordingDelegate d2;
    auto v2 = makeCanvas(d2, {0, 0, 1060, 760}, {40, 30}, 2);
    v2->fitToContainerAnimated(false);
    // The clamped target is 3 while the layer's scale is 1.5, so the step counts as a change: it
    // ends the fit state and adds an animation, although the display scale stays at 3.
    v2->zoomIn();
    EXPECT_FALSE(v2->isFit());
    EXPECT_DOUBLE_EQ(displayScale(*v2), 3.0);
    EXPECT_EQ(v2->croppedImageLayer()->animations().count("transform"), 1u);
}

// Zooming in multiplies by 10/7 and zooming out by 0.7, so a pair of steps returns to the start:
// 0.5 becomes about 0.7143 and then 0.5 again. The tolerance allows for rounding in these
// products.
TEST_F(ImageViewZoomTest, ZoomStepsMultiplyAndAnimateForATenthAndATenth) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {2000, 1000});
    v->setScale(0.5);
    v->zoomIn();
    EXPECT_NEAR(displayScale(*v), 0.5 * 10 / 7, 1e-12);
    const auto& a = v->croppedImageLayer()->animations().at("transform");
    EXPECT_EQ(a.timing, AnimationTiming::Default);
    EXPECT_DOUBLE_EQ(a.duration, 0.2);
    // Half way through, the default curve has gone 80.24 % of the way.
    const double t0 = MainQueue::now();
    EXPECT_NEAR(v->croppedImageLayer()->presentationTransform(t0 + 0.1).m11, 0.5 + (0.5 * 10 / 7 - 0.5) * 0.8024,
                1e-4);
    EXPECT_DOUBLE_EQ(v->croppedImageLayer()->presentationTransform(t0 + 0.2).m11, v->currentScale());
    v->zoomOut();
    EXPECT_NEAR(displayScale(*v), 0.5 * 10 / 7 * 0.7, 1e-12);
    v->actualSize();
    EXPECT_DOUBLE_EQ(displayScale(*v), 1.0);
    EXPECT_FALSE(v->isFit());
}

// The limits bind fitting and zoom steps, not this setter: 7.5 is above the cap of 3 and is kept.
// A rejected value leaves the previous scale, 0.01, in force.
TEST_F(ImageViewZoomTest, SetScaleDoesNotClampButIgnoresValuesThatAreNotPositive) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {2000, 1000});
    v->setScale(7.5);
    EXPECT_DOUBLE_EQ(displayScale(*v), 7.5);
    v->setScale(0.01);
    EXPECT_DOUBLE_EQ(displayScale(*v), 0.01);
    // The element type is spelled out because INFINITY is a float and the others are doubles, so
    // it could not be deduced from the bare list.
    for (double bad : std::initializer_list<double>{0.0, -1.0, std::nan(""), INFINITY}) {
        v->setScale(bad);
        EXPECT_DOUBLE_EQ(displayScale(*v), 0.01) << bad;
        EXPECT_TRUE(std::isfinite(v->visibleRegion().width()));
    }
}

// The margins take 60 points from a 40 point view, which leaves -20. Used directly, that would
// give a negative scale. The canvas still counts as fit, so the later resize gives 1000 / 2000 =
// 0.5 by itself.
TEST_F(ImageViewZoomTest, FitIntoAViewSmallerThanItsMarginsKeepsTheTransformUsable) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {2000, 1000});
    v->setBounds({0, 0, 40, 40});
    v->fitToContainerAnimated(false);
    EXPECT_TRUE(v->isFit());
    EXPECT_GT(v->currentScale(), 0);
    // The next resize of the fit canvas fits again.
    v->setBounds({0, 0, 1060, 560});
    EXPECT_DOUBLE_EQ(displayScale(*v), 0.5);
}

// On x the image is narrower than the view, so its left edge stays at (800 - 400) / 2 = 200
// whatever the scroll. On y the hundred steps of 40 far exceed the 1460 points of travel, so each
// direction ends at its limit.
TEST_F(ImageViewZoomTest, PanningKeepsSmallAxesCentredAndEdgesThirtyPointsInside) {
    RecordingDelegate d;
    // 400 x 2000 image at scale 1 in an 800 x 600 view: x is centred, y can move.
    auto v = makeCanvas(d, {0, 0, 800, 600}, {400, 2000});
    v->setScale(1);
    EXPECT_TRUE(v->canMoveImage());
    EXPECT_FALSE(v->canMoveInOffsetDirection({1, 0}));
    for (int i = 0; i < 100; ++i) v->scrollWheel({25, 40});
    Rect f = v->croppedImageLayer()->frame();
    EXPECT_DOUBLE_EQ(f.x(), 200);
    EXPECT_DOUBLE_EQ(f.maxY(), 600 - 30);
    for (int i = 0; i < 100; ++i) v->scrollWheel({0, -40});
    f = v->croppedImageLayer()->frame();
    EXPECT_DOUBLE_EQ(f.minY(), 30);
    // moveRegionBy pans by image units times the scale, within the same limits.
    v->moveRegionBy({0, -100000});
    EXPECT_DOUBLE_EQ(v->croppedImageLayer()->frame().maxY(), 570);

    // The whole image inside the view: nothing can move.
    v->setScale(0.25);
    // At 0.25 the image measures 100 x 500 and fits inside 800 x 600 on both axes.
    EXPECT_FALSE(v->canMoveImage());
}

// Without rotation a scroll keeps x and flips y. The view's rotation then turns that vector: at 90
// degrees (3, -5) becomes (-5, -3). An angle of -90 has to act as 270.
TEST_F(ImageViewZoomTest, ScrollDeltasFollowTheViewRotation) {
    struct Case {
        double rotation;
        Point move;  // layer movement for a scroll of (3, 5)
    } cases[] = {{0, {3, -5}}, {90, {-5, -3}}, {180, {-3, 5}}, {270, {5, 3}}, {-90, {5, 3}}};
    for (const Case& c : cases) {
        RecordingDelegate d;
        // The image is ten times the view in each direction, so the small move is not cut short by
        // the panning limits.
        auto v = makeCanvas(d, {0, 0, 400, 400}, {4000, 4000});
        v->setScale(1);
        v->setFrameCenterRotation(c.rotation);
        const Point before = v->croppedImageLayer()->position();
        v->scrollWheel({3, 5});
        const Point after = v->croppedImageLayer()->position();
        EXPECT_DOUBLE_EQ(after.x - before.x, c.move.x) << c.rotation;
        EXPECT_DOUBLE_EQ(after.y - before.y, c.move.y) << c.rotation;
    }
}

TEST_F(ImageViewZoomTest, NavigationDisabledIgnoresScrolling) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 400, 400}, {4000, 4000});
    v->setScale(1);
    v->setNavigationEnabled(false);
    const Point before = v->croppedImageLayer()->position();
    v->scrollWheel({10, 10});
    EXPECT_EQ(v->croppedImageLayer()->position(), before);
}

// The fit canvas goes from 1000 / 2000 = 0.5 to 2000 / 2000 = 1.0 in one jump, without animation.
// The zoomed one keeps its scale's place in the view instead: doubling the bounds doubles the
// layer position.
TEST_F(ImageViewZoomTest, ResizingRefitsAFitCanvasAndKeepsAZoomedOneInPlace) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 1060, 760}, {2000, 1000});
    v->fitToContainerAnimated(false);
    v->setBounds({0, 0, 2060, 1060});
    EXPECT_TRUE(v->isFit());
    EXPECT_DOUBLE_EQ(displayScale(*v), 1.0);
    EXPECT_TRUE(v->croppedImageLayer()->animations().empty());

    auto z = makeCanvas(d, {0, 0, 800, 600}, {4000, 4000});
    z->setScale(1);
    const Point p = z->croppedImageLayer()->position();
    z->setBounds({0, 0, 1600, 1200});
    // Work that the resize may have queued runs before the position is read.
    MainQueue::runUntilIdle();
    EXPECT_DOUBLE_EQ(z->croppedImageLayer()->position().x, p.x * 2);
    EXPECT_DOUBLE_EQ(z->croppedImageLayer()->position().y, p.y * 2);
}

// The visible region is in image units and stays exact, while the overlay frame is in view points
// and is widened to whole ones. At scale 0.5 the offset 300.25 becomes 600.5 and the 800 point
// width becomes 1600.
TEST_F(ImageViewZoomTest, VisibleRegionAndOverlayFrameOfAPannedImage) {
    RecordingDelegate d;
    auto v = makeCanvas(d, {0, 0, 800, 600}, {4000, 3000});
    v->setScale(0.5);
    // Place the image's lower-left corner at (-300.25, -200.5).
    v->croppedImageLayer()->setAnchorPoint({0, 0});
    v->croppedImageLayer()->setPosition({-300.25, -200.5});
    const Rect r = v->visibleRegion();
    EXPECT_DOUBLE_EQ(r.x(), 600.5);
    EXPECT_DOUBLE_EQ(r.y(), 401);
    EXPECT_DOUBLE_EQ(r.width(), 1600);
    EXPECT_DOUBLE_EQ(r.height(), 1200);
    EXPECT_EQ(v->frameForOverlayer(), Rect(0, 0, 800, 600));

    // Right and top edges inside the view: the overlay ends at the image, on whole points.
    v->croppedImageLayer()->setPosition({-1500.25, -1200.5});
    // The image is 2000 x 1500 points here, so its edges lie at 499.75 and 299.5 and are rounded
    // up to 500 and 300.
    const Rect o = v->frameForOverlayer();
    EXPECT_EQ(o, Rect(0, 0, 500, 300));
    const Rect r2 = v->visibleRegion();
    EXPECT_DOUBLE_EQ(r2.x(), 3000.5);
    EXPECT_DOUBLE_EQ(r2.width(), 4000 - 3000.5);

    // An image smaller than the view on x: the overlay covers it on x, rounded outward.
    v->setScale(0.1);
    v->croppedImageLayer()->setPosition({200.4, -100});
    // The 400 point wide image spans 200.4 to 600.4, so the left edge goes down to 200 and the
    // right edge up to 601.
    const Rect o2 = v->frameForOverlayer();
    EXPECT_DOUBLE_EQ(o2.x(), 200);
    EXPECT_DOUBLE_EQ(o2.width(), 601 - 200);
    EXPECT_DOUBLE_EQ(v->visibleRegion().width(), 4000);
}

TEST_F(ImageViewZoomTest, RelativeRectanglesUseTheSizeMinusOneRule) {
    const Rect a{10, 20, 101, 51};
    const Rect m = VXImageView::multiplyRectRelative({0.5, 0.2, 0.5, 0.6}, a);
    EXPECT_EQ(m, Rect(60, 30, 50, 30));
    EXPECT_EQ(VXImageView::relativeRectFromRectBoundingSize({50, 10, 50, 30}, {101, 51}), Rect(0.5, 0.2, 0.5, 0.6));
}

}  // namespace
}  // namespace vx::canvas::test
