// The preview controller on the main queue's virtual clock, against a scripted
// layer stack: the preview road, state renders, stale answers, closing a
// document mid-render, action states, the gradient mapping and the layouts.

#include "canvas/CanvasTestSupport.h"
#include "canvas/FakePreviewEngine.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/UserDefaults.h"
#include "support/WaitLimit.h"
#include "ui/canvas/VXPreviewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <numbers>
#include <thread>

namespace vx::canvas::test {
namespace {

// Stands in for the controller's host: each call is stored in a list, a counter or a plain value
// that a test reads back. The one thing it answers, whether the navigator is being dragged, is set
// by the test through `navigatorDragging`.
class RecordingHost : public VXPreviewController::Host {
public:
    // The rectangle and its animate flag are kept together in call order, so `back()` is the
    // latest curtain position.
    std::vector<std::pair<Rect, bool>> curtainRects;
    std::vector<double> navigatorScales;
    std::vector<std::pair<std::shared_ptr<VXImage>, Size>> navigatorImages;
    int navigatorClears = 0;
    int gradientCallbacks = 0;
    bool navigatorDragging = false;
    // No expected rotation is -1, so a 0 read here must have come from a call and not from the
    // initial value.
    double rotation = -1;

    void curtainSetBoundingRect(Rect rect, bool animate) override { curtainRects.push_back({rect, animate}); }
    void navigatorClear() override { ++navigatorClears; }
    void navigatorSetScale(double scale) override { navigatorScales.push_back(scale); }
    void navigatorSetPreviewImage(const std::shared_ptr<VXImage>& image, Size size) override {
        navigatorImages.push_back({image, size});
    }
    bool navigatorIsDragging() const override { return navigatorDragging; }
    void gradientSendCallback() override { ++gradientCallbacks; }
    void setCanvasRotation(double degrees) override { rotation = degrees; }
};

// Runs a real controller against a fake engine that holds each render until the test releases it.
// Time is the main queue's virtual clock, so a test decides both when a delayed request falls due
// and when its answer arrives.
class PreviewControllerTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        // Fresh in-memory defaults for each test: a navigator position stored by one test would
        // otherwise move the navigator in the next.
        UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
        controller = std::make_unique<VXPreviewController>();
        controller->setHost(&host);
        controller->setRootBounds({0, 0, 800, 600});
    }
    void TearDown() override {
        // The controller goes before the base fixture is taken down, while the host it points to
        // and the engine are still alive.
        controller.reset();
        CanvasTest::TearDown();
    }

    // Binds the engine and lets the first region request go out (held by the engine).
    void bindAndSettle() {
        // Binding starts a state render, which is answered first. The region request falls due
        // only once the clock has moved 1.0 s, so on return that request is the one in flight, and
        // tests count their own renders from there.
        controller->setLayerController(engine);
        MainQueue::runUntilIdle();
        releaseAll();  // the state render of the new image
        MainQueue::advance(1.0);
        ASSERT_TRUE(engine->rendering());
    }
    // Answers every render until none runs.
    void releaseAll() {
        // Running the queue after each release delivers the answer and lets a waiting request
        // start, so the loop also drains what was queued behind the running render. It doesn't
        // advance the clock: a delayed request still needs `MainQueue::advance`.
        while (engine->rendering()) {
            engine->release();
            MainQueue::runUntilIdle();
        }
    }
    // The image rectangle that the shown preview was rendered for, looked up by the image's
    // address. With no preview it gives a rectangle of -1s, with an image the engine has no record
    // of one of -2s, so a failed comparison tells the two cases apart.
    Rect shownRect() const {
        auto& preview = controller->mainImageView().previewImage();
        if (!preview) return {-1, -1, -1, -1};
        auto it = engine->renderedRect.find(preview.get());
        return it == engine->renderedRect.end() ? Rect{-2, -2, -2, -2} : it->second;
    }

    RecordingHost host;
    std::shared_ptr<FakePreviewEngine> engine = std::make_shared<FakePreviewEngine>(Size{1200, 900});
    // Declared last, so it is destroyed before the host and the fixture's hold on the engine even
    // without the reset in `TearDown`.
    std::unique_ptr<VXPreviewController> controller;
};

// --- The preview road -------------------------------------------------------------

