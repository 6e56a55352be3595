// The main window's zoom selector, compare controls, navigator, keys and View
// commands on a real photograph, on the offscreen platform.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/window/VXBrushControlBar.h"
#include "app/window/VXHelpMenu.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/UrlOpener.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/overlays/VXZoomViewController.h"
#include "ui/panels/VXPresetsAdjustController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>

namespace {

using Preview = vx::canvas::VXPreviewController;

class RecordingOpener final : public vx::UrlOpener {
public:
    std::vector<QUrl> opened;

protected:
    bool openCheckedURL(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

class MainWindowZoomKeys : public apptest::AppTest {
protected:
    void spin() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::string photo(const char* name) {
        const std::string path = folder / name;
        fixtures::writeImage(path, 320, 240, 3, OIIO::TypeDesc::UINT8,
                             [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); });
        return path;
    }
    // Opens a photograph and waits for its load completion to finish.
    std::shared_ptr<VXDocument> open(VXDocumentController& controller, const std::string& path) {
        std::shared_ptr<VXDocument> document;
        controller.openDocumentWithContentsOfURL(path, true,
                                                 [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        EXPECT_TRUE(spinUntil([&] {
            if (!document || !document->windowController()) return false;
            auto* window = static_cast<VXMainWindowController*>(document->windowController());
            return window->zoomSegmentedControl()->canChangeIndex() &&
                   std::abs(window->previewView()->controller().mainImageView().currentScale() - 2.0) < 1e-6;
        }));
        return document;
    }
};

TEST_F(MainWindowZoomKeys, LoadZoomCompareNavigatorKeysAndViewCommands) {
    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});
    auto document = open(controller, photo("first.jpg"));
    ASSERT_TRUE(document);
    auto* window = static_cast<VXMainWindowController*>(document->windowController());
    QWidget* w = window->window();
    auto& preview = window->previewView()->controller();
    auto layers = document->layerController();

    // The load: curtain at 200 %, both selectors following; the info bar's
    // zoom control gets the navigator's limits; 50 undo levels.
    EXPECT_EQ(preview.mode(), Preview::kCurtain);
    EXPECT_EQ(window->modeSelectView()->selectedSegmentIndex(), 1);
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoom200);
    auto& navigator = window->previewView()->zoomViewController();
    ASSERT_LT(navigator.min(), navigator.max());
    auto* zoomControl = window->exifInfoBarController()->zoomView();
    EXPECT_DOUBLE_EQ(zoomControl->validatedValueForValue(1e9), navigator.max());
    EXPECT_DOUBLE_EQ(zoomControl->validatedValueForValue(-1e9), navigator.min());
    auto* brushBar = dynamic_cast<VXBrushControlBar*>(window->brushControlController());
    ASSERT_NE(brushBar, nullptr);
    auto* brushZoom = brushBar->controller().zoomView();
    EXPECT_DOUBLE_EQ(brushZoom->validatedValueForValue(1e9), navigator.max()) << "the brush bar's zoom too";
    EXPECT_DOUBLE_EQ(brushZoom->validatedValueForValue(-1e9), navigator.min());
    EXPECT_EQ(document->undoManager().levelsOfUndo(), 50);
    EXPECT_TRUE(dialogs->alerts.empty()) << "no first-run offer";

