// The main window's zoom selector, preview-mode selector, quick compare and
// navigator, the info bar under the canvas, and the View commands that switch
// preview aids (clipping, navigator, single view) or reveal files.
#include "app/window/VXMainWindowController.h"

#include "app/VXApplicationLauncher.h"
#include "app/VXDocument.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXHelpMenu.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXProgress.h"
#include "platform/DispatchQueue.h"
#include "platform/UndoManager.h"
#include "platform/qt/QtLocalization.h"
#include "platform/qt/UrlOpener.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/canvas/overlays/VXZoomViewController.h"
#include "ui/panels/VXPresetsAdjustController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/progress/VXLineProgressView.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// The target of the window's own controls (the controller is no QObject), and
// the filter that hands it the keys no widget took and the info bar's resizes.
class ControlTarget final : public QObject {
public:
    explicit ControlTarget(VXMainWindowController& owner) : owner_(owner) {}

    // These four drop the sender and pass the call on, because the toolkit's actions need a method
    // on a target that takes the control as its argument.
    void zoomSegmentSelectionChanged(vx::ui::VXControl*) { owner_.zoomSegmentSelectionChanged(); }
    void previewModeChanged(vx::ui::VXControl*) { owner_.previewModeChanged(); }
    void toggleQuickCompare(vx::ui::VXAbstractButton*) { owner_.toggleQuickCompare(); }
    void toggleZoomPreview(vx::ui::VXAbstractButton*) { owner_.toggleZoomPreview(); }

    // A guarded pointer turns null when its widget is destroyed, so the comparisons in eventFilter
    // stop matching by themselves.
    QPointer<QWidget> keyWindow;
    QPointer<QWidget> infoBar;
    std::function<void()> infoBarResized;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The resize is used and then passed on: the info bar is not the key window, so the next
        // test returns false and the bar still handles the event.
        if (watched == infoBar && event->type() == QEvent::Resize && infoBarResized) infoBarResized();
        if (watched != keyWindow) return false;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_AltGr) {
            owner_.flagsChanged(key);
            return false;  // modifier changes always go on
        }
        // Returning true stops the event here, and accept marks it as used. A key the controller
        // does not want goes on with its normal handling.
        const bool taken = event->type() == QEvent::KeyPress ? owner_.keyDown(key) : owner_.keyUp(key);
        if (taken) key->accept();
        return taken;
    }

private:
    VXMainWindowController& owner_;
};

// Searches depth first, testing each action before its submenu, and returns the first match or
// null. An action without the property reads as 0, so this is of use for nonzero tags alone.
QAction* itemWithTag(const QList<QAction*>& actions, std::int64_t tag) {
    for (QAction* action : actions) {
        if (action->property(VXHelpMenu::kTagProperty).toLongLong() == tag) return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = itemWithTag(sub->actions(), tag)) return found;
    }
    return nullptr;
}

}  // namespace

