// The main window's editing modes and menus on a real photograph (offscreen,
// the real engine and canvas, a recording brush bar): what each mode shows
// and enables, how mode changes are undone, crop and gradient with their
// bars, mask strokes, the centre pick, the menus validated per mode, the
// rotation, revert as one undo step, and the Blend submenu.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXCropDescription.h"
#include "engine/VXGroup.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "engine/VXParameter.h"
#include "platform/DispatchQueue.h"
#include "platform/UndoManager.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/canvas/overlays/VXZoomViewController.h"
#include "ui/panels/VXPresetsAdjustController.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Preview = vx::canvas::VXPreviewController;

// Records what the window asks of the brush bar.
class RecordingBrushBar final : public VXBrushBar {
public:
    RecordingBrushBar() {
        view_ = new QWidget;
        view_->setObjectName("recordingBrushBar");
        view_->setFixedHeight(36);
    }
    QWidget* view() override { return view_; }
    // The window hands over its callback here; report() later calls it to play the user's part at
    // the bar.
    void setCallback(Callback callback) override { callback_ = std::move(callback); }
    bool gradientModeActive() const override { return gradient; }
    void setGradientModeActive(bool active) override { gradient = active; }
    bool eraseMaskEnabled() const override { return erase; }
    void setEraseMaskEnabled(bool enabled) override { erase = enabled; }
    bool showMaskEnabled() const override { return showMask; }
    void toggleShowMask() override { showMask = !showMask; }
    void hideAllPopups() override { ++popupsHidden; }
    double gradientOpacity() const override { return opacity; }
    void setGradientOpacity(double value) override { opacity = value; }
    void setAngleCorrection(double radians) override { angleCorrection = radians; }
    void setTiltInRadians(double radians) override { tilt = radians; }
    double tiltInRadians() const override { return tilt; }
    int brushSize() const override { return 250; }
    // The zoom value is dropped, while setMinZoom keeps its pair because
    // BindingResetsTheGradientAndTheLoadGivesTheBarTheZoomRange compares it with the navigator's
    // limits.
    void setZoom(double) override {}
    void setMinZoom(double low, double high) override { zoomRange = {low, high}; }
    // Mask and brush commands are only counted under a name and change no mask. Reading
    // commands["invert"] before any call yields 0, since operator[] creates a zero entry, so tests
    // can also check that a command did not arrive.
    void clearMask() override { ++commands["clear"]; }
    void invertMask() override { ++commands["invert"]; }
    void fillMask() override { ++commands["fill"]; }
    void increaseRadius() override { ++commands["increaseRadius"]; }
    void decreaseRadius() override { ++commands["decreaseRadius"]; }
    void increaseSoftness() override { ++commands["increaseSoftness"]; }
    void decreaseSoftness() override { ++commands["decreaseSoftness"]; }

    using Code = vx::ui::VXBrushControlController::CallbackCode;
    // Calls the window's callback directly, so its immediate effects can be checked on the next
    // line. setCallback must have run first.
    void report(Code code, double value) { callback_(code, value); }

    // Public so that a test can both preset what the window will read and see what it wrote.
    // Opacity starts at 0.5, which differs from the 1.0 that binding a document sets.
    bool gradient = false, erase = false, showMask = false;
    double opacity = 0.5, tilt = 0, angleCorrection = 0;
    // {0, 0} stands for no range received yet; a test waits for the second value to rise above
    // zero.
    std::pair<double, double> zoomRange{0, 0};
    int popupsHidden = 0;
    std::map<std::string, int> commands;

private:
    QWidget* view_;
    Callback callback_;
};

