/*
 * Lays the crop bar out in one row: fixed-size controls follow labels of measured width from the
 * left, while apply and cancel hang from the right edge.
 */
#include "ui/canvas/crop/VXExtCropBarController.h"

#include "ui/canvas/bars/VXSizeTextLabel.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QLabel>
#include <QWidget>

namespace vx::ui {

void VXExtCropBarController::layoutControls() {
    // The bar is taken from the slider's parent, so without a slider or a parent nothing is
    // placed.
    QWidget* bar = angleSlider() ? angleSlider()->parentWidget() : nullptr;
    if (!bar) return;
    const int w = bar->width(), h = bar->height();
    auto centredY = [h](int height) { return (h - height) / 2; };
    // Returns the x just past the label; the caller adds the gap, so a longer text pushes what
    // follows.
    auto caption = [&](QLabel* label, int x) {
        label->adjustSize();
        label->move(x, centredY(label->height()));
        return x + label->width();
    };
    angleSlider()->setGeometry(8, centredY(28), 180, 28);
    int x = caption(sizeLabel(), 200) + 6;
    widthTextField()->setGeometry(x, centredY(20), 48, 20);
    x = caption(multiplyLabel(), x + 48 + 4) + 4;
    heightTextField()->setGeometry(x, centredY(20), 48, 20);
    x = caption(guidesLabel(), x + 48 + 14) + 6;
    guidesButton()->setGeometry(x, centredY(24), 100, 24);
    x = caption(ratioLabel(), x + 100 + 12) + 6;
    ratioButton()->setGeometry(x, centredY(24), 72, 24);
    // In a bar 840 wide, apply starts at 762 and cancel at 686.
    applyButton()->setGeometry(w - 8 - 70, centredY(24), 70, 24);
    cancelButton()->setGeometry(applyButton()->x() - 6 - 70, centredY(24), 70, 24);
}

}  // namespace vx::ui
