// The region-change road: reports, the restartable 1.0 s preview request, its
// cancellation, stale answers, and the pairing of two canvases.
#include "CanvasTestSupport.h"

namespace vx::canvas::test {
namespace {

// Every test starts with an 800 x 600 canvas on a 4000 x 3000 image at scale 1, with the
// delegate's records emptied, so counts begin at zero. Time moves only when a test advances the
// main queue. The delegate is declared before the canvas, so it outlives the canvas that reports
// to it.
class ImageViewRegionTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        view = makeCanvas(delegate, {0, 0, 800, 600}, {4000, 3000});
        view->setScale(1);
        // Two seconds outlast the 1.0 s wait, so a request caused by setting up falls due before
        // the records are cleared and cannot land in a test's counts.
        MainQueue::advance(2.0);
        delegate.reports.clear();
        delegate.requests.clear();
    }
    void TearDown() override {
        // The canvas goes first, while the delegate and the environment of the base class still
        // exist.
        view.reset();
        CanvasTest::TearDown();
    }
    RecordingDelegate delegate;
    std::unique_ptr<VXImageView> view;
};

// Each reporting check moves the deadline to one second after itself. The scrolls come at 0 s and
// 0.6 s, so the request is due at 1.6 s, and the long wait at the end shows that it does not
// repeat.
TEST_F(ImageViewRegionTest, RequestFollowsOneSecondAfterTheLastReportingCheck) {
    view->scrollWheel({10, 0});
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate.reports[0].scale, 1.0);
    MainQueue::advance(0.6);
    view->scrollWheel({10, 0});  // restarts the wait
    EXPECT_EQ(delegate.reports.size(), 2u);
    MainQueue::advance(0.6);
    // The clock stands at 1.2 s: past the first scroll's deadline of 1.0 s, but only 0.6 s after
    // the second scroll.
    EXPECT_TRUE(delegate.requests.empty());
    MainQueue::advance(0.4);
    EXPECT_EQ(delegate.requests.size(), 1u);
    MainQueue::advance(5);
    EXPECT_EQ(delegate.requests.size(), 1u);
}

TEST_F(ImageViewRegionTest, UnchangedCheckDoesNothingUnlessForced) {
    view->requestPreview();
    ASSERT_EQ(delegate.reports.size(), 1u);
    MainQueue::advance(0.5);
    view->regionDidChange();
    EXPECT_EQ(delegate.reports.size(), 1u);
    view->setForceSchedulePreviewRequest(true);
    view->regionDidChange();
    EXPECT_EQ(delegate.reports.size(), 2u);
    // The flag works once. The check that uses it also clears it, so later unchanged checks are
    // quiet again.
    EXPECT_FALSE(view->forceSchedulePreviewRequest());
    MainQueue::advance(0.6);  // 1.1 s after the first, 0.6 s after the forced one
    EXPECT_TRUE(delegate.requests.empty());
    MainQueue::advance(0.4);
    EXPECT_EQ(delegate.requests.size(), 1u);
}

// In mode 1 the check clears the flag although it neither reports nor schedules, so a force set
// here cannot carry over to a check made after the mode ends.
TEST_F(ImageViewRegionTest, CropModeConsumesTheForceFlagAndDoesNothing) {
    view->setMode(1);
    view->setForceSchedulePreviewRequest(true);
    view->regionDidChange();
    EXPECT_FALSE(view->forceSchedulePreviewRequest());
    EXPECT_TRUE(delegate.reports.empty());
    MainQueue::advance(2);
    EXPECT_TRUE(delegate.requests.empty());
}

TEST_F(ImageViewRegionTest, DraggingHidesTheOverlayAndReportsNothing) {
    view->requestPreview();
    MainQueue::advance(1);
    ASSERT_EQ(delegate.requests.size(), 1u);
    // A recorded request is the callback that takes the answer, so calling it plays the delegate's
    // reply. The overlay must be showing here, or its hiding below would prove nothing.
    delegate.requests[0](solidImage(4, 4, 1, 0, 0));
    ASSERT_FALSE(view->previewLayerHidden());
    delegate.reports.clear();

    view->setDragging(true);
    view->scrollWheel({10, 0});
    EXPECT_TRUE(view->previewLayerHidden());
    EXPECT_EQ(view->previewImage(), nullptr);
    EXPECT_TRUE(delegate.reports.empty());
    EXPECT_FALSE(view->hasPendingPreviewRequest());
    // Two seconds are longer than the request delay, so this also rules out a request that was
    // scheduled without being reported as pending.
    MainQueue::advance(2);
    EXPECT_EQ(delegate.requests.size(), 1u);
    // The mouse-up check reports once.
    view->setDragging(false);
    view->regionDidChange();
    EXPECT_EQ(delegate.reports.size(), 1u);
}

TEST_F(ImageViewRegionTest, StaleAnswerIsDroppedAndTheLatestIsShown) {
    view->requestPreview();
    MainQueue::advance(1);
    ASSERT_EQ(delegate.requests.size(), 1u);
    auto stale = delegate.requests[0];
    // The region change itself makes the outstanding answer stale. The replacement request goes
    // out only a second later, so the old answer arrives here while it is still the newest one
    // issued.
    view->scrollWheel({10, 0});
    stale(solidImage(4, 4, 1, 0, 0));
    EXPECT_TRUE(view->previewLayerHidden());
    EXPECT_EQ(view->previewImage(), nullptr);

    MainQueue::advance(1);
    ASSERT_EQ(delegate.requests.size(), 2u);
    auto latest = solidImage(4, 4, 0, 1, 0);
    delegate.requests[1](latest);
    EXPECT_EQ(view->previewImage(), latest);
    EXPECT_FALSE(view->previewLayerHidden());
    // The overlay takes the place of the cropped image layer: while one is shown the other is
    // hidden.
    EXPECT_TRUE(view->croppedImageLayer()->isHidden());
    EXPECT_EQ(view->previewLayer()->frame(), view->frameForOverlayer());
    // Answering twice applies nothing new after a further change.
    view->scrollWheel({10, 0});
    delegate.requests[1](latest);
    EXPECT_TRUE(view->previewLayerHidden());
}