// Gives each test an opened 320 x 240 photograph in a real main window, with the recording bar in
// place and an empty undo stack, so that whatever undo() holds later was recorded by the test
// itself.
class EditingModes : public apptest::AppTest {
protected:
    // Each wait guards the step after it: the window exists only once the open callback has
    // delivered the document, and the bar is swapped in only once the engine has an image and a
    // layer is active. A failed assertion here makes GoogleTest skip the test body but still run
    // TearDown.
    void SetUp() override {
        AppTest::SetUp();
        VXLayerCoordinator::reset();
        // The lambda captures this and reads controller when a window is requested, not when the
        // lambda is made. By then the assignment is finished, so the window gets a valid pointer.
        controller = std::make_unique<VXDocumentController>([this]() -> std::unique_ptr<VXDocumentWindowController> {
            return std::make_unique<VXMainWindowController>(controller.get());
        });
        controller->setNoWindowHandler([] {});
        controller->openDocumentWithContentsOfURL(writeJPEG("photo.jpg", 320, 240), true,
                                                  [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        ASSERT_TRUE(spinUntil([&] { return document && document->windowController(); }));
        window = dynamic_cast<VXMainWindowController*>(document->windowController());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(spinUntil([&] { return VXLayerCoordinator::activeLayer() && engine()->image(); }));
        auto bar = std::make_unique<RecordingBrushBar>();
        // Keep the raw pointer before ownership moves to the window. It stays usable only as long
        // as the window keeps this bar, so it must not be used after TearDown closes the document.
        brushBar = bar.get();
        window->setBrushControlController(std::move(bar));
        settle();
        // Drop what opening and binding may have recorded, after settle() has let it arrive, then
        // bring the undo and redo controls in line with the emptied stack.
        undo().removeAllActions();
        window->validateUndoRedo();
    }
    void TearDown() override {
        // Both pointers are checked because SetUp may have stopped before they were filled. The
        // document is closed while its controller still exists, then the fixture's own reference
        // goes, then the controller, and the shared coordinator is reset last so that no layer
        // carries over into the next test.
        if (controller && document) controller->closeDocument(document);
        document.reset();
        controller.reset();
        VXLayerCoordinator::reset();
        AppTest::TearDown();
    }

    // Lets queued work finish and closes this turn's undo group.
    void settle() {
        // Background work can post events, and handling events can queue more background work, so
        // the two alternate: wait, five short event passes, wait again, then one more pass for the
        // last results.
        VXLayerController::waitForBackgroundWork();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        VXLayerController::waitForBackgroundWork();
        QCoreApplication::processEvents();
        // Changes made without a settle() between them can land in the same undo group. Tests
        // therefore settle between two changes that must be undone separately, and leave it out
        // where several belong to one step.
        undo().closeAutomaticGroup();
    }
    std::shared_ptr<VXLayerController> engine() { return document->layerController(); }
    vx::UndoManager& undo() { return document->undoManager(); }
    Preview& preview() { return window->previewView()->controller(); }

    std::unique_ptr<VXDocumentController> controller;
    std::shared_ptr<VXDocument> document;
    VXMainWindowController* window = nullptr;
    RecordingBrushBar* brushBar = nullptr;
};

TEST_F(EditingModes, EachStateConfiguresTheTenColumns) {
    // One row holds what the window must report after entering the state, in the order in which
    // the loop below checks it.
    struct Row {
        std::int8_t state;
        bool navigator, general, gradient, erase, infoBar, brushBar, cropBar, quickCompare, adjusters, showMask;
    };
    // The navigator was showing and the mask shown before each change, so
    // "was" reads as shown and "unchanged" as on.
    const Row rows[] = {
        {0, true, true, false, false, true, false, false, true, true, false},
        {1, true, true, false, false, false, true, false, true, true, true},
        {2, true, true, false, true, false, true, false, true, true, true},
        {3, false, false, true, false, false, true, false, false, true, true},
        {4, false, false, false, false, false, false, true, false, false, true},
    };
    int overlays = 0;
    // Listens to this window alone. The token keeps the observer registered until the end of the
    // test, and the counter is declared first so that it outlives the token.
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXMainWindowController::kOverlayChangedNotification, window, [&](const vx::Notification&) { ++overlays; }));
    for (const Row& row : rows) {
        // std::int8_t would print as a character, so it is cast to show the number in failure
        // messages.
        SCOPED_TRACE(int(row.state));
        // Start from a known editing state with the navigator and the mask on, then step to a
        // state other than the row's. For row 1 the path is 0, 1, 2, 1; for row 4 it is 0, 1, 1,
        // 4, where the repeated 1 is no change.
        window->toggleActionState(1);
        window->setZoomPreviewVisible(true);
        brushBar->showMask = true;
        window->toggleActionState(row.state == 1 ? 2 : 1);  // so that every row is a change
        // Set both again so that the measured change starts from on, whatever the preceding step
        // did to them. Without this, a false in the table could not be told from a value that was
        // already off.
        window->setZoomPreviewVisible(true);
        brushBar->showMask = true;
        // Taken after the preparation, because those steps post notifications too.
        const int before = overlays;
        window->toggleActionState(row.state);
        EXPECT_EQ(overlays, before + 1);
        EXPECT_EQ(window->actionState(), row.state);
        EXPECT_EQ(preview().actionState(), row.state);
        EXPECT_EQ(window->isZoomPreviewVisible(), row.navigator);
        EXPECT_EQ(window->generalControlButtonsEnabled(), row.general);
        EXPECT_EQ(window->isGradientModeEnabled(), row.gradient);
        EXPECT_EQ(window->isEraseMaskEnabled(), row.erase);
        EXPECT_EQ(window->isExifViewVisible(), row.infoBar);
        EXPECT_EQ(window->isBrushBarVisible(), row.brushBar);
        EXPECT_EQ(window->isCropBarVisible(), row.cropBar);
        EXPECT_EQ(window->isQuickCompareEnabled(), row.quickCompare);
        EXPECT_EQ(window->adjustersEnabled(), row.adjusters);
        EXPECT_EQ(window->isShowMaskEnabled(), row.showMask);
        EXPECT_EQ(window->cropButton()->isChecked(), row.state == 4);
        // The two special states are 3, gradient, and 4, crop; the states below 3 are ordinary
        // ones.
        EXPECT_EQ(window->specialModeActive(), row.state >= 3);
        EXPECT_EQ(window->isCropMode(), row.state == 4);
        EXPECT_EQ(window->isGradientMode(), row.state == 3);
        // The same state again changes nothing and posts nothing.
        window->toggleActionState(row.state);
        EXPECT_EQ(overlays, before + 1);
        // Return to viewing so that the next row starts from the same place.
        window->toggleActionState(0);
        settle();
    }
    // Outside the five states nothing happens.
    window->toggleActionState(7);
    EXPECT_EQ(window->actionState(), 0);
}

