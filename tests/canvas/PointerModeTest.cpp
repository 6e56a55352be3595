// Pointer modes of the canvas core: right and double clicks, panning and the
// one-drag move mode, drawing, action clicks, relative points on a turned
// crop, keys, cursors and ignored non-finite positions.
#include "CanvasTestSupport.h"

#include "engine/VXCropDescription.h"

#include <cmath>
#include <numbers>

namespace vx::canvas::test {
namespace {

class PointerModeTest : public CanvasTest {
protected:
    // 400 x 300 at display scale 1, centred in 800 x 600: it lies wholly inside.
    std::unique_ptr<VXImageView> smallCanvas() {
        auto view = makeCanvas(delegate, {0, 0, 800, 600}, {400, 300});
        view->setScale(1);
        MainQueue::runUntilIdle();
        return view;
    }
    // 4000 x 3000 at display scale 2: movable.
    std::unique_ptr<VXImageView> largeCanvas() { return makeCanvas(delegate, {0, 0, 800, 600}, {4000, 3000}); }
    // The view point of an image point of the shown (cropped) image.
    static Point viewPoint(const VXImageView& v, Point image) {
        return v.croppedImageLayer()->convertPointToLayer(image, v.rootLayer().get());
    }
    static CanvasPointerEvent at(Point p, Point delta = {}, int clicks = 1) { return {p, delta, 1.0, false, clicks}; }

