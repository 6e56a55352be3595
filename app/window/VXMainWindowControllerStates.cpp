// The main window's editing modes: viewing, brush, erase, gradient and crop,
// what each shows and enables, how a change of mode is undone, the crop
// bar's and the brush bar's reports, mask strokes from the canvas, the centre
// pick and the undo and redo buttons.
#include "app/VXDocument.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXBrushControlBar.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXCropDescription.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/UndoManager.h"
#include "platform/qt/QtLocalization.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/panels/VXPresetsAdjustController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <algorithm>

namespace {

// Gives null when no layer is active, so callers need to test just the mask before using it.
std::shared_ptr<VXMask> activeMask() {
    auto layer = VXLayerCoordinator::activeLayer();
    return layer ? layer->mask() : nullptr;
}

using enum vx::canvas::VXPreviewController::ActionState;
using CropCode = vx::ui::VXCropBarModel::Code;
using GradientCode = vx::ui::VXBrushControlController::CallbackCode;

}  // namespace

// --- Set-up -----------------------------------------------------------------

void VXMainWindowController::setUpActionStates(QHBoxLayout* topLayout) {
    // Buttons made here refuse keyboard focus, so a click leaves the focus where it was. The
    // object name is what a lookup with findChild goes by.
    auto button = [this](const char* name, const char* title) {
        auto* b = new QPushButton(vx::localized(title), topBar_);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumWidth(72);
        return b;
    };
    undoButton_ = button("undoButton", "Undo");
    redoButton_ = button("redoButton", "Redo");
    cropButton_ = button("cropButton", "Crop");
    cropButton_->setCheckable(true);
    // The button itself is the context object of its connection, so the connection ends when the
    // button is destroyed.
    QObject::connect(undoButton_, &QPushButton::clicked, undoButton_, [this] { doUndo(); });
    QObject::connect(redoButton_, &QPushButton::clicked, redoButton_, [this] { doRedo(); });
    QObject::connect(cropButton_, &QPushButton::clicked, cropButton_, [this] { onCropButton(cropButton_); });
    // Inserting at 0, 1 and 2 puts the three buttons at the left end and pushes whatever the
    // layout already held to the right.
    topLayout->insertWidget(0, undoButton_);
    topLayout->insertWidget(1, redoButton_);
    topLayout->insertWidget(2, cropButton_);
    // A host's run crops nothing: the button takes no room there.
    if (VXSPluginModeManager::sharedManager().isPluginMode()) cropButton_->hide();

    // The bars share the strip under the canvas with the info bar.
    barContainer_ = infoBarSlot_;
    // The first call builds the crop bar. Its view joins the strip hidden, and setCropBarVisible
    // shows it when crop starts.
    auto* bar = cropBarController();
    barContainer_->layout()->addWidget(bar->view());
    bar->view()->hide();

    auto& preview = preview_->controller();
    // The canvas stores the callbacks below and may still call them while the controller is going
    // away. Each one tests this token before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    preview.setDrawCallback(
        [this, alive](vx::canvas::MaskStrokePhase phase, double x, double y, double scale, double pressure) {
            if (!alive.expired()) maskStroke(phase, x, y, scale, pressure);
        });
    preview.setGradientCallback([this, alive](double tilt, double length, double x, double y) {
        if (!alive.expired()) gradientDidChange(tilt, length, x, y);
    });
    // The bar gets a copy of the canvas's description, so the two do not edit one shared object. A
    // null description leaves the bar as it was.
    preview.setCropCallback([this, alive](const std::shared_ptr<VXCropDescription>& description) {
        if (!alive.expired() && description) cropBarController()->setCropDescription(description->copy());
    });
    // The canvas asks for a radius while the bar holds a diameter, so a brush size of 50 answers
    // 25. Without a bar the answer is 0.
    preview.setRadiusRequestCallback([this, alive]() -> double {
        if (alive.expired() || !brushBar_) return 0;
        return brushBar_->brushSize() * 0.5;
    });

    auto& center = vx::NotificationCenter::defaultCenter();
    stateObservers_.emplace_back(center.addObserver(VXLayerControllerApplyingCropDescriptionDidStart, nullptr,
                                                    [this](const vx::Notification&) { applyingCropDidStart(); }));
    stateObservers_.emplace_back(center.addObserver(VXLayerControllerApplyingCropDescriptionDidFinish, nullptr,
                                                    [this](const vx::Notification&) { applyingCropDidFinish(); }));
    // Layer changes move what the menus offer.
    for (const char* name : {VXActiveLayerDidChangeNotification, VXLayerControllerLayerCountDidChangeNotification,
                             kVXLayerDidChangeBlendModeNotification, kVXLayerDidChangeSourceNotification})
        stateObservers_.emplace_back(
            center.addObserver(name, nullptr, [this](const vx::Notification&) { validateMenuItems(); }));
    // This has to follow the assignment of barContainer_, because the brush bar's view is added to
    // the strip just when the strip is known.
    setBrushControlController(std::make_unique<VXBrushControlBar>());
    // When the canvas is already in kNone this call returns early and sets nothing up, so the
    // configuration is then applied directly.
    toggleActionState(kNone);
    configureForActionState(actionState());
}