// Builds the zoom selector, the two compare buttons and the info bar's contents, and connects them
// all through one ControlTarget. The canvas reports, the key filter and the resize hook are wired
// at the end, once the widgets they use exist.
void VXMainWindowController::configureZoomAndCompareControls() {
    auto* target = new ControlTarget(*this);
    // The controller owns the target, which has to last as long as the controls that hold a plain
    // pointer to it.
    controlTarget_.reset(target);
    QHBoxLayout* topLayout = topBarLayout();

    // Zoom selector: closed until a photograph has loaded.
    zoomSegmentedControl_ = new vx::ui::VXSegmentedControl(
        {"view200", "view200_on", "view100", "view100_on", "view50", "view50_on", "viewfit", "viewfit_on"},
        {"", "", "", ""}, topBar_);
    // The segments run 200, 100, 50 and fit. The zoom states serve as segment indexes, and
    // zoomSegmentSelectionChanged lists its methods in the same order, so a change of order has to
    // be made in all three places.
    zoomSegmentedControl_->setObjectName("zoomSegmentedControl");
    zoomSegmentedControl_->setTooltips({vx::localized("Double Size (CMD + 2)"), vx::localized("Actual Size (CMD + 1)"),
                                        vx::localized("Half Size (CMD + 5)"), vx::localized("Fit To Screen (CMD + 0)")});
    zoomSegmentedControl_->sizeToFit();
    // The size is read from the model after sizeToFit has worked it out, then fixed so the layout
    // does not stretch the control.
    zoomSegmentedControl_->setFixedSize(zoomSegmentedControl_->modelFrame().size().toSize());
    zoomSegmentedControl_->setTarget(target);
    zoomSegmentedControl_->setAction(vx::ui::VXSelector<vx::ui::VXControl>::of(&ControlTarget::zoomSegmentSelectionChanged));
    zoomSegmentedControl_->setCanChangeIndex(false);

    auto makeButton = [&](const char* name, const char* title, void (ControlTarget::*action)(vx::ui::VXAbstractButton*)) {
        auto* button = new vx::ui::VXButton(topBar_);
        button->setObjectName(name);
        button->setThreePartNames("button", "button_on");
        button->setBehavior(vx::ui::VXAbstractButton::Toggle);
        button->setSelectedFontColor(vx::ui::VXSegmentedControl::selectedFontColor());
        button->setTitle(vx::localized(title));
        // The width comes from the title, which must therefore be set first. A title 60 pixels
        // wide gives a button of 84 by 22.
        button->setFixedSize(button->fontMetrics().horizontalAdvance(button->title()) + 24, 22);
        button->setTarget(target);
        button->setAction(vx::ui::VXSelector<vx::ui::VXAbstractButton>::of(action));
        return button;
    };
    zoomPreviewButton_ = makeButton("zoomPreviewButton", "Navigator", &ControlTarget::toggleZoomPreview);
    quickCompareButton_ = makeButton("quickCompareButton", "Compare", &ControlTarget::toggleQuickCompare);
    // The spacing counts as a layout item of its own, so the buttons that follow the selector go
    // in at 2 and 3.
    topLayout->insertWidget(0, zoomSegmentedControl_, 0, Qt::AlignVCenter);
    topLayout->insertSpacing(1, 12);
    topLayout->insertWidget(2, zoomPreviewButton_, 0, Qt::AlignVCenter);
    topLayout->insertWidget(3, quickCompareButton_, 0, Qt::AlignVCenter);

    // The info bar takes the slot under the canvas; the preview-mode selector sits in its middle.
    auto* info = exifInfoBarController();
    QWidget* bar = info->view();
    infoBarSlot_->setFixedHeight(vx::ui::VXExifInfoBarController::kHeight);
    infoBarSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    infoBarSlot_->layout()->addWidget(bar);
    // The status label is hidden because the info bar takes its place. presentShownSize still
    // writes the size into it.
    status_->hide();
    // The segments stand for full, curtain and side by side, in the order that
    // compareModeForPreviewIndex maps as 0, 1 and 2.
    modeSelectView_ = new vx::ui::VXSegmentedControl(
        {"view_full", "view_full_on", "view_curtain", "view_curtain_on", "view_hor", "view_hor_on"}, {"", "", ""}, bar);
    modeSelectView_->setObjectName("modeSelectView");
    modeSelectView_->setTooltips({vx::localized("Fullscreen"), vx::localized("Curtain"), vx::localized("Horizontal")});
    modeSelectView_->setTarget(target);
    modeSelectView_->setAction(vx::ui::VXSelector<vx::ui::VXControl>::of(&ControlTarget::previewModeChanged));
    modeSelectView_->setSelectedSegmentIndex(1);
    modeSelectView_->sizeToFit();
    // The fixed size matters for centring: the resize hook below places the selector by its width
    // and height.
    const QSize fitted = modeSelectView_->modelFrame().size().toSize();
    modeSelectView_->setFixedSize(fitted);
    // Background work (renders) fills a 2-pixel line across the bar's bottom edge.
    backgroundProgressView_ = new vx::ui::VXLineProgressView(bar);
    backgroundProgressView_->setObjectName("backgroundProgressView");
    // The line lies over the bar's lower edge, and without this attribute it would take the clicks
    // meant for the controls beneath it.
    backgroundProgressView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    VXProgress::registerBackgroundProgressBar(backgroundProgressView_->progressBar());
    target->infoBar = bar;
    // Neither widget is in a layout, so both are placed by hand at each resize. In a bar of 800 by
    // 30, a selector of 90 by 22 goes to 355, 4, and the progress line to y 28 across the full
    // width. Raising the line last keeps it on top.
    target->infoBarResized = [this, bar] {
        modeSelectView_->move((bar->width() - modeSelectView_->width()) / 2, (bar->height() - modeSelectView_->height()) / 2);
        modeSelectView_->raise();
        backgroundProgressView_->setGeometry(0, bar->height() - 2, bar->width(), 2);
        backgroundProgressView_->raise();
    };
    bar->installEventFilter(target);
    // Places both widgets once now, without waiting for the first resize event.
    target->infoBarResized();

    auto& preview = preview_->controller();
    // The canvas is the source here: its zoom goes out to both bars and the selector, and none of
    // these calls sets the canvas's zoom again, so the report does not circle back. zoomSwitched
    // covers the other direction.
    preview.setZoomCallback([this](int percent) {
        exifInfoBarController()->setZoom(percent);
        if (brushBar_) brushBar_->setZoom(percent);
        validateZoomSegment(percent);
    });
    info->setZoomSwitchCallback([this](int percent) { zoomSwitched(percent); });
    // The navigator's own close button releases the navigator button.
    preview_->zoomViewController().setCloseCallback([this] {
        // toggleZoomPreview reads the wanted visibility from the button, so the button has to be
        // released first.
        zoomPreviewButton_->setPushed(false);
        toggleZoomPreview();
    });

    // The filter reacts to keys just for the window named here, so the window is set before the
    // filter is installed.
    target->keyWindow = window_.get();
    window_->installEventFilter(target);
}