// The delegate's refusal counts when the wait ends, and it leaves no valid request behind. The
// second half destroys the canvas with one request unanswered and another still waiting.
TEST_F(ImageViewRegionTest, RequestIsSkippedWhenTheDelegateRefusesAndNoAnswerOutlivesTheCanvas) {
    delegate.canSchedule = false;
    view->requestPreview();
    MainQueue::advance(1);
    EXPECT_TRUE(delegate.requests.empty());
    EXPECT_FALSE(view->hasValidPreviewRequest());

    delegate.canSchedule = true;
    // A new region change is needed to start another wait, since the refused request is not tried
    // again by itself.
    view->scrollWheel({10, 0});
    MainQueue::advance(1);
    ASSERT_EQ(delegate.requests.size(), 1u);
    auto answer = delegate.requests[0];
    // A pending request dies with the canvas, and a late answer finds nothing.
    view->scrollWheel({10, 0});
    view.reset();
    MainQueue::advance(2);
    EXPECT_EQ(delegate.requests.size(), 1u);
    // No expectation follows, because the check is that the call returns normally: the callback
    // has to notice that its canvas is gone and touch nothing of it.
    answer(solidImage(2, 2, 0, 0, 1));
}

// Linking works both ways from one call, and whichever canvas was driven last leads. The leader
// passes its transform, position, anchor point and fit state to the other.
TEST_F(ImageViewRegionTest, PairedCanvasesFollowTheLeader) {
    RecordingDelegate otherDelegate;
    auto other = makeCanvas(otherDelegate, {0, 0, 800, 600}, {4000, 3000});
    view->setSyncView(other.get());
    EXPECT_EQ(other->syncView(), view.get());

    view->zoomIn();
    EXPECT_TRUE(view->isSendingSyncEvents());
    EXPECT_FALSE(other->isSendingSyncEvents());
    EXPECT_EQ(other->croppedImageLayer()->transform(), view->croppedImageLayer()->transform());
    EXPECT_EQ(other->croppedImageLayer()->position(), view->croppedImageLayer()->position());
    EXPECT_EQ(other->croppedImageLayer()->anchorPoint(), view->croppedImageLayer()->anchorPoint());

    view->scrollWheel({15, -20});
    EXPECT_EQ(other->croppedImageLayer()->position(), view->croppedImageLayer()->position());

    // The follower's fit state is copied by the synchronisation.
    view->fitToScreenAnimated(false);
    EXPECT_TRUE(other->isFit());
    view->zoomIn();
    EXPECT_FALSE(other->isFit());

    // Driving the other canvas makes it the leader.
    other->zoomOut();
    EXPECT_TRUE(other->isSendingSyncEvents());
    EXPECT_FALSE(view->isSendingSyncEvents());
    EXPECT_EQ(view->croppedImageLayer()->transform(), other->croppedImageLayer()->transform());

    // A sync view outside any window gets nothing forwarded.
    view->setHasSuperview(false);
    const auto before = view->croppedImageLayer()->transform();
    other->zoomOut();
    EXPECT_EQ(view->croppedImageLayer()->transform(), before);

    // A dragging partner silences the leader's reports.
    view->setHasSuperview(true);
    // The scale is set before both records are cleared, so a report it causes is not counted
    // against the scroll below.
    other->setScale(1);
    delegate.reports.clear();
    otherDelegate.reports.clear();
    view->setDragging(true);
    // The driven canvas is not the one being dragged, yet it stays silent: the check looks at the
    // partner's dragging state too.
    other->scrollWheel({10, 10});
    EXPECT_TRUE(otherDelegate.reports.empty());
    view->setDragging(false);

    // The pair comes apart when one side goes.
    other.reset();
    // Destroying one canvas clears the link in the survivor, which would otherwise keep a pointer
    // to a dead object.
    EXPECT_EQ(view->syncView(), nullptr);
}

// Applying an answer makes the canvas ask its delegate once for the original preview and hand that
// image to the partner, so the two canvases show different pictures of the same region.
TEST_F(ImageViewRegionTest, AnAppliedPreviewGivesTheSyncViewTheOriginalCut) {
    RecordingDelegate otherDelegate;
    auto other = makeCanvas(otherDelegate, {0, 0, 800, 600}, {4000, 3000});
    view->setSyncView(other.get());
    delegate.originalPreview = solidImage(4, 4, 0.2f, 0.2f, 0.2f);
    view->requestPreview();
    MainQueue::advance(1);
    // This has to stop the test on failure, since calling back() on an empty vector is undefined.
    ASSERT_FALSE(delegate.requests.empty());
    delegate.requests.back()(solidImage(4, 4, 1, 1, 1));
    EXPECT_EQ(delegate.originalPreviewAsked, 1);
    EXPECT_EQ(other->previewImage(), delegate.originalPreview);
}

}  // namespace
}  // namespace vx::canvas::test
