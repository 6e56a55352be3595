/*
 * Builds the brush bar and keeps the brush settings that follow the user from layer to layer.
 * Changes from the bar's controls, the popover or the step methods are stored in values_ as whole
 * percentages and a diameter, then pushed to the active layer's mask as fractions and a radius;
 * cursors are rebuilt from the mask after that. Notifications bring in new images and layer
 * changes. Gradient and zoom changes go out through callbacks instead. The settings outlive the
 * widgets, so many methods test for a missing control and keep the number alone.
 */
#include "ui/panels/brush/VXBrushControlController.h"

#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "platform/DispatchQueue.h"
#include "platform/qt/QtLocalization.h"
#include "ui/canvas/VXImageViewDelegate.h"
#include "ui/panels/brush/BrushCursor.h"
#include "ui/toolkit/VXUIImageView.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/infobar/VXInfoBarSizeControlView.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QMenu>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::ui {

// The bar's own view: keeps the right-hand groups, the zoom control and the
// middle view in place when the bar is resized.
class VXBrushControlController::BarView : public VXView {
public:
    explicit BarView(VXBrushControlController* owner) : owner_(owner) {
        setBackgroundColor(QColor(33, 33, 33));
    }

protected:
    // Can arrive while the bar is still being built; layoutBar returns early until the groups
    // exist.
    void resizeEvent(QResizeEvent* event) override {
        VXView::resizeEvent(event);
        owner_->layoutBar();
    }

private:
    // Not owned. The controller deletes the bar in its own destructor, so a bar still alive at
    // that point does not outlast its owner.
    VXBrushControlController* owner_;
};

namespace {

// Width of the brush group and of the gradient group, which take the same place on the bar.
constexpr double kBrushViewWidth = 470;
constexpr double kButtonHeight = 22;

QColor commandFontColor() { return QColor::fromRgbF(0.7607843f, 0.7607843f, 0.7607843f, 1.0f); }
QColor showMaskSelectedColor() { return QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f, 1.0f); }

QImage skinImage(const QString& name) {
    auto skins = SkinProvider::shared();
    return skins ? skins->image(name.toStdString(), BrushCursor::screenScale()) : QImage();
}

}  // namespace

// Both handlers capture this, so the tokens must be released before the controller goes away.
// Observing starts here rather than in loadView, so the settings follow the layers even while no
// bar exists.
VXBrushControlController::VXBrushControlController() {
    auto& center = vx::NotificationCenter::defaultCenter();
    newImageObservation_ = vx::ObserverToken(center.addObserver(
        VXLayerControllerNewImageIsSetNotification, nullptr,
        [this](const vx::Notification& n) { validateSliderValues(n); }));
    activeLayerObservation_ = vx::ObserverToken(center.addObserver(
        VXActiveLayerDidChangeNotification, nullptr, [this](const vx::Notification& n) { layerChanged(n); }));
    gradientOpacity_ = 1.0;
}

// The observations go first so that no notification reaches a half-destroyed controller. Popups
// are hidden while their controls still exist, and the destroyed handler is disconnected so that
// deleting the bar does not call back into this object.
VXBrushControlController::~VXBrushControlController() {
    newImageObservation_.reset();
    activeLayerObservation_.reset();
    if (view_) {
        hideAllPopups();
        QWidget* view = view_;
        disconnect(view, nullptr, this, nullptr);
        delete view;
    }
}

// The parts are children of the bar and die with it, so these plain pointers would dangle. The
// values in values_ stay, and a later loadView builds its controls from them.
void VXBrushControlController::forgetParts() {
    dropdownButton_ = applyButton_ = cancelButton_ = nullptr;
    showMaskButton_ = clearButton_ = invertButton_ = fillButton_ = nullptr;
    brushImageView_ = nullptr;
    brushView_ = gradientView_ = nullptr;
    radiusControl_ = opacityControl_ = softnessControl_ = nullptr;
    zoomView_ = nullptr;
    angleControlView_ = gradientOpacityControlView_ = nullptr;
}

QWidget* VXBrushControlController::view() {
    if (!view_) loadView();
    return view_;
}

void VXBrushControlController::setLayerController(std::shared_ptr<VXLayerController> controller) {
    layerController_ = std::move(controller);
}

