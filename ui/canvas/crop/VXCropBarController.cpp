/*
 * Builds the crop bar's controls on demand and connects them to model_, which holds the values.
 * Input goes from a control's action to a model call; values come back through the values-changed
 * handler, where refreshControls rewrites the fields, the slider and the button titles. The view
 * is made by the first call of view() or setCropDescription, and layout and refresh do nothing
 * before that. The two popovers are made separately, on first use.
 */
#include "ui/canvas/crop/VXCropBarController.h"

#include "platform/qt/QtLocalization.h"
#include "ui/canvas/bars/VXSizeTextLabel.h"
#include "ui/canvas/crop/VXCropRatioViewController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderView.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QResizeEvent>

namespace vx::ui {

namespace {

// The bar's own view: lays the controls out again when resized.
class CropBarView : public QWidget {
public:
    explicit CropBarView(VXCropBarController* owner) : owner_(owner) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(33, 33, 33));
        setPalette(pal);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        owner_->layoutControls();
    }

private:
    // Not owned. The controller's destructor deletes this view, so the pointer stays valid for the
    // view's life.
    VXCropBarController* owner_;
};

// A black shadow, offset given in model space (y up).
void addShadow(QWidget* widget, QPointF offset) {
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(Qt::black);
    // With no blur the shadow is a sharp copy of the widget. The y offset below changes sign
    // because Qt counts downwards: (1, 1) becomes one pixel right and one up.
    shadow->setBlurRadius(0);
    shadow->setOffset(offset.x(), -offset.y());
    widget->setGraphicsEffect(shadow);
}

QLabel* makeCaption(QWidget* parent, const char* key) {
    auto* label = new QLabel(vx::localized(key), parent);
    label->setAutoFillBackground(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgbF(0.5804f, 0.5804f, 0.5804f));
    label->setPalette(pal);
    addShadow(label, {1, 1});
    return label;
}

}  // namespace

VXCropBarController::VXCropBarController() {
    model_.setValuesChangedHandler([this] { refreshControls(); });
}

VXCropBarController::~VXCropBarController() {
    // The handler captures this, so it goes first. The popovers are then destroyed before the view
    // that holds the buttons they are shown from.
    model_.setValuesChangedHandler(nullptr);
    guides_.reset();
    ratio_.reset();
    delete view_.data();
}

QColor VXCropBarController::selectedFontColor() { return QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f, 1.0f); }

QWidget* VXCropBarController::view() {
    if (!view_) loadView();
    return view_;
}

void VXCropBarController::setCallback(Callback callback) {
    // An empty callback is passed on as empty. Wrapped in the lambda below, it would look set and
    // throw std::bad_function_call when called.
    if (!callback) {
        model_.setCallback(nullptr);
        return;
    }
    model_.setCallback([this, callback = std::move(callback)](VXCropBarModel::Code code) { callback(code, this); });
}

void VXCropBarController::setCropDescription(std::shared_ptr<VXCropDescription> description) {
    // Builds the controls first, so a values-changed report from the model finds something to
    // fill.
    view();
    model_.setCropDescription(std::move(description));
}

void VXCropBarController::loadView() {
    auto* view = new CropBarView(this);
    view->setObjectName(interfaceName());
    view_ = view;
    // Qt holds back the resize event of a hidden widget until it is shown, so layoutControls does
    // not run here while the controls are still missing.
    view->resize(defaultWidth(), kHeight);

    // 1. The angle slider.
    angleSlider_ = new VXSlider(view);
    angleSlider_->setMinValue(VXCropBarModel::kMinAngle);
    angleSlider_->setMaxValue(VXCropBarModel::kMaxAngle);
    angleSlider_->setDefaultValue(0);
    angleSlider_->setLabel(vx::localized("Angle"));
    angleSlider_->setTarget(VXAction<VXSlider>::to(this, &VXCropBarController::changeCropAngle));
    angleSlider_->setValueFormat(1);
    angleSlider_->setValueEditingEnabled(false);

    // 2. The guides and ratio buttons.
    auto makeButton = [&](const char* base, void (VXCropBarController::*action)(VXAbstractButton*)) {
        auto* button = new VXButton(view);
        // The second name is the base plus _on: button_default goes with button_default_on.
        button->setThreePartNames(base, std::string(base) + "_on");
        button->setFontColor(QColor::fromRgbF(1, 1, 1, 1));
        button->setSelectedFontColor(selectedFontColor());
        button->setBehavior(VXAbstractButton::Momentary);
        button->setTarget(this);
        button->setAction(VXSelector<VXAbstractButton>::of(action));
        return button;
    };
    // This button and the next get no title here; theirs come from the model in refreshControls.
    guidesButton_ = makeButton("button", &VXCropBarController::toggleGuidesPopover);
    ratioButton_ = makeButton("button", &VXCropBarController::toggleRatioPopover);
    applyButton_ = makeButton("button_default", &VXCropBarController::applyCrop);
    cancelButton_ = makeButton("button", &VXCropBarController::cancelCrop);
    applyButton_->setTitle(vx::localized("Apply"));
    cancelButton_->setTitle(vx::localized("Cancel"));

    // 3. Captions with their shadows.
    guidesLabel_ = makeCaption(view, "Guides");
    ratioLabel_ = makeCaption(view, "Ratio");
    sizeLabel_ = makeCaption(view, "Size");
    multiplyLabel_ = makeCaption(view, "\u00d7");
    addShadow(applyButton_, {1, -1});
    addShadow(cancelButton_, {1, -1});

    // 4. The size fields.
    widthTextField_ = new VXSizeTextLabel(view);
    heightTextField_ = new VXSizeTextLabel(view);
    widthTextField_->setAction([this](VXSizeTextLabel* f) { widthChange(f); });
    heightTextField_->setAction([this](VXSizeTextLabel* f) { heightChange(f); });

    // Layout and refresh use the controls without null checks, so they come after the last one is
    // built.
    layoutControls();
    refreshControls();
}