TEST_F(PreviewControllerTest, RegionReportEmptiesTheRectangleFirstThenRequestsTheVisibleRegion) {
    std::vector<int> zooms;
    controller->setZoomCallback([&](int z) { zooms.push_back(z); });
    controller->mainImageView().setBackingScaleFactor(2);
    controller->setLayerController(engine);
    MainQueue::runUntilIdle();
    // The 100 % region is rendered and answered in full first. That answer is the first of the two
    // counted at the end, and clearing the calls afterwards leaves just what the change to 200 %
    // causes.
    controller->setZoom(100);
    MainQueue::advance(1.5);
    releaseAll();
    engine->calls.clear();
    controller->setZoom(200);  // display scale 2 at contents scale 2: layer scale 1
    // Half of the 1.0 s delay: the region has been reported but not yet requested, so the state
    // between the two can be checked. The later 0.6 s brings the total to 1.1 s, just past the
    // delay.
    MainQueue::advance(0.5);

    ASSERT_FALSE(engine->calls.empty());
    // The engine's rectangle is emptied before anything else, so the old region is no longer its
    // target while the new request waits.
    EXPECT_EQ(engine->calls.front(), "setProcessRect(zero)");
    EXPECT_TRUE(controller->mainImageView().forceSchedulePreviewRequest());
    // Set by the region report and cleared by the next region answer, as the end of this test
    // checks.
    EXPECT_TRUE(controller->discardStatePreview());
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(zooms.back(), 200);
    ASSERT_FALSE(host.navigatorScales.empty());
    EXPECT_DOUBLE_EQ(host.navigatorScales.back(), 2.0);
    EXPECT_FALSE(engine->rendering()) << "no request before the 1.0 s have passed";

    MainQueue::advance(0.6);
    ASSERT_TRUE(engine->rendering());
    auto& canvas = controller->mainImageView();
    EXPECT_EQ(engine->rect, canvas.visibleRegion());
    // The region at the display scale: the device pixels it covers on screen.
    EXPECT_DOUBLE_EQ(engine->fitSize.width, canvas.visibleRegion().width() * 2);
    // The region is in image pixels and the fit size in device pixels. At display scale 2 a region
    // 800 wide and 600 high is asked for at 1600 by 1200.
    EXPECT_DOUBLE_EQ(engine->fitSize.height, canvas.visibleRegion().height() * 2);
    releaseAll();
    EXPECT_EQ(shownRect(), canvas.visibleRegion());
    EXPECT_FALSE(controller->discardStatePreview());
    EXPECT_EQ(controller->regionAnswersApplied(), 2u) << "the 100 % region, then the 200 % one";
}

// The engine runs one render and keeps two waiting. With the region render held, the third state
// render pushes out the oldest waiting one, so three requests from the controller give two
// answers.
TEST_F(PreviewControllerTest, GatedQueueDropsTheFirstOfThreeWaitingAndAnswersTheOthersInOrder) {
    bindAndSettle();
    engine->answered.clear();
    const int held = engine->lastRequestId();
    controller->stateChanged();
    const int first = engine->lastRequestId();
    controller->stateChanged();
    controller->stateChanged();
    const int third = engine->lastRequestId();
    EXPECT_EQ(engine->waiting(), 2u);

    releaseAll();
    // Request numbers run on by one, so `first + 1` is the second state render. `first` itself is
    // missing from the answers, and the rest keep the order they were asked in.
    EXPECT_EQ(engine->answered, (std::vector<int>{held, first + 1, third}));
    // The region answer, then the two state answers were shown.
    EXPECT_EQ(controller->regionAnswersApplied(), 1u);
    EXPECT_EQ(controller->stateAnswersApplied(), 2u);
    EXPECT_EQ(shownRect(), controller->mainImageView().visibleRegion());
}

// Both renders in flight were asked for the old region, and the zoom changes before either is
// answered. A drawn answer must belong to the region now visible, whatever order the answers come
// in.
TEST_F(PreviewControllerTest, StaleAnswersAreNeverDrawnForAnotherRegionOrZoom) {
    bindAndSettle();
    auto& canvas = controller->mainImageView();
    const Rect before = canvas.visibleRegion();
    controller->stateChanged();  // asked for the old region too
    // The scale product is the display scale, so this doubles the present zoom in percent: a
    // display scale of 0.5 gives 50 and asks for 100. Doubling whatever the fit happens to be
    // makes sure the visible region changes.
    controller->setZoom(int(std::lround(canvas.currentScale() * canvas.contentsScale() * 100)) * 2);
    MainQueue::runUntilIdle();
    ASSERT_FALSE(canvas.visibleRegion() == before);

    releaseAll();
    EXPECT_FALSE(canvas.previewImage()) << "an answer for the old zoom was drawn";
    EXPECT_FALSE(controller->discardStatePreview()) << "every region answer clears the flag, a stale one too";

    // A state render between the region report and the next region answer shows nothing.
    controller->stateChanged();
    // The discard flag is already clear here, so it can't be what holds this answer back. State
    // renders stay undrawn until the new region has been requested.
    releaseAll();
    EXPECT_FALSE(canvas.previewImage());

    // Now the delay has passed and the region request for the new zoom goes out; its answer is the
    // first one that may be drawn.
    MainQueue::advance(1.0);
    releaseAll();
    EXPECT_EQ(shownRect(), canvas.visibleRegion());
}