// Asked for afresh at each call, so a change of active layer needs no update here.
std::shared_ptr<VXLayer> VXBrushControlController::layer() const { return VXLayerCoordinator::activeLayer(); }

// --- Building the bar ---

void VXBrushControlController::loadView() {
    if (view_) return;
    auto* bar = new BarView(this);
    // Must be set before buildInterface, which takes its parent widget from this member.
    view_ = bar;
    // The window may delete the bar's view before the controller: forget its parts then.
    connect(bar, &QObject::destroyed, this, [this] { forgetParts(); });
    bar->resize(kDefaultWidth, kHeight);
    buildInterface();

    // The mask commands' colours and the brush pictogram.
    for (VXButton* b : {showMaskButton_, clearButton_, invertButton_, fillButton_}) b->setFontColor(commandFontColor());
    showMaskButton_->setSelectedFontColor(showMaskSelectedColor());
    setBrushImage(kDefaultBrushImage);

    // Size, opacity and softness, laid out right to left inside the brush view.
    auto makeSizeControl = [&](const char* title, double min, double max, double def, double value) {
        // Made with the stored value rather than the default, so settings changed before the bar
        // was loaded show up in it.
        auto* control = new VXInfoBarSizeControlView(brushView_);
        control->setTitle(vx::localized(title));
        control->setMinValue(min, max, def);
        control->setValue(value);
        control->setTarget(this);
        control->setLeftItemAction(VXSelector<VXCellView>::of(&VXBrushControlController::sliderChanged));
        control->sizeToFit();
        return control;
    };
    softnessControl_ = makeSizeControl("Softness", kMinSoftness, kMaxSoftness, kDefaultSoftness, values_.softness);
    opacityControl_ = makeSizeControl("Opacity", kMinOpacity, kMaxOpacity, kDefaultOpacity, values_.opacity);
    radiusControl_ = makeSizeControl("Size", kMinBrushSize, kMaxBrushSize, kDefaultBrushSize, values_.size);
    const double brushHeight = brushView_->height();
    // Running right edge: each control is placed against it and then moves it left by its own
    // width. With controls 110 wide it goes from 460 to 350, 240 and 130, which puts the pictogram
    // at 82 and the popover's button at 108.
    double right = brushView_->width() - 10;
    for (VXInfoBarControlView* control : {static_cast<VXInfoBarControlView*>(softnessControl_),
                                          static_cast<VXInfoBarControlView*>(opacityControl_),
                                          static_cast<VXInfoBarControlView*>(radiusControl_)}) {
        const double w = control->width(), h = control->height();
        control->setModelFrame(QRectF(right - w, std::floor((brushHeight - h) / 2), w, h));
        right -= w;
    }
    // The pictogram and the popover's button sit left of the size control.
    brushImageView_->setModelFrame(QRectF(right - 48, std::floor((brushHeight - 24) / 2), 24, 24));
    dropdownButton_->setModelFrame(QRectF(right - 22, std::floor((brushHeight - 14) / 2), 14, 14));

    // The gradient's opacity and angle, left of Apply.
    auto makeGradientControl = [&](const char* title, const QString& symbol, double value,
                                   void (VXBrushControlController::*action)(VXCellView*)) {
        auto* control = new VXInfoBarControlView(gradientView_);
        control->setTitle(vx::localized(title));
        control->setSpecialSymbol(symbol);
        // The symbol tells the two controls apart: without one the range is 0..100 with default
        // 100, with the degree sign it is 0..360 with default 180.
        control->setMinValue(0, symbol.isEmpty() ? 100 : 360, symbol.isEmpty() ? 100 : 180);
        control->setValue(value);
        control->setTarget(this);
        control->setLeftItemAction(VXSelector<VXCellView>::of(action));
        control->adjustSize();
        return control;
    };
    const double gradientHeight = gradientView_->height();
    // Placed before the angle control, whose position is measured from this one's left edge.
    gradientOpacityControlView_ =
        makeGradientControl("Opacity", QString(), values_.gradientOpacity, &VXBrushControlController::valueChanged);
    {
        const double w = gradientOpacityControlView_->width(), h = gradientOpacityControlView_->height();
        gradientOpacityControlView_->setModelFrame(
            QRectF(applyButton_->modelFrame().x() - w - 15, std::floor((gradientHeight - h) / 2), w, h));
    }
    angleControlView_ = makeGradientControl("Angle", QStringLiteral("\u00b0"), values_.angle,
                                            &VXBrushControlController::angleChanged);
    {
        const double w = angleControlView_->width(), h = angleControlView_->height();
        angleControlView_->setModelFrame(
            QRectF(gradientOpacityControlView_->modelFrame().x() - 5 - w, std::floor((gradientHeight - h) / 2), w, h));
    }

    // The zoom control.
    zoomView_ = new VXInfoBarZoomControlView(bar);
    zoomView_->setTitle(vx::localized("Zoom"));
    zoomView_->setSpecialSymbol(QStringLiteral("%"));
    // The range may have been set through setMinZoom before the control existed.
    zoomView_->setMinValue(values_.minZoom, values_.maxZoom, 100);
    zoomView_->setValue(values_.zoom);
    zoomView_->setTarget(this);
    zoomView_->setLeftItemAction(VXSelector<VXCellView>::of(&VXBrushControlController::zoomChanged));
    zoomView_->adjustSize();

    // The right-hand groups and the zoom control take their places (again at every resize).
    layoutBar();
    // Uses the groups, the zoom control and the command buttons without null checks, so it has to
    // wait until they have been made.
    setGradientModeActive(false);
    updateCursors();
}

