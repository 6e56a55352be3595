#include "ui/panels/cells/VXSplitToningPresetsCell.h"

#include "ui/panels/cells/VXSplitToningPreset.h"

#include <QLinearGradient>
#include <QPainter>

namespace vx::ui {

std::unique_ptr<VXSplitToningPresetsCell> VXSplitToningPresetsCell::makeCell() {
    auto cell = std::make_unique<VXSplitToningPresetsCell>();
    cell->awakeFromNib();
    return cell;
}

VXSplitToningPresetsCell::VXSplitToningPresetsCell(QWidget* parent) : VXColorFilterPresetsCell(parent) {
    resize(kCellWidth, kCellHeight);
}

void VXSplitToningPresetsCell::awakeFromNib() {
    VXColorFilterPresetsCell::awakeFromNib();
    geometry_ = {28, 22, 25, 10, 3};
}

void VXSplitToningPresetsCell::drawPresetFace(QPainter& painter, const VXColorFilterPreset& preset) const {
    const int w = int(geometry_.width), h = int(geometry_.height);
    const QRectF face(3, 3, w - 6, h - 6);
    const auto* split = dynamic_cast<const VXSplitToningPreset*>(&preset);
    if (split && !split->gradientColors().empty()) {
        // At -45 degrees: from the top-left corner to the bottom-right one,
        // whose gradient lines run through the corners.
        const double reach = (face.width() + face.height()) / 2;
        QLinearGradient gradient(face.topLeft(), face.topLeft() + QPointF(reach, reach));
        gradient.setColorAt(0, split->gradientColors().front());
        gradient.setColorAt(1, split->gradientColors().back());
        painter.fillRect(face, gradient);
    } else if (preset.color().isValid()) {
        painter.fillRect(face, preset.color());
    }
    // A faint light along the top (level h - 3.5) and a shade along the bottom (level 3.5).
    painter.fillRect(QRect(3, 3, w - 6, 1), QColor(255, 255, 255, qRound(0.2 * 255)));
    painter.fillRect(QRect(3, h - 4, w - 6, 1), QColor(0, 0, 0, qRound(0.36 * 255)));
}

}  // namespace vx::ui