TEST_F(PreviewControllerTest, AnswersArrivingDuringADragAreNotDrawn) {
    bindAndSettle();
    controller->stateChanged();
    // The flag is set directly instead of through a press, so no region report comes with it. What
    // is tested is the check made when an answer arrives, not the one made when a request is sent.
    controller->mainImageView().setDragging(true);  // the pan has begun, its release not yet reported
    releaseAll();
    EXPECT_FALSE(controller->mainImageView().previewImage());
    EXPECT_EQ(controller->regionAnswersApplied() + controller->stateAnswersApplied(), 0u);
    controller->mainImageView().setDragging(false);
}

// In a mode with two canvases a state render has two results: the original's cut for the compare
// canvas and the processed image for the main one. The cut is taken before the output is
// requested.
TEST_F(PreviewControllerTest, StateRenderTakesTheOriginalCutFirstAndFeedsTheCompareCanvas) {
    bindAndSettle();
    releaseAll();
    controller->setMode(VXPreviewController::kSideBySide);
    // The mode change lays the canvases out anew, so their region request is let out and answered
    // before the calls are cleared.
    MainQueue::advance(1.0);
    releaseAll();
    engine->calls.clear();
    controller->stateChanged();
    ASSERT_GE(engine->calls.size(), 2u);
    EXPECT_EQ(engine->calls[0], "originalCut");
    EXPECT_EQ(engine->calls[1], "getOutputImages");
    releaseAll();
    EXPECT_EQ(controller->stateAnswersApplied(), 1u);
    EXPECT_TRUE(controller->compareImageView().previewImage());

    controller->setMode(VXPreviewController::kSingle);
    controller->stateChanged();
    releaseAll();
    // The earlier cut has to be taken away too: the compare canvas held a preview a moment ago.
    EXPECT_FALSE(controller->compareImageView().previewImage()) << "mode 0 gives the compare canvas nothing";
}

TEST_F(PreviewControllerTest, WithoutAPhotographNothingIsRequestedAndStateRendersAnswerEmpty) {
    // A size of 0 by 0 is how the fake engine says that it has no photograph.
    auto empty = std::make_shared<FakePreviewEngine>(Size{0, 0});
    controller->setLayerController(empty);
    EXPECT_TRUE(controller->canvasesHidden());
    EXPECT_FALSE(controller->canSchedulePreviewRequestForImageView(&controller->mainImageView()));
    controller->stateChanged();  // answered inside the call
    // Checked without running the queue, which shows that the answer came inside `stateChanged`.
    // Twice the request delay then adds no further answer, so no region request was waiting
    // either.
    EXPECT_EQ(empty->answered.size(), 1u);
    MainQueue::advance(2.0);
    EXPECT_EQ(empty->answered.size(), 1u);
    EXPECT_FALSE(controller->mainImageView().previewImage());
}

// The engine drops a waiting region request: later state renders of that
// region must still show, or the region would keep no preview until the next pan.
TEST_F(PreviewControllerTest, DroppedRegionRequestDoesNotBlockLaterStateRenders) {
    controller->setLayerController(engine);  // X, the new image's state render: in flight
    MainQueue::runUntilIdle();
    ASSERT_TRUE(engine->rendering());
    MainQueue::advance(1.0);  // R: the region request waits
    ASSERT_EQ(engine->waiting(), 1u);
    const int region = engine->lastRequestId();
    controller->stateChanged();  // S1
    // X is running while R and S1 fill the two waiting places, so S2 drops the oldest of them, R.
    // No region answer will come for this region, and S1 and S2 have to be drawn without one.
    controller->stateChanged();  // S2: pushes R out
    releaseAll();
    EXPECT_EQ(std::count(engine->answered.begin(), engine->answered.end(), region), 0);
    EXPECT_EQ(controller->stateAnswersApplied(), 2u);
    EXPECT_EQ(shownRect(), controller->mainImageView().visibleRegion());
}

// The renders belong to the first engine and are released after another one is bound. Neither may
// be drawn or counted, since the canvas now belongs to another document.
TEST_F(PreviewControllerTest, ClosingTheDocumentMidRenderDropsItsAnswer) {
    bindAndSettle();
    controller->stateChanged();
    auto other = std::make_shared<FakePreviewEngine>(Size{0, 0});
    controller->setLayerController(other);
    releaseAll();
    EXPECT_FALSE(controller->mainImageView().previewImage());
    EXPECT_EQ(controller->regionAnswersApplied() + controller->stateAnswersApplied(), 0u);

    // The notifications of the closed document no longer reach the controller.
    const auto calls = engine->calls.size();
    engine->post(VXLayerControllerDidChangeStateNotification);
    // The old engine still posts, but a controller that went on listening would start a render on
    // it and lengthen this list.
    EXPECT_EQ(engine->calls.size(), calls);
}

TEST_F(PreviewControllerTest, DestroyingTheControllerMidRenderIsSafe) {
    bindAndSettle();
    controller->stateChanged();
    // The fixture keeps the engine, with one render running and one waiting, so both answers are
    // delivered after their receiver is gone. Moving the clock afterwards gives any delayed
    // request of the controller its chance to fire.
    controller.reset();
    releaseAll();  // the answers find the controller gone
    MainQueue::advance(1.0);
    EXPECT_FALSE(engine->rendering());
    EXPECT_EQ(engine->waiting(), 0u);
}

