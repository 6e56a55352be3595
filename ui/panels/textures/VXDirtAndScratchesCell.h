#pragma once
// The adjust-panel row of a texture parameter: a custom-cell parameter whose
// one value is a texture (its archive dictionary). The button shows the
// texture's thumbnail and name and opens the texture chooser in the popover;
// the pop-up picks the blend mode. A choice in the chooser leaves the active
// preset; a blend-mode change keeps it. Both write the parameter with one
// undo step.
//
// A blend-mode change works on a copy of the texture: the catalogue's object
// and the values recorded for undo keep the mode they had.

#include "platform/Observable.h"
#include "ui/panels/textures/VXTexture.h"
#include "ui/toolkit/VXCellView.h"

#include <QImage>

#include <QPointer>

#include <memory>

#include <QLabel>
class VXCustomCellParameter;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXDirtAndScratchesTypeSelectionController;
class VXPopUpButton;

class VXDirtAndScratchesCell : public VXCellView {
public:
    static constexpr const char* kClassName = "VXDirtAndScratchesCell";
    static constexpr int kWidth = 260, kHeight = 116;

    explicit VXDirtAndScratchesCell(QWidget* parent = nullptr);
    ~VXDirtAndScratchesCell() override;

    // Registers the cell's interface file and its class name for custom-cell parameters.
    static void registerInterface(InterfaceRegistry& registry);

    void awakeFromNib();
    void setItem(std::shared_ptr<vx::Observable> item) override;
    std::shared_ptr<VXCustomCellParameter> parameter() const;
    VXDirtAndScratchesTypeSelectionController* selectionController();
    const std::shared_ptr<VXTexture>& selectedTexture() const { return selectedTexture_; }
    void setSelectedTexture(std::shared_ptr<VXTexture> texture);
    // Half-transparent black, as wide as the button and 25 points high.
    const QImage& opaqueBackgroundForLabel();

    VXButton* button() const { return button_; }
    QLabel* texturePreview() const { return texturePreview_; }
    VXPopUpButton* popupButton() const { return popupButton_; }
    QLabel* blendModeTextField() const { return blendModeTextField_; }
    QWidget* selectTextureView() const { return selectTextureView_; }

    void adjustUI();
    void validateUI();
    void popupButtonValueChanged(VXAbstractButton* sender);
    void onShowSelectionPanel(VXAbstractButton* sender);

private:
    void observeParameter();
    // The parameter's first value as a texture (the empty texture without one).
    std::shared_ptr<VXTexture> firstValue() const;

    VXButton* button_ = nullptr;
    QLabel* texturePreview_ = nullptr;
    VXPopUpButton* popupButton_ = nullptr;
    QLabel* blendModeTextField_ = nullptr;
    QLabel* selectTextureView_ = nullptr;
    // Owned by the cell; a QPointer because the popover's window holds it while shown.
    QPointer<VXDirtAndScratchesTypeSelectionController> selectionController_;
    std::shared_ptr<VXTexture> selectedTexture_;
    QImage opaqueBackground_;
    vx::ObservationToken valueToken_;
    vx::ObservationToken enabledToken_;
};

}  // namespace vx::ui