// What the interface file holds: the mask commands on the left, the brush and
// gradient groups (same size, one shown at a time) on the right.
void VXBrushControlController::buildInterface() {
    QWidget* bar = view_;
    auto makeButton = [&](QWidget* parent, const char* base, const char* title,
                          void (VXBrushControlController::*action)(VXAbstractButton*)) {
        auto* button = new VXButton(parent);
        button->setThreePartNames(base, "button_default_on");
        button->setTitle(vx::localized(title));
        button->setTarget(this);
        button->setAction(VXSelector<VXAbstractButton>::of(action));
        return button;
    };
    showMaskButton_ = makeButton(bar, "button", "Show Mask", &VXBrushControlController::showMask);
    showMaskButton_->setBehavior(VXAbstractButton::Toggle);
    clearButton_ = makeButton(bar, "button", "Clear", &VXBrushControlController::clearMask);
    invertButton_ = makeButton(bar, "button", "Invert", &VXBrushControlController::invertMask);
    fillButton_ = makeButton(bar, "button", "Fill", &VXBrushControlController::fillMask);
    // Rounded down so that the buttons sit on whole points.
    const double y = std::floor((kHeight - kButtonHeight) / 2);
    showMaskButton_->setModelFrame(QRectF(12, y, 92, kButtonHeight));
    clearButton_->setModelFrame(QRectF(110, y, 64, kButtonHeight));
    invertButton_->setModelFrame(QRectF(178, y, 64, kButtonHeight));
    fillButton_->setModelFrame(QRectF(246, y, 64, kButtonHeight));

    brushView_ = new VXView(bar);
    brushView_->resize(int(kBrushViewWidth), kHeight);
    brushImageView_ = new VXUIImageView(brushView_);
    dropdownButton_ = new VXButton(brushView_);
    dropdownButton_->setPictogram(skinImage("dropdown_arrow"));

    gradientView_ = new VXView(bar);
    gradientView_->resize(int(kBrushViewWidth), kHeight);
    cancelButton_ = makeButton(gradientView_, "button", "Cancel", &VXBrushControlController::cancel);
    applyButton_ = makeButton(gradientView_, "button_default", "Apply", &VXBrushControlController::apply);
    // Laid out from the right edge with a margin of 12 and a gap of 8: Cancel starts at 386 and
    // Apply at 306.
    cancelButton_->setModelFrame(QRectF(kBrushViewWidth - 12 - 72, y, 72, kButtonHeight));
    applyButton_->setModelFrame(QRectF(kBrushViewWidth - 12 - 72 - 8 - 72, y, 72, kButtonHeight));
}

// Groups are held to the right edge: on a bar 1200 wide a 470-wide group starts at 730. The zoom
// control is centred, one point lower than the exact middle.
void VXBrushControlController::layoutBar() {
    if (!view_ || !brushView_) return;
    const double w = view_->width(), h = view_->height();
    for (VXView* group : {brushView_, gradientView_})
        group->setModelFrame(QRectF(w - group->width(), 0, group->width(), group->height()));
    if (zoomView_) {
        const double zw = zoomView_->width(), zh = zoomView_->height();
        zoomView_->setModelFrame(QRectF(std::floor((w - zw) / 2), std::floor((h - zh) / 2) - 1, zw, zh));
    }
    // Has to follow the moves above, as the middle view is kept clear of the brush group's new
    // left edge.
    validateMiddleViewFrame();
}