TEST_F(PreviewControllerTest, RequestsAreRefusedInCropStateAndWhileTheNavigatorDrags) {
    controller->setLayerController(engine);
    MainQueue::runUntilIdle();
    releaseAll();
    host.navigatorDragging = true;
    // The request falls due during the drag and is refused, not put off: ending the drag alone
    // sends nothing. The move by zero below reports the region again and starts a new delay.
    MainQueue::advance(1.0);
    EXPECT_FALSE(engine->rendering());
    host.navigatorDragging = false;
    controller->zoomViewControllerDidMoveRegionBy({0, 0});  // the drag ended: request anew
    MainQueue::advance(1.0);
    EXPECT_TRUE(engine->rendering());
    releaseAll();

    controller->setActionState(VXPreviewController::kCrop);
    // Calls the request road directly, without the delay, so the refusal comes from the crop state
    // and not from the clock.
    controller->imageViewGenerateNewPreview(&controller->mainImageView(), nullptr);
    EXPECT_FALSE(engine->rendering());
    controller->setActionState(VXPreviewController::kNone);  // leaving crop renders the region anew
    MainQueue::advance(1.0);
    EXPECT_TRUE(engine->rendering());
}

// --- Notifications -----------------------------------------------------------------

TEST_F(PreviewControllerTest, OrientationTurnsBothCanvases) {
    controller->setLayerController(engine);
    const struct {
        int exif;
        double degrees;
    } cases[] = {{1, 0}, {2, 0}, {3, 180}, {4, 0}, {5, 0}, {6, 270}, {7, 0}, {8, 90}};
    // One controller goes through the whole table, so each turn also has to be undone by the next
    // case: 3 gives 180 and 4 right after it must return to 0. The mirrored orientations 2, 4, 5
    // and 7 turn nothing.
    for (const auto& c : cases) {
        engine->orientation_ = c.exif;
        engine->post(VXLayerControllerDidChangeOrientationNotification);
        EXPECT_EQ(controller->mainImageView().frameCenterRotation(), c.degrees) << c.exif;
        EXPECT_EQ(controller->compareImageView().frameCenterRotation(), c.degrees) << c.exif;
        EXPECT_EQ(host.rotation, c.degrees) << c.exif;
    }
}

TEST_F(PreviewControllerTest, NavigatorThumbnailNeedsBothThumbnailAndSource) {
    controller->setLayerController(engine);
    auto thumb = std::make_shared<VXImage>(4, 3);
    engine->post(VXLayerControllerDidGenerateImagesNotification, thumb);
    ASSERT_EQ(host.navigatorImages.size(), 1u);
    // The size sent along is the photograph's, not the 4 by 3 of the thumbnail.
    EXPECT_EQ(host.navigatorImages[0].second, (Size{1200, 900}));
    engine->post(VXLayerControllerDidGenerateImagesNotification);  // no thumbnail, a source: unchanged
    EXPECT_EQ(host.navigatorImages.size(), 1u);
    engine->removeImage();
    engine->post(VXLayerControllerDidGenerateImagesNotification, thumb);  // a thumbnail, no source: unchanged
    EXPECT_EQ(host.navigatorImages.size(), 1u);
    engine->post(VXLayerControllerDidGenerateImagesNotification);  // neither: cleared
    ASSERT_EQ(host.navigatorImages.size(), 2u);
    EXPECT_FALSE(host.navigatorImages[1].first);
    EXPECT_EQ(host.navigatorImages[1].second, (Size{0, 0}));
}

// Asks for exactly one more answer: a notification that reached the controller twice, or also
// started a region request, would raise the count further.
TEST_F(PreviewControllerTest, EngineStateChangeRendersTheCurrentRectangleOnce) {
    bindAndSettle();
    releaseAll();
    const auto before = engine->answered.size();
    engine->post(VXLayerControllerDidChangeStateNotification);
    releaseAll();
    EXPECT_EQ(engine->answered.size(), before + 1);
    EXPECT_EQ(controller->stateAnswersApplied(), 1u);
    EXPECT_EQ(shownRect(), controller->mainImageView().visibleRegion());
}

// --- Action states -----------------------------------------------------------------

