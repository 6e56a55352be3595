/*
 * Wraps a brush control controller so that other code can drive it without including its header.
 * The constructor creates the controller and loads its view; after that nearly every method is a
 * one-line forward, so settings, limits and mask state live in the controller and no second copy
 * is kept here. Values pass through unchecked and unconverted.
 */
#include "app/VXBrushControlBar.h"

#include "engine/VXLayerController.h"
#include "ui/panels/VXBrushControlController.h"

#include <QWidget>

VXBrushControlBar::VXBrushControlBar() : bar_(std::make_unique<vx::ui::VXBrushControlController>()) {
    // loadView() has to come first, because the next line dereferences the pointer that view()
    // returns.
    bar_->loadView();
    bar_->view()->setMinimumHeight(vx::ui::VXBrushControlController::kHeight);
}

// Defaulted here, where the include above makes the controller a complete type, as unique_ptr
// needs in order to delete it.
VXBrushControlBar::~VXBrushControlBar() = default;

QWidget* VXBrushControlBar::view() { return bar_->view(); }
void VXBrushControlBar::setCallback(Callback callback) { bar_->setCallback(std::move(callback)); }
// The shared pointer is moved on, so this wrapper holds no reference to the layer controller
// itself.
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
// Sets both ends of the zoom range, despite the name; the order of the two is not checked here.
void VXBrushControlBar::setMinZoom(double minZoom, double maxZoom) { bar_->setMinZoom(minZoom, maxZoom); }
void VXBrushControlBar::setOpacity(int percent) { bar_->setOpacity(percent); }
void VXBrushControlBar::setZoomSwitchCallback(std::function<void(int)> callback) {
    bar_->setZoomSwitchCallback(std::move(callback));
}
void VXBrushControlBar::clearMask() { bar_->clearMask(); }
void VXBrushControlBar::invertMask() { bar_->invertMask(); }
void VXBrushControlBar::fillMask() { bar_->fillMask(); }
void VXBrushControlBar::increaseRadius() { bar_->increaseRadius(); }
void VXBrushControlBar::decreaseRadius() { bar_->decreaseRadius(); }
void VXBrushControlBar::increaseSoftness() { bar_->increaseSoftness(); }
void VXBrushControlBar::decreaseSoftness() { bar_->decreaseSoftness(); }
