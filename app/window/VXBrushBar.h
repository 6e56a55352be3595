#pragma once
// What the main window asks of the brush bar: the strip under the canvas
// that paints, erases and lays gradients into the active layer's mask. The
// window drives it through this interface only, so its editing modes,
// menus and keys stay the same whichever bar is installed (the panel's bar
// in the application, a recording fake in tests).

#include "ui/panels/brush/VXBrushControlController.h"

#include <functional>
#include <memory>

class QCursor;
class QWidget;
class VXLayerController;

class VXBrushBar {
public:
    // Gradient events: cancel, apply, angle changed (value: tilt in radians),
    // opacity changed (value 0..1).
    using Callback = std::function<void(vx::ui::VXBrushControlController::CallbackCode code, double value)>;

    virtual ~VXBrushBar() = default;

    virtual QWidget* view() = 0;
    virtual void setCallback(Callback callback) = 0;
    // The document's layer stack (for the mask display and redisplay).
    virtual void setLayerController(std::shared_ptr<VXLayerController> /*controller*/) {}

    virtual bool gradientModeActive() const = 0;
    virtual void setGradientModeActive(bool active) = 0;
    virtual bool eraseMaskEnabled() const = 0;
    virtual void setEraseMaskEnabled(bool enabled) = 0;
    virtual bool showMaskEnabled() const = 0;
    virtual void toggleShowMask() = 0;
    virtual void hideAllPopups() = 0;

    // The gradient's settings.
    virtual double gradientOpacity() const = 0;
    virtual void setGradientOpacity(double /*opacity*/) {}
    virtual void setAngleCorrection(double radians) = 0;
    virtual void setTiltInRadians(double radians) = 0;
    virtual double tiltInRadians() const = 0;

    // Brush diameter in image pixels.
    virtual int brushSize() const = 0;
    // Brush opacity in percent (1..100).
    virtual void setOpacity(int /*percent*/) {}
    // A zoom picked in the bar's own zoom control (percent).
    virtual void setZoomSwitchCallback(std::function<void(int percent)> /*callback*/) {}
    virtual void setZoom(double percent) = 0;
    // The canvas navigator's zoom range, for the bar's zoom control.
    virtual void setMinZoom(double /*minZoom*/, double /*maxZoom*/) {}

    // The brush popover edits the panel's bar behind this one (none: no popover).
    virtual vx::ui::VXBrushControlController* panelController() { return nullptr; }
    // The bar's drop-down button calls this with itself.
    virtual void setDropdownAction(std::function<void(QWidget* button)> /*action*/) {}
    // A drop-down slider of the bar is held.
    virtual bool isAdjusting() const { return false; }
    // The canvas's brush cursor; the same object while nothing it shows has
    // changed. Null: the arrow.
    virtual std::shared_ptr<const QCursor> brushCursor(bool /*adjusting*/) { return nullptr; }

    // The mask commands of the menus.
    virtual void clearMask() = 0;
    virtual void invertMask() = 0;
    virtual void fillMask() = 0;
    virtual void increaseRadius() = 0;
    virtual void decreaseRadius() = 0;
    virtual void increaseSoftness() = 0;
    virtual void decreaseSoftness() = 0;
};