    RecordingDelegate delegate;
};

TEST_F(PointerModeTest, ControlClickIsOnlyARightClick) {
    auto view = largeCanvas();
    const Point before = view->croppedImageLayer()->position();
    const double scale = view->currentScale();
    CanvasPointerEvent e{{400, 300}, {}, 1.0, true, 2};
    view->mouseDown(e);
    view->mouseDragged({{450, 300}, {50, 0}, 1.0, true, 2});
    view->mouseUp(e);
    EXPECT_EQ(delegate.events, std::vector<std::string>{"right"});
    EXPECT_EQ(delegate.rightClicks, std::vector<bool>{true});
    EXPECT_FALSE(view->isDragging());
    EXPECT_EQ(view->croppedImageLayer()->position(), before);
    EXPECT_EQ(view->currentScale(), scale) << "no double click";
    // In crop mode a right click does nothing.
    view->setMode(1);
    view->rightMouseDown(at({400, 300}));
    EXPECT_EQ(delegate.events.size(), 1u);
}

TEST_F(PointerModeTest, DoubleClickTogglesFitAndDisplayScaleOne) {
    auto view = largeCanvas();
    view->fitToContainerAnimated(false);
    const double fit = displayScale(*view);
    view->mouseDown(at({400, 300}, {}, 2));
    view->mouseUp(at({400, 300}, {}, 2));
    EXPECT_DOUBLE_EQ(displayScale(*view), 1);
    EXPECT_FALSE(view->isFit());
    view->mouseDown(at({400, 300}, {}, 2));
    view->mouseUp(at({400, 300}, {}, 2));
    EXPECT_TRUE(view->isFit());
    EXPECT_DOUBLE_EQ(displayScale(*view), fit);
    // With navigation off (gradient state) the double click is ignored.
    view->setNavigationEnabled(false);
    view->mouseUp(at({400, 300}, {}, 2));
    EXPECT_TRUE(view->isFit());
}

TEST_F(PointerModeTest, MoveModeLastsOneDragOfAMovableImage) {
    auto view = largeCanvas();
    view->setMode(2);
    EXPECT_EQ(view->lastMode(), 0);
    view->mouseDown(at({400, 300}));
    ASSERT_TRUE(view->isDragging());
    const Point before = view->croppedImageLayer()->position();
    delegate.reports.clear();
    // Screen deltas are y down: moving the pointer down moves the image down (y up).
    view->mouseDragged(at({410, 290}, {10, 10}));
    EXPECT_EQ(view->croppedImageLayer()->position(), (Point{before.x + 10, before.y - 10}));
    EXPECT_EQ(delegate.reports.size(), 1u) << "the drag reports its region directly";
    view->mouseUp(at({410, 290}));
    EXPECT_EQ(view->mode(), 0);
    EXPECT_FALSE(view->isDragging());

    // An image wholly inside the view stays centred and the mode stays.
    auto small = smallCanvas();
    small->setMode(2);
    const Point centred = small->croppedImageLayer()->position();
    small->mouseDown(at({400, 300}));
    small->mouseDragged(at({450, 300}, {50, 0}));
    small->mouseUp(at({450, 300}));
    EXPECT_EQ(small->croppedImageLayer()->position(), centred);
    EXPECT_EQ(small->mode(), 2);
}

TEST_F(PointerModeTest, PanReleasedOutsideTheViewStillEnds) {
    auto view = largeCanvas();
    view->mouseDown(at({400, 300}));
    ASSERT_TRUE(view->isDragging());
    EXPECT_EQ(view->cursorForCurrentState().name, "closedHand");
    view->mouseDragged(at({700, 300}, {300, 0}));
    delegate.reports.clear();
    view->mouseUp(at({1200, 300}));
    EXPECT_FALSE(view->isDragging());
    EXPECT_EQ(delegate.reports.size(), 1u) << "the final region is checked";
    EXPECT_TRUE(view->hasPendingPreviewRequest());
    EXPECT_EQ(view->cursorForCurrentState().name, "openHand");
}

TEST_F(PointerModeTest, ActionClickReportsOnlyInsideTheImage) {
    auto view = smallCanvas();
    auto context = std::make_shared<int>(7);
    view->prepareForActionClickWithCursor({"picker", {3, 3}}, context);
    EXPECT_EQ(view->cursorForCurrentState(), (CanvasCursor{"picker", {3, 3}}));
    // A press does not pan or draw while a click is armed.
    view->mouseDown(at(viewPoint(*view, {399.5, 299})));
    EXPECT_FALSE(view->isDragging());
    view->mouseUp(at(viewPoint(*view, {399.5, 299})));
    EXPECT_TRUE(delegate.clickedPoints.empty()) << "x = (w - 0.5) / (w - 1) > 1";
    EXPECT_TRUE(view->isActionClickArmed());
    view->mouseUp(at(viewPoint(*view, {399, 299})));
    ASSERT_EQ(delegate.clickedPoints.size(), 1u);
    EXPECT_EQ(delegate.clickedPoints[0], (Point{1, 1}));
    EXPECT_FALSE(view->isActionClickArmed());
    EXPECT_NE(view->cursorForCurrentState().name, "picker");
    // A nil context disarms, and the cursor is not kept.
    view->prepareForActionClickWithCursor({"picker", {}}, nullptr);
    EXPECT_FALSE(view->isActionClickArmed());
}

TEST_F(PointerModeTest, BrushStartsInsideTheGrownAreaAndEveryReleaseEnds) {
    auto view = smallCanvas();
    view->setMode(3);
    delegate.brushRadius = 20;
    const Rect F = view->frameForOverlayer();
    const double midY = F.y() + F.height() / 2;
    // Outside the area: nothing begins, but the release still ends.
    view->mouseDown(at({F.minX() - 21, midY}));
    EXPECT_FALSE(view->isDragging());
    view->mouseUp(at({F.minX() - 21, midY}));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"end"});
    delegate.events.clear();
    // Up to the radius left of the picture a press begins and draws at once.
    view->mouseDown(at({F.minX() - 19, midY}));
    view->mouseDragged(at({F.minX() + 50, midY}));
    view->mouseUp(at({F.minX() + 50, midY}));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin", "draw", "draw", "end"}));
    EXPECT_LT(delegate.drawnPoints[0].x, 0);
    EXPECT_EQ(view->cursorForCurrentState().name, "brush");

