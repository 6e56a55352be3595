/*
 * Wraps a slider view in a widget that panels configure and listen to. Value, range and look live
 * in the view and its model, and the setters here write through to them. Input travels the other
 * way: the view asks acceptsInput() before handling a pointer or key event, and the model's action
 * callback ends in sendEvent(). Both refuse once a represented object that had been set is gone.
 */
#include "ui/toolkit/VXSlider.h"

#include "engine/VXParameter.h"
#include "platform/Observable.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/VXSliderView.h"

namespace vx::ui {

VXSlider::VXSlider(QWidget* parent) : VXView(parent) {
    std::unique_ptr<VXSliderView> loaded;
    auto& registry = InterfaceRegistry::shared();
    if (registry.hasInterface(VXSliderView::kClassName))
        if (auto nib = registry.load(VXSliderView::kClassName))
            loaded = InterfaceRegistry::instantiateFirst<VXSliderView>(*nib, nullptr);
    // Without an interface file the slider is built in code at the file's size.
    if (!loaded) loaded = std::make_unique<VXSliderView>();
    // The view is held by a plain pointer from here on; setParent() below hands its deletion to
    // Qt's parent-child ownership.
    view_ = loaded.release();
    // Runs before the owner is set, so a callback from it would find no owner and send nothing.
    view_->setValue(0);
    view_->setOwnerSlider(this);
    resize(int(VXSliderView::kWidth), view_->height());
    view_->setParent(this);
    view_->setGeometry(rect());
    view_->show();
}

VXSlider::~VXSlider() = default;

double VXSlider::value() const { return view_->value(); }
void VXSlider::setValue(double v) {
    view_->setValue(v);
}
std::int8_t VXSlider::state() const { return view_->state(); }

void VXSlider::sendEvent() {
    // hasRepresented_ tells an object that has died from one that was never set. Without it a
    // slider with no represented object would never send its action.
    if (hasRepresented_ && represented_.expired()) return;
    action_.send(this);
}

void VXSlider::setRepresentedObject(const std::shared_ptr<vx::Observable>& object) {
    represented_ = object;
    hasRepresented_ = bool(object);
}

std::shared_ptr<VXParameter> VXSlider::representedParameter() const {
    // Gives null when no object is set, when it has died, and when it is not a VXParameter.
    return std::dynamic_pointer_cast<VXParameter>(represented_.lock());
}

bool VXSlider::acceptsInput() const { return enabled_ && !(hasRepresented_ && represented_.expired()); }

double VXSlider::minValue() const { return view_->model().minValue; }
// Only stores the bound: the thumb is not moved and nothing is repainted here. The view places the
// thumb for the current range when it is first shown.
void VXSlider::setMinValue(double v) { view_->model().minValue = v; }
double VXSlider::maxValue() const { return view_->model().maxValue; }
void VXSlider::setMaxValue(double v) { view_->model().maxValue = v; }
double VXSlider::defaultValue() const { return view_->model().defaultValue; }
void VXSlider::setDefaultValue(double v) {
    view_->model().defaultValue = v;
    // The notch marks a default in the middle of the range: -100..100 with default 0 shows it,
    // 0..100 with default 0 does not. It is decided only here, so the range must be set first.
    setShowsNotch(v == (minValue() + maxValue()) * 0.5);
}
void VXSlider::setShowsNotch(bool shows) { view_->setShowsNotch(shows); }

void VXSlider::setSliderEnabled(bool enabled) {
    // The view is dimmed at once, but its model learns of the change at the next pointer or key
    // event, through acceptsInput().
    enabled_ = enabled;
    view_->setAlphaValue(enabled ? 1.0 : 0.4);
    view_->update();
}
bool VXSlider::showsPlusSign() const { return view_->model().showsPlusSign; }
void VXSlider::setShowsPlusSign(bool shows) {
    view_->model().showsPlusSign = shows;
    view_->setNeedsLayout();
}
void VXSlider::setShowGrade(bool shows) {
    showGrade_ = shows;
    view_->setShowGrade(shows);
}
void VXSlider::setLabel(const QString& key) { view_->setLabel(vx::QtLocalization::localizedString(key)); }
QString VXSlider::label() const { return view_->label(); }
void VXSlider::setValueFormat(int format) { view_->setValueFormat(format); }
void VXSlider::setGradientColors(const std::vector<QColor>& colors) { view_->setGradientColors(colors); }
void VXSlider::setShowsValueWithColor(bool shows) { view_->setShowsValueWithColor(shows); }
void VXSlider::setFineTuneEnabled(bool enabled) { view_->model().fineTuneEnabled = enabled; }
void VXSlider::setValueEditingEnabled(bool enabled) { view_->model().valueEditingEnabled = enabled; }

QSize VXSlider::sizeHint() const { return QSize(int(VXSliderView::kWidth), int(VXSliderView::kHeight)); }

void VXSlider::layoutSubviews() {
    if (view_) view_->setGeometry(rect());
}

}  // namespace vx::ui