// --- Brush values ---

void VXBrushControlController::setControlValue(VXInfoBarControlView* control, double& stored, double value) {
    // A control shows and gives back whole numbers.
    stored = std::trunc(value);
    // The stored number is cut to a whole one, so 125.5 is kept as 125. Before the bar is loaded
    // there is no control, and loadView passes the stored number on later.
    if (control) control->setValue(value);
}

int VXBrushControlController::brushSize() const { return int(values_.size); }
int VXBrushControlController::opacity() const { return int(values_.opacity); }
int VXBrushControlController::softness() const { return int(values_.softness); }

// Stores and shows the diameter, then updates the mask. The stored number is not clamped here; the
// step method below clamps before it calls.
void VXBrushControlController::setBrushSize(int size) {
    setControlValue(radiusControl_, values_.size, size);
    updateMaskValues();
}

void VXBrushControlController::setOpacity(int opacity) {
    setControlValue(opacityControl_, values_.opacity, opacity);
    updateMaskValues();
}

void VXBrushControlController::setSoftness(int softness) {
    setControlValue(softnessControl_, values_.softness, softness);
    updateMaskValues();
}

void VXBrushControlController::changeRadiusBy(double step) {
    // In single precision, so the steps are exact: 250 goes 261, 272 up and 238, 226 down.
    const float size = std::clamp(float(values_.size) + float(step), float(kMinBrushSize), float(kMaxBrushSize));
    setBrushSize(int(size));
}

// Clamped first, then cut to a whole number: 50 with a step of 12.5 becomes 62, and 95 with the
// same step stops at the maximum if that is 100.
void VXBrushControlController::changeSoftnessBy(double step) {
    const double softness = std::clamp(values_.softness + step, double(kMinSoftness), double(kMaxSoftness));
    setSoftness(int(softness));
}

// Erase mode has its own path to the mask because updateMaskValues does not send it. The flag is
// kept here too, so the next active layer gets it through pushAllValues and the cursor can show
// plus or minus.
void VXBrushControlController::setEraseMaskEnabled(bool enabled) {
    eraseMaskEnabled_ = enabled;
    if (auto l = layer())
        if (auto mask = l->mask()) mask->setEraseMode(enabled);
    vx::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification);
    updateCursors();
}

void VXBrushControlController::setPenAdjustOpacity(bool enabled) {
    penAdjustOpacity_ = enabled;
    updateMaskValues();
}

void VXBrushControlController::setPenAdjustRadius(bool enabled) {
    penAdjustRadius_ = enabled;
    updateMaskValues();
}

// Turns the stored units into the mask's: size 250 becomes radius 125 and softness 50 becomes 0.5.
// The mask is written first because the cursors are drawn from its values. Without a layer or mask
// the settings still stay stored, and the cursors and the notification are handled all the same.
void VXBrushControlController::updateMaskValues() {
    if (auto l = layer()) {
        if (auto mask = l->mask()) {
            mask->setSoftness(values_.softness / 100.0);
            mask->setOpacity(values_.opacity / 100.0);
            mask->setBrushRadius(values_.size * 0.5);
            mask->setPenAdjustOpacity(penAdjustOpacity_);
            mask->setPenAdjustRadius(penAdjustRadius_);
        }
    }
    updateCursors();
    vx::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification);
}

// The control already shows the new value, so it is only read back here. The extra null tests
// matter because an unknown sender casts to null, which would otherwise match a control that has
// not been built.
void VXBrushControlController::sliderChanged(VXCellView* control) {
    auto* c = dynamic_cast<VXInfoBarControlView*>(control);
    if (c == radiusControl_ && c) values_.size = c->value();
    else if (c == opacityControl_ && c) values_.opacity = c->value();
    else if (c == softnessControl_ && c) values_.softness = c->value();
    updateMaskValues();
    updateCursors();
    if (c)
        if (VXSlider* slider = c->slider()) slider->setShowsNotch(false);
    // A value changed by hand no longer stands for a preset, so the pictogram goes back to the
    // default.
    setBrushImage(kDefaultBrushImage);
}

