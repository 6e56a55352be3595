/*
 * Declares the adapter that lets the main window drive the side panels' brush controller through
 * VXBrushBar. It owns the controller, the receiver of the drop-down button's press and the last
 * brush cursor. The controller and the receiver are only declared here, so code that needs their
 * full types stays in the source file.
 */
#pragma once
// The side panels' brush bar as the main window drives it.

#include "app/window/VXBrushBar.h"

#include <functional>
#include <memory>

namespace vx::ui {
class VXBrushControlController;
}

class VXBrushControlBar final : public VXBrushBar {
public:
    VXBrushControlBar();
    ~VXBrushControlBar() override;

    // The reference is valid as long as this object lives, and it is the same controller that
    // panelController returns as a pointer.
    vx::ui::VXBrushControlController& controller() { return *bar_; }

    QWidget* view() override;
    void setCallback(Callback callback) override;
    void setLayerController(std::shared_ptr<VXLayerController> controller) override;
    bool gradientModeActive() const override;
    void setGradientModeActive(bool active) override;
    bool eraseMaskEnabled() const override;
    void setEraseMaskEnabled(bool enabled) override;
    bool showMaskEnabled() const override;
    void toggleShowMask() override;
    void hideAllPopups() override;
    double gradientOpacity() const override;
    void setGradientOpacity(double opacity) override;
    void setAngleCorrection(double radians) override;
    void setTiltInRadians(double radians) override;
    double tiltInRadians() const override;
    int brushSize() const override;
    void setZoom(double percent) override;
    void setMinZoom(double minZoom, double maxZoom) override;
    void setOpacity(int percent) override;
    void setZoomSwitchCallback(std::function<void(int percent)> callback) override;
    void clearMask() override;
    void invertMask() override;
    void fillMask() override;
    void increaseRadius() override;
    void decreaseRadius() override;
    void increaseSoftness() override;
    void decreaseSoftness() override;
    // Replaces the base class's null, which would mean that there is no brush popover.
    vx::ui::VXBrushControlController* panelController() override { return bar_.get(); }
    void setDropdownAction(std::function<void(QWidget* button)> action) override;
    bool isAdjusting() const override;
    std::shared_ptr<const QCursor> brushCursor(bool adjusting) override;

private:
    class DropdownTarget;
    std::unique_ptr<vx::ui::VXBrushControlController> bar_;
    // Null until setDropdownAction is called for the first time.
    std::unique_ptr<DropdownTarget> dropdownTarget_;
    // The last cursor drawn and what it showed.
    struct CursorKey {
        // -1 stands for no cursor drawn yet; brushCursor goes back to this state when there is no
        // brush to show.
        double radius = -1, softness = -1;
        bool erase = false, adjusting = false;
        // Compares every field, so a field added later takes part by itself. The doubles are
        // compared exactly: the smallest change of radius or softness draws a new cursor.
        bool operator==(const CursorKey&) const = default;
    };
    CursorKey cursorKey_;
    // Null when nothing is cached. When set, it belongs to cursorKey_, and the two have to change
    // together.
    std::shared_ptr<const QCursor> cursor_;
};
