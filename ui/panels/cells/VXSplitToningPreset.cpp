/*
 * Adds gradient colours to the plain swatch when it is made, copied or stored; effect, values and
 * selection stay in the base class.
 */
#include "ui/panels/cells/VXSplitToningPreset.h"

namespace vx::ui {

std::shared_ptr<VXSplitToningPreset> VXSplitToningPreset::presetWithGradientColors(
    std::vector<QColor> colors, const std::shared_ptr<VXEffect>& effect, vx::Dictionary parametersWithValues) {
    auto preset = std::make_shared<VXSplitToningPreset>();
    preset->gradientColors_ = std::move(colors);
    preset->setEffect(effect);
    preset->setParametersWithValues(std::move(parametersWithValues));
    return preset;
}

std::shared_ptr<VXColorFilterPreset> VXSplitToningPreset::copy() const {
    auto preset = std::make_shared<VXSplitToningPreset>();
    preset->gradientColors_ = gradientColors_;
    preset->setParametersWithValues(parametersWithValues());
    return preset;
}

vx::Value VXSplitToningPreset::archivedValue() const {
    vx::Value value = VXColorFilterPreset::archivedValue();
    vx::Array colors;
    for (const auto& c : gradientColors_) colors.push_back(valueFromColor(c));
    // The base's form has to be a dictionary, as the pointer is used unchecked. The key is written
    // even for an empty list of colours, because its presence is what marks a gradient swatch when
    // read back.
    value.dictionary()->set("_gradientColors", std::move(colors));
    return value;
}

}  // namespace vx::ui
