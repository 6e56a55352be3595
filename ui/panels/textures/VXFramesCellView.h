#pragma once
// The adjust-panel row of a frame parameter: a custom-cell parameter whose one
// value is a frame (its archive dictionary). The button shows the chosen
// frame's image and opens the frame chooser in the popover; a prompt shows
// while no frame is chosen. Choosing a frame leaves the active preset and
// writes the parameter with one undo step; the cell follows the parameter's
// "value".

#include "platform/Observable.h"
#include "ui/panels/textures/VXFrame.h"
#include "ui/toolkit/VXCellView.h"

#include <QPointer>

#include <memory>

#include <QLabel>
class VXCustomCellParameter;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXFramesSelectionViewController;

class VXFramesCellView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXFramesCellView";
    static constexpr int kWidth = 260, kHeight = 100;

    explicit VXFramesCellView(QWidget* parent = nullptr);
    ~VXFramesCellView() override;

    // Registers the cell's interface file and its class name for custom-cell parameters.
    static void registerInterface(InterfaceRegistry& registry);

    void awakeFromNib();
    void setItem(std::shared_ptr<vx::Observable> item) override;
    std::shared_ptr<VXCustomCellParameter> parameter() const;
    // The first value of the parameter; the empty frame when there is none.
    VXFrame selectedFrame() const;
    VXFramesSelectionViewController* selectionController();

    VXButton* button() const { return button_; }
    QWidget* selectFrameView() const { return selectFrameView_; }

    void adjustUI();
    void showFrameSelectionController(VXAbstractButton* sender);

private:
    void observeParameter();

    VXButton* button_ = nullptr;
    QLabel* selectFrameView_ = nullptr;
    // Owned by the cell; a QPointer because the popover's window holds it while shown.
    QPointer<VXFramesSelectionViewController> selectionController_;
    vx::ObservationToken valueToken_;
    vx::ObservationToken enabledToken_;
};

}  // namespace vx::ui
