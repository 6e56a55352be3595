/*
 * Puts the side panels' brush controller behind the interface that the main window uses. Most
 * calls go straight to bar_, which holds the brush and gradient state, so nothing has to be kept
 * in step here. Two things are added: an object that receives the drop-down button's press and
 * hands it to a callback, and a cache for the brush cursor. The view is loaded in the constructor,
 * so view can be used as soon as the object exists.
 */
#include "app/window/VXBrushControlBar.h"

#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QCursor>
#include <QWidget>

// The drop-down button's target (the bar's buttons call QObjects).
class VXBrushControlBar::DropdownTarget final : public QObject {
public:
    std::function<void(QWidget*)> action;
    // With an empty action a press does nothing.
    void pushed(vx::ui::VXAbstractButton* button) {
        if (action) action(button);
    }
};

VXBrushControlBar::VXBrushControlBar() : bar_(std::make_unique<vx::ui::VXBrushControlController>()) {
    // The view has to be loaded before the next line can set its height.
    bar_->loadView();
    bar_->view()->setMinimumHeight(vx::ui::VXBrushControlController::kHeight);
}

// Defined here, where both types held by unique_ptr are complete; the header only declares them.
VXBrushControlBar::~VXBrushControlBar() = default;

void VXBrushControlBar::setDropdownAction(std::function<void(QWidget*)> action) {
    // The target is made once and kept. Later calls replace only its action, so the button's
    // target stays the same object.
    if (!dropdownTarget_) dropdownTarget_ = std::make_unique<DropdownTarget>();
    dropdownTarget_->action = std::move(action);
    // Without a drop-down button the action is stored but nothing calls it.
    if (vx::ui::VXButton* button = bar_->dropdownButton()) {
        button->setTarget(dropdownTarget_.get());
        button->setAction(vx::ui::VXSelector<vx::ui::VXAbstractButton>::of(&DropdownTarget::pushed));
    }
}

bool VXBrushControlBar::isAdjusting() const { return bar_->isAdjusting(); }

std::shared_ptr<const QCursor> VXBrushControlBar::brushCursor(bool adjusting) {
    auto layer = bar_->layer();
    auto mask = layer ? layer->mask() : nullptr;
    // Without a layer, a mask or a radius there is no circle to show. The cache is emptied too, so
    // the next brush is drawn afresh.
    if (!mask || mask->brushRadius() == 0) {
        cursorKey_ = {};
        cursor_.reset();
        return nullptr;
    }
    // Drawing the circle costs; the canvas asks at every move.
    const CursorKey key{mask->brushRadius(), mask->softness(), bar_->eraseMaskEnabled(), adjusting};
    // The null test makes the next call try again when the controller gave no cursor, even if the
    // key is unchanged.
    if (!cursor_ || !(key == cursorKey_)) {
        auto cursor = bar_->currentBrushCursorInAdjustMode(adjusting);
        // A copy of its own under shared ownership: a caller that still holds the previous cursor
        // can keep using it after this one replaces it.
        cursor_ = cursor ? std::make_shared<const QCursor>(*cursor) : nullptr;
        cursorKey_ = key;
    }
    return cursor_;
}

// From here down the methods hand their arguments to the controller unchanged.
QWidget* VXBrushControlBar::view() { return bar_->view(); }
void VXBrushControlBar::setCallback(Callback callback) { bar_->setCallback(std::move(callback)); }
void VXBrushControlBar::setLayerController(std::shared_ptr<VXLayerController> controller) {
    bar_->setLayerController(std::move(controller));
}
bool VXBrushControlBar::gradientModeActive() const { return bar_->gradientModeActive(); }
void VXBrushControlBar::setGradientModeActive(bool active) { bar_->setGradientModeActive(active); }
bool VXBrushControlBar::eraseMaskEnabled() const { return bar_->eraseMaskEnabled(); }
void VXBrushControlBar::setEraseMaskEnabled(bool enabled) { bar_->setEraseMaskEnabled(enabled); }
bool VXBrushControlBar::showMaskEnabled() const { return bar_->showMaskEnabled(); }
void VXBrushControlBar::toggleShowMask() { bar_->toggleShowMask(); }
void VXBrushControlBar::hideAllPopups() { bar_->hideAllPopups(); }
double VXBrushControlBar::gradientOpacity() const { return bar_->gradientOpacity(); }
void VXBrushControlBar::setGradientOpacity(double opacity) { bar_->setGradientOpacity(opacity); }
void VXBrushControlBar::setAngleCorrection(double radians) { bar_->setAngleCorrection(radians); }
void VXBrushControlBar::setTiltInRadians(double radians) { bar_->setTiltInRadians(radians); }
double VXBrushControlBar::tiltInRadians() const { return bar_->tiltInRadians(); }
int VXBrushControlBar::brushSize() const { return bar_->brushSize(); }
void VXBrushControlBar::setZoom(double percent) { bar_->setZoom(percent); }
void VXBrushControlBar::setMinZoom(double minZoom, double maxZoom) { bar_->setMinZoom(minZoom, maxZoom); }
void VXBrushControlBar::setOpacity(int percent) { bar_->setOpacity(percent); }
// The base class ignores this call by default, as it does for setOpacity, setMinZoom,
// setGradientOpacity and setLayerController, so without these overrides the window's calls would
// be lost silently.
void VXBrushControlBar::setZoomSwitchCallback(std::function<void(int)> callback) {
    bar_->setZoomSwitchCallback(std::move(callback));
}
void VXBrushControlBar::clearMask() { bar_->clearMask(); }
void VXBrushControlBar::invertMask() { bar_->invertMask(); }
void VXBrushControlBar::fillMask() { bar_->fillMask(); }
// The radius and softness commands need not clear the cached cursor: brushCursor reads both values
// from the mask at its next call and compares them with its key.
void VXBrushControlBar::increaseRadius() { bar_->increaseRadius(); }
void VXBrushControlBar::decreaseRadius() { bar_->decreaseRadius(); }
void VXBrushControlBar::increaseSoftness() { bar_->increaseSoftness(); }
void VXBrushControlBar::decreaseSoftness() { bar_->decreaseSoftness(); }
