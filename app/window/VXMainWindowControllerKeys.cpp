// The keys the main window answers itself: the arrows step through the preset
// grid, "\" holds quick compare, "x" swaps brush and erase, "c" enters and
// leaves crop in a host's run, digits set the brush opacity, and Alt shows the
// alternate view. What each key does is decided by VXMainWindowKeys.
#include "app/window/VXMainWindowController.h"

#include "app/VXDocument.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXBrushBar.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "engine/VXProgress.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/toolkit/KeyEquivalent.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QKeyEvent>

namespace {

VXMainWindowKeys::Key keyOf(const QKeyEvent& event) {
    VXMainWindowKeys::Key key;
    if (event.key() == Qt::Key_Left) key.named = VXMainWindowKeys::Named::LeftArrow;
    if (event.key() == Qt::Key_Right) key.named = VXMainWindowKeys::Named::RightArrow;
    if (auto character = vx::ui::KeyEquivalent::keyEquivalent(event)) key.character = character->toStdString();
    return key;
}

}  // namespace

VXMainWindowKeys::Facts VXMainWindowController::keyFacts(bool optionHeld) const {
    VXMainWindowKeys::Facts facts;
    const auto& controller = document_ ? document_->layerController() : nullptr;
    facts.hasImage = controller && controller->image();
    auto layer = VXLayerCoordinator::activeLayer();
    // A layer that never had a mask is not drawing; asking must not make one.
    const auto mask = layer ? layer->currentMask() : nullptr;
    facts.maskDrawing = mask && mask->isDrawing();
    facts.optionHeld = optionHeld;
    auto& preview = preview_->controller();
    facts.modifyingCanvas = preview.isModifyingImageView();
    facts.moveMode = preview.isMoveModeEnabled();
    facts.cropButtonPushed = isCropMode();
    facts.brushBarShown = brushBarShows();
    facts.actionState = preview.actionState();
    facts.pluginMode = VXSPluginModeManager::sharedManager().isPluginMode();
    facts.backgroundProgress = VXProgress::isBackgroundProgressActive();
    return facts;
}

bool VXMainWindowController::keyDown(QKeyEvent* event) {
    using Verb = VXMainWindowKeys::Verb;
    const auto outcome = VXMainWindowKeys::keyDown(keyFacts(event->modifiers().testFlag(Qt::AltModifier)), keyOf(*event));
    auto& preview = preview_->controller();
    switch (outcome.verb) {
    case Verb::PassOn: return false;
    case Verb::Consume: return true;
    case Verb::MoveGrid: presetCollection_->moveToDirection(outcome.value); return true;
    case Verb::QuickCompareOn:
        quickCompareButton_->setPushed(true);
        preview.setQuickPreviewEnabled(true);
        return true;
    case Verb::QuickCompareOff: return false;
    case Verb::ActionState: toggleActionState(std::int8_t(outcome.value)); return true;
    case Verb::LeaveCrop:
        toggleActionState(previousActionState());
        setZoomState(previousZoomState_);
        return true;
    case Verb::BrushOpacity: setBrushBarOpacity(outcome.value); return true;
    }
    return false;
}

bool VXMainWindowController::keyUp(QKeyEvent* event) {
    // Held keys repeat as release and press pairs: only the last release ends quick compare.
    if (event->isAutoRepeat()) return false;
    const bool hasImage = document_ && document_->layerController()->image();
    if (VXMainWindowKeys::keyUp(hasImage, keyOf(*event)).verb != VXMainWindowKeys::Verb::QuickCompareOff) return false;
    quickCompareButton_->setPushed(false);
    preview_->controller().setQuickPreviewEnabled(false);
    return true;
}

void VXMainWindowController::flagsChanged(QKeyEvent* event) {
    // On the Alt key's own press the modifiers do not list it yet; on its release they still do.
    const bool isAlt = event->key() == Qt::Key_Alt || event->key() == Qt::Key_AltGr;
    bool optionDown = event->modifiers().testFlag(Qt::AltModifier);
    if (isAlt) optionDown = event->type() == QEvent::KeyPress;
    if (!document_) return;
    switch (VXMainWindowKeys::flagsChanged(optionDown, isAlt)) {
    case VXMainWindowKeys::AlternateView::Show: document_->layerController()->setShowAlternateMode(true); break;
    case VXMainWindowKeys::AlternateView::Hide: document_->layerController()->setShowAlternateMode(false); break;
    case VXMainWindowKeys::AlternateView::Keep: break;
    }
}

// --- The brush bar as far as the keys reach it ----------------------------------------

bool VXMainWindowController::brushBarShows() const { return isBrushBarVisible(); }

void VXMainWindowController::setBrushBarOpacity(int percent) {
    if (brushBar_) brushBar_->setOpacity(percent);
}