TEST_F(PreviewControllerTest, ActionStatesReconfigureTheMainCanvas) {
    controller->setLayerController(engine);
    MainQueue::runUntilIdle();
    auto& canvas = controller->mainImageView();
    // Two canvases and a zoom of 300 % are set first, so that the single mode and the fit checked
    // below must be the work of the gradient state.
    controller->setMode(VXPreviewController::kSideBySide);
    controller->setZoom(300);
    controller->setActionState(VXPreviewController::kGradient);
    EXPECT_EQ(controller->mode(), VXPreviewController::kSingle);
    EXPECT_TRUE(canvas.isFit());
    EXPECT_EQ(canvas.mode(), 0);
    EXPECT_FALSE(canvas.navigationEnabled());
    EXPECT_TRUE(controller->layout().gradientShown);
    EXPECT_EQ(host.gradientCallbacks, 1);
    const double fitScale = canvas.currentScale();
    controller->zoomIn();
    controller->actualSize();
    EXPECT_EQ(canvas.currentScale(), fitScale) << "zoom commands are ignored in the gradient state";

    // The comparison mode is set again so that crop, too, has something to undo.
    controller->setMode(VXPreviewController::kCurtain);
    controller->setActionState(VXPreviewController::kCrop);
    EXPECT_EQ(controller->mode(), VXPreviewController::kSingle);
    EXPECT_EQ(canvas.mode(), 1);
    EXPECT_FALSE(controller->layout().gradientShown);
    // The crop bar's limits and preparation reach the main canvas's crop mode.
    controller->prepareForCropMofification();
    EXPECT_GT(controller->minimumCropSize().width, 0);
    EXPECT_EQ(controller->minimumCropSize(), canvas.minimumCropSize());

    controller->setActionState(VXPreviewController::kBrush);
    EXPECT_EQ(canvas.mode(), 3);
    // The gradient state switched navigation off; this checks that it doesn't stay off in a later
    // state.
    EXPECT_TRUE(canvas.navigationEnabled());
}

// --- Gradient mapping ----------------------------------------------------------------

TEST_F(PreviewControllerTest, GradientMapping) {
    using Report = VXPreviewController::GradientReport;
    // The fields are tilt, height, x and y, in the order in which the gradient callback passes
    // them. Without a crop, or with one that covers the whole image unturned, the report comes
    // back unchanged.
    const Report in{0.3, 0.5, 0.25, 0.75};
    EXPECT_EQ(VXPreviewController::mapGradient(in, nullptr), in);
    auto identity = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({1000, 800}));
    EXPECT_EQ(VXPreviewController::mapGradient(in, identity.get()), in);

    VXCropDescription crop = VXCropDescription::descriptionForImageSize({1001, 801});
    crop.setCropRect({100, 200, 501, 401});
    // Points use the size-minus-one rule: y = 1 is 200 + 400 = 600, and 600 / 800 = 0.75. The
    // height is a length and scales by the full sizes instead: 401 / 801 of 0.5, about 0.25.
    auto m = VXPreviewController::mapGradient({0, 0.5, 0, 1}, &crop);
    EXPECT_DOUBLE_EQ(m.x, 100.0 / 1000);
    EXPECT_DOUBLE_EQ(m.y, 600.0 / 800);
    EXPECT_DOUBLE_EQ(m.height, 401.0 / 801 * 0.5);

    const double r = std::numbers::pi / 6;
    crop.setRotation(r);
    // The crop's own angle is taken off the tilt, so a tilt equal to it becomes 0. The point lies
    // (-0.5, -0.5) from the centre, and turned by 30 degrees it lands near (350.32, 399.82), which
    // gives about 0.3503 and 0.4998.
    m = VXPreviewController::mapGradient({r, 1, 0.5, 0.5}, &crop);
    EXPECT_NEAR(m.tilt, 0, 1e-12);
    // The point (350, 400) by the size-minus-one rule, turned about the
    // crop's centre (350.5, 400.5).
    EXPECT_NEAR(m.x, (350.5 - 0.5 * std::cos(r) + 0.5 * std::sin(r)) / 1000, 1e-12);
    EXPECT_NEAR(m.y, (400.5 - 0.5 * std::sin(r) - 0.5 * std::cos(r)) / 800, 1e-12);
    // The crop now covers the whole image but is still turned by 30 degrees, so its corners fall
    // outside. The corner (0, 0) turns to about (267, -197): x stays as it is and y is cut to 0.
    // The opposite corner turns to a y of about 996, beyond 800, and is cut to 1.
    crop.setCropRect({0, 0, 1001, 801});
    m = VXPreviewController::mapGradient({0, 1, 0, 0}, &crop);
    EXPECT_GT(m.x, 0);
    EXPECT_EQ(m.y, 0) << "clamped to the image";
    m = VXPreviewController::mapGradient({0, 1, 1, 1}, &crop);
    EXPECT_EQ(m.y, 1) << "clamped to the image";
}

TEST_F(PreviewControllerTest, GradientWrapperPassesThroughForAnIdentityDocumentCrop) {
    controller->setLayerController(engine);
    std::vector<VXPreviewController::GradientReport> got;
    // The wrapper is what the gradient view calls; the callback set here receives the mapped
    // values. Four different numbers would show up any two that changed places.
    controller->setGradientCallback([&](double t, double h, double x, double y) { got.push_back({t, h, x, y}); });
    controller->gradientCallback()(0.1, 0.2, 0.3, 0.4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (VXPreviewController::GradientReport{0.1, 0.2, 0.3, 0.4}));
}

// --- Layouts ------------------------------------------------------------------------------