TEST_F(EditingModes, StateChangesUndoExceptIntoAndOutOfTheSpecialStates) {
    window->toggleActionState(1);
    settle();
    window->toggleActionState(2);
    settle();
    // The stack holds 0 to 1 and 1 to 2 as separate steps, so undo lands on 1 and redo on 2. The
    // second undo leaves 0 to 1 as the only step behind state 1, which the crop part below relies
    // on.
    undo().undo();
    EXPECT_EQ(window->actionState(), 1);
    undo().redo();
    EXPECT_EQ(window->actionState(), 2);
    undo().undo();
    settle();

    // From 1 into crop (the button waits for the engine's queue) and out by cancel.
    ASSERT_TRUE(window->undoButton()->isEnabled());
    window->cropButton()->click();
    ASSERT_TRUE(spinUntil([&] { return window->actionState() == 4; }));
    EXPECT_EQ(preview().mode(), Preview::kSingle) << "crop shows the edit alone";
    // The step from 0 to 1 is still on the stack here; crop switches the controls off without
    // discarding it, and they come back on after the cancel.
    EXPECT_FALSE(window->undoButton()->isEnabled());
    EXPECT_FALSE(window->redoButton()->isEnabled());
    EXPECT_FALSE(window->menuItemWithAction("doUndo:")->isEnabled());
    // This is the state that Cancel returns to, rather than always going to viewing.
    EXPECT_EQ(window->previousActionState(), 1);
    window->cropBarDidReport(vx::ui::VXCropBarModel::Code::Cancel);
    settle();
    EXPECT_EQ(window->actionState(), 1);
    EXPECT_EQ(preview().mode(), Preview::kCurtain) << "the selector's compare mode comes back";
    EXPECT_TRUE(window->undoButton()->isEnabled());
    // Had entering or leaving crop been recorded, this undo would land on 4 or stay at 1. It
    // reaches 0 because the step from 0 to 1 is still the newest one.
    undo().undo();
    EXPECT_EQ(window->actionState(), 0) << "undo after crop goes to viewing, not into crop";

    // Into gradient from viewing and out by its cancel: nothing to undo there.
    undo().removeAllActions();
    // The stack was just emptied, so a step recorded by going into state 3 or by cancelling would
    // show up as canUndo() below.
    window->toggleActionState(3);
    settle();
    brushBar->report(RecordingBrushBar::Code::Cancel, 0);
    settle();
    EXPECT_EQ(window->actionState(), 0);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(window->undoButton()->isEnabled());
}

