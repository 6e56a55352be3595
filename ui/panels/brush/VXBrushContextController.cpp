/*
 * Builds the brush popover on first use and passes its input on to the brush controller, which may
 * be absent. A slider or preset goes through that controller's setters, which also bring the
 * active layer's mask up to date, so a cursor asked for afterwards already has the new size.
 * Values come back the other way through validateSliderValues. The preset buttons are kept in
 * index order, and that index alone decides both a button's values and its pictogram. The widgets
 * are children of one root view, which the destructor deletes if it still exists.
 */
#include "ui/panels/brush/VXBrushContextController.h"

#include "platform/qt/QtLocalization.h"
#include "ui/panels/brush/BrushCursor.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/panels/brush/VXMouseCatchView.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/backdrops/VXDropView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <algorithm>

namespace vx::ui {

namespace {

QImage skinImage(const QString& name) {
    auto skins = SkinProvider::shared();
    return skins ? skins->image(name.toStdString(), BrushCursor::screenScale()) : QImage();
}

// The default QSizeF is invalid, so a missing provider or an invalid skin size gives 40 by 40 and
// the preset grid can still be laid out.
QSizeF skinSize(const char* name) {
    auto skins = SkinProvider::shared();
    const QSizeF size = skins ? skins->sizeOf(name) : QSizeF();
    return size.isValid() ? size : QSizeF(40, 40);
}

}  // namespace

// The index must be 0..14, as the array lookups are unchecked. Index 7 is column 2, row 1: size
// 150, softness 75, opacity 100. Index 14 is column 4, row 2: size 75, softness 25, opacity 50.
VXBrushContextController::Preset VXBrushContextController::presetForButton(int index) {
    const int c = index % kColumns, r = index / kColumns;
    return Preset{kRowSize[std::size_t(2 - r)], kColSoftness[std::size_t(c)], c < 3 ? 100 : 50};
}

// Names count up along a row but down by five from row to row: index 0 gives 11, index 7 gives 8
// and index 14 gives 5.
QString VXBrushContextController::pictogramNameForButton(int index) {
    const int c = index % kColumns, r = index / kColumns;
    return QStringLiteral("br_preset_%1").arg(11 - 5 * r + c);
}

VXBrushContextController::VXBrushContextController() = default;

// The QPointer is null if the window has already deleted the view, and deleting null does nothing.
VXBrushContextController::~VXBrushContextController() { delete view_.data(); }

QWidget* VXBrushContextController::view() {
    if (!view_) loadView();
    return view_;
}

void VXBrushContextController::loadView() {
    if (view_) return;
    // What the interface file holds: the catching root, the drop view behind
    // everything, the sliders, the pen toggles and the presets' view.
    auto* root = new VXMouseCatchView();
    view_ = root;
    root->resize(kWidth, kHeight);
    dropView_ = new VXDropView(root);
    dropView_->setGeometry(0, 0, kWidth, kHeight);

    // The sliders, top to bottom: size, opacity, softness.
    struct SliderRow {
        // Address of the member that receives the new slider, so one loop can fill all three.
        VXSlider** slider;
        const char* title;
        const std::array<int, 3>& values;
        double y;
    };
    const SliderRow rows[] = {{&sizeSlider_, "Size", kVXSizeValues, 238},
                                {&opacitySlider_, "Opacity", kVXOpacityValues, 208},
                                {&softnessSlider_, "Softness", kVXSoftnessValues, 178}};
    for (const SliderRow& row : rows) {
        auto* slider = new VXSlider(root);
        slider->setKeyForLocalizedLabel(row.title);
        slider->setTarget(VXAction<VXSlider>::to(this, &VXBrushContextController::sliderChanged));
        slider->setMinValue(row.values[0]);
        slider->setMaxValue(row.values[1]);
        slider->setDefaultValue(row.values[2]);
        slider->setValue(row.values[2]);
        slider->setShowGrade(false);
        slider->setShowsPlusSign(false);
        slider->maximizeSliderRange();
        slider->setTextWidth(50);
        slider->setModelFrame(QRectF(18, row.y, kWidth - 36, 28));
        *row.slider = slider;
    }

    // The pen-pressure toggles.
    auto makeToggle = [&](const char* title, void (VXBrushContextController::*action)(VXAbstractButton*), double x) {
        // The buttons toggle before their action runs, so the pen actions can read pushed() as the
        // new state.
        auto* button = new VXButton(root);
        button->setThreePartNames("button", "button_default_on");
        button->setTitle(vx::localized(title));
        button->setFontColor(QColor::fromRgbF(0.7607843f, 0.7607843f, 0.7607843f, 1.0f));
        button->setSelectedFontColor(QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f, 1.0f));
        button->setBehavior(VXAbstractButton::Toggle);
        button->setTarget(this);
        button->setAction(VXSelector<VXAbstractButton>::of(action));
        button->setModelFrame(QRectF(x, 148, 106, 22));
        return button;
    };
    penOpacityButton_ = makeToggle("Pen Opacity", &VXBrushContextController::penAdjustOpacity, 22);
    penRadiusButton_ = makeToggle("Pen Size", &VXBrushContextController::penAdjustRadius, kWidth - 22 - 106);

