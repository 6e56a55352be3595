#pragma once
// The crop bar shown while the main window crops: angle slider, width and
// height fields, guides and ratio buttons with their popovers, Apply and
// Cancel. A thin host over VXCropBarModel, which holds the description and
// every decision; the bar reports through one callback with a type code
// (VXCropBarModel::Code) and itself, and never talks to the canvas or the
// engine: its owner does.

#include "ui/canvas/crop/VXCropBarModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXCropRatioViewController;
class VXSizeTextLabel;
class VXSlider;
class VXView;

class VXCropBarController : public QObject {
public:
    using Callback = std::function<void(VXCropBarModel::Code code, VXCropBarController* bar)>;

    static constexpr int kDefaultWidth = 1202;
    static constexpr int kHeight = 36;

    VXCropBarController();
    ~VXCropBarController() override;

    // Builds the view on first use (loadView).
    QWidget* view();
    VXCropBarModel& model() { return model_; }

    void setCallback(Callback callback);
    void setMinimumCropSizeCallback(VXCropBarModel::MinimumCropSizeCallback callback) {
        model_.setMinimumCropSizeCallback(std::move(callback));
    }
    const std::shared_ptr<VXCropDescription>& cropDescription() const { return model_.cropDescription(); }
    void setCropDescription(std::shared_ptr<VXCropDescription> description);

    VXSlider* angleSlider() const { return angleSlider_; }
    VXSizeTextLabel* widthTextField() const { return widthTextField_; }
    VXSizeTextLabel* heightTextField() const { return heightTextField_; }
    VXButton* guidesButton() const { return guidesButton_; }
    VXButton* ratioButton() const { return ratioButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXButton* cancelButton() const { return cancelButton_; }
    QLabel* guidesLabel() const { return guidesLabel_; }
    QLabel* ratioLabel() const { return ratioLabel_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLabel* multiplyLabel() const { return multiplyLabel_; }

    // Made on first use and kept.
    VXCropRatioViewController* crGuidesController();
    VXCropRatioViewController* crRatioController();

    // Actions of the controls.
    void changeCropAngle(VXSlider* slider);
    void widthChange(VXSizeTextLabel* field);
    void heightChange(VXSizeTextLabel* field);
    void toggleGuidesPopover(VXAbstractButton* button);
    void toggleRatioPopover(VXAbstractButton* button);
    void applyCrop(VXAbstractButton* button);
    void cancelCrop(VXAbstractButton* button);

    // Places the controls for the view's current width.
    virtual void layoutControls();
    // The name of the bar's layout; its view carries it as object name.
    virtual const char* interfaceName() const { return "VXCropBarController"; }
    // The width the view is made with.
    virtual int defaultWidth() const { return kDefaultWidth; }

    static QColor selectedFontColor();

private:
    void loadView();
    void refreshControls();
    std::unique_ptr<VXCropRatioViewController> makePopover(const std::shared_ptr<VXCropRatioViewModel>& model,
                                                           VXButton* button);

    VXCropBarModel model_;
    QPointer<QWidget> view_;
    VXSlider* angleSlider_ = nullptr;
    VXSizeTextLabel* widthTextField_ = nullptr;
    VXSizeTextLabel* heightTextField_ = nullptr;
    VXButton* guidesButton_ = nullptr;
    VXButton* ratioButton_ = nullptr;
    VXButton* applyButton_ = nullptr;
    VXButton* cancelButton_ = nullptr;
    QLabel* guidesLabel_ = nullptr;
    QLabel* ratioLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* multiplyLabel_ = nullptr;
    std::unique_ptr<VXCropRatioViewController> guides_;
    std::unique_ptr<VXCropRatioViewController> ratio_;
};

}  // namespace vx::ui
