/*
 * Keeps one panel row in step with a custom-cell parameter and turns a press of its button into a
 * new parameter value. Changes flow one way: a tile press writes the parameter, the parameter's
 * "value" notice runs adjustUI, and adjustUI copies the stored frame to the button, the prompt and
 * the chooser. The parameter stays the source of truth, so the cell keeps no frame of its own.
 */
#include "ui/panels/textures/VXFramesCellView.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/textures/VXCellChooserPresenter.h"
#include "ui/panels/textures/VXFramesSelectionViewController.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QLabel>
#include <QPointer>

namespace vx::ui {

VXFramesCellView::VXFramesCellView(QWidget* parent) : VXCellView(parent) {
    // The interface file: the frame button over the row, the prompt inside it.
    resize(kWidth, kHeight);
    button_ = new VXButton(this);
    button_->setThreePartNames("button_default", "button_default_on");
    button_->setGeometry(10, 6, kWidth - 20, kHeight - 12);
    button_->setTarget(this);
    button_->setAction(VXSelector<VXAbstractButton>::of(&VXFramesCellView::showFrameSelectionController));
    selectFrameView_ = new QLabel(vx::localized("Choose a Frame", "Choose a Frame"), button_);
    selectFrameView_->setAlignment(Qt::AlignCenter);
    selectFrameView_->setStyleSheet("color: rgb(200,200,200); background: transparent;");
    selectFrameView_->setGeometry(0, 0, button_->width(), button_->height());
    // The label covers the whole button, so without this it would take the clicks meant for the
    // button.
    selectFrameView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The chooser is created without a parent, so nothing else in this class frees it. If it has
// already been destroyed, the QPointer is null and the delete does nothing.
VXFramesCellView::~VXFramesCellView() {
    delete selectionController_.data();
    valueToken_.reset();
    enabledToken_.reset();
}

void VXFramesCellView::registerInterface(InterfaceRegistry& registry) {
    VXEngineClasses::registerCellClassName(kClassName);
    registry.registerInterface(kClassName, [](QObject*) {
        auto* cell = new VXFramesCellView;
        cell->awakeFromNib();
        return std::vector<QObject*>{cell};
    });
}

void VXFramesCellView::awakeFromNib() {
    observeParameter();
    enabledToken_ = observe(kEnabledKey, [this](std::string_view) { adjustUI(); });
}

std::shared_ptr<VXCustomCellParameter> VXFramesCellView::parameter() const {
    return std::dynamic_pointer_cast<VXCustomCellParameter>(item());
}

VXFrame VXFramesCellView::selectedFrame() const {
    auto p = parameter();
    if (!p) return VXFrame::emptyFrame();
    const vx::Array values = p->values();
    return values.empty() ? VXFrame::emptyFrame() : VXFrame::fromValue(values.front());
}

// Created on first use, and created again if the earlier one was destroyed meanwhile. adjustUI
// calls this too, so the chooser usually exists before the popover is first opened.
VXFramesSelectionViewController* VXFramesCellView::selectionController() {
    if (!selectionController_) selectionController_ = new VXFramesSelectionViewController;
    return selectionController_.data();
}

void VXFramesCellView::observeParameter() {
    valueToken_.reset();
    auto p = parameter();
    if (!p) return;
    QPointer<VXFramesCellView> self(this);
    valueToken_ = p->observe("value", [self](std::string_view) {
        if (self) self->adjustUI();
    });
}

void VXFramesCellView::setItem(std::shared_ptr<vx::Observable> item) {
    // Setting the same item again keeps the running observation. For a different item the old
    // token goes first, so the former parameter can no longer refresh this cell.
    if (item == this->item()) {
        VXCellView::setItem(std::move(item));
        return;
    }
    valueToken_.reset();
    VXCellView::setItem(std::move(item));
    observeParameter();
    adjustUI();
}

// The button works only with a parameter present and both it and the cell enabled. The empty frame
// still gives the button an image, "frame_1", with the prompt shown over it.
void VXFramesCellView::adjustUI() {
    auto p = parameter();
    const bool active = p && p->enabled() && enabled();
    button_->setButtonEnabled(active);
    const VXFrame frame = selectedFrame();
    button_->setPictogram(SkinProvider::shared()->image(frame.frameImageName(), devicePixelRatioF()));
    selectionController()->setSelectedFrame(frame);
    selectFrameView_->setVisible(frame.isEmpty());
}

void VXFramesCellView::showFrameSelectionController(VXAbstractButton* sender) {
    QPointer<VXFramesCellView> self(this);
    VXCellChooserPresenter::scrollToButtonThen(sender ? static_cast<QWidget*>(sender) : button_, [self] {
        // This runs after scrolling, and the chooser's callback later still, so each step checks
        // that the cell still exists.
        if (!self) return;
        auto* chooser = self->selectionController();
        VXCellChooserPresenter::showPopover(chooser, self->button_, [self] {
            if (self) self->button_->setPushed(false);
        });
        chooser->setCallback([self](const std::optional<VXFrame>& frame) {
            if (!self) return;
            if (!frame) {
                self->button_->setPushed(false);
                VXPopoverManager::sharedManager().dismissPopover();
                return;
            }
            VXLayerCoordinator::activatePreset(nullptr);
            // The parameter is looked up again at the time of the press, since the cell may have
            // been given another item while the popover was open. The popover is not dismissed
            // here, so several frames can be tried in a row.
            if (auto p = self->parameter()) p->updateValues(vx::Array{frame->toValue()}, true);
        });
    });
}

}  // namespace vx::ui