    // The drawing area is limited by the view's right, top and bottom edges only.
    auto large = largeCanvas();
    large->setMode(3);
    const Rect R = large->currentActionRect();
    const Rect LF = large->frameForOverlayer();
    EXPECT_EQ(R.minX(), LF.minX() - 20);
    EXPECT_EQ(R.maxX(), 800);
    EXPECT_EQ(R.minY(), 0);
    EXPECT_EQ(R.maxY(), 600);
}

TEST_F(PointerModeTest, BrushPointsAreTurnedAboutTheCropCentreOntoTheOriginal) {
    // A 1000 x 500 crop of a 2000 x 1000 original, turned a quarter turn; the
    // canvas shows the 1000 x 500 cropped image.
    auto view = makeCanvas(delegate, {0, 0, 1200, 800}, {1000, 500});
    view->configureForOriginalImageSize({2000, 1000});
    auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({2000, 1000}));
    d->setCropRect({500, 250, 1000, 500});
    d->setRotation(std::numbers::pi / 2);
    view->setCropDescription(d);
    const Rect R = view->cropDescription()->cropRect();
    ASSERT_NEAR(R.width(), 1000, 1);
    ASSERT_NEAR(R.height(), 500, 1);
    const Point c{R.x() + R.width() / 2, R.y() + R.height() / 2};

    // The cropped image's centre is the crop's centre; its x axis is the original's y axis.
    const Point centre = view->relativePointForEvent(at(viewPoint(*view, {R.width() / 2, R.height() / 2})), true);
    EXPECT_NEAR(centre.x * 1999, c.x, 1e-6);
    EXPECT_NEAR(centre.y * 999, c.y, 1e-6);
    const Point right =
        view->relativePointForEvent(at(viewPoint(*view, {R.width() / 2 + 100, R.height() / 2})), true);
    EXPECT_NEAR(right.x * 1999, c.x, 1e-6);
    EXPECT_NEAR(right.y * 999, c.y + 100, 1e-6);
    // Relative to the shown image: the size-minus-one rule.
    const Point shown = view->relativePointForEvent(at(viewPoint(*view, {999, 0})), false);
    EXPECT_NEAR(shown.x, 1, 1e-9);
    EXPECT_NEAR(shown.y, 0, 1e-9);

    view->setMode(3);
    view->mouseDown(at(viewPoint(*view, {R.width() / 2 + 100, R.height() / 2})));
    view->mouseUp(at(viewPoint(*view, {R.width() / 2 + 100, R.height() / 2})));
    ASSERT_EQ(delegate.drawnPoints.size(), 1u);
    EXPECT_NEAR(delegate.drawnPoints[0].y * 999, c.y + 100, 1e-6);
}

TEST_F(PointerModeTest, NonFinitePositionsAreIgnoredInEveryMode) {
    const double bad[] = {NAN, INFINITY, -INFINITY};
    for (std::int8_t mode : {0, 1, 2, 3}) {
        for (double b : bad) {
            delegate.events.clear();
            delegate.crops.clear();
            auto view = largeCanvas();
            view->configureForOriginalImageSize({4000, 3000});
            view->setMode(mode);
            const Point position = view->croppedImageLayer()->position();
            const Rect crop = view->relativeCropRect();
            for (Point p : {Point{b, 300}, Point{400, b}}) {
                view->mouseMoved(p);
                view->mouseDown(at(p));
                view->mouseDragged(at(p, {10, 10}));
                view->rightMouseDown(at(p));
            }
            // A finite press followed by a drag to a non-finite place, and a
            // non-finite movement.
            view->mouseDown(at({400, 300}));
            view->mouseDragged(at({b, 300}, {10, 0}));
            view->mouseDragged(at({400, 300}, {b, 0}));
            EXPECT_EQ(view->croppedImageLayer()->position(), position) << int(mode);
            EXPECT_EQ(view->relativeCropRect(), crop) << int(mode);
            for (const auto& e : delegate.events) EXPECT_TRUE(e == "begin" || e == "draw") << int(mode) << e;
            for (Point p : delegate.drawnPoints) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            delegate.drawnPoints.clear();
        }
    }
}