TEST_F(PreviewControllerTest, SideBySideAndStackedGeometry) {
    controller->setRootBounds({0, 0, 1001, 600});
    controller->setMode(VXPreviewController::kSideBySide);
    // A reference, not a copy: the checks after each later `setMode` read the same object, so the
    // controller has to update its layout in place.
    const auto& l = controller->layout();
    // A pane is half the length less one, rounded down: 1001 gives 499 and 600 gives 299. With the
    // separator of 4 that makes 1002 across and 602 down, so the second pane ends one or two
    // points beyond the root.
    EXPECT_EQ(l.compareContainer, (Rect{0, 0, 499, 600}));
    EXPECT_EQ(l.mainContainer, (Rect{503, 0, 499, 600}));
    EXPECT_EQ(l.separator, (Rect{499, 0, 4, 600}));
    EXPECT_TRUE(l.separatorShown && l.tagsShown && l.compareContainerShown);
    // Side by side, a tag of 80 by 20 keeps 2 points from its pane's right and top edges: 499 - 82
    // = 417 and 600 - 22 = 578. Stacked, the tags touch the right edge instead, at 921 + 80 =
    // 1001.
    EXPECT_EQ(l.beforeTag, (Rect{499 - 82, 578, 80, 20}));
    EXPECT_EQ(l.afterTag, (Rect{1002 - 82, 578, 80, 20}));

    controller->setMode(VXPreviewController::kStacked);
    EXPECT_EQ(l.mainContainer, (Rect{0, 0, 1001, 299}));
    EXPECT_EQ(l.compareContainer, (Rect{0, 303, 1001, 299}));
    EXPECT_EQ(l.compareContainer.maxY(), 602);
    EXPECT_EQ(l.separator, (Rect{0, 299, 1001, 4}));
    EXPECT_EQ(l.beforeTag, (Rect{921, 308, 80, 20}));
    EXPECT_EQ(l.afterTag, (Rect{921, 277, 80, 20}));
    EXPECT_EQ(controller->mainImageView().bounds(), (Rect{0, 0, 1001, 299}));

    controller->setMode(VXPreviewController::kSingle);
    EXPECT_FALSE(l.separatorShown || l.tagsShown || l.compareContainerShown || l.curtainShown);
    EXPECT_FALSE(controller->compareImageView().hasSuperview());
    EXPECT_EQ(l.mainContainer, (Rect{0, 0, 1001, 600}));
}

TEST_F(PreviewControllerTest, QuarterTurnedCanvasesExchangeWidthAndHeightAboutTheCentre) {
    controller->setLayerController(engine);
    controller->setRootBounds({0, 0, 1001, 600});
    controller->setMode(VXPreviewController::kSideBySide);
    engine->orientation_ = 8;
    engine->post(VXLayerControllerDidChangeOrientationNotification);
    const auto& l = controller->layout();
    // The canvas takes the container's 499 by 600 the other way round and keeps its centre: (499 -
    // 600) / 2 = -50.5 and (600 - 499) / 2 = 50.5. Each canvas is placed within its own container,
    // so both frames are equal.
    EXPECT_EQ(l.compareCanvas, (Rect{-50.5, 50.5, 600, 499}));
    EXPECT_EQ(l.mainCanvas, (Rect{-50.5, 50.5, 600, 499}));
    EXPECT_EQ(controller->mainImageView().bounds(), (Rect{0, 0, 600, 499}));
}

TEST_F(PreviewControllerTest, CurtainModeFeedsTheOriginalAndTakesTheShadowOffTheCompareCanvas) {
    bindAndSettle();
    releaseAll();
    controller->setMode(VXPreviewController::kCurtain);
    EXPECT_TRUE(controller->layout().curtainShown);
    // Checked before the queue runs or a render is released, so the cut comes from the mode change
    // itself.
    EXPECT_TRUE(controller->compareImageView().previewImage()) << "the original cut at once";
    EXPECT_TRUE(controller->compareImageView().shadowDisabled());
    EXPECT_FALSE(controller->mainImageView().shadowDisabled());
    ASSERT_FALSE(host.curtainRects.empty());
    EXPECT_EQ(host.curtainRects.back().first, controller->mainImageView().frameForOverlayer());
    controller->setMode(VXPreviewController::kSideBySide);
    EXPECT_FALSE(controller->compareImageView().shadowDisabled());
    EXPECT_FALSE(controller->layout().curtainShown);
}

// Places the unturned picture's rectangle in the turned view. At 270 degrees the new x is the
// height less the old bottom-to-top end, 800 - 450 = 350, and the new y is 1000 - 700 = 300, with
// the sides exchanged. An angle that isn't a quarter turn, such as 45, leaves the rectangle alone.
TEST_F(PreviewControllerTest, CurtainRectangleFollowsTheRotation) {
    const Rect B{0, 0, 1000, 800};
    const Rect O{100, 50, 600, 400};
    const struct {
        double r;
        Rect expected;
    } cases[] = {{270, {800 - 450, 1000 - 700, 400, 600}},
                 {180, {1000 - 700, 800 - 450, 600, 400}},
                 {90, {50, 100, 400, 600}},
                 {0, O},
                 {45, O}};
    for (const auto& c : cases) EXPECT_EQ(VXPreviewController::curtainRect(B, O, c.r), c.expected) << c.r;
}