vx::ui::VXExifInfoBarController* VXMainWindowController::exifInfoBarController() {
    // The bar is made on first use, so set-up steps may ask for it in any order. The controller
    // owns it.
    if (!exifInfoBarController_) exifInfoBarController_ = std::make_unique<vx::ui::VXExifInfoBarController>();
    return exifInfoBarController_.get();
}

// --- Binding ------------------------------------------------------------------------

void VXMainWindowController::bindZoomAndCompare(const std::shared_ptr<VXDocument>& document) {
    // The old document's observers go before anything else, and the zoom selector stays closed
    // until zoomAndCompareDidLoad. With a null document the method ends in that state.
    showMaskObserver_.reset();
    croppedImageObserver_ = {};
    orientationObserver_ = {};
    zoomSegmentedControl_->setCanChangeIndex(false);
    if (!document) return;

    // The Layers menu's show-mask item follows the stack's mask display, at once and on every change.
    std::weak_ptr<VXLayerController> weak = document->layerController();
    // The observer holds the layer controller weakly, so watching a document does not keep its
    // engine alive.
    showMaskObserver_ = document->layerController()->observe(VXLayerController::kShowMaskKey, [this, weak](std::string_view) {
        if (auto controller = weak.lock()) showMaskDidChange(controller->showMask());
    });
    showMaskDidChange(document->layerController()->showMask());

    // The undo buttons follow the document's own undo manager (observed with the editing modes).
    document->undoManager().setLevelsOfUndo(50);

    // The info bar shows the size and shooting data of the photograph as cropped.
    croppedImageObserver_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        VXLayerControllerNewCroppedImageIsSetNotification, document->layerController().get(),
        [this, weak](const vx::Notification&) {
            // The notification may come when the engine is already gone, and then there is nothing
            // to present.
            if (auto controller = weak.lock())
                exifInfoBarController()->presentImageData(controller->sourceImage().get(),
                                                          isQuarterTurn(controller->orientation()));
        }));
    // A rotation left or right turns the size the bars give.
    std::weak_ptr<VXDocument> weakDocument = document;
    orientationObserver_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        VXLayerControllerDidChangeOrientationNotification, document->layerController().get(),
        [this, weakDocument](const vx::Notification&) {
            // A rotation in a document that has since left the window must not change the sizes
            // shown for the present one.
            if (auto d = weakDocument.lock(); d && d == document_) presentShownSize(d);
        }));

    // The zoom field stays hidden until the photograph has loaded and its zoom limits are known.
    exifInfoBarController()->setShowZoom(false);
    preview_->controller().resetGradientView();
    // The next gradient starts level and opaque.
    if (brushBar_) {
        brushBar_->setTiltInRadians(0);
        brushBar_->setGradientOpacity(1.0);
    }
}

