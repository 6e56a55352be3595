#pragma once
// The row of one numeric parameter: a slider tied both ways to the parameter.
// A gesture is one undo step (the first change of a gesture goes through the
// parameter's undoable setter, the rest do not), the parameter is marked as
// being modified while the slider is held, and starting to change a parameter
// that presets can hold clears the active layer's preset.

#include "platform/Observable.h"
#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <memory>

class VXParameter;

namespace vx::ui {

class VXButton;
class VXSlider;

class VXSliderCellView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXSliderCellView";
    // The interface file's row height and the slider's own height.
    static constexpr int kStandardHeight = 36;
    static constexpr int kSliderHeight = 30;
    static constexpr double kBottomCellExtra = 14;
    // The parameter-to-slider dead band (the echo of the cell's own writes).
    static constexpr double kValueDeadBand = 0.01;

    static std::unique_ptr<VXSliderCellView> makeCell();
    static double cellHeightIfCellIsBottom(bool bottom);

    explicit VXSliderCellView(QWidget* parent = nullptr);
    ~VXSliderCellView() override;

    VXSlider* slider() const { return slider_; }
    VXButton* colorButton() const { return colorButton_; }
    std::shared_ptr<VXParameter> parameter() const;

    // The parameter shown, or null (which drops every observation of the old one).
    void setItem(std::shared_ptr<vx::Observable> item) override;

    bool bottomCell() const { return bottomCell_; }
    void setBottomCell(bool bottom);
    void updateFrame();
    void updateColorButtonColor();

    // The slider's action: the edit road.
    void sliderChanged(VXSlider* slider);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VXSlider* slider_ = nullptr;
    VXButton* colorButton_ = nullptr;
    bool bottomCell_ = false;
    // A change of the current gesture has been registered for undo.
    bool gestureRegistered_ = false;
    vx::ObservationToken valueToken_, defaultToken_, gradientToken_, colorToken_, enabledToken_;
};

}  // namespace vx::ui