void VXCropBarController::layoutControls() {
    if (!view_) return;
    const int w = view_->width(), h = view_->height();
    auto centredY = [h](int height) { return (h - height) / 2; };
    angleSlider_->setGeometry(12, centredY(28), 260, 28);
    // The caption's width depends on the translated text, so it must be sized before the controls
    // to its right are placed from it.
    sizeLabel_->adjustSize();
    sizeLabel_->move(292, centredY(sizeLabel_->height()));
    // With a caption 30 wide, fieldX is 292 + 30 + 8 = 330 and the multiply sign starts at 330 +
    // 56 + 5 = 391. The chain runs on like this to the ratio button. The widths 56 and 120 are
    // repeated in the neighbours' sums and must change together.
    const int fieldX = sizeLabel_->x() + sizeLabel_->width() + 8;
    widthTextField_->setGeometry(fieldX, centredY(20), 56, 20);
    multiplyLabel_->adjustSize();
    multiplyLabel_->move(fieldX + 56 + 5, centredY(multiplyLabel_->height()));
    heightTextField_->setGeometry(multiplyLabel_->x() + multiplyLabel_->width() + 5, centredY(20), 56, 20);
    guidesLabel_->adjustSize();
    guidesLabel_->move(heightTextField_->x() + 56 + 24, centredY(guidesLabel_->height()));
    guidesButton_->setGeometry(guidesLabel_->x() + guidesLabel_->width() + 8, centredY(24), 120, 24);
    ratioLabel_->adjustSize();
    ratioLabel_->move(guidesButton_->x() + 120 + 20, centredY(ratioLabel_->height()));
    ratioButton_->setGeometry(ratioLabel_->x() + ratioLabel_->width() + 8, centredY(24), 84, 24);
    // Placed from the right edge: at w = 1000 Apply starts at 908 and Cancel at 820.
    applyButton_->setGeometry(w - 12 - 80, centredY(24), 80, 24);
    cancelButton_->setGeometry(applyButton_->x() - 8 - 80, centredY(24), 80, 24);
}

void VXCropBarController::refreshControls() {
    if (!view_) return;
    // setStringValue clears the modified flag, so filling a field here does not by itself come
    // back as a widthChange or heightChange.
    widthTextField_->setStringValue(model_.widthText());
    heightTextField_->setStringValue(model_.heightText());
    angleSlider_->setValue(model_.angle());
    guidesButton_->setTitle(model_.guidesTitle());
    ratioButton_->setTitle(model_.ratioTitle());
}

std::unique_ptr<VXCropRatioViewController> VXCropBarController::makePopover(
    const std::shared_ptr<VXCropRatioViewModel>& model, VXButton* button) {
    auto popover = std::make_unique<VXCropRatioViewController>(model);
    // If the button is destroyed before the popover, the weak pointer turns the close handler into
    // a no-op.
    QPointer<VXButton> weakButton(button);
    popover->setCloseHandler([weakButton] {
        if (weakButton) weakButton->setPushed(false);
    });
    popover->setPosition(3);
    popover->setNeedsAnimations(false);
    popover->setEventsToSkip(1024);
    popover->loadedView();
    return popover;
}

VXCropRatioViewController* VXCropBarController::crGuidesController() {
    // The view must be loaded by now, since the button pointer is taken here and kept by the close
    // handler. Later calls return the same popover.
    if (!guides_) guides_ = makePopover(model_.sharedGuidesModel(), guidesButton_);
    return guides_.get();
}

VXCropRatioViewController* VXCropBarController::crRatioController() {
    if (!ratio_) ratio_ = makePopover(model_.sharedRatioModel(), ratioButton_);
    return ratio_.get();
}

void VXCropBarController::changeCropAngle(VXSlider* slider) { model_.changeCropAngle(slider->value(), slider->state()); }
void VXCropBarController::widthChange(VXSizeTextLabel* field) { model_.widthChange(field->text()); }
void VXCropBarController::heightChange(VXSizeTextLabel* field) { model_.heightChange(field->text()); }

// The first click builds the popover; each click shows it from the button that was pressed.
void VXCropBarController::toggleGuidesPopover(VXAbstractButton* button) { crGuidesController()->showFromView(button); }
void VXCropBarController::toggleRatioPopover(VXAbstractButton* button) { crRatioController()->showFromView(button); }
void VXCropBarController::applyCrop(VXAbstractButton*) { model_.applyCrop(); }
void VXCropBarController::cancelCrop(VXAbstractButton*) { model_.cancelCrop(); }

}  // namespace vx::ui
