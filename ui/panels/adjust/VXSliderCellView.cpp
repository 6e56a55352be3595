/*
 * Ties one parameter to a slider, and for colour parameters to a colour swatch. setItem loads the
 * slider from the parameter and observes it, so outside changes reach the slider; user changes go
 * the other way through sliderChanged, which writes the value and marks the start and end of a
 * gesture. gestureRegistered_ links the calls of one drag, so that it makes a single undo step.
 * parameter() is null for an item of another type, and the cell then leaves the slider as it was.
 */
#include "ui/panels/adjust/VXSliderCellView.h"

#include "engine/VXColorParameter.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vx::ui {

namespace {

QColor qcolorOf(const VXColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

std::vector<QColor> qcolorsOf(const std::vector<VXColor>& colors) {
    std::vector<QColor> out;
    out.reserve(colors.size());
    for (const auto& c : colors) out.push_back(qcolorOf(c));
    return out;
}

}  // namespace

std::unique_ptr<VXSliderCellView> VXSliderCellView::makeCell() { return std::make_unique<VXSliderCellView>(); }

double VXSliderCellView::cellHeightIfCellIsBottom(bool bottom) {
    return cellHeight<VXSliderCellView>() + (bottom ? kBottomCellExtra : 0);
}

VXSliderCellView::VXSliderCellView(QWidget* parent) : VXCellView(parent) {
    resize(260, kStandardHeight);
    slider_ = new VXSlider(this);
    slider_->setTarget(VXAction<VXSlider>::block([this](VXSlider* s) { sliderChanged(s); }));
    slider_->setShowsValueWithColor(true);
    colorButton_ = new VXButton(this);
    colorButton_->setPictogram(SkinProvider::shared() ? SkinProvider::shared()->image("splittone_prev") : QImage());
    colorButton_->hide();
    enabledToken_ = observe(kEnabledKey, [this](std::string_view) { slider_->setSliderEnabled(enabled()); });
    updateFrame();
}

VXSliderCellView::~VXSliderCellView() = default;

std::shared_ptr<VXParameter> VXSliderCellView::parameter() const { return std::dynamic_pointer_cast<VXParameter>(item()); }

void VXSliderCellView::setItem(std::shared_ptr<vx::Observable> item) {
    // The old parameter's observers are dropped before the item changes, so they cannot act on the
    // new one.
    valueToken_.reset();
    defaultToken_.reset();
    gradientToken_.reset();
    colorToken_.reset();
    VXCellView::setItem(std::move(item));
    // A drag begun on the old parameter must not swallow the new one's undo step.
    gestureRegistered_ = false;
    auto p = parameter();
    if (p) {
        valueToken_ = p->observe(VXParameter::kValueKey, [this](std::string_view) {
            auto q = parameter();
            if (!q) return;
            // The cell's own writes can come back through this observer. The parameter holds a
            // float and the slider a double, so a gap within kValueDeadBand is taken as rounding
            // and the slider is left alone.
            if (std::abs(slider_->value() - double(q->value())) > kValueDeadBand) slider_->setValue(q->value());
            updateColorButtonColor();
        });
        defaultToken_ = p->observe("defaultValue", [this](std::string_view) {
            if (auto q = parameter()) slider_->setDefaultValue(q->defaultValue());
        });
        gradientToken_ = p->observe("gradientColors", [this](std::string_view) {
            if (auto q = parameter()) slider_->setGradientColors(qcolorsOf(q->gradientColors()));
        });
        colorToken_ = p->observe("representedColor", [this](std::string_view) { updateColorButtonColor(); });
        slider_->setMinValue(p->minValue());
        slider_->setMaxValue(p->maxValue());
        slider_->setDefaultValue(p->defaultValue());
        slider_->setValue(p->value());
        slider_->setLabel(QString::fromStdString(p->nameKey()));
        // A maximum of 100 shows the plus sign, one of 1000 does not.
        slider_->setShowsPlusSign(p->maxValue() < 1000);
        slider_->setGradientColors(qcolorsOf(p->gradientColors()));
        slider_->setRepresentedObject(p);
    }
    // The cast of a null parameter is null too, so an empty cell hides the button.
    colorButton_->setVisible(dynamic_cast<VXColorParameter*>(p.get()) != nullptr);
    updateColorButtonColor();
}

void VXSliderCellView::setBottomCell(bool bottom) {
    bottomCell_ = bottom;
    updateFrame();
}

void VXSliderCellView::resizeEvent(QResizeEvent* event) {
    VXCellView::resizeEvent(event);
    updateFrame();
}

void VXSliderCellView::updateFrame() {
    // The slider keeps its height and sits at the bottom (its top margin
    // stretches); a bottom cell lifts it by the extra height it was given. The
    // lift never pushes the slider out of the row.
    const double h = height();
    double y = 0;
    if (bottomCell_) y = (h - kStandardHeight) + h / 2.0;
    // The inner max keeps the upper bound from dropping below 0 in a row shorter than the slider,
    // which std::clamp does not allow.
    y = std::clamp(y, 0.0, std::max(0.0, h - kSliderHeight));
    // At width 260 a visible colour button cuts the slider to 230; the button itself starts at
    // 232.
    const double w = std::max(0, width() - (colorButton_->isVisible() ? 30 : 0));
    slider_->setModelFrame(QRectF(0, y, w, kSliderHeight));
    colorButton_->setModelFrame(QRectF(width() - 28, y + 4, 22, 22));
}

void VXSliderCellView::updateColorButtonColor() {
    auto color = std::dynamic_pointer_cast<VXColorParameter>(item());
    if (!color) return;
    const QSize size = colorButton_->size();
    // An empty size would give a null image, which a painter cannot draw on.
    if (size.isEmpty()) return;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // (0, 2, w, h - 3) in the button's y-up space.
    p.fillRect(QRectF(0, 1, size.width(), size.height() - 3), qcolorOf(color->representedColor()));
    p.end();
    colorButton_->setPictogram(image);
}

// Writes the value first and handles the press or release after, so the last value of a drag
// arrives before modifying is switched off. A usual drag is Pressed, one undoable change, further
// plain changes, then Ended.
void VXSliderCellView::sliderChanged(VXSlider* slider) {
    auto p = parameter();
    if (!slider || !p) return;
    using State = VXSliderGestureState;
    const State state = slider->state();
    const double sliderValue = slider->value();
    if (!(sliderValue == double(p->value()))) {
        const float v = float(sliderValue);
        // Tested after narrowing, so NaN, infinity and a double too large for a float are all kept
        // from the parameter.
        if (std::isfinite(v)) {
            // The first change of a gesture is its undo step, whatever state it
            // arrives in (a fine-tune drag starts straight with a continuing change).
            if (state == State::ChangeBegins || (state == State::ChangeContinues && !gestureRegistered_)) {
                gestureRegistered_ = true;
                p->setUndoableValue(v);
                // Repeated here because a gesture may start without a Pressed state.
                p->setModifying(true);
                // Sits in the first-change branch, so a drag calls activatePreset once and not at
                // each step, and not at all for a parameter that cannot be added to a preset.
                if (auto represented = std::dynamic_pointer_cast<VXParameter>(slider->representedObject());
                    represented && represented->canBeAddedToPreset())
                    VXLayerCoordinator::activatePreset(nullptr);
            } else {
                p->setValue(v);
            }
        }
    }
    if (state == State::Pressed) {
        gestureRegistered_ = false;
        p->setModifying(true);
    } else if (state == State::Ended) {
        gestureRegistered_ = false;
        p->setModifying(false);
    } else if (state == State::Idle) {
        // Clears the gesture flag but leaves the modifying state as it is.
        gestureRegistered_ = false;
    }
    updateColorButtonColor();
}

}  // namespace vx::ui
