#pragma once
// A row of swatch buttons in the adjust panel for a custom-cell parameter
// whose list holds swatches (VXColorFilterPreset, in button order). A click
// sets the swatch's parameters of its effect with undo and clears the layer's
// preset; the button of every swatch whose values all equal the effect's
// current parameters shows pushed, following every change of those
// parameters (sliders, undo, presets) one main-queue turn later.
//
// The swatches get their effect from the active layer: the effect that holds
// the cell's parameter. A parameter no effect of the active layer holds gives
// swatches without an effect, whose clicks set nothing.
//
// Buttons are enabled while the parameter is enabled AND the cell is enabled.
// The cell rebuilds its buttons when it is given another parameter or when its
// parameter's list changes; setting the same parameter again changes nothing.

#include "ui/panels/adjust/VXEnabledStateController.h"
#include "ui/panels/cells/VXColorFilterPreset.h"
#include "ui/toolkit/VXCellView.h"

#include <QImage>
#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <memory>
#include <vector>

class QPainter;
class VXCustomCellParameter;
class VXEffect;
class VXParameter;

namespace vx::ui {

class VXAbstractButton;
class VXSwatchButton;

class VXColorFilterPresetsCell : public VXCellView {
public:
    static constexpr const char* kClassName = "VXColorFilterPresetsCell";
    static constexpr int kCellWidth = 271, kCellHeight = 28;

    // Button size, left and top margins, and the distance between buttons.
    struct ButtonGeometry {
        double width = 0, height = 0, leftMargin = 0, topMargin = 0, distance = 0;
    };

    static std::unique_ptr<VXColorFilterPresetsCell> makeCell();
    explicit VXColorFilterPresetsCell(QWidget* parent = nullptr);
    ~VXColorFilterPresetsCell() override;

    // Sets the geometry of the class, starts following the cell's own "enabled".
    virtual void awakeFromNib();
    void setItem(std::shared_ptr<vx::Observable> item) override;

    std::shared_ptr<VXCustomCellParameter> parameter() const;
    const std::vector<VXSwatchButton*>& buttons() const { return buttons_; }
    const std::vector<std::shared_ptr<VXColorFilterPreset>>& presets() const { return presets_; }
    const ButtonGeometry& buttonGeometry() const { return geometry_; }
    const std::shared_ptr<VXEnabledStateController>& enabledStateController() const { return enabledState_; }
    // Button i's frame in the cell's model space (y up).
    QRectF buttonFrameAtIndex(std::size_t i) const;

    // The action of every swatch button (its tag is the swatch's index).
    void presetClick(VXAbstractButton* sender);
    void selectCorrespondingPreset();
    virtual QImage imageForPreset(const VXColorFilterPreset& preset, bool pushed) const;

    // The effect of the active layer that holds the parameter, or null.
    static std::shared_ptr<VXEffect> effectHoldingParameter(const std::shared_ptr<VXParameter>& parameter);

protected:
    ButtonGeometry geometry_;
    // The swatch's own drawing inside the black frame, over (3, 3, w - 6, h - 6).
    virtual void drawPresetFace(QPainter& painter, const VXColorFilterPreset& preset) const;

private:
    void rebuild(const std::shared_ptr<VXCustomCellParameter>& parameter);
    void removeButtons();
    void startKVOOfItem(const std::shared_ptr<VXCustomCellParameter>& parameter);
    void stopKVOOfItem();
    void unsubscribeItems();
    void parameterListMayHaveChanged();
    void updateButtonEnabled(VXSwatchButton* button);

    std::vector<VXSwatchButton*> buttons_;
    std::vector<std::shared_ptr<VXColorFilterPreset>> presets_;
    vx::Array shownValues_;
    std::shared_ptr<VXEnabledStateController> enabledState_;
    std::vector<vx::ObservationToken> parameterTokens_;
    std::vector<vx::ObservationToken> selectedTokens_;
    std::vector<VXBinding> buttonBindings_;
    vx::ObservationToken ownEnabledToken_;
};

}  // namespace vx::ui
