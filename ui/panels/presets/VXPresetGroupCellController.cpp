/*
 * Draws one picture over a background colour that follows the selected flag; both setters request
 * a repaint, and paintEvent only reads the state they left.
 */
#include "ui/panels/presets/VXPresetGroupCellController.h"

#include "ui/toolkit/VXColors.h"

#include <QPainter>

namespace vx::ui {

VXPresetGroupCellController::VXPresetGroupCellController(QImage image, QWidget* parent)
    : QWidget(parent), image_(std::move(image)) {
    updateSelection();
}

void VXPresetGroupCellController::setRepresentedObject(const QImage& image) {
    image_ = image;
    update();
}

void VXPresetGroupCellController::setSelected(bool selected) {
    selected_ = selected;
    updateSelection();
}

void VXPresetGroupCellController::updateSelection() {
    selectionColor_ = selected_ ? VXColors::VXOrangeColor() : QColor(Qt::transparent);
    update();
}

void VXPresetGroupCellController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), selectionColor_);
    // The picture is stretched to the widget less one point on each side, which leaves a frame of
    // the selection colour.
    if (!image_.isNull()) p.drawImage(rect().adjusted(1, 1, -1, -1), image_);
}

}  // namespace vx::ui