TEST_F(EditingModes, CropWaitsForRendersCancelRestoresTheZoomApplyCrops) {
    // Zoom state 1 corresponds to a scale of 1.0, which is what the checks after leaving crop look
    // for.
    window->setZoomState(1);
    settle();
    // A render still running on the engine's queue holds the crop button back.
    std::atomic<bool> renderDone{false};
    // The block sleeps long enough for the click to be handled while it is still running. It
    // captures renderDone by reference, so the test has to wait for it before the variable goes
    // out of scope; the wait for state 4 does that.
    VXLayerController::imageProcessingQueue()->async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        renderDone = true;
    });
    // The click only queues the change: the state is still 0 right afterwards, and once it reads 4
    // the earlier block must have set renderDone.
    window->cropButton()->click();
    EXPECT_EQ(window->actionState(), 0);
    ASSERT_TRUE(spinUntil([&] { return window->actionState() == 4; }));
    EXPECT_TRUE(renderDone.load());
    EXPECT_TRUE(window->isCropBarVisible());
    ASSERT_TRUE(window->cropBarController()->cropDescription());
    // The pointers are compared, not the contents. With a copy of its own, the bar can be edited
    // and cancelled without touching the engine's crop.
    EXPECT_NE(window->cropBarController()->cropDescription(), engine()->cropDescription()) << "a copy of its own";

    // Move the zoom away from 1.0, or the check after Cancel would pass without any restoring.
    preview().setZoom(50);
    window->cropBarDidReport(vx::ui::VXCropBarModel::Code::Cancel);
    settle();
    EXPECT_EQ(window->actionState(), 0);
    EXPECT_EQ(window->previousZoomState(), 1u);
    // The scale may arrive later than the state change, so it is polled, with a small tolerance
    // for rounding.
    EXPECT_TRUE(spinUntil([&] { return std::abs(preview().mainImageView().currentScale() - 1.0) < 1e-6; }))
        << "cancel restores the zoom: " << preview().mainImageView().currentScale();

    // Out by the button again restores the zoom too.
    window->cropButton()->click();
    ASSERT_TRUE(spinUntil([&] { return window->actionState() == 4; }));
    preview().setZoom(50);
    window->cropButton()->click();
    ASSERT_TRUE(spinUntil([&] { return window->actionState() == 0; }));
    EXPECT_TRUE(spinUntil([&] { return std::abs(preview().mainImageView().currentScale() - 1.0) < 1e-6; }))
        << preview().mainImageView().currentScale();

    // Apply hands the edited crop to the engine as one undo step.
    window->onCropButton(window->menuItemWithAction("onCropButton:"));
    ASSERT_TRUE(spinUntil([&] { return window->actionState() == 4; }));
    // The edit travels in two stages. Changed passes the bar's description to the preview, so the
    // width of 160 shows there first; Apply then passes it to the engine. Editing a copy keeps the
    // description that the bar currently holds unchanged until it is replaced.
    auto edited = window->cropBarController()->cropDescription()->copy();
    edited->setCropRect({20, 20, 160, 120});
    window->cropBarController()->setCropDescription(edited);
    window->cropBarDidReport(vx::ui::VXCropBarModel::Code::Changed);
    ASSERT_TRUE(preview().cropDescription());
    EXPECT_EQ(preview().cropDescription()->cropRect().size.width, 160);
    window->cropBarDidReport(vx::ui::VXCropBarModel::Code::Apply);
    // Wait for both conditions, since leaving crop mode and the engine taking the new crop need
    // not happen at the same moment.
    ASSERT_TRUE(spinUntil([&] {
        return window->actionState() == 0 && engine()->cropDescription()->cropRect().size.width == 160;
    }));
    settle();
    // A single undo must bring back the uncropped picture, so the apply may not spread over
    // several groups.
    undo().undo();
    settle();
    EXPECT_TRUE(engine()->cropDescription()->isIdentity());
    // Codes outside the bar's five do nothing.
    window->cropBarDidReport(vx::ui::VXCropBarModel::Code(9));
    EXPECT_EQ(window->actionState(), 0);
}

TEST_F(EditingModes, APendingCentrePickHearsNoPointWhenGradientOrCropStarts) {
    for (std::int8_t state : {3, 4}) {
        SCOPED_TRACE(int(state));
        std::vector<vx::Point> picks;
        // The callback writes into a vector local to this pass of the loop, so it must be gone
        // before the pass ends; the check that centerPickCallback() is empty confirms that.
        window->pickCenterWithCallback([&](vx::Point p) { picks.push_back(p); });
        ASSERT_TRUE(window->centerPickCallback());
        window->toggleActionState(state);
        // The pending pick is ended with one call carrying {-1, -1}, which lies outside the
        // fractions of the picture, such as 0.25 and 0.75, that a click delivers. A caller can
        // thus tell a dropped pick from a chosen point.
        ASSERT_EQ(picks.size(), 1u);
        EXPECT_EQ(picks[0], (vx::Point{-1, -1}));
        EXPECT_FALSE(window->centerPickCallback());
        window->toggleActionState(0);
        settle();
    }
    // A click hands its point over once; nil ends a pick without a call.
    std::vector<vx::Point> picks;
    window->pickCenterWithCallback([&](vx::Point p) { picks.push_back(p); });
    // The first click uses up the callback, so the second finds none and the vector keeps the
    // single point {0.25, 0.75}.
    preview().imageViewDidActionClickAtPointContextInfo(&preview().mainImageView(), {0.25, 0.75}, nullptr);
    preview().imageViewDidActionClickAtPointContextInfo(&preview().mainImageView(), {0.5, 0.5}, nullptr);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], (vx::Point{0.25, 0.75}));
    window->pickCenterWithCallback([&](vx::Point p) { picks.push_back(p); });
    // Clearing replaces the pending callback silently. Entering gradient afterwards has nobody
    // left to tell, so the count stays at 1 with no {-1, -1} added.
    window->pickCenterWithCallback(nullptr);
    window->toggleActionState(3);
    EXPECT_EQ(picks.size(), 1u);
}

