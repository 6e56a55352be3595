#pragma once
// The crop bar's guides or ratio popover: a grid of skinned buttons, one per
// item of its VXCropRatioViewModel, the button of the current choice pushed.
// A press closes the popover, marks the pressed item and hands it to the
// selection handler.

#include "ui/canvas/crop/VXCropRatioViewModel.h"
#include "ui/toolkit/services/VXPopoverViewController.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXFlippedView;

class VXCropRatioViewController : public QObject, public VXPopoverViewController {
public:
    // Where the buttons view sits inside the popover's view; also the margin on the far sides.
    static constexpr double kMargin = 10;

    explicit VXCropRatioViewController(std::shared_ptr<VXCropRatioViewModel> model);
    ~VXCropRatioViewController() override;

    static std::unique_ptr<VXCropRatioViewController> cropViewControllerForGuidesWithHadler(
        VXCropRatioViewModel::SelectionHandler handler);
    static std::unique_ptr<VXCropRatioViewController> cropViewControllerForRatioWithHadler(
        VXCropRatioViewModel::SelectionHandler handler);

    VXCropRatioViewModel& model() const { return *model_; }
    std::int32_t cropViewType() const { return model_->cropViewType(); }
    std::int64_t maxColumnCount() const { return model_->maxColumnCount(); }

    // Builds the view on first use: fillButtonsView, then resizeButtonsView.
    QWidget* loadedView();
    VXFlippedView* buttonsView() const { return buttonsView_; }
    const std::vector<VXButton*>& buttons() const { return buttons_; }
    // The skin of the popover's buttons, "_on" appended when pushed.
    std::string itemImagePushed(bool pushed) const;

    void selectItemAccordingToCropDescription(const VXCropDescription* description);
    std::shared_ptr<VXCropRatioItem> selectedItem() const { return model_->selectedItem(); }
    void buttonPressed(VXAbstractButton* button);

private:
    void fillButtonsView();
    void resizeButtonsView();
    void syncPushed();

    std::shared_ptr<VXCropRatioViewModel> model_;
    QPointer<QWidget> content_;
    VXFlippedView* buttonsView_ = nullptr;
    std::vector<VXButton*> buttons_;
};

}  // namespace vx::ui