// Moves the editing modes from one document to the next. The old document's observer and undo
// steps go first, then the mode is left without a record, and the new document is wired up last. A
// null document leaves the bar without a layer controller and the undo buttons off.
void VXMainWindowController::bindActionStates(const std::shared_ptr<VXDocument>& document) {
    undoCheckpointObserver_ = vx::ObserverToken();
    // A document that leaves the window takes no steps back into it.
    if (auto previous = stateUndoDocument_.lock(); previous && previous != document)
        previous->undoManager().removeAllActionsWithTarget(this);
    stateUndoDocument_ = document;
    // Every document starts in plain viewing; leaving a mode for a new
    // document is nothing the new document can undo.
    if (actionState() != kNone) {
        // Leaving brush for viewing would normally register a step back to brush. Registration is
        // off on the new document's manager around the call, and the disable and enable must stay
        // paired.
        vx::UndoManager* manager = document ? &document->undoManager() : nullptr;
        if (manager) manager->disableUndoRegistration();
        toggleActionState(kNone);
        if (manager) manager->enableUndoRegistration();
    }
    // The toggle above may have stored the mode just left, such as kBrush, which belongs to the
    // former document.
    previousActionState_ = kNone;
    // A pick still waiting for a click was meant for the former document, so it is ended here and
    // its owner is told.
    resetCenterPickCallback();
    if (brushBar_) brushBar_->setLayerController(document ? document->layerController() : nullptr);
    if (document) {
        // The observer listens to this document's manager alone, and assigning the token replaces
        // the one from the last binding.
        undoCheckpointObserver_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
            vx::UndoManager::CheckpointNotification, &document->undoManager(),
            [this](const vx::Notification&) { validateUndoRedo(); }));
    }
    // Checkpoints report later changes, so the buttons are set once here for the steps the
    // document already has.
    validateUndoRedo();
}

// Builds the bar on first use and wires it once. The controller keeps ownership, so callers must
// not delete the pointer. Queries such as isCropBarVisible read cropBar_ directly, which keeps a
// mere question from building a bar.
vx::ui::VXCropBarController* VXMainWindowController::cropBarController() {
    if (!cropBar_) {
        cropBar_ = newCropBarController();
        std::weak_ptr<bool> alive = alive_;
        cropBar_->setCallback([this, alive](CropCode code, vx::ui::VXCropBarController*) {
            if (!alive.expired()) cropBarDidReport(code);
        });
        // The bar takes its smallest crop from the canvas at the time it asks, and gets an empty
        // size once the controller is gone.
        cropBar_->setMinimumCropSizeCallback([this, alive]() -> vx::Size {
            if (alive.expired()) return {};
            return preview_->controller().minimumCropSize();
        });
    }
    return cropBar_.get();
}