void VXBrushControlController::takeMaskValues(const VXMask* mask) {
    if (!mask) return;
    setControlValue(radiusControl_, values_.size, 2 * mask->brushRadius());
    setControlValue(softnessControl_, values_.softness, mask->softness() * 100);
    setControlValue(opacityControl_, values_.opacity, mask->opacity() * 100);
}

// Unlike updateMaskValues it includes the erase mode, which a newly active mask does not have yet,
// and it leaves cursors and notifications to the caller.
void VXBrushControlController::pushAllValues(VXMask& mask) const {
    mask.setBrushRadius(values_.size * 0.5);
    mask.setSoftness(values_.softness / 100.0);
    mask.setOpacity(values_.opacity / 100.0);
    mask.setEraseMode(eraseMaskEnabled_);
    mask.setPenAdjustOpacity(penAdjustOpacity_);
    mask.setPenAdjustRadius(penAdjustRadius_);
}

void VXBrushControlController::validateSliderValues() {
    // Without an active layer everything stays as it was, the gradient settings included.
    auto l = layer();
    if (!l) return;
    takeMaskValues(l->mask().get());
    // The gradient starts over with a new image: its settings go back with the controls.
    setControlValue(angleControlView_, values_.angle, 180);
    setControlValue(gradientOpacityControlView_, values_.gradientOpacity, 100);
    // These are set directly, so the gradient callback does not run for a reset. The control
    // counts opacity in percent, while this member pair holds radians and a fraction.
    tiltInRadians_ = 0;
    gradientOpacity_ = 1.0;
}

void VXBrushControlController::validateSliderValues(const vx::Notification&) { validateSliderValues(); }

void VXBrushControlController::layerChanged(const vx::Notification& notification) {
    const auto current = notification.objectForKey<VXLayer>("current_layer");
    const auto previous = notification.objectForKey<VXLayer>("prev_layer");
    if (current) {
        if (auto mask = current->mask()) {
            // The first activation after a document is set reads the mask.
            if (!previous) takeMaskValues(mask.get());
            // Brush settings carry over from layer to layer.
            pushAllValues(*mask);
        }
    }
    // Also done when there is no current layer, so the canvas does not keep showing the previous
    // one's state.
    if (layerController_) layerController_->setNeedsDisplay();
    updateCursors();
}

// The name is kept even while there is no image view to show it.
void VXBrushControlController::setBrushImage(const QString& name) {
    brushImageName_ = name;
    if (brushImageView_) brushImageView_->setImage(skinImage(name));
}

// --- Cursors ---

std::optional<QCursor> VXBrushControlController::currentBrushCursorInAdjustMode(bool adjustMode) const {
    // Size and softness come from the mask, not from values_, so a change must reach the mask
    // before this is called. No layer, no mask or a zero radius gives no cursor, and the caller
    // picks its own fallback.
    auto l = layer();
    if (!l) return std::nullopt;
    auto mask = l->mask();
    if (!mask || mask->brushRadius() == 0) return std::nullopt;
    return BrushCursor::brushCursorWithDiameter(2 * mask->brushRadius(), mask->softness() * 100, eraseMaskEnabled_,
                                                adjustMode);
}

void VXBrushControlController::updateCursors() {
    // The size control is the last of the three that loadView makes, and forgetParts clears them
    // together, so this one test covers the other two.
    if (!radiusControl_) return;
    const QCursor brush = currentBrushCursorInAdjustMode(true).value_or(QCursor(Qt::ArrowCursor));
    radiusControl_->setSlidingCursor(brush);
    softnessControl_->setSlidingCursor(brush);
    // Opacity does not alter the brush's outline, so dragging it shows a plain horizontal cursor.
    opacityControl_->setSlidingCursor(QCursor(Qt::SizeHorCursor));
}

// --- Mask commands ---

void VXBrushControlController::showMask(VXAbstractButton* sender) {
    // A button has already toggled when it calls here, so its state is the wanted one. A null
    // sender flips the stored flag instead.
    showMaskEnabled_ = sender ? sender->pushed() : !showMaskEnabled_;
    if (layerController_) {
        layerController_->setShowMask(showMaskEnabled_);
        layerController_->setNeedsDisplay();
    }
}

