/*
 * Creates colour filter presets and converts them to and from archive dictionaries. An archive
 * holds the colour, the parameter values and the selected state; the effect is not written, and
 * reading does not set it. Reading first picks the concrete type, then fills in the shared fields,
 * so both kinds of preset go through the same field code.
 */
#include "ui/panels/cells/VXColorFilterPreset.h"

#include "ui/panels/cells/VXSplitToningPreset.h"

namespace vx::ui {

std::shared_ptr<VXColorFilterPreset> VXColorFilterPreset::presetWithColor(const QColor& color,
                                                                          const std::shared_ptr<VXEffect>& effect,
                                                                          vx::Dictionary parametersWithValues) {
    auto preset = std::make_shared<VXColorFilterPreset>();
    preset->color_ = color;
    preset->effect_ = effect;
    preset->parametersWithValues_ = std::move(parametersWithValues);
    return preset;
}

std::shared_ptr<VXColorFilterPreset> VXColorFilterPreset::presetWithArchivedValue(const vx::Value& value) {
    const vx::Dictionary* fields = value.dictionary();
    if (!fields) return nullptr;
    std::shared_ptr<VXColorFilterPreset> preset;
    // The key's presence alone picks the split toning type; if its value is not an array, no
    // gradient colours are added.
    if (const vx::Value* gradient = fields->find("_gradientColors")) {
        auto split = std::make_shared<VXSplitToningPreset>();
        if (const vx::Array* colors = gradient->array())
            for (const auto& c : *colors) split->gradientColors_.push_back(colorFromValue(c));
        preset = split;
    } else {
        preset = std::make_shared<VXColorFilterPreset>();
    }
    preset->readArchivedFields(*fields);
    return preset;
}

void VXColorFilterPreset::readArchivedFields(const vx::Dictionary& fields) {
    // A missing or null colour leaves the member as it was; archivedValue writes null for an
    // invalid colour.
    if (const vx::Value* c = fields.find("_color"); c && !c->isNull()) color_ = colorFromValue(*c);
    if (const vx::Value* v = fields.find("_parametersWithValues"); v && v->dictionary())
        parametersWithValues_ = *v->dictionary();
    // Set directly rather than through setSelected, so loading sends no change notification.
    if (const vx::Value* s = fields.find("_selected")) selected_ = s->toBool();
}

void VXColorFilterPreset::setSelected(bool selected) {
    // Observers hear only of real changes.
    if (selected == selected_) return;
    selected_ = selected;
    didChangeValueForKey(kSelectedKey);
}

std::shared_ptr<VXColorFilterPreset> VXColorFilterPreset::copy() const {
    auto preset = std::make_shared<VXColorFilterPreset>();
    preset->color_ = color_;
    preset->parametersWithValues_ = parametersWithValues_;
    preset->selected_ = selected_;
    return preset;
}

vx::Value VXColorFilterPreset::archivedValue() const {
    vx::Dictionary fields;
    fields.set("_color", color_.isValid() ? valueFromColor(color_) : vx::Value());
    fields.set("_parametersWithValues", parametersWithValues_);
    fields.set("_selected", selected_);
    return fields;
}

vx::Value VXColorFilterPreset::valueFromColor(const QColor& color) {
    return vx::Array{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

QColor VXColorFilterPreset::colorFromValue(const vx::Value& value) {
    const vx::Array* parts = value.array();
    // Anything but three or four numbers gives opaque black.
    if (!parts || parts->size() < 3 || parts->size() > 4) return QColor(0, 0, 0);
    for (const auto& part : *parts)
        if (!part.isNumber()) return QColor(0, 0, 0);
    // Parts are clamped to 0..1 and a missing alpha becomes 1: {1.2, 0.5, -0.1} gives red 1, green
    // 0.5, blue 0, alpha 1.
    auto unit = [](double v) { return v < 0 ? 0.0 : v > 1 ? 1.0 : v; };
    QColor c;
    c.setRgbF(float(unit((*parts)[0].toDouble())), float(unit((*parts)[1].toDouble())),
              float(unit((*parts)[2].toDouble())), float(parts->size() == 4 ? unit((*parts)[3].toDouble()) : 1.0));
    return c;
}

}  // namespace vx::ui