    // The presets, row 0 at the bottom; neighbours overlap by one point.
    const QSizeF cell = skinSize("br_cell_on");
    const double w = cell.width(), h = cell.height();
    // Each overlap takes one point off the total. With 40-point cells the grid is 5 * 40 - 4 = 196
    // wide and 3 * 40 - 2 = 118 high, and its left edge lands at floor((260 - 196) / 2) = 32.
    const QSizeF grid(kColumns * w - (kColumns - 1), kRows * h - (kRows - 1));
    auto* buttonsView = new VXView(root);
    buttonsView_ = buttonsView;
    buttonsView->setModelFrame(QRectF(std::floor((kWidth - grid.width()) / 2), 24, grid.width(), grid.height()));
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto* button = new VXButton(buttonsView);
            button->setModelFrame(QRectF(c * w - c, r * h - r, w, h));
            button->setImageNames("br_cell", "br_cell_on");
            // A click toggles a preset before its action; the action keeps it selected.
            button->setBehavior(VXAbstractButton::Toggle);
            // The button is not in the list yet, so the list's size is its own index. Rows must
            // stay the outer loop for this to agree with presetForButton.
            button->setPictogram(skinImage(pictogramNameForButton(int(buttons_.size()))));
            button->setTarget(this);
            button->setAction(VXSelector<VXAbstractButton>::of(&VXBrushContextController::buttonPushed));
            buttons_.push_back(button);
        }
    }

    // Replaces the defaults set above with the brush bar's current values, if a bar is connected.
    validateSliderValues();
}

bool VXBrushContextController::isAdjusting() const {
    for (VXSlider* s : {sizeSlider_, opacitySlider_, softnessSlider_})
        if (s && s->state() != VXSliderGestureState::Idle) return true;
    return false;
}

// Does nothing until both the bar and the sliders exist, so it can be called before the view is
// loaded.
void VXBrushContextController::validateSliderValues() {
    if (!brushController_ || !sizeSlider_) return;
    sizeSlider_->setValue(brushController_->brushSize());
    opacitySlider_->setValue(brushController_->opacity());
    softnessSlider_->setValue(brushController_->softness());
}

// Opacity leaves the selected preset alone, while size and softness release it. The value goes to
// the bar before the cursor is fetched, because the cursor is drawn from the mask the bar has just
// updated.
void VXBrushContextController::sliderChanged(VXSlider* slider) {
    if (!slider) return;
    if (slider != opacitySlider_) deselectButtonExcept(nullptr);
    const int value = int(slider->value());
    if (brushController_) {
        if (slider == opacitySlider_) brushController_->setOpacity(value);
        else if (slider == sizeSlider_) brushController_->setBrushSize(value);
        else if (slider == softnessSlider_) brushController_->setSoftness(value);
    }
    if (slider == opacitySlider_) slider->setSlidingCursor(QCursor(Qt::SizeHorCursor));
    else if (brushController_)
        slider->setSlidingCursor(brushController_->currentBrushCursorInAdjustMode(true).value_or(QCursor(Qt::ArrowCursor)));
    if (brushController_) brushController_->setBrushImage(VXBrushControlController::kDefaultBrushImage);
}

// Runs after the click has toggled the button. A newly pressed preset releases the others; a
// second click arrives here released, applies its values again and is pressed back at the end.
void VXBrushContextController::buttonPushed(VXAbstractButton* button) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), button);
    if (it == buttons_.end()) return;
    if (button->pushed()) deselectButtonExcept(button);
    const int i = int(it - buttons_.begin());
    const Preset preset = presetForButton(i);
    softnessSlider_->setValue(preset.softness);
    sizeSlider_->setValue(preset.size);
    opacitySlider_->setValue(preset.opacity);
    if (brushController_) {
        brushController_->setSoftness(preset.softness);
        brushController_->setBrushSize(preset.size);
        brushController_->setOpacity(preset.opacity);
        // Comes after the value setters and shows the preset's own pictogram on the bar.
        brushController_->setBrushImage(pictogramNameForButton(i));
    }
    // A second click on the selected preset keeps it selected.
    if (!button->pushed()) button->setPushed(true);
}

void VXBrushContextController::penAdjustOpacity(VXAbstractButton* button) {
    if (brushController_ && button) brushController_->setPenAdjustOpacity(button->pushed());
}

void VXBrushContextController::penAdjustRadius(VXAbstractButton* button) {
    if (brushController_ && button) brushController_->setPenAdjustRadius(button->pushed());
}

// Loads the view first, since the drop view does not exist before that.
void VXBrushContextController::setNeedShowsTongue(bool shows) {
    view();
    dropView_->setTonguePositionFlag(shows ? VXDropView::kTongueOnTopCenter : VXDropView::kNoTongue);
    dropView_->setNeedsDisplay();
}

// With null no button matches the exception, so the whole grid is released.
void VXBrushContextController::deselectButtonExcept(VXAbstractButton* button) {
    for (VXButton* b : buttons_)
        if (b != button) b->setPushed(false);
}

}  // namespace vx::ui