// Takes ownership of the bar and replaces the one in use, hiding the old view first. A null bar is
// allowed: the method then stops after dropping the old one, which is why the other methods test
// brushBar_ before using it.
void VXMainWindowController::setBrushControlController(std::unique_ptr<VXBrushBar> bar) {
    if (brushBar_ && brushBar_->view()) brushBar_->view()->hide();
    brushBar_ = std::move(bar);
    if (!brushBar_) return;
    brushBar_->setLayerController(document_ ? document_->layerController() : nullptr);
    std::weak_ptr<bool> alive = alive_;
    brushBar_->setCallback([this, alive](GradientCode code, double value) {
        if (!alive.expired()) brushBarDidReport(code, value);
    });
    brushBar_->setZoomSwitchCallback([this, alive](int percent) {
        if (!alive.expired()) zoomSwitched(percent);
    });
    // The bar's zoom field reads what the canvas shows.
    if (exifInfoBarController_) brushBar_->setZoom(exifInfoBarController_->zoom());
    installBrushBarWiring();
    // The view joins the strip hidden, and the call below shows it if the current mode needs it.
    if (QWidget* view = brushBar_->view(); view && barContainer_) {
        barContainer_->layout()->addWidget(view);
        view->hide();
    }
    // A bar installed in the middle of a mode takes over that mode's gradient, erase and
    // visibility settings here.
    configureForActionState(actionState());
}

// --- The state machine ----------------------------------------------------------

std::int8_t VXMainWindowController::actionState() const { return preview_->controller().actionState(); }

// Gradient and crop are temporary modes: entering one registers no undo step, it is not remembered
// as the mode to return to, and undo and redo stay off while it lasts.
bool VXMainWindowController::isActionStateSpecial(std::int8_t state) { return state == kGradient || state == kCrop; }

bool VXMainWindowController::specialModeActive() const { return isActionStateSpecial(actionState()); }

// The one place here that changes the canvas's mode. It settles the mask, the mode to return to
// and the undo step while the old mode is still current, then configures the window and switches
// the canvas. Undoing the step calls it again, which registers the opposite step: after viewing to
// brush, the undo goes to viewing and records brush as the way back.
void VXMainWindowController::toggleActionState(std::int8_t state) {
    if (!contentAlive()) return;
    // The state is a plain small integer, so values outside the range are possible. The test
    // relies on kNone being the lowest mode and kCrop the highest.
    if (state < kNone || state > kCrop) {
        VX_LOG_ERROR("No action state %d", int(state));
        return;
    }
    const std::int8_t current = actionState();
    // Asking for the current mode changes nothing, so it neither discards a gradient nor adds an
    // undo step.
    if (state == current) return;
    // A gradient that has not been applied does not survive a change of mode. Code that wants to
    // keep it must call applyGradient before coming here.
    if (auto mask = activeMask()) mask->discardGradient();
    // This is the mode to come back to. Going from brush to crop stores kBrush; leaving crop
    // stores kNone, because a temporary mode is never a place to return to.
    previousActionState_ = isActionStateSpecial(current) ? std::int8_t(kNone) : current;
    // Viewing to brush registers a step. Entering crop does not, and neither does going from crop
    // back to viewing, since kNone then equals previousActionState_.
    if (!isActionStateSpecial(state) && state != previousActionState_ && document_) {
        const std::int8_t back = previousActionState_;
        // The undo manager belongs to the document and can outlive this controller, so the step
        // checks the token first.
        std::weak_ptr<bool> alive = alive_;
        document_->undoManager().registerUndo(this, [this, alive, back] {
            if (!alive.expired()) toggleActionState(back);
        });
    }
    // Gradient and crop hide the navigator, so its visibility is recorded just when an ordinary
    // mode is left. Recording it on the way out of crop would store the forced hiding and the
    // navigator would not come back.
    if (!isActionStateSpecial(current)) zoomPreviewWasVisible_ = isZoomPreviewVisible();
    hideBrushContextController();
    // The new state is passed in because the canvas still holds the old one at this point:
    // actionState() gives the former mode until the next line.
    configureForActionState(state);
    preview_->controller().setActionState(state);
    // The configuration validated the buttons while the canvas was still in the old mode. This
    // second call reads the new one, so entering crop turns undo and redo off here.
    validateUndoRedo();
    vx::NotificationCenter::defaultCenter().post(kOverlayChangedNotification, this);
    // The compare mode in use before crop comes back.
    if (current == kCrop && modeSelectView_) setPreviewModeIndex(modeSelectView_->selectedSegmentIndex());
}

