#pragma once
// One colour swatch of a swatch cell: a colour and the values it gives a fixed
// set of an effect's parameters (parameter identifier -> number). "selected"
// is observable and says whether the effect's parameters currently equal all
// of the swatch's values; the cell keeps it up to date.
//
// In a custom-cell parameter's list a swatch is stored as a dictionary with
// the keys "_color" (an array r, g, b, a of numbers 0..1),
// "_parametersWithValues" and "_selected"; a gradient swatch adds
// "_gradientColors" (VXSplitToningPreset). The effect is never stored: a
// swatch made from the list, or copied, has none until it is given one.

#include "platform/Observable.h"
#include "platform/Value.h"

#include <QColor>

#include <memory>

class VXEffect;

namespace vx::ui {

class VXColorFilterPreset : public vx::Observable {
public:
    static constexpr const char* kSelectedKey = "selected";

    VXColorFilterPreset() = default;
    static std::shared_ptr<VXColorFilterPreset> presetWithColor(const QColor& color,
                                                                const std::shared_ptr<VXEffect>& effect,
                                                                vx::Dictionary parametersWithValues);
    // A swatch from its list form: a gradient swatch when the dictionary holds
    // "_gradientColors". Null for anything that is not a dictionary.
    static std::shared_ptr<VXColorFilterPreset> presetWithArchivedValue(const vx::Value& value);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }
    std::shared_ptr<VXEffect> effect() const { return effect_.lock(); }
    void setEffect(const std::shared_ptr<VXEffect>& effect) { effect_ = effect; }
    const vx::Dictionary& parametersWithValues() const { return parametersWithValues_; }
    void setParametersWithValues(vx::Dictionary values) { parametersWithValues_ = std::move(values); }
    bool selected() const { return selected_; }
    // Observers hear of changes only.
    void setSelected(bool selected);

    // The same colour, values and selection, no effect.
    virtual std::shared_ptr<VXColorFilterPreset> copy() const;
    virtual vx::Value archivedValue() const;

    static vx::Value valueFromColor(const QColor& color);
    // Black for anything that is not an array of three or four numbers.
    static QColor colorFromValue(const vx::Value& value);

protected:
    void readArchivedFields(const vx::Dictionary& fields);

private:
    QColor color_;
    std::weak_ptr<VXEffect> effect_;
    vx::Dictionary parametersWithValues_;
    bool selected_ = false;
};

}  // namespace vx::ui