// Binding a document levels the next gradient and makes it opaque; its load
// gives the bar's zoom control the navigator's range.
TEST_F(EditingModes, BindingResetsTheGradientAndTheLoadGivesTheBarTheZoomRange) {
    // Values that differ from the expected 0 and 1.0, so that a reset can be seen.
    brushBar->tilt = 0.7;
    brushBar->opacity = 0.4;
    brushBar->zoomRange = {0, 0};
    window->setDocument(nullptr);
    EXPECT_DOUBLE_EQ(brushBar->tilt, 0.7) << "no document, nothing to reset";
    window->setDocument(document);
    // Tilt and opacity are checked without waiting because binding sets them at once, while the
    // zoom range comes only with the load and has to be waited for.
    EXPECT_DOUBLE_EQ(brushBar->tilt, 0);
    EXPECT_DOUBLE_EQ(brushBar->opacity, 1.0);
    auto& navigator = window->previewView()->zoomViewController();
    ASSERT_TRUE(spinUntil([&] { return brushBar->zoomRange.second > 0; }));
    EXPECT_EQ(brushBar->zoomRange, std::make_pair(navigator.min(), navigator.max()));
    settle();
}

TEST_F(EditingModes, GradientFollowsTheBrushBarAndCancelRemovesIt) {
    auto mask = VXLayerCoordinator::activeLayer()->mask();
    ASSERT_TRUE(mask);
    window->toggleActionState(3);
    // The first argument is the tilt in radians: the window passes it on to the bar, where 0.3
    // must appear unchanged together with the preview's own correction angle.
    window->gradientDidChange(0.3, 0.5, 0.5, 0.5);
    settle();
    EXPECT_TRUE(mask->gradientMode()) << "the mask shows the gradient";
    EXPECT_DOUBLE_EQ(brushBar->tilt, 0.3);
    EXPECT_DOUBLE_EQ(brushBar->angleCorrection, preview().gradientTiltCorrection());

    // An angle change from the bar regenerates the preview at once.
    brushBar->report(RecordingBrushBar::Code::AngleChanged, 1.0);
    EXPECT_NEAR(preview().gradientTiltInRadians(), 1.0, 1e-9);
    settle();
    EXPECT_TRUE(mask->gradientMode());

    brushBar->report(RecordingBrushBar::Code::Cancel, 0);
    settle();
    EXPECT_EQ(window->actionState(), 0);
    EXPECT_FALSE(mask->gradientMode()) << "cancel drops the preview";
    EXPECT_EQ(brushBar->tilt, 0);

    // Apply merges it into the mask as one undo step.
    window->toggleActionState(3);
    window->gradientDidChange(0.0, 0.2, 0.5, 0.5);
    settle();
    brushBar->report(RecordingBrushBar::Code::Apply, 0);
    settle();
    EXPECT_FALSE(mask->gradientMode());
    EXPECT_TRUE(undo().canUndo());
    brushBar->report(RecordingBrushBar::Code(7), 0);  // unknown codes do nothing
    EXPECT_EQ(window->actionState(), 0);
}

TEST_F(EditingModes, OneDragIsOneUndoStepAndUndoWaitsForTheStroke) {
    window->toggleActionState(1);
    settle();
    // Forget the change to state 1, so that canUndo() further down can only be answered by the
    // stroke.
    undo().removeAllActions();
    auto layer = VXLayerCoordinator::activeLayer();
    auto mask = layer->mask();
    ASSERT_TRUE(mask);
    // The mask holds one byte per pixel, so width times height covers the whole buffer.
    const std::size_t bytes = mask->width() * mask->height();
    // Strokes are painted in the background, so the work is waited for before the committed bytes
    // are copied. The copy keeps the earlier content comparable after the mask itself has changed.
    auto snapshot = [&] {
        VXLayerController::waitForBackgroundWork();
        return std::vector<std::uint8_t>(mask->committedData(), mask->committedData() + bytes);
    };
    const auto before = snapshot();

    // Begin marks the layer as being changed and End releases it. Undo stays disabled in between,
    // since it would otherwise act on a half-finished stroke.
    window->maskStroke(vx::canvas::MaskStrokePhase::Begin, 0.2, 0.2, 1.0, 1.0);
    EXPECT_EQ(engine()->layerBeingChanged(), layer);
    // Six points along y = 0.5, from x = 0.2 to 0.7; End adds the last one at 0.8.
    for (int i = 0; i < 6; ++i) window->maskStroke(vx::canvas::MaskStrokePhase::Point, 0.2 + i * 0.1, 0.5, 1.0, 1.0);
    VXLayerController::waitForBackgroundWork();
    window->validateMenuItems();
    EXPECT_FALSE(window->menuItemWithAction("doUndo:")->isEnabled()) << "no undo in the middle of a stroke";
    window->maskStroke(vx::canvas::MaskStrokePhase::End, 0.8, 0.5, 1.0, 1.0);
    settle();
    EXPECT_EQ(engine()->layerBeingChanged(), nullptr);
    const auto painted = snapshot();
    // Make sure that the drag painted something; otherwise the comparison after undo would hold
    // trivially.
    ASSERT_NE(painted, before);
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    settle();
    EXPECT_EQ(snapshot(), before) << "one undo takes back the whole drag";
    EXPECT_EQ(window->actionState(), 1) << "and not the state change before it";
    undo().redo();
    settle();
    EXPECT_EQ(snapshot(), painted);
}

