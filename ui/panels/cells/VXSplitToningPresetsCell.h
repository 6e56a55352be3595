#pragma once
// The swatch row for gradient swatches (VXSplitToningPreset): smaller buttons
// set lower in a taller cell, each showing its two-colour gradient.

#include "ui/panels/cells/VXColorFilterPresetsCell.h"

class QPainter;

namespace vx::ui {

class VXSplitToningPresetsCell : public VXColorFilterPresetsCell {
public:
    static constexpr const char* kClassName = "VXSplitToningPresetsCell";
    static constexpr int kCellHeight = 36;

    static std::unique_ptr<VXSplitToningPresetsCell> makeCell();
    explicit VXSplitToningPresetsCell(QWidget* parent = nullptr);

    void awakeFromNib() override;

protected:
    void drawPresetFace(QPainter& painter, const VXColorFilterPreset& preset) const override;
};

}  // namespace vx::ui