void VXBrushControlController::toggleShowMask() {
    if (!showMaskButton_) {
        showMask(nullptr);
        return;
    }
    // The button is flipped first, since showMask takes the new state from it.
    showMaskButton_->setPushed(!showMaskButton_->pushed());
    showMask(showMaskButton_);
}

// Like Clear and Fill below, this goes straight to the active layer's mask and does nothing
// without one. The brush settings are not touched.
void VXBrushControlController::invertMask(VXAbstractButton*) {
    if (auto l = layer())
        if (auto mask = l->mask()) mask->invert();
}

void VXBrushControlController::clearMask(VXAbstractButton*) {
    if (auto l = layer())
        if (auto mask = l->mask()) mask->clear();
}

void VXBrushControlController::fillMask(VXAbstractButton*) {
    if (auto l = layer())
        if (auto mask = l->mask()) mask->fillMask();
}

// --- Gradient ---

bool VXBrushControlController::gradientModeActive() const {
    // isHidden reports the group's own state. It stays right while the whole bar is out of sight,
    // where a visibility test would fail for both groups.
    return gradientView_ ? !gradientView_->isHidden() : gradientModeActive_;
}

// Without a view only the flag is kept. The two groups share one place, so exactly one is shown.
// Show Mask stays enabled in gradient mode, while the commands that change the mask are disabled.
void VXBrushControlController::setGradientModeActive(bool active) {
    gradientModeActive_ = active;
    if (!view_) return;
    brushView_->setHidden(active);
    gradientView_->setHidden(!active);
    zoomView_->setHidden(active);
    for (VXButton* b : {clearButton_, invertButton_, fillButton_}) b->setButtonEnabled(!active);
}

// Takes a fraction, not the percentage its control uses. An unchanged value returns early, so the
// callback runs for real changes alone.
void VXBrushControlController::setGradientOpacity(double opacity) {
    if (opacity == gradientOpacity_) return;
    gradientOpacity_ = opacity;
    if (callback_) callback_(CallbackCode::OpacityChanged, opacity);
}

// The control puts a zero tilt at 180 degrees. With no correction, a tilt of pi / 2 shows 270 and
// -pi / 2 shows 90, while 3 * pi / 2 gives 450 and is folded back to 90. No callback runs here;
// angleChanged reports the user's own changes.
void VXBrushControlController::setTiltInRadians(double tilt) {
    if (tilt == tiltInRadians_) return;
    // fmod keeps the sign: a negative tilt stays negative.
    tiltInRadians_ = std::fmod(tilt, 2 * std::numbers::pi);
    double degrees = (angleCorrection_ + tilt) * 180.0 / std::numbers::pi + 180.0;
    if (degrees < 0) degrees += 360;
    else if (degrees > 360) degrees -= 360;
    values_.angle = degrees;
    if (angleControlView_) angleControlView_->setValue(degrees);
}

// The inverse of the conversion in setTiltInRadians: 270 degrees gives pi / 2 less the correction,
// and 180 gives zero less the correction.
void VXBrushControlController::angleChanged(VXCellView* control) {
    auto* c = dynamic_cast<VXInfoBarControlView*>(control);
    const double value = c ? c->value() : values_.angle;
    setTiltInRadians((value - 180.0) / 180.0 * std::numbers::pi - angleCorrection_);
    // The callback runs later on the main queue, when the controller may be gone; the QPointer is
    // null then. The tilt is read at that time, so several quick changes report the latest angle.
    QPointer<VXBrushControlController> self(this);
    vx::DispatchQueue::main()->async([self] {
        if (self && self->callback_) self->callback_(CallbackCode::AngleChanged, self->tiltInRadians_);
    });
}

// The user's edit, in percent: 40 is stored as 40 for the control and passed on as 0.4.
void VXBrushControlController::valueChanged(VXCellView* control) {
    auto* c = dynamic_cast<VXInfoBarControlView*>(control);
    const double value = c ? c->value() : values_.gradientOpacity;
    values_.gradientOpacity = value;
    gradientOpacity_ = value / 100.0;
    if (callback_) callback_(CallbackCode::OpacityChanged, gradientOpacity_);
}

// The bar does not leave gradient mode by itself, here or in cancel; that is up to whoever
// receives the code. The 0 just fills the value argument.
void VXBrushControlController::apply(VXAbstractButton*) {
    if (callback_) callback_(CallbackCode::Apply, 0);
}