TEST_F(EditingModes, MenusFollowTheStateAndDisabledShortcutsDoNothing) {
    QAction* invert = window->menuItemWithAction("invertMask:");
    QAction* grow = window->menuItemWithAction("increaseBrushSize:");
    QAction* crop = window->menuItemWithAction("onCropButton:");
    QAction* exportItem = window->menuItemWithAction("export:");
    ASSERT_TRUE(invert && grow && crop && exportItem);
    EXPECT_TRUE(invert->isEnabled());
    EXPECT_FALSE(grow->isEnabled()) << "no brush bar in viewing";
    EXPECT_TRUE(exportItem->isEnabled()) << "the window's export command";
    // Registering a handler for a command that the window already offers must not change whether
    // its item is enabled.
    window->registerMenuCommand("export:", [] {});
    EXPECT_TRUE(exportItem->isEnabled());

    window->toggleActionState(1);
    EXPECT_TRUE(grow->isEnabled()) << "validated at the change, not only when a menu opens";
    grow->trigger();
    EXPECT_EQ(brushBar->commands["increaseRadius"], 1);

    // Crop switches off mask commands and export, and the items must show it without a menu being
    // opened first.
    window->toggleActionState(4);
    for (QAction* item : {invert, exportItem}) EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    // Opening the File menu keeps to the same rules: revert stays, export does not.
    auto* file = window->window()->findChild<QMenu*>("fileMenu");
    ASSERT_TRUE(file);
    // Stands in for the user opening the menu, which validates the items again.
    emit file->aboutToShow();
    EXPECT_TRUE(window->menuItemWithAction("revertDocument:")->isEnabled());
    EXPECT_FALSE(exportItem->isEnabled());
    // The item's shortcut on a stale enabled state: the command checks again.
    invert->setEnabled(true);
    invert->trigger();
    EXPECT_EQ(brushBar->commands["invert"], 0);
    EXPECT_FALSE(invert->isEnabled());
    window->toggleActionState(3);
    grow->trigger();
    EXPECT_EQ(brushBar->commands["increaseRadius"], 1) << "no brush size in gradient mode";
    EXPECT_FALSE(grow->isEnabled());
    window->toggleActionState(0);
    // Back in viewing the same item works. A count of exactly 1 also confirms that the attempt
    // during crop was not carried out later.
    invert->trigger();
    EXPECT_EQ(brushBar->commands["invert"], 1);
}