// Brings the info bar, the status text and the crop bar into line with the photograph's size and
// orientation. It runs after loading and after each rotation.
void VXMainWindowController::presentShownSize(const std::shared_ptr<VXDocument>& document) {
    auto engine = document->layerController();
    const bool turned = isQuarterTurn(engine->orientation());
    exifInfoBarController()->presentImageData(engine->sourceImage().get(), turned);
    // While the engine has no image the status text stays as it was, but the info bar and the crop
    // bar are still updated.
    if (auto image = engine->image()) {
        // A quarter turn swaps the sides: an image of 6000 by 4000 is then written as 4000 × 6000.
        const auto w = qulonglong(image->imageWidth()), h = qulonglong(image->imageHeight());
        status_->setText(QString("%1 × %2").arg(turned ? h : w).arg(turned ? w : h));
    }
    cropBarController()->model().setQuarterTurned(turned);
}

// Completes what bindZoomAndCompare left closed, once the photograph is there: the size, the zoom
// limits, the selector and the opening view.
void VXMainWindowController::zoomAndCompareDidLoad(const std::shared_ptr<VXDocument>& document) {
    auto& preview = preview_->controller();
    auto* info = exifInfoBarController();
    presentShownSize(document);
    info->setShowZoom(preview.mode() == vx::canvas::VXPreviewController::kSingle);
    auto& navigator = preview_->zoomViewController();
    // Both zoom fields take their limits from the navigator, so they allow the same range.
    info->setMinZoomMaxZoom(navigator.min(), navigator.max());
    if (brushBar_) brushBar_->setMinZoom(navigator.min(), navigator.max());
    zoomSegmentedControl_->setCanChangeIndex(true);
    // A new photograph opens under the curtain at 200 %.
    modeSelectView_->setSelectedSegmentIndex(1);
    setPreviewModeIndex(1);
    // The zoom is queued and not set at once, so it takes effect after this method has returned.
    doubleSize();
}

void VXMainWindowController::showMaskDidChange(bool on) {
    // The Layers menu is found first and just its own items are searched, so an item with the same
    // tag elsewhere is not touched. If either is missing, nothing happens.
    QAction* layers = itemWithTag(window_->menuBar()->actions(), kLayersMenuTag);
    QAction* item = layers && layers->menu() ? itemWithTag(layers->menu()->actions(), kShowMaskMenuItemTag) : nullptr;
    if (!item) return;
    // The item is made checkable before it is checked, because Qt ignores a check on an action
    // that is not checkable.
    item->setCheckable(true);
    item->setChecked(on);
}

// --- Zoom -----------------------------------------------------------------------------

void VXMainWindowController::zoomSegmentSelectionChanged() {
    // The order follows the selector's segments: segment 0 runs doubleSize and segment 3 runs
    // fitToScreen.
    static const std::array<void (VXMainWindowController::*)(), 4> actions = {
        &VXMainWindowController::doubleSize, &VXMainWindowController::actualSize, &VXMainWindowController::halfSize,
        &VXMainWindowController::fitToScreen};
    const auto segment = zoomSegmentedControl_->selectedSegmentIndex();
    // An index below 0 or past the table, such as when nothing is selected, is ignored.
    if (segment >= 0 && segment < std::int64_t(actions.size())) (this->*actions[std::size_t(segment)])();
}

namespace {
// Sets the zoom on a later main-queue turn, so a selector that is still reporting a click finishes
// first. The weak token drops the request if the controller has gone in the meantime.
void queueZoomState(VXMainWindowController* owner, const std::shared_ptr<bool>& alive, unsigned state) {
    std::weak_ptr<bool> weak = alive;
    vx::DispatchQueue::main()->async([owner, weak, state] {
        if (!weak.expired()) owner->setZoomState(state);
    });
}
}  // namespace