// Applies everything a mode shows and enables without changing the mode itself. Set-up and a
// change of brush bar therefore use it to refresh the current mode, and toggleActionState uses it
// for the coming one.
void VXMainWindowController::configureForActionState(std::int8_t state) {
    if (!contentAlive()) return;
    validateActionStateButtons(state);
    // A gradient takes over the canvas, so a centre pick still waiting is ended first. Crop does
    // the same below.
    if (state == kGradient) resetCenterPickCallback();
    if (state == kCrop) {
        resetCenterPickCallback();
        if (brushBar_) brushBar_->hideAllPopups();
        auto engine = document_ ? document_->layerController() : nullptr;
        auto crop = engine ? engine->cropDescription() : nullptr;
        if (crop) {
            // The bar and the canvas each get their own copy. The engine's description stays
            // untouched while the user crops, and that is what Cancel goes back to.
            cropBarController()->setCropDescription(crop->copy());
            preview_->controller().setCropDescription(crop->copy());
        }
    }
    const bool viewingOrBrush = state == kNone || state == kBrush || state == kErase;
    // The navigator returns in the ordinary modes if it was showing before, and is hidden in
    // gradient and crop whatever was recorded.
    setZoomPreviewVisible(viewingOrBrush && zoomPreviewWasVisible_);
    setGeneralControlButtonsEnabled(viewingOrBrush);
    // The brush bar keeps this flag, and setZoomState reads it through isGradientMode to decide
    // whether the canvas may zoom.
    setGradientModeEnabled(state == kGradient);
    setEraseMaskEnabled(state == kErase);
    // One of the three bars shows in each mode: the info bar for viewing, the brush bar for brush,
    // erase and gradient, and the crop bar for crop.
    setExifViewVisible(state == kNone);
    setBrushViewVisible(state == kBrush || state == kErase || state == kGradient);
    setCropBarVisible(state == kCrop);
    setQuickCompareEnabled(viewingOrBrush);
    setAdjustersEnabled(state != kCrop);
    // Viewing has no brush bar to turn the mask display off with, so it goes off here. The other
    // modes leave it as it is.
    if (state == kNone) setShowMaskEnabled(false);
    // setGeneralControlButtonsEnabled switched undo and redo by mode alone. This narrows them to
    // what the undo manager can really do.
    validateUndoRedo();
}

void VXMainWindowController::validateActionStateButtons(std::int8_t state) {
    // setChecked does not emit clicked, so following the mode here does not start onCropButton
    // again.
    if (cropButton_) cropButton_->setChecked(state == kCrop);
}

// Works like a radio button. A button that has just been checked starts its mode, while one that
// was released by a click is checked again, so clicking the active mode's button does not leave
// the mode.
void VXMainWindowController::toggleMaskControlButton(QAbstractButton* button, std::int8_t state) {
    if (!button) return;
    if (button->isChecked()) toggleActionState(state);
    else button->setChecked(true);
}

// Both pointers turn null when their widgets are destroyed. Calls that arrive while the window is
// being torn down test this and stop.
bool VXMainWindowController::contentAlive() const { return !barContainer_.isNull() && !previewWidget_.isNull(); }