TEST_F(PointerModeTest, KeysDuringAPan) {
    auto view = largeCanvas();
    EXPECT_TRUE(view->keyDown());
    EXPECT_TRUE(view->keyUp());
    view->mouseDown(at({400, 300}));
    ASSERT_TRUE(view->isDragging());
    EXPECT_TRUE(view->keyDown()) << "passes without an action cursor";
    EXPECT_FALSE(view->keyUp());
    view->prepareForActionClickWithCursor({"picker", {}}, std::make_shared<int>(1));
    EXPECT_FALSE(view->keyDown());
}

TEST_F(PointerModeTest, CursorFollowsModeAndState) {
    auto view = smallCanvas();
    EXPECT_EQ(view->cursorForCurrentState().name, "arrow") << "an image that cannot move";
    // The brush bar's cursor change reaches every canvas.
    const int invalidations = view->cursorRectsInvalidations();
    NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification);
    EXPECT_EQ(view->cursorRectsInvalidations(), invalidations + 1);
    bool popover = false;
    view->setPopoverPresentedProvider([&] { return popover; });
    view->setMode(3);
    EXPECT_EQ(view->cursorForCurrentState().name, "brush");
    popover = true;
    EXPECT_EQ(view->cursorForCurrentState().name, "arrow");
    popover = false;

    view->configureForOriginalImageSize({400, 300});
    view->setMode(1);
    EXPECT_EQ(view->currentActionRect(), view->bounds());
    const Rect C = view->cropRectInViewCoordinates();
    const double pi = std::numbers::pi;
    struct Case {
        Point p;
        std::string name;
        double angle;
    } cases[] = {{{C.minX(), C.maxY()}, "leftright_cursor", -pi / 4}, {{C.maxX(), C.maxY()}, "leftright_cursor", pi / 4},
                 {{C.maxX(), C.minY()}, "leftright_cursor", -pi / 4}, {{C.minX(), C.minY()}, "leftright_cursor", pi / 4},
                 {{C.minX(), C.y() + 100}, "leftright_cursor", 0},    {{C.x() + 150, C.maxY()}, "leftright_cursor", pi / 2},
                 {{C.x() + 150, C.y() + 100}, "openHand", 0},         {{5, 5}, "arrow", 0}};
    for (const Case& c : cases) {
        view->mouseMoved(c.p);
        EXPECT_EQ(view->cursorForCurrentState().name, c.name) << c.p.x << "," << c.p.y;
        EXPECT_DOUBLE_EQ(view->cursorForCurrentState().angle, c.angle) << c.p.x << "," << c.p.y;
    }
    view->mouseMoved({C.x() + 150, C.y() + 100});
    view->mouseDown(at({C.x() + 150, C.y() + 100}));
    EXPECT_EQ(view->cursorForCurrentState().name, "closedHand");
}

TEST_F(PointerModeTest, SyncViewTakesTheModeWithoutItsSideEffects) {
    RecordingDelegate other;
    auto a = largeCanvas();
    auto b = makeCanvas(other, {0, 0, 800, 600}, {4000, 3000});
    a->setSyncView(b.get());
    // Pans mirror the dragging flag on the sync view.
    a->mouseDown(at({400, 300}));
    EXPECT_TRUE(b->isDragging());
    a->mouseUp(at({400, 300}));
    EXPECT_FALSE(b->isDragging());
    a->setMode(1);
    EXPECT_EQ(b->mode(), 1);
    EXPECT_FALSE(b->cropLayer()->isInTree());
    EXPECT_TRUE(b->navigationEnabled());
}

}  // namespace
}  // namespace vx::canvas::test