// The selector and the commands share these four, so a zoom chosen either way takes the same
// queued path to setZoomState.
void VXMainWindowController::doubleSize() { queueZoomState(this, alive_, kZoom200); }
void VXMainWindowController::actualSize() { queueZoomState(this, alive_, kZoom100); }
void VXMainWindowController::halfSize() { queueZoomState(this, alive_, kZoom50); }
void VXMainWindowController::fitToScreen() { queueZoomState(this, alive_, kZoomFit); }

// Stores the state and moves the selector before the canvas zooms. The canvas's report then
// reaches validateZoomSegment, which reads the selector and finds the new state already there, so
// the stored value and the selector agree.
void VXMainWindowController::setZoomState(unsigned state) {
    previousZoomState_ = state;
    // The state is used directly as the index of the segment.
    zoomSegmentedControl_->setSelectedSegmentIndex(state);
    // A gradient is drawn on the fitted photograph: the canvas keeps its zoom.
    if (isGradientMode()) return;
    auto& preview = preview_->controller();
    switch (state) {
    case kZoom200: preview.setZoom(200); break;
    case kZoom100: preview.setZoom(100); break;
    case kZoom50: preview.setZoom(50); break;
    // Fitting has no fixed percentage, because it depends on the sizes of the canvas and the
    // photograph. A state outside the four leaves the canvas alone.
    case kZoomFit: preview.fitToScreen(); break;
    default: break;
    }
}

unsigned VXMainWindowController::zoomSegmentForZoom(int percent, bool fitted) {
    // The fitted flag comes first: a photograph that happens to fit at exactly 100 selects fit and
    // not 100. Any percentage without a segment, such as 75, also selects fit.
    if (fitted) return kZoomFit;
    switch (percent) {
    case 50: return kZoom50;
    case 100: return kZoom100;
    case 200: return kZoom200;
    default: return kZoomFit;
    }
}

void VXMainWindowController::validateZoomSegment(int percent) {
    // Crop is tested below by button and by canvas because they change at different times. On the
    // way in the button is checked first, and on the way out it is released while the canvas is
    // still cropping; either one alone would leave a gap in which the zoom to return to is
    // overwritten.
    const unsigned segment = zoomSegmentForZoom(percent, preview_->controller().isFitImageView());
    // While cropping, the zoom to come back to stays the one crop started from.
    if (!isCropMode() && actionState() != vx::canvas::VXPreviewController::kCrop)
        previousZoomState_ = unsigned(zoomSegmentedControl_->selectedSegmentIndex());
    // The selector moves after the old index has been stored. If it stood at 100 and the canvas
    // reports 200, previousZoomState_ becomes kZoom100 and the selector goes to 200.
    zoomSegmentedControl_->setSelectedSegmentIndex(segment);
}

// Serves the zoom fields of both bars. The canvas is set first, because the selector's segment
// depends on whether the canvas then counts as fitted.
void VXMainWindowController::zoomSwitched(int percent) {
    preview_->controller().setZoom(percent);
    validateZoomSegment(percent);
}

// --- Compare ----------------------------------------------------------------------------

std::int8_t VXMainWindowController::compareModeForPreviewIndex(std::int64_t index, std::int8_t current) {
    switch (index) {
    case 0: return vx::canvas::VXPreviewController::kSingle;
    case 1: return vx::canvas::VXPreviewController::kCurtain;
    case 2: return vx::canvas::VXPreviewController::kSideBySide;
    // An index without a mode keeps the current one, so setPreviewModeIndex then changes nothing
    // on the canvas.
    default: return current;
    }
}

void VXMainWindowController::previewModeChanged() { setPreviewModeIndex(modeSelectView_->selectedSegmentIndex()); }

// Used by the selector, by loading and on leaving crop. The canvas is told just when the mode
// really differs, while the Compare button is enabled each time.
void VXMainWindowController::setPreviewModeIndex(std::int64_t index) {
    auto& preview = preview_->controller();
    const std::int8_t mode = compareModeForPreviewIndex(index, preview.mode());
    if (mode != preview.mode()) preview.setMode(mode);
    quickCompareButton_->setButtonEnabled(true);
}