TEST_F(PreviewControllerTest, NavigatorPlacement) {
    const Rect B{0, 0, 1000, 800};
    // With nothing stored the navigator sits near the top left: 570 + 150 = 720 leaves 80 points
    // above it.
    EXPECT_EQ(VXPreviewController::navigatorOrigin(B, {200, 150}, std::nullopt), (Point{100, 570}));
    EXPECT_EQ(VXPreviewController::navigatorOrigin(B, {200, 150}, "{0.5, 0.25}"), (Point{500, 200}));
    // Pulled back inside at the right and the top; left and bottom left alone.
    EXPECT_EQ(VXPreviewController::navigatorOrigin(B, {200, 150}, "{0.95, 0.95}"), (Point{800, 650}));
    EXPECT_EQ(VXPreviewController::navigatorOrigin(B, {200, 150}, "{-0.1, -0.1}"), (Point{-100, -80}));
    // The number overflows to infinity, and a stored position that isn't finite counts as none, so
    // the default is used.
    EXPECT_EQ(VXPreviewController::navigatorOrigin(B, {200, 150}, "{1e999, 0.5}"), (Point{100, 570}));

    const Rect F{100, 570, 200, 150};
    // A resize keeps the relative place of the navigator's centre, not of its origin. The centre
    // (200, 645) of 1000 by 800 becomes (400, 1290) of 2000 by 1600, and taking off half the size
    // gives (300, 1215).
    EXPECT_EQ(VXPreviewController::navigatorFrameAfterResize(B, {0, 0, 2000, 1600}, F), (Rect{300, 1215, 200, 150}));
    // The centre would put the origin at (-50, 54). It is raised to 0 on the left and lowered to
    // 160 - 150 = 10 at the top. In the next case the view is smaller than the navigator, and the
    // lower limit of 0 wins.
    EXPECT_EQ(VXPreviewController::navigatorFrameAfterResize(B, {0, 0, 250, 160}, F), (Rect{0, 10, 200, 150}));
    EXPECT_EQ(VXPreviewController::navigatorFrameAfterResize(B, {0, 0, 150, 100}, F), (Rect{0, 0, 200, 150}));
    // An empty old rectangle gives no proportions to carry over, so the frame stays where it is.
    EXPECT_EQ(VXPreviewController::navigatorFrameAfterResize(Rect(), B, F), F);
}

TEST_F(PreviewControllerTest, NavigatorKeepsItsRelativePositionAcrossHideAndGrow) {
    controller->setRootBounds({0, 0, 1000, 800});
    controller->setNavigatorSize({200, 150});
    controller->toggleZoomPreviewEnabled(false);  // never shown: nothing stored
    EXPECT_TRUE(UserDefaults::standard()->objectForKey(VXPreviewController::kZoomPreviewPositionKey).isNull());
    controller->toggleZoomPreviewEnabled(true);
    EXPECT_EQ(controller->layout().navigator, (Rect{100, 570, 200, 150}));
    controller->toggleZoomPreviewEnabled(false);
    // Hiding stores the origin as fractions of the root's size: 100 / 1000 and 570 / 800.
    EXPECT_EQ(UserDefaults::standard()->objectForKey(VXPreviewController::kZoomPreviewPositionKey).toString(),
              "{0.1, 0.7125}");
    // Grown while hidden, the navigator returns by its stored origin: 0.1 of 2000 and 0.7125 of
    // 1600. Shrunk while shown, it follows its centre instead: (300, 1215) becomes (150, 607.5),
    // so the origin is 50 and 532.5, rounded to 533.
    controller->setRootBounds({0, 0, 2000, 1600});
    controller->toggleZoomPreviewEnabled(true);
    EXPECT_EQ(controller->layout().navigator, (Rect{200, 1140, 200, 150}));
    controller->setRootBounds({0, 0, 1000, 800});
    EXPECT_EQ(controller->layout().navigator, (Rect{50, 533, 200, 150}));
}

// --- A photograph replacing its stand-in ------------------------------------------

// The loaded photograph's layer stack: its whole-photo pictures are made off
// the main thread and wait until the test lets them go.
class GatedPictureEngine : public FakePreviewEngine {
public:
    using FakePreviewEngine::FakePreviewEngine;
    bool previewTilesOffMainThread() const override { return true; }
    std::shared_ptr<VXImage> previewTileForRect(Rect, Size, bool) override {
        // Blocks the worker thread that makes the picture. On the main thread this would hang the
        // test, which is why the engine reports that its tiles are made elsewhere.
        gate.wait();
        return std::make_shared<VXImage>(12, 8);
    }
    void open() {
        // A promise can be fulfilled once and throws the second time; the flag makes repeated
        // calls harmless.
        if (!std::exchange(isOpen, true)) opened.set_value();
    }

private:
    bool isOpen = false;
    std::promise<void> opened;

public:
    // Has to stay below `opened`: members are initialised in the order of their declaration, and
    // this one takes its future from that promise.
    std::shared_future<void> gate = opened.get_future().share();
};

