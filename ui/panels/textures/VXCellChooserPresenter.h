#pragma once
// How a custom cell opens its chooser: the cell's enclosing scroll area
// scrolls (over 0.1 s) so that 50 points of room show above or below the
// cell's button, then the chooser's view is shown in the shared popover from
// the button (position 0, offset 10).

#include <QRectF>

#include <functional>

class QWidget;

namespace vx::ui {

class VXCellChooserPresenter {
public:
    static constexpr double kMargin = 50;
    static constexpr double kDuration = 0.1;
    static constexpr int kPopoverPosition = 0;
    static constexpr double kPopoverOffset = 10;

    // The scroll origin that shows `button` (both in the scrolled document's
    // coordinates, y growing downward as in the panels' outline).
    static double scrollTargetY(const QRectF& visible, const QRectF& button);
    // Scrolls the enclosing scroll area of `button` (when there is one), then
    // after the animation's time runs `then` on the main queue while the
    // button still exists.
    static void scrollToButtonThen(QWidget* button, std::function<void()> then);
    // The shared popover with `view`, from `button`.
    static void showPopover(QWidget* view, QWidget* button, std::function<void()> closeHandler);
};

}  // namespace vx::ui