    // Zoom selector: the segment's zoom comes after the current event.
    window->zoomSegmentedControl()->setSelectedSegmentIndex(VXMainWindowController::kZoom50);
    window->zoomSegmentSelectionChanged();
    EXPECT_NEAR(preview.mainImageView().currentScale(), 2.0, 1e-6) << "not yet";
    ASSERT_TRUE(spinUntil([&] { return std::abs(preview.mainImageView().currentScale() - 0.5) < 1e-6; }));
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoom50);
    EXPECT_EQ(window->previousZoomState(), VXMainWindowController::kZoom50);
    window->fitToScreen();
    ASSERT_TRUE(spinUntil([&] { return preview.isFitImageView(); }));
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoomFit);
    // A zoom picked in the info bar: the canvas follows, 75 % has no segment of its own.
    window->zoomSwitched(100);
    spin();
    EXPECT_NEAR(preview.mainImageView().currentScale(), 1.0, 1e-6);
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoom100);
    window->zoomSwitched(75);
    spin();
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoomFit);
    // View > Zoom In and Zoom Out step the canvas's zoom; the selector follows.
    window->zoomSwitched(100);
    spin();
    QAction* zoomIn = window->menuItemWithAction("zoomIn:");
    QAction* zoomOut = window->menuItemWithAction("zoomOut:");
    ASSERT_TRUE(zoomIn && zoomOut);
    EXPECT_TRUE(zoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));
    zoomIn->trigger();
    ASSERT_TRUE(spinUntil([&] { return std::abs(preview.mainImageView().currentScale() - 10.0 / 7.0) < 1e-6; }));
    spin();
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoomFit) << "143 % has no segment";
    zoomOut->trigger();
    ASSERT_TRUE(spinUntil([&] { return std::abs(preview.mainImageView().currentScale() - 1.0) < 1e-6; }));
    spin();
    EXPECT_EQ(window->zoomSegmentedControl()->selectedSegmentIndex(), VXMainWindowController::kZoom100);

    // Preview modes by segment; an unknown segment keeps the mode.
    const struct {
        std::int64_t index;
        std::int8_t mode;
    } modes[] = {{0, Preview::kSingle}, {2, Preview::kSideBySide}, {7, Preview::kSideBySide}, {1, Preview::kCurtain}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.index);
        window->setQuickCompareEnabled(false);
        window->setPreviewModeIndex(m.index);
        EXPECT_EQ(preview.mode(), m.mode);
        EXPECT_TRUE(window->isQuickCompareEnabled());
    }

    // "\" holds quick compare while it is down; with Alt held it goes on.
    auto* compare = window->quickCompareButton();
    QTest::keyPress(w, Qt::Key_Backslash);
    EXPECT_TRUE(compare->pushed());
    QTest::keyRelease(w, Qt::Key_Backslash);
    EXPECT_FALSE(compare->pushed());
    QTest::keyPress(w, Qt::Key_Backslash, Qt::AltModifier);
    EXPECT_FALSE(compare->pushed()) << "Alt held sends the key on";
    QTest::keyRelease(w, Qt::Key_Backslash, Qt::AltModifier);
    // Disabling quick compare releases the button; leaving the application turns it off.
    compare->setPushed(true);
    window->setQuickCompareEnabled(false);
    EXPECT_FALSE(compare->pushed());
    EXPECT_FALSE(window->isQuickCompareEnabled());
    window->setQuickCompareEnabled(true);
    compare->setPushed(true);
    preview.setGrayscalePreviewImage(false);
    window->turnOffCompare();
    EXPECT_FALSE(compare->pushed());
    EXPECT_TRUE(preview.grayscalePreviewImage());

    // "c" outside a host's run and digits in state 0 change nothing.
    for (Qt::Key key : {Qt::Key_C, Qt::Key_5, Qt::Key_X}) {
        QTest::keyClick(w, key);
        EXPECT_EQ(window->actionState(), 0);
    }

    // Alt shows the alternate view while held, either Alt key's release ends it.
    for (Qt::Key alt : {Qt::Key_Alt, Qt::Key_AltGr}) {
        SCOPED_TRACE(alt == Qt::Key_Alt ? "left" : "right");
        QKeyEvent press(QEvent::KeyPress, alt, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        EXPECT_TRUE(layers->showAlternateMode());
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(w, &shift);
        EXPECT_TRUE(layers->showAlternateMode()) << "another modifier leaves it";
        QKeyEvent release(QEvent::KeyRelease, alt, Qt::AltModifier);
        QCoreApplication::sendEvent(w, &release);
        EXPECT_FALSE(layers->showAlternateMode());
    }

    // The arrows step through the preset grid.
    auto* grid = window->presetCollectionController();
    // The proposed preset is selected; from the first a step right and back,
    // from any other (the last among them) a step left and back.
    const auto before = grid->selectedIndex();
    ASSERT_TRUE(before);
    const bool first = *before == 0;
    QTest::keyClick(w, first ? Qt::Key_Right : Qt::Key_Left);
    ASSERT_TRUE(grid->selectedIndex());
    EXPECT_EQ(*grid->selectedIndex(), first ? 1 : *before - 1);
    QTest::keyClick(w, first ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_EQ(grid->selectedIndex(), before);

    // Navigator: its button, the menu command and its own close button.
    auto* navButton = window->zoomPreviewButton();
    EXPECT_FALSE(window->isZoomPreviewVisible());
    QTest::mouseClick(navButton, Qt::LeftButton);
    EXPECT_TRUE(navButton->pushed());
    EXPECT_TRUE(window->isZoomPreviewVisible());
    EXPECT_TRUE(window->zoomPreviewWasVisible());
    window->showNavigator();
    EXPECT_FALSE(window->isZoomPreviewVisible());
    EXPECT_FALSE(navButton->pushed());
    window->showNavigator();
    ASSERT_TRUE(window->isZoomPreviewVisible());
    navigator.closeCallback()();
    EXPECT_FALSE(navButton->pushed());
    EXPECT_FALSE(window->isZoomPreviewVisible());
    EXPECT_FALSE(window->zoomPreviewWasVisible());
    navButton->setButtonEnabled(false);
    window->showNavigator();
    EXPECT_FALSE(window->isZoomPreviewVisible()) << "a disabled button keeps the command from acting";
    navButton->setButtonEnabled(true);

    // Clipping: one on makes both on, both on makes both off; two notifications each time.
    int clippingNotes = 0;
    vx::ObserverToken clipping(vx::NotificationCenter::defaultCenter().addObserver(
        VXLayerControllerClippingModeChangedNotification, layers.get(), [&](const vx::Notification&) { ++clippingNotes; }));
    layers->setShowHighlightsClipping(true);
    layers->setShowShadowsClipping(false);
    clippingNotes = 0;
    window->showClipping();
    EXPECT_TRUE(layers->showHighlightsClipping() && layers->showShadowsClipping());
    EXPECT_EQ(clippingNotes, 2);
    window->showClipping();
    EXPECT_FALSE(layers->showHighlightsClipping() || layers->showShadowsClipping());
    EXPECT_EQ(clippingNotes, 4);

    // Single view flips the side panel's mode and checks the menu item; the
    // presets folder opens in the file browser.
    QAction single("Single View");
    const bool wasSingle = window->sidePanel()->singleViewMode();
    window->toggleSingleViewMode(&single);
    EXPECT_NE(window->sidePanel()->singleViewMode(), wasSingle);
    EXPECT_EQ(single.isChecked(), !wasSingle);
    window->toggleSingleViewMode(&single);
    EXPECT_EQ(window->sidePanel()->singleViewMode(), wasSingle);
    auto opener = std::make_shared<RecordingOpener>();
    vx::UrlOpener::setShared(opener);
    const std::string presets = VXPresetManager::sharedManager().presetsPath();
    std::filesystem::create_directories(presets);
    window->showPresetsFolder();
    vx::UrlOpener::setShared(nullptr);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toLocalFile().toStdString(), presets);

    // The Layers menu's show-mask item mirrors the stack's mask display.
    QAction* showMask = window->menuItemWithTag(VXMainWindowController::kShowMaskMenuItemTag);
    ASSERT_TRUE(showMask);
    layers->setShowMask(true);
    EXPECT_TRUE(showMask->isChecked());
    layers->setShowMask(false);
    EXPECT_FALSE(showMask->isChecked());

    // The next document: the item follows it from the start, and the previous
    // stack no longer reaches it.
    layers->setShowMask(true);
    auto second = open(controller, photo("second.jpg"));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->windowController(), window);
    EXPECT_FALSE(showMask->isChecked()) << "the new stack's value at once";
    layers->setShowMask(false);
    layers->setShowMask(true);
    EXPECT_FALSE(showMask->isChecked());
    second->layerController()->setShowMask(true);
    EXPECT_TRUE(showMask->isChecked());
    EXPECT_TRUE(spinUntil(
        [&] { return window->zoomSegmentedControl()->selectedSegmentIndex() == VXMainWindowController::kZoom200; }, 5000));

    // Without a photograph every key goes on.
    window->setDocument(nullptr);
    QTest::keyPress(w, Qt::Key_Backslash);
    EXPECT_FALSE(compare->pushed());
    QTest::keyRelease(w, Qt::Key_Backslash);
    controller.closeDocument(second);
}

}  // namespace
