/*
 * Shows the items of a VXCropRatioViewModel as a popover with one button each. The view is built
 * on the first loadedView() call, and from then on the button at an index stands for the item at
 * that index. A press goes to the model by index; the model answers through the dismiss and pushed
 * handlers, so the buttons only mirror its state. The model is shared and may live longer than the
 * controller.
 */
#include "ui/canvas/crop/VXCropRatioViewController.h"

#include "ui/canvas/VXFlippedView.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QPointer>

#include <algorithm>

namespace vx::ui {

// The model must not be null. It holds one handler of each kind, so a second controller on the
// same model would take over from the first.
VXCropRatioViewController::VXCropRatioViewController(std::shared_ptr<VXCropRatioViewModel> model)
    : model_(std::move(model)) {
    model_->setDismissHandler([this] { dismissAnimated(false); });
    model_->setPushedChangedHandler([this] { syncPushed(); });
}

VXCropRatioViewController::~VXCropRatioViewController() {
    // Both handlers capture this and must go before the controller does, as the model can survive
    // it.
    model_->setDismissHandler(nullptr);
    model_->setPushedChangedHandler(nullptr);
    // The tracked pointer is null if the view was already destroyed elsewhere, and deleting null
    // does nothing.
    delete content_.data();
}

// Unlike the crop bar's shared models, the model made here is held by this controller alone.
std::unique_ptr<VXCropRatioViewController> VXCropRatioViewController::cropViewControllerForGuidesWithHadler(
    VXCropRatioViewModel::SelectionHandler handler) {
    auto model = std::make_shared<VXCropRatioViewModel>(VXCropRatioViewModel::GuidesView, 2);
    model->setCropRatioSelectionHandler(std::move(handler));
    return std::make_unique<VXCropRatioViewController>(std::move(model));
}

std::unique_ptr<VXCropRatioViewController> VXCropRatioViewController::cropViewControllerForRatioWithHadler(
    VXCropRatioViewModel::SelectionHandler handler) {
    auto model = std::make_shared<VXCropRatioViewModel>(VXCropRatioViewModel::RatioView, 3);
    model->setCropRatioSelectionHandler(std::move(handler));
    return std::make_unique<VXCropRatioViewController>(std::move(model));
}

std::string VXCropRatioViewController::itemImagePushed(bool pushed) const {
    std::string name = cropViewType() == VXCropRatioViewModel::RatioView ? "crop_ratio_btn" : "crop_guides_btn";
    return pushed ? name + "_on" : name;
}

QWidget* VXCropRatioViewController::loadedView() {
    if (!content_) {
        content_ = new QWidget;
        content_->setAutoFillBackground(true);
        QPalette pal = content_->palette();
        pal.setColor(QPalette::Window, QColor(38, 38, 38));
        content_->setPalette(pal);
        buttonsView_ = new VXFlippedView(content_);
        buttonsView_->move(int(kMargin), int(kMargin));
        fillButtonsView();
        resizeButtonsView();
        setView(content_);
        // A choice marked before the view existed reached no buttons, so it is applied now.
        syncPushed();
    }
    return content_;
}

void VXCropRatioViewController::fillButtonsView() {
    const auto& items = model_->items();
    const auto frames = model_->buttonFrames();
    QRectF extent;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* button = new VXButton(buttonsView_);
        button->setTitle(items[i]->title());
        // Null for Free and Original, whose titles keep their place. An 18 pixel high pictogram
        // moves the title by -(9 + 10) = -19.
        const QImage icon = items[i]->image();
        button->setPictogram(icon);
        // The title under the pictogram, when there is one.
        if (!icon.isNull()) button->setTextOffset(QPointF(0, -(icon.height() / 2.0 + 10)));
        button->setBehavior(VXAbstractButton::Momentary);
        button->setImageNames(itemImagePushed(false), itemImagePushed(true));
        button->setTarget(this);
        button->setAction(VXSelector<VXAbstractButton>::of(&VXCropRatioViewController::buttonPressed));
        button->setProperty("itemIndex", int(i));
        button->setGeometry(frames[i].toRect());
        // Appended in item order; syncPushed and buttonPressed both depend on the matching index.
        buttons_.push_back(button);
        extent |= frames[i];
    }
    // The union of the frames starts at the origin, so its size covers the whole grid without the
    // margins.
    buttonsView_->resize(extent.size().toSize());
}

void VXCropRatioViewController::resizeButtonsView() {
    content_->resize(model_->viewSizeForMargin(QPointF(kMargin, kMargin)).toSize());
}

// Sets every button, not just the new choice, so the previous one is released. Before the view is
// built the list is empty and nothing happens.
void VXCropRatioViewController::syncPushed() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setPushed(model_->isPushed(i));
}

// Loads the view first; the model's pushed handler then updates the buttons.
void VXCropRatioViewController::selectItemAccordingToCropDescription(const VXCropDescription* description) {
    loadedView();
    model_->selectItemAccordingToCropDescription(description);
}

void VXCropRatioViewController::buttonPressed(VXAbstractButton* button) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), button);
    // A button that is not one of the popover's own is ignored.
    if (it == buttons_.end()) return;
    model_->buttonPressed(std::size_t(it - buttons_.begin()));
}

}  // namespace vx::ui