TEST_F(EditingModes, RotationTurnsAlongTheCycle) {
    // A step of 1 turns right through 1, 6, 3, 8 and back to 1, and a step of -1 goes the other
    // way. Other values are treated as 1 first: 5 with step -1 gives 8, just as 1 does.
    const struct {
        std::int32_t from;
        int step;
        std::int32_t to;
    } cases[] = {
        {1, -1, 8}, {8, 1, 1}, {1, 1, 6}, {6, 1, 3}, {3, 1, 8}, {3, -1, 6},
        // Outside the cycle counts as upright.
        {0, 1, 6}, {5, -1, 8}, {2, 1, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXMainWindowController::orientationAfterRotation(c.from, c.step), c.to) << c.from << " " << c.step;

    auto* info = window->exifInfoBarController()->label(vx::ui::VXExifInfoBarModel::Resolution);
    auto& crop = window->cropBarController()->model();
    // The bar needs a description before it can give sizes; it gets a copy so that the width typed
    // below does not reach the engine.
    window->cropBarController()->setCropDescription(engine()->cropDescription()->copy());
    EXPECT_EQ(info->text().trimmed(), "320 x 240");
    EXPECT_EQ(crop.widthText(), "320");

    // From 1 to the left gives 8, a quarter turn, so width and height swap in both bars although
    // the pixels stay 320 x 240.
    window->rotateLeft();
    settle();
    EXPECT_EQ(engine()->orientation(), 8);
    // The bars give the size as the photograph is now seen.
    EXPECT_EQ(info->text().trimmed(), "240 x 320");
    EXPECT_EQ(crop.widthText(), "240");
    EXPECT_EQ(crop.heightText(), "320");
    // A width typed in the crop bar is the upright width: the pixels' height.
    crop.widthChange("200");
    // The crop rectangle stays in the coordinates of the unturned pixels, so 200 typed as width
    // ends up as its height, while the text field still reads 200.
    EXPECT_EQ(crop.cropDescription()->cropRect().height(), 200);
    EXPECT_EQ(crop.widthText(), "200");
    // Throw away the typed width so that the sizes checked next are again those of the whole
    // photograph.
    window->cropBarController()->setCropDescription(engine()->cropDescription()->copy());

    window->menuItemWithAction("rotateRight:")->trigger();
    settle();
    EXPECT_EQ(engine()->orientation(), 1);
    EXPECT_EQ(info->text().trimmed(), "320 x 240");
    EXPECT_EQ(crop.widthText(), "320");
    // The two rotations were settled separately, so this undo takes back only the right turn and
    // leads from 1 to 8.
    undo().undo();
    settle();
    EXPECT_EQ(engine()->orientation(), 8);
    EXPECT_EQ(info->text().trimmed(), "240 x 320");
}

TEST_F(EditingModes, RevertIsOneUndoStep) {
    // Held on to because the added copies go on top; its parameter and preset are checked before
    // and after the revert.
    auto bottom = engine()->layers().front();
    window->duplicateLayer();
    settle();
    VXLayerCoordinator::activateLayer(engine()->layers().back());
    window->duplicateLayer();
    settle();
    ASSERT_EQ(engine()->layers().size(), 3u);
    // Turning right from 1 gives 6, the orientation expected after the undo.
    window->rotateRight();
    auto crop = engine()->cropDescription()->copy();
    crop->setCropRect({20, 20, 160, 120});
    engine()->setCropDescription(crop);
    settle();
    // Takes the first parameter with this identifier in the bottom layer. The shared pointer is
    // kept so that the same object can be read after the revert and after the undo.
    std::shared_ptr<VXParameter> amount;
    for (const auto& group : bottom->groups())
        for (const auto& p : group->parameters())
            if (!amount && p->identifier() == "VXDenoiseEffect_Amount") amount = p;
    ASSERT_TRUE(amount);
    amount->setValue(77);
    settle();
    // The active preset belongs to the active layer, so the bottom layer is made active before
    // reading it, and again after the undo further down.
    VXLayerCoordinator::activateLayer(bottom);
    const auto preset = VXLayerCoordinator::activePreset();
    ASSERT_TRUE(preset) << "the photo opened with its ISO preset";
    // Everything prepared so far leaves the stack. What remains is the change to state 1 and then
    // the revert, so one undo must restore all the preparations and still stop at state 1.
    undo().removeAllActions();
    window->toggleActionState(1);
    settle();

    // The crop reset's progress sheet is titled after what runs it.
    std::vector<std::optional<std::string>> sheetTitles;
    // The title is read at the moment a crop starts, because the revert has cleared it by the time
    // it can be checked afterwards. The null sender accepts the notification from any object.
    vx::ObserverToken cropStarts(vx::NotificationCenter::defaultCenter().addObserver(
        VXLayerControllerApplyingCropDescriptionDidStart, nullptr,
        [&](const vx::Notification&) { sheetTitles.push_back(window->overriddenProgressMessage()); }));
    window->menuItemWithAction("revertDocument:")->trigger();
    settle();
    EXPECT_EQ(engine()->layers().size(), 1u);
    EXPECT_EQ(engine()->orientation(), 1);
    EXPECT_TRUE(engine()->cropDescription()->isIdentity());
    EXPECT_FLOAT_EQ(amount->value(), amount->defaultValue());
    EXPECT_FALSE(VXLayerCoordinator::activePreset());
    EXPECT_EQ(window->actionState(), 0);
    EXPECT_FALSE(window->overriddenProgressMessage());

    undo().undo();
    settle();
    EXPECT_EQ(engine()->layers().size(), 3u);
    EXPECT_EQ(engine()->orientation(), 6);
    EXPECT_EQ(engine()->cropDescription()->cropRect().size.width, 160);
    EXPECT_FLOAT_EQ(amount->value(), 77);
    // The revert itself went from 1 to 0. Landing on 1 again shows that this change is part of the
    // same step as the layers, the rotation, the crop and the parameter.
    EXPECT_EQ(window->actionState(), 1);
    VXLayerCoordinator::activateLayer(bottom);
    EXPECT_EQ(VXLayerCoordinator::activePreset(), preset);
    // Two crops ran, one for the revert and one for its undo, each under its own title.
    EXPECT_EQ(sheetTitles, (std::vector<std::optional<std::string>>{"Reverting...", "Processing..."}));
    EXPECT_EQ(window->overriddenProgressMessage(), std::optional<std::string>("Processing..."));
}

TEST_F(EditingModes, BlendAndSourceItemsFollowTheActiveLayerAndBlendIsBuiltOnce) {
    // Searches again on each call, so a submenu added in the meantime would be counted.
    auto blendMenus = [&] { return window->window()->findChildren<QMenu*>("blendMenu"); };
    ASSERT_EQ(blendMenus().size(), 1);
    window->addBlendModeMenuIfNeeded();
    ASSERT_EQ(blendMenus().size(), 1);
    std::vector<qlonglong> tags;
    std::vector<std::string> titles;
    for (QAction* item : blendMenus()[0]->actions()) {
        tags.push_back(item->property("vxTag").toLongLong());
        titles.push_back(item->text().toStdString());
    }
    // The tag is the blend mode, not the position in the menu: 2 is left out, so Multiply sits at
    // index 3 but carries 4, the value that the layer reports after the item is triggered below.
    EXPECT_EQ(tags, (std::vector<qlonglong>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Normal", "Soft Light", "Overlay", "Multiply", "Screen", "Luminosity", "Color"}));
    // Right after the item tagged 412000.
    auto actions = window->window()->findChild<QMenu*>("layersMenu")->actions();
    // Stops one short of the end so that the item after the tagged one always exists.
    for (int i = 0; i + 1 < actions.size(); ++i)
        if (actions[i]->property("vxTag").toLongLong() == 412000) EXPECT_EQ(actions[i + 1]->menu(), blendMenus()[0]);

    QAction* source = window->menuItemWithAction("useOriginalSource:");
    QAction* multiply = nullptr;
    for (QAction* item : blendMenus()[0]->actions())
        if (item->property("vxTag").toLongLong() == 4) multiply = item;
    ASSERT_TRUE(source && multiply);
    window->validateMenuItems();
    EXPECT_FALSE(source->isEnabled()) << "the bottom layer";
    EXPECT_FALSE(multiply->isEnabled());

    window->duplicateLayer();
    settle();
    auto upper = engine()->layers().back();
    // Activate the copy explicitly: both commands act on the active layer and are disabled for the
    // bottom one.
    VXLayerCoordinator::activateLayer(upper);
    window->validateMenuItems();
    ASSERT_TRUE(multiply->isEnabled());
    multiply->trigger();
    EXPECT_EQ(upper->blendMode(), 4);
    EXPECT_TRUE(multiply->isChecked());
    // The item is a toggle, so the second trigger below must switch the source back.
    source->trigger();
    EXPECT_TRUE(upper->useOriginalSource());
    EXPECT_TRUE(source->isChecked());
    source->trigger();
    EXPECT_FALSE(upper->useOriginalSource());

    // A second window in the process has one Blend submenu of its own.
    VXMainWindowController second(controller.get());
    EXPECT_EQ(second.window()->findChildren<QMenu*>("blendMenu").size(), 1);
}

}  // namespace

namespace {

// Checks the menus when the program is started from a host. No document is opened, so the items
// depend on the run mode alone.
class HostRunMenus : public apptest::AppTest {
protected:
    void TearDown() override {
        // The manager is shared by the whole process, so the arguments are cleared; otherwise
        // tests that run later would still be in the host mode.
        VXSPluginModeManager::sharedManager().setArguments({});
        AppTest::TearDown();
    }
};

TEST_F(HostRunMenus, FileMenuKeepsTheOutputItemsAndNothingCrops) {
    // Set before the window is built, so that its menus and toolbar are made for this mode.
    VXSPluginModeManager::sharedManager().setArguments({"-VXPluginMode"});
    // The factory can return null because the test builds its window directly and opens nothing
    // through this controller.
    VXDocumentController documents([]() -> std::unique_ptr<VXDocumentWindowController> { return nullptr; });
    VXMainWindowController window(&documents);
    window.registerMenuCommand("export:", [] {});
    auto* file = window.window()->findChild<QMenu*>("fileMenu");
    ASSERT_TRUE(file);
    emit file->aboutToShow();
    for (QAction* item : file->actions()) {
        // Separators and submenus carry no command of their own, so the rule does not apply to
        // them.
        if (item->isSeparator() || item->menu()) continue;
        const std::string action = item->data().toString().toStdString();
        const bool output = action == "export:" || action == "revertDocument:";
        EXPECT_EQ(item->isEnabled(), output) << action;
    }
    EXPECT_FALSE(window.menuItemWithAction("onCropButton:")->isEnabled());
    // isHidden() asks for the button's own flag. isVisible() would be false here in any case,
    // because the window is never shown.
    EXPECT_TRUE(window.cropButton()->isHidden());
    // The rotation items are gone from the Image menu.
    auto* image = window.window()->findChild<QMenu*>("imageMenu");
    ASSERT_TRUE(image);
    for (QAction* item : image->actions()) {
        const std::string action = item->data().toString().toStdString();
        EXPECT_TRUE(action != "rotateLeft:" && action != "rotateRight:") << action;
    }
}

}  // namespace
