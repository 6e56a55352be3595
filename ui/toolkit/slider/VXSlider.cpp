/*
 * Wraps one VXSliderView and passes the slider's settings to it or to its model, which holds the
 * range and the default. The slider itself keeps the action, the weak represented object, the
 * enabled flag and a few layout settings, and asks the view for a new layout when one of those
 * changes. sendEvent and acceptsInput both depend on whether the represented object still exists.
 * The range has to be set before the default, because the notch is worked out from it.
 */
#include "ui/toolkit/slider/VXSlider.h"

#include "engine/VXParameter.h"
#include "platform/Observable.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/slider/VXSliderView.h"

#include <QFontMetricsF>

#include <cmath>

namespace vx::ui {

VXSlider::VXSlider(QWidget* parent) : VXView(parent) {
    std::unique_ptr<VXSliderView> loaded;
    auto& registry = InterfaceRegistry::shared();
    if (registry.hasInterface(VXSliderView::kClassName))
        if (auto nib = registry.load(VXSliderView::kClassName))
            loaded = InterfaceRegistry::instantiateFirst<VXSliderView>(*nib, nullptr);
    // Without an interface file the slider is built in code at the file's size.
    if (!loaded) loaded = std::make_unique<VXSliderView>();
    // From here until setParent below, this raw pointer is the view's one holder; afterwards the
    // Qt parent deletes it.
    view_ = loaded.release();
    view_->setValue(0);
    view_->setOwnerSlider(this);
    // The slider takes its height from the loaded view before the view is stretched to the
    // slider's rectangle.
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
VXSliderGestureState VXSlider::state() const { return view_->state(); }

void VXSlider::sendEvent() {
    // Nothing is sent once the object has gone; a slider that was never given one still sends.
    if (hasRepresented_ && represented_.expired()) return;
    action_.send(this);
}

void VXSlider::setRepresentedObject(const std::shared_ptr<vx::Observable>& object) {
    represented_ = object;
    // An empty weak_ptr also counts as expired, so this flag tells "never given" from "gone".
    // Passing null clears it and the slider takes input again.
    hasRepresented_ = bool(object);
}

// Null when no object was given, when it has gone, or when it is not a VXParameter.
std::shared_ptr<VXParameter> VXSlider::representedParameter() const {
    return std::dynamic_pointer_cast<VXParameter>(represented_.lock());
}

bool VXSlider::acceptsInput() const { return enabled_ && !(hasRepresented_ && represented_.expired()); }

double VXSlider::minValue() const { return view_->model().minValue; }
// Written straight to the model: the notch is not worked out again here.
void VXSlider::setMinValue(double v) { view_->model().minValue = v; }
double VXSlider::maxValue() const { return view_->model().maxValue; }
void VXSlider::setMaxValue(double v) { view_->model().maxValue = v; }
double VXSlider::defaultValue() const { return view_->model().defaultValue; }
void VXSlider::setDefaultValue(double v) {
    view_->model().defaultValue = v;
    // Compared exactly, with the range of this moment: a default of 50 shows the notch for 0 to
    // 100 and hides it for -100 to 100.
    setShowsNotch(v == (minValue() + maxValue()) * 0.5);
}
void VXSlider::setShowsNotch(bool shows) { view_->setShowsNotch(shows); }

void VXSlider::setSliderEnabled(bool enabled) {
    // Input is refused through acceptsInput, which reads this flag; the alpha only dims the view.
    enabled_ = enabled;
    view_->setAlphaValue(enabled ? 1.0 : 0.4);
    view_->update();
}
bool VXSlider::showsPlusSign() const { return view_->model().showsPlusSign; }
void VXSlider::setShowsPlusSign(bool shows) {
    view_->model().showsPlusSign = shows;
    // The model is written directly, so the view has to be told to lay out again.
    view_->setNeedsLayout();
}
void VXSlider::setShowGrade(bool shows) {
    showGrade_ = shows;
    view_->setShowGrade(shows);
}
// The key is not remembered here; setKeyForLocalizedLabel does that.
void VXSlider::setLabel(const QString& key) { view_->setLabel(vx::QtLocalization::localizedString(key)); }
QString VXSlider::label() const { return view_->label(); }
void VXSlider::setValueFormat(int format) { view_->setValueFormat(format); }
void VXSlider::setGradientColors(const std::vector<QColor>& colors) { view_->setGradientColors(colors); }
void VXSlider::setShowsValueWithColor(bool shows) { view_->setShowsValueWithColor(shows); }
void VXSlider::setFineTuneEnabled(bool enabled) { view_->model().fineTuneEnabled = enabled; }
void VXSlider::setValueEditingEnabled(bool enabled) { view_->model().valueEditingEnabled = enabled; }

void VXSlider::setShowOnlyBody(bool only) {
    showOnlyBody_ = only;
    view_->setNeedsLayout();
}
void VXSlider::setTextWidth(double w) {
    textWidth_ = w;
    view_->setNeedsLayout();
}
void VXSlider::maximizeSliderRange() { view_->setMaximizeSliderRange(true); }
void VXSlider::setSlidingCursor(const QCursor& cursor) {
    slidingCursor_ = cursor;
    // Asks the view to set its cursor areas up again, now that the stored cursor has changed.
    view_->resetCursorRects();
}

void VXSlider::setKeyForLocalizedLabel(const QString& key) {
    if (key == keyForLocalizedLabel_) return;
    keyForLocalizedLabel_ = key;
    // English texts are the keys themselves.
    const QFontMetricsF metrics(view_->titleFont());
    // Measured with the title font of this moment, so the font is set before the key. An English
    // width of 40 and a translation of 55 give 15; a shorter translation gives a negative value.
    additionalWidth_ = metrics.horizontalAdvance(vx::QtLocalization::localizedString(key)) - metrics.horizontalAdvance(key);
    setLabel(key);
    // Tells a surrounding layout that sizeHint has changed.
    updateGeometry();
}

QSizeF VXSlider::intrinsicContentSize() const {
    // Starts from the current size, unlike sizeHint: a slider 120 wide with 15 extra reports 135.
    QSizeF size(width(), height());
    if (additionalWidth_ != 0) size.rwidth() += additionalWidth_;
    return size;
}

QSizeF VXSlider::fittingSize() const { return view_->fittingSize(); }
bool VXSlider::sizeToFit() const { return view_->sizeToFit(); }
void VXSlider::setSizeToFit(bool fit) { view_->setSizeToFit(fit); }
std::vector<QColor> VXSlider::gradientColors() const { return view_->gradientColors(); }
bool VXSlider::fineTuneEnabled() const { return view_->model().fineTuneEnabled; }
bool VXSlider::valueEditingEnabled() const { return view_->model().valueEditingEnabled; }
bool VXSlider::highlightingEnabled() const { return view_->highlightingEnabled(); }
void VXSlider::setHighlightingEnabled(bool enabled) { view_->setHighlightingEnabled(enabled); }
bool VXSlider::enableShadow() const { return view_->enableShadow(); }
void VXSlider::setEnableShadow(bool enable) { view_->setEnableShadow(enable); }
bool VXSlider::invertColors() const { return view_->invertColors(); }
void VXSlider::setInvertColors(bool invert) { view_->setInvertColors(invert); }
void VXSlider::setNormalTextColor(const QColor& color) { view_->setNormalTextColor(color); }
void VXSlider::setHighlightedTextColor(const QColor& color) { view_->setHighlightedTextColor(color); }
QFont VXSlider::titleFont() const { return view_->titleFont(); }
void VXSlider::setTitleFont(const QFont& font) { view_->setTitleFont(font); }
QPointF VXSlider::textLabelOffset() const { return view_->textLabelOffset(); }
void VXSlider::setTextLabelOffset(QPointF offset) { view_->setTextLabelOffset(offset); }
QPointF VXSlider::valueLabelOffset() const { return view_->valueLabelOffset(); }
void VXSlider::setValueLabelOffset(QPointF offset) { view_->setValueLabelOffset(offset); }
Qt::Alignment VXSlider::valueLabelAlignment() const { return view_->valueLabelAlignment(); }
void VXSlider::setValueLabelAlignment(Qt::Alignment alignment) { view_->setValueLabelAlignment(alignment); }

// From the interface file's size, not the current one: a layout that gave the
// slider its hint and asked again would otherwise widen it at every pass.
QSize VXSlider::sizeHint() const {
    // Rounded up, so a fraction of a pixel in the text difference is not cut off.
    return QSize(int(std::ceil(VXSliderView::kWidth + additionalWidth_)), view_->height());
}

void VXSlider::layoutSubviews() {
    // view_ is null until the constructor assigns it.
    if (view_) view_->setGeometry(rect());
}

}  // namespace vx::ui