TEST_F(PreviewControllerTest, TheStandInStaysDrawnUntilThePhotographsPictureOrPreviewReplacesIt) {
    // Picture and preview come by separate roads and may arrive in either order, so the same
    // checks run for both with a new controller each time.
    for (const bool pictureFirst : {true, false}) {
        SCOPED_TRACE(pictureFirst ? "the picture arrives first" : "the preview arrives first");
        controller = std::make_unique<VXPreviewController>();
        controller->setHost(&host);
        controller->setRootBounds({0, 0, 800, 600});
        auto& canvas = controller->mainImageView();
        // Whether a frame drawn now would show a picture of the photo.
        auto showsPhoto = [&canvas] {
            if (canvas.heldPictures() && canvas.heldPictures()->sublayers().front()->contents()) return true;
            const auto& layer = canvas.croppedImageLayer();
            if (layer->contents() && !layer->isHidden()) return true;
            return !canvas.previewLayerHidden() && canvas.previewImage() != nullptr;
        };
        std::vector<bool> frames;
        // Samples the canvas each time it asks to be redrawn, which also catches a blank moment
        // between two steps that the checks in between would miss.
        canvas.setNeedsDisplayHandler([&] { frames.push_back(showsPhoto()); });

        auto standIn = std::make_shared<FakePreviewEngine>(Size{1440, 960});
        controller->setLayerController(standIn);
        MainQueue::runUntilIdle();
        ASSERT_TRUE(canvas.croppedImageLayer()->contents()) << "the stand-in is shown";
        const auto standInPicture = canvas.croppedImageLayer()->contents();
        frames.clear();

        auto photo = std::make_shared<GatedPictureEngine>(Size{6000, 4000});
        controller->setLayerController(photo);
        MainQueue::runUntilIdle();
        EXPECT_TRUE(controller->picturesPending());
        EXPECT_FALSE(canvas.croppedImageLayer()->contents());
        ASSERT_TRUE(canvas.heldPictures());
        // The same picture object as before, now held apart, while the photograph's own layer is
        // still empty.
        EXPECT_EQ(canvas.heldPictures()->sublayers().front()->contents(), standInPicture);

        auto letPictureArrive = [&] {
            photo->open();
            // The picture is made on a real thread that the virtual clock doesn't drive, so this
            // waits in real time. The deadline turns a picture that doesn't arrive into a failure
            // instead of an endless loop.
            const auto deadline = vx::test::waitDeadline();
            while (controller->picturesPending() && std::chrono::steady_clock::now() < deadline) {
                MainQueue::runUntilIdle();
                EXPECT_TRUE(showsPhoto());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_FALSE(controller->picturesPending());
            EXPECT_TRUE(canvas.croppedImageLayer()->contents());
        };
        auto letPreviewArrive = [&] {
            MainQueue::advance(1.0);
            // The same loop as `releaseAll`, but for this engine and with a look at the canvas
            // after each answer.
            while (photo->rendering()) {
                photo->release();
                MainQueue::runUntilIdle();
                EXPECT_TRUE(showsPhoto());
            }
            EXPECT_FALSE(canvas.previewLayerHidden());
        };
        if (pictureFirst) {
            letPictureArrive();
            EXPECT_FALSE(canvas.heldPictures()) << "the photograph's own picture replaced the stand-in";
            letPreviewArrive();
        } else {
            letPreviewArrive();
            EXPECT_FALSE(canvas.heldPictures()) << "the preview replaced the stand-in";
            letPictureArrive();
        }
        EXPECT_FALSE(canvas.heldPictures());
        // Without a single recorded frame the count below would be 0 and prove nothing.
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(std::count(frames.begin(), frames.end(), false), 0) << "no frame without a picture of the photo";

        // Closing while the next photograph's picture is being made holds nothing back.
        auto next = std::make_shared<GatedPictureEngine>(Size{4000, 3000});
        controller->setLayerController(next);
        EXPECT_TRUE(canvas.heldPictures());
        // The held picture belongs to the closed document, so it has to go at once, although the
        // picture meant to replace it is still being made.
        controller->setLayerController(nullptr);
        EXPECT_FALSE(canvas.heldPictures());
        // Lets the waiting worker finish; its picture then reaches a controller that has moved on.
        next->open();
        // The handler refers to `frames` and `showsPhoto`, which end with this round, while the
        // canvas lives on until the controller is replaced. It is removed before the queue runs
        // again.
        canvas.setNeedsDisplayHandler({});
        MainQueue::runUntilIdle();
    }
}

}  // namespace
}  // namespace vx::canvas::test