void VXBrushControlController::cancel(VXAbstractButton*) {
    if (callback_) callback_(CallbackCode::Cancel, 0);
}

// --- Zoom ---

double VXBrushControlController::zoom() const { return std::round(zoomView_ ? zoomView_->value() : values_.zoom); }

// Rounds to a whole percentage, so 66.7 becomes 67. The zoom callback is not called, which lets
// the canvas report its zoom without getting it back as a request.
void VXBrushControlController::setZoom(double zoom) {
    values_.zoom = std::round(zoom);
    if (zoomView_) zoomView_->setValue(values_.zoom);
}

// Sets both ends of the range despite its name. Without a control they are kept until loadView.
void VXBrushControlController::setMinZoom(double minZoom, double maxZoom) {
    values_.minZoom = minZoom;
    values_.maxZoom = maxZoom;
    if (zoomView_) zoomView_->setMinValue(minZoom, maxZoom, 100);
}

// round and lround both take halves away from zero, so the stored zoom and the reported one agree:
// 66.5 gives 67 in both.
void VXBrushControlController::zoomChanged(VXCellView* control) {
    auto* c = dynamic_cast<VXInfoBarControlView*>(control);
    const double value = c ? c->value() : values_.zoom;
    values_.zoom = std::round(value);
    if (zoomSwitchCallback_) zoomSwitchCallback_(int(std::lround(value)));
}

// --- Other ---

bool VXBrushControlController::isAdjusting() const {
    // Covers the three brush sliders, not the gradient or zoom controls. The casts give the list a
    // single element type, and controls that are not built are skipped.
    for (VXInfoBarControlView* c : {static_cast<VXInfoBarControlView*>(opacityControl_),
                                    static_cast<VXInfoBarControlView*>(softnessControl_),
                                    static_cast<VXInfoBarControlView*>(radiusControl_)})
        if (c)
            if (VXSlider* slider = c->slider(); slider && slider->state() != VXSliderGestureState::Idle) return true;
    return false;
}

void VXBrushControlController::hideAllPopups() {
    // Works with any of the controls missing. The destructor calls it before it deletes the bar.
    for (VXInfoBarControlView* c :
         {angleControlView_, gradientOpacityControlView_, static_cast<VXInfoBarControlView*>(opacityControl_),
          static_cast<VXInfoBarControlView*>(softnessControl_), static_cast<VXInfoBarControlView*>(radiusControl_),
          static_cast<VXInfoBarControlView*>(zoomView_)})
        if (c) c->hideSlider();
    // The zoom control pops a menu instead of a slider.
    if (zoomView_) zoomView_->zoomMenu()->hide();
}

void VXBrushControlController::setMiddleView(QWidget* view) {
    if (view == middleView_) return;
    // The old view is detached, not deleted, so it is no longer destroyed with the bar. One that
    // has since moved to another parent is left alone.
    if (middleView_ && view_ && middleView_->parentWidget() == view_) {
        middleView_->hide();
        middleView_->setParent(nullptr);
    }
    middleView_ = view;
    validateMiddleViewFrame();
    if (middleView_ && view_) {
        // Qt hides a widget when its parent changes and moves it to (0, 0), so it has to be shown
        // and placed again. From here on the bar deletes it as its parent. A null view just
        // removes the old one.
        middleView_->setParent(view_);
        middleView_->show();
        validateMiddleViewFrame();
    }
}

void VXBrushControlController::validateMiddleViewFrame() {
    if (!middleView_ || !view_) return;
    const double w = middleView_->width(), h = middleView_->height();
    // Centred first, then pushed left by any overlap. On a bar 1200 wide a 600-wide view would
    // span 300 to 900; the brush group starts at 730, so the view moves 170 left to 130. The
    // group's frame counts even while it is hidden, as the gradient group occupies the same place.
    double x = std::floor((view_->width() - w) / 2);
    const double y = std::floor((view_->height() - h) / 2);
    // Never over the brush controls.
    if (brushView_ && x + w > brushView_->x()) x -= x + w - brushView_->x();
    // y up in the bar: the top edge in Qt space is height - y - h.
    middleView_->setGeometry(int(x), int(view_->height() - y - h), int(w), int(h));
}

}  // namespace vx::ui