void VXMainWindowController::toggleQuickCompare() {
    auto& preview = preview_->controller();
    // The button's pushed state decides what the canvas shows, but a canvas in move mode is left
    // alone.
    if (!preview.isMoveModeEnabled()) preview.setQuickPreviewEnabled(quickCompareButton_->pushed());
}

void VXMainWindowController::setQuickCompareEnabled(bool enabled) {
    // The button is released before it is disabled, since the user could not release it
    // afterwards.
    if (!enabled) quickCompareButton_->setPushed(false);
    quickCompareButton_->setButtonEnabled(enabled);
}

bool VXMainWindowController::isQuickCompareEnabled() const { return quickCompareButton_->buttonEnabled(); }

// Goes straight to the canvas and leaves the Compare button as it is, unlike toggleQuickCompare,
// which follows the button.
void VXMainWindowController::setQuickCompareActive(bool active) { preview_->controller().setQuickPreviewEnabled(active); }

void VXMainWindowController::turnOffCompare() {
    quickCompareButton_->setPushed(false);
    auto& preview = preview_->controller();
    preview.setGrayscalePreviewImage(true);
    preview.setQuickPreviewEnabled(false);
}

// --- Navigator --------------------------------------------------------------------------

void VXMainWindowController::setZoomPreviewVisible(bool visible) {
    // The canvas and the button change together. zoomPreviewWasVisible_ is left alone on purpose:
    // mode changes come through here too, and their hiding must not replace the user's choice.
    preview_->controller().toggleZoomPreviewEnabled(visible);
    zoomPreviewButton_->setPushed(visible);
}

bool VXMainWindowController::isZoomPreviewVisible() const { return preview_->controller().zoomPreviewVisible(); }

// This is the path for the user's own choice: the button is already in its new state, and the
// result is stored so that later mode changes can restore it.
void VXMainWindowController::toggleZoomPreview() {
    setZoomPreviewVisible(zoomPreviewButton_->pushed());
    zoomPreviewWasVisible_ = isZoomPreviewVisible();
}

void VXMainWindowController::showNavigator() {
    // In gradient and crop the button is disabled, and the command then does nothing, just as a
    // click would.
    if (!zoomPreviewButton_->buttonEnabled()) return;
    // The button is flipped first and then treated as if it had been clicked, so the command and
    // the button cannot drift apart.
    zoomPreviewButton_->setPushed(!zoomPreviewButton_->pushed());
    toggleZoomPreview();
}

// --- View commands -------------------------------------------------------------------------

void VXMainWindowController::showClipping() {
    if (!document_) return;
    const auto& controller = document_->layerController();
    // Both on go off together; one or none on, both come on.
    const bool on = !(controller->showShadowsClipping() && controller->showHighlightsClipping());
    // Both switches take the same value, so a mixed setting ends here: with shadows on and
    // highlights off, the command turns both on, and a second use turns both off.
    controller->setShowHighlightsClipping(on);
    controller->setShowShadowsClipping(on);
}

// The side panel holds the state, and the menu item just shows it. The sender may be null when the
// command does not come from a menu item.
void VXMainWindowController::toggleSingleViewMode(QAction* sender) {
    const bool single = !sidePanel_->singleViewMode();
    sidePanel_->setSingleViewMode(single);
    if (sender) {
        sender->setCheckable(true);
        sender->setChecked(single);
    }
}

void VXMainWindowController::showPresetsFolder() {
    vx::UrlOpener::shared()->openFile(QString::fromStdString(VXPresetManager::sharedManager().presetsPath()));
}

void VXMainWindowController::showCurrentFile() {
    if (!document_) return;
    // The document's own path is preferred, and its file URL stands in when that path is empty.
    // With neither, no file manager is opened.
    std::string path = document_->documentPath();
    if (path.empty() && document_->fileURL()) path = *document_->fileURL();
    if (!path.empty()) VXApplicationLauncher().revealInFileManager(path);
}