void VXMainWindowController::validateUndoRedo() {
    if (!contentAlive()) return;
    // In gradient and crop both buttons stay off even when the manager has steps, so a step cannot
    // change the mode underneath the one in use.
    const bool special = specialModeActive();
    vx::UndoManager* manager = document_ ? &document_->undoManager() : nullptr;
    if (undoButton_ && redoButton_) {
        undoButton_->setEnabled(manager && manager->canUndo() && !special);
        redoButton_->setEnabled(manager && manager->canRedo() && !special);
    }
    validateMenuItems();
}

// --- The table's columns ------------------------------------------------------------

void VXMainWindowController::setGeneralControlButtonsEnabled(bool enabled) {
    generalControlButtonsEnabled_ = enabled;
    QWidget* root = window_.get();
    // Widgets are found by object name and a missing one is skipped, so this works for windows
    // that lack some of the buttons.
    auto setEnabled = [&](const char* name) {
        if (auto* w = root->findChild<QWidget*>(name)) w->setEnabled(enabled);
    };
    auto* apply = root->findChild<QWidget*>("applyPluginButton");
    auto* cancel = root->findChild<QWidget*>("cancelPluginButton");
    // The plug-in buttons are switched as a pair, and just when both exist.
    if (apply && cancel) {
        apply->setEnabled(enabled);
        cancel->setEnabled(enabled);
    }
    // Direct children are enough, because Qt disables the widgets inside a disabled parent along
    // with it.
    if (auto* container = root->findChild<QWidget*>("previewControlButtonContainer"))
        for (auto* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setEnabled(enabled);
    setEnabled("shareButton");
    // These follow the mode and not the undo manager, so a caller must run validateUndoRedo
    // afterwards, as configureForActionState does.
    if (undoButton_ && redoButton_) {
        undoButton_->setEnabled(enabled);
        redoButton_->setEnabled(enabled);
    }
    if (zoomPreviewButton_) zoomPreviewButton_->setButtonEnabled(enabled);
}

void VXMainWindowController::setGradientModeEnabled(bool enabled) {
    if (brushBar_) brushBar_->setGradientModeActive(enabled);
}

// The flag lives in the brush bar, so without a bar the window counts as not being in gradient
// mode.
bool VXMainWindowController::isGradientModeEnabled() const { return brushBar_ && brushBar_->gradientModeActive(); }

void VXMainWindowController::setEraseMaskEnabled(bool enabled) {
    if (brushBar_) brushBar_->setEraseMaskEnabled(enabled);
}

bool VXMainWindowController::isEraseMaskEnabled() const { return brushBar_ && brushBar_->eraseMaskEnabled(); }

namespace {

// The strip under the canvas is as tall as the tallest bar it shows.
void fitBarStrip(QWidget* strip, int infoBarHeight) {
    if (!strip) return;
    // The info bar's height is the floor. With a floor of 30, a visible bar with a size hint of 44
    // and a minimum of 40 makes the strip 44 high, and hiding that bar brings it back to 30.
    int height = infoBarHeight;
    // isHidden tells whether a bar itself was hidden, where isVisible would also be false for
    // every bar as long as the window is not yet shown. The widgets inside the bars do not count.
    for (auto* child : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) height = std::max({height, child->sizeHint().height(), child->minimumHeight()});
    strip->setFixedHeight(height);
}

}  // namespace

void VXMainWindowController::setExifViewVisible(bool visible) {
    if (barContainer_) exifInfoBarController()->view()->setVisible(visible);
    fitBarStrip(barContainer_, kInfoBarHeight);
}

bool VXMainWindowController::isExifViewVisible() const {
    return barContainer_ && exifInfoBarController_ && !exifInfoBarController_->view()->isHidden();
}

void VXMainWindowController::setBrushViewVisible(bool visible) {
    // Without a bar or a view there is nothing to show, and the strip keeps its height.
    if (!barContainer_ || !brushBar_ || !brushBar_->view()) return;
    brushBar_->view()->setVisible(visible);
    fitBarStrip(barContainer_, kInfoBarHeight);
}

bool VXMainWindowController::isBrushBarVisible() const {
    return barContainer_ && brushBar_ && brushBar_->view() && !brushBar_->view()->isHidden();
}

void VXMainWindowController::setCropBarVisible(bool visible) {
    if (!barContainer_) return;
    QWidget* view = cropBarController()->view();
    view->setVisible(visible);
    if (visible) {
        // The minimum height has to be set before the strip is fitted below, since the fit takes
        // it into account.
        view->setMinimumHeight(vx::ui::VXCropBarController::kHeight);
        cropBarController()->layoutControls();
    }
    fitBarStrip(barContainer_, kInfoBarHeight);
}

bool VXMainWindowController::isCropBarVisible() const { return barContainer_ && cropBar_ && cropBar_->view() && !cropBar_->view()->isHidden(); }

void VXMainWindowController::setAdjustersEnabled(bool enabled) {
    for (const char* name : {"presetsButton", "adjustButton"})
        if (auto* w = window_->findChild<QWidget*>(name)) w->setEnabled(enabled);
    sidePanel_->setAdjustersEnabled(enabled);
}

bool VXMainWindowController::adjustersEnabled() const { return sidePanel_->adjustersEnabled(); }

void VXMainWindowController::setShowMaskEnabled(bool enabled) {
    // The bar offers just a toggle, so the current value is compared first. Toggling without the
    // test would turn the display on when off was asked for.
    if (brushBar_ && brushBar_->showMaskEnabled() != enabled) brushBar_->toggleShowMask();
}

bool VXMainWindowController::isShowMaskEnabled() const { return brushBar_ && brushBar_->showMaskEnabled(); }

// Gradient mode shows the brush bar too, so the bar being visible is not enough to mean that
// strokes are welcome.
bool VXMainWindowController::canEditMask() const { return isBrushBarVisible() && !isGradientModeEnabled(); }

// Reads the button and not the canvas, so it is already true between the click and the moment the
// mode really changes.
bool VXMainWindowController::isCropMode() const { return cropButton_ && cropButton_->isChecked(); }

bool VXMainWindowController::isGradientMode() const { return isGradientModeEnabled(); }

// --- Crop -----------------------------------------------------------------------------

void VXMainWindowController::onCropButton(QObject* sender) {
    // The mouse-transparent attribute also serves as a busy flag: a second request, from a menu
    // for example, is dropped while the first is waiting.
    if (!cropButton_ || cropButton_->testAttribute(Qt::WA_TransparentForMouseEvents)) return;
    // A click has already flipped the checkable button. Any other sender has not, so the flip is
    // done for it, and the code below reads the wish from the button.
    if (sender != cropButton_) cropButton_->setChecked(!cropButton_->isChecked());
    // Whatever is rendering or queued finishes before the mode changes; the
    // button ignores the user until then, and keeps its segment while the mode changes.
    cropButton_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (zoomSegmentedControl_) zoomSegmentedControl_->setCanChangeIndex(false);
    std::weak_ptr<bool> alive = alive_;
    // The block passes through the image queue to wait behind earlier work, then returns to the
    // main queue, where widgets may be touched. The controller may be gone by then, so the token
    // is tested there.
    VXLayerController::imageProcessingQueue()->async([this, alive] {
        vx::DispatchQueue::main()->async([this, alive] {
            if (alive.expired() || !cropButton_) return;
            if (cropButton_->isChecked()) {
                toggleMaskControlButton(cropButton_, kCrop);
            } else {
                // The toggle below can make the canvas report a zoom, and that report overwrites
                // previousZoomState_. The value is therefore copied first and restored one
                // main-queue turn later.
                const unsigned zoom = previousZoomState_;
                toggleActionState(previousActionState_);
                vx::DispatchQueue::main()->async([this, alive, zoom] {
                    if (alive.expired()) return;
                    if (zoomSegmentedControl_) zoomSegmentedControl_->setCanChangeIndex(true);
                    setZoomState(zoom);
                });
            }
            // Both branches end here, so the button takes clicks again whether crop was entered or
            // left.
            cropButton_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            if (zoomSegmentedControl_) zoomSegmentedControl_->setCanChangeIndex(true);
        });
    });
}

// Keeps the crop bar and the canvas in step while cropping. Nothing reaches the engine until
// Apply, which is what lets Cancel restore the earlier crop.
void VXMainWindowController::cropBarDidReport(vx::ui::VXCropBarModel::Code code) {
    auto& preview = preview_->controller();
    auto* bar = cropBarController();
    auto barCrop = [bar] { return bar->cropDescription() ? bar->cropDescription()->copy() : nullptr; };
    switch (code) {
    case CropCode::Changed: preview.setCropDescription(barCrop()); break;
    case CropCode::Begin:
    case CropCode::End:
        // The canvas is prepared before the description is replaced, both when a change begins and
        // when it ends. At the end the canvas's description goes back to the bar, so the bar shows
        // what the canvas really holds.
        preview.prepareForCropMofification();
        preview.setCropDescription(barCrop());
        if (code == CropCode::End && preview.cropDescription())
            bar->setCropDescription(preview.cropDescription()->copy());
        break;
    case CropCode::Apply: {
        // The engine gets a copy of the canvas's description, so later edits on the canvas do not
        // reach into the engine.
        if (document_ && preview.cropDescription())
            document_->layerController()->setCropDescription(preview.cropDescription()->copy());
        std::weak_ptr<bool> alive = alive_;
        // The mode is left on a later main-queue turn, after the bar's own callback has returned.
        vx::DispatchQueue::main()->async([this, alive] {
            if (!alive.expired()) toggleActionState(previousActionState_);
        });
        break;
    }
    case CropCode::Cancel: {
        auto engine = document_ ? document_->layerController() : nullptr;
        // The edits exist just in the bar and the canvas, so giving the canvas a copy of the
        // engine's description undoes them there.
        if (engine && engine->cropDescription()) preview.setCropDescription(engine->cropDescription()->copy());
        // Leaving crop makes the canvas report its zoom at once: the zoom to
        // come back to is the one recorded before that.
        const unsigned zoom = previousZoomState_;
        toggleActionState(previousActionState_);
        setZoomState(zoom);
        break;
    }
    default: break;
    }
}

void VXMainWindowController::applyingCropDidStart() {
    // A message set by other code replaces the usual cropping title. Both are localised before
    // they are shown.
    const QString title = overriddenProgressMessage_ ? vx::localized(overriddenProgressMessage_->c_str()) : vx::localized(kCroppingTitle);
    vx::ui::VXProgressSheets::beginProgressForWindow(window_.get(), title);
}

void VXMainWindowController::applyingCropDidFinish() {
    // Closes the sheet that applyingCropDidStart opened, so the two notifications must arrive in
    // pairs.
    vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
    if (actionState() == kGradient) preview_->controller().resetGradientView();
}

// --- Gradient -------------------------------------------------------------------------

void VXMainWindowController::gradientDidChange(double tilt, double length, double x, double y) {
    // The canvas reports a new gradient, the bar shows its angle, and the mask is drawn with the
    // opacity read from the bar. The mask gets the tilt as reported; the correction goes to the
    // bar alone. Without a bar the gradient is fully opaque.
    auto& preview = preview_->controller();
    double opacity = 1.0;
    if (brushBar_) {
        brushBar_->setAngleCorrection(preview.gradientTiltCorrection());
        brushBar_->setTiltInRadians(tilt);
        opacity = brushBar_->gradientOpacity();
    }
    if (auto mask = activeMask()) mask->generateGradientAtRelativePoint({x, y}, tilt, length, opacity);
}

void VXMainWindowController::brushBarDidReport(vx::ui::VXBrushControlController::CallbackCode code, double value) {
    auto& preview = preview_->controller();
    switch (code) {
    case GradientCode::Apply:
        // The gradient must be applied before the shared exit below, because toggleActionState
        // discards any gradient the mask still holds.
        if (auto mask = activeMask()) mask->applyGradient();
        [[fallthrough]];
    case GradientCode::Cancel:
        // Returns to the mode the gradient was started from, such as brush, and then clears the
        // canvas's gradient and the bar's angle for the next one.
        toggleActionState(previousActionState_);
        preview.resetGradientView();
        if (brushBar_) brushBar_->setTiltInRadians(0);
        if (document_) document_->layerController()->setNeedsDisplay();
        break;
    // An angle change is first given to the canvas and then shares the opacity path: the canvas
    // sends its gradient again, and gradientDidChange reads the opacity from the bar. That is why
    // the opacity value passed in is not used here.
    case GradientCode::AngleChanged: preview.setGradientTiltInRadians(value); [[fallthrough]];
    case GradientCode::OpacityChanged: preview.sendGradientCallback(); break;
    default: break;
    }
}

// --- Mask strokes -----------------------------------------------------------------------

void VXMainWindowController::maskStroke(vx::canvas::MaskStrokePhase phase, double x, double y, double brushScale,
                                        double pressure) {
    auto layer = VXLayerCoordinator::activeLayer();
    auto mask = layer ? layer->mask() : nullptr;
    // The layer and mask are looked up anew for each phase, and without a mask or a document the
    // phase is dropped.
    if (!mask || !document_) return;
    auto engine = document_->layerController();
    switch (phase) {
    case vx::canvas::MaskStrokePhase::Begin:
        // The engine learns which layer is changing before the first point arrives. The end closes
        // the mask's group, clears the layer and then asks for a redraw, so the redraw comes after
        // the stroke is complete.
        engine->setLayerBeingChanged(layer);
        mask->beginGrouping();
        break;
    case vx::canvas::MaskStrokePhase::Point:
        mask->updateAtRelativePointBrushScalePressure({x, y}, brushScale, pressure);
        break;
    case vx::canvas::MaskStrokePhase::End:
        mask->endGrouping();
        engine->setLayerBeingChanged(nullptr);
        engine->setNeedsDisplay();
        break;
    }
}

bool VXMainWindowController::maskStrokeInProgress() const {
    auto mask = activeMask();
    return mask && mask->isDrawing();
}

// --- Centre pick --------------------------------------------------------------------------

void VXMainWindowController::pickCenterWithCallback(CenterPickCallback callback) {
    auto& preview = preview_->controller();
    // A null callback withdraws the pick quietly: the waiting callback is dropped and not called.
    // resetCenterPickCallback differs by telling its owner.
    if (!callback) {
        centerPickCallback_ = nullptr;
        preview.pickCenter(nullptr);
        return;
    }
    centerPickCallback_ = std::move(callback);
    std::weak_ptr<bool> alive = alive_;
    preview.setActionClickCallback([this, alive](const std::shared_ptr<void>&, double x, double y) {
        if (alive.expired() || !centerPickCallback_) return;
        // The callback is taken out and the member cleared before the call, so it runs once and
        // may itself start another pick without having that one erased afterwards.
        auto pick = std::move(centerPickCallback_);
        centerPickCallback_ = nullptr;
        pick({x, y});
    });
    // The canvas needs a non-null object to start picking. Its content does not matter here, since
    // the click callback ignores that argument.
    preview.pickCenter(std::make_shared<int>(0));
}

// Ends a waiting pick when gradient, crop or another document takes over. The owner is called with
// {-1, -1}, so it can tell an abandoned pick from a click, and with nothing waiting the method
// does nothing.
void VXMainWindowController::resetCenterPickCallback() {
    if (!centerPickCallback_) return;
    auto pick = std::move(centerPickCallback_);
    centerPickCallback_ = nullptr;
    preview_->controller().pickCenter(nullptr);
    pick({-1, -1});
}
