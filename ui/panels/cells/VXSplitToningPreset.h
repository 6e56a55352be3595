#pragma once
// A two-colour gradient swatch: drawn from the first to the last of its
// gradient colours; its plain colour stays unset.

#include "ui/panels/cells/VXColorFilterPreset.h"

#include <vector>

namespace vx::ui {

class VXSplitToningPreset : public VXColorFilterPreset {
public:
    static std::shared_ptr<VXSplitToningPreset> presetWithGradientColors(std::vector<QColor> colors,
                                                                         const std::shared_ptr<VXEffect>& effect,
                                                                         vx::Dictionary parametersWithValues);

    const std::vector<QColor>& gradientColors() const { return gradientColors_; }
    void setGradientColors(std::vector<QColor> colors) { gradientColors_ = std::move(colors); }

    // The colours and values only: not selected, no colour, no effect.
    std::shared_ptr<VXColorFilterPreset> copy() const override;
    vx::Value archivedValue() const override;

private:
    friend class VXColorFilterPreset;
    std::vector<QColor> gradientColors_;
};

}  // namespace vx::ui
