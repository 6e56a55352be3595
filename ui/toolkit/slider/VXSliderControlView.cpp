/*
 * Shows a caption, a value text and a drop-down button, and opens a panel with a VXSlider over the
 * window's content. A change in that slider goes through sliderChanged into the model and the
 * value text, then out as the control's left action. An event monitor accompanies the panel and
 * closes it on Escape or on a press outside. The parts' frames are kept in model space, and
 * placeParts, which needs laidOutWidth_ to match the width, turns them into widget geometry.
 */
#include "ui/toolkit/slider/VXSliderControlView.h"

#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/infobar/VXInfoBarControlEditField.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>

#include <cmath>

namespace vx::ui {

namespace {

// The interface file's frames (model space of a 120 x 20 control).
constexpr double kFontPixels = 11;
constexpr double kFieldHeight = 14;
// Across the 120 points: caption 0 to 62, value area 66 to 104, button 106 to 118.
const QRectF kCaption(0, 2, 62, 16);
const QRectF kBackground(66, 2, 38, 16);
const QRectF kDropdown(106, 4, 12, 12);

// Where the panel goes: the window's central widget, else the window itself.
QWidget* contentViewOf(QWidget* w) {
    // In a main window the central widget keeps the panel clear of tool bars and the status bar.
    QWidget* window = w->window();
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
    return window;
}

}  // namespace

VXSliderControlView::VXSliderControlView(QWidget* parent) : VXCellView(parent) {
    resize(int(kWidth), int(kHeight));
    setMouseTracking(true);
    QFont font = this->font();
    font.setPixelSize(int(kFontPixels));
    setFont(font);

    background_ = new VXButton(this);
    background_->setThreePartNames("button", "button");
    background_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = new QLabel(this);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setStyleSheet("QLabel { background: transparent; color: #d2d2d2; }");
    field_ = new VXInfoBarControlEditField(this);
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field_->setStyleSheet("QLineEdit { background: transparent; color: #d2d2d2; }");
    // Only the info-bar controls let the value be typed.
    field_->setReadOnly(true);
    field_->setFocusPolicy(Qt::NoFocus);
    field_->setText(model_.label());
    dropdown_ = new VXButton(this);
    dropdown_->setPictogram(SkinProvider::shared()->image("dropdown_arrow", devicePixelRatioF()));
    dropdown_->setTarget(this);
    dropdown_->setAction(VXSelector<VXAbstractButton>::of(&VXSliderControlView::dropdownClicked));

    captionFrame_ = kCaption;
    backgroundFrame_ = kBackground;
    dropdownFrame_ = kDropdown;
    // Set before layoutValueArea, whose placeParts would otherwise see a changed width and shift
    // the frames.
    laidOutWidth_ = kWidth;
    layoutValueArea();
}

VXSliderControlView::~VXSliderControlView() {
    // The panel lives in the window, not in the control: it goes with it.
    hideSlider();
}

// Null while no panel is open; buttonPressed stores a VXSlider here, which makes the cast valid.
VXSlider* VXSliderControlView::slider() const { return static_cast<VXSlider*>(slider_.data()); }
VXBackgroundView* VXSliderControlView::panel() const { return static_cast<VXBackgroundView*>(panel_.data()); }

void VXSliderControlView::dropdownClicked(VXAbstractButton*) { buttonPressed(); }

void VXSliderControlView::setMinValue(double min, double max, double defaultValue) {
    // Only stored: buttonPressed hands the range to the slider when it builds the next panel.
    model_.minValue = min;
    model_.maxValue = max;
    model_.defaultValue = defaultValue;
}

void VXSliderControlView::setTitle(const QString& title) { title_->setText(title); }

void VXSliderControlView::setValue(double value) {
    // During a gesture the thumb is left to the user, and only the text follows the value.
    if (VXSlider* s = slider(); s && s->state() == VXSliderGestureState::Idle) s->setValue(value);
    setLabelValue(value);
}

void VXSliderControlView::setLabelValue(double value) {
    model_.setLabelValue(value);
    field_->setText(model_.label());
}

void VXSliderControlView::setSpecialSymbol(const QString& symbol) {
    if (symbol == model_.specialSymbol) return;
    model_.specialSymbol = symbol;
    // Formats the same value again, now with the new symbol; adjustSize then makes room for it.
    setLabelValue(value());
    adjustSize();
}

void VXSliderControlView::setSlidingCursor(const QCursor& cursor) {
    slidingCursor_ = cursor;
    if (VXSlider* s = slider()) s->setSlidingCursor(cursor);
}

// Fits the caption to its title and changes the control's width by the same amount. A caption of
// 62 and a title 70.3 wide give 71 + 4 = 75, so a control of 120 becomes 133 and the parts on the
// right move by 13.
void VXSliderControlView::sizeToFit() {
    const double w0 = captionFrame_.width();
    const double fitted = std::ceil(QFontMetricsF(title_->font()).horizontalAdvance(title_->text())) + 4;
    captionFrame_.setWidth(fitted);
    const double newWidth = width() - (w0 - fitted);
    resize(int(std::round(newWidth)), height());
    placeParts();
}

void VXSliderControlView::adjustSize() {
    // The order matters: this widens the value area at the caption's cost, and sizeToFit then
    // gives the caption its width back by widening the control. With 8 extra, the caption goes
    // from 62 to 54; if its title needs 75, the control grows by 21, and the gap of 4 before the
    // value area is kept.
    layoutValueArea();
    sizeToFit();
}

void VXSliderControlView::layoutValueArea() {
    // Applied once per symbol: a symbol set again does not widen the area again.
    const double e = model_.extraWidth();
    // Just the difference from the width already applied; it is negative when the new symbol needs
    // less room.
    const double delta = e - appliedExtraWidth_;
    appliedExtraWidth_ = e;
    backgroundFrame_.adjust(-delta, 0, 0, 0);
    // A value area 16 high and a field of 14 give an inset of 1 above and below.
    const double inset = std::ceil((backgroundFrame_.height() - kFieldHeight) / 2);
    fieldFrame_ = backgroundFrame_.adjusted(0, inset, 0, -inset).translated(2, 0);
    captionFrame_.setWidth(std::max(0.0, captionFrame_.width() - delta));
    placeParts();
}

void VXSliderControlView::layoutSubviews() {
    VXCellView::layoutSubviews();
    // The value area and the button keep their distance to the right edge.
    const double dx = width() - laidOutWidth_;
    // Updated before placeParts, which would otherwise call back into this method without end.
    laidOutWidth_ = width();
    backgroundFrame_.translate(dx, 0);
    fieldFrame_.translate(dx, 0);
    dropdownFrame_.translate(dx, 0);
    placeParts();
}

void VXSliderControlView::placeParts() {
    // The width has changed without a layout yet: layoutSubviews shifts the frames first and then
    // comes back here with equal widths.
    if (double(width()) != laidOutWidth_) return layoutSubviews();
    title_->setGeometry(qtRectFromModel(captionFrame_).toRect());
    background_->setGeometry(qtRectFromModel(backgroundFrame_).toRect());
    field_->setGeometry(qtRectFromModel(fieldFrame_).toRect());
    dropdown_->setGeometry(qtRectFromModel(dropdownFrame_).toRect());
}

void VXSliderControlView::buttonPressed() {
    // An open panel goes first, so the control has one panel at most.
    hideSlider();
    QWidget* content = contentViewOf(this);
    const auto skins = SkinProvider::shared();
    const QSizeF panelSize = skins->sizeOf(kPanelImage);
    // No panel without its image, or when the control is itself the content and has nothing around
    // it to hold one.
    if (!content || content == this || !panelSize.isValid()) return;

    auto* panel = new VXBackgroundView(content);
    panel->resize(int(panelSize.width()), int(panelSize.height()));
    panel->setBackgroundImage(skins->image(kPanelImage, devicePixelRatioF()));
    auto* slider = new VXSlider(panel);
    slider->setMinValue(model_.minValue);
    slider->setMaxValue(model_.maxValue);
    // After the range, because setDefaultValue derives the notch from it.
    slider->setDefaultValue(model_.defaultValue);
    slider->setValue(value());
    slider->setModelFrame(VXInfoBarValueModel::sliderFrame(panelSize, slider->height()));
    // Connected after setValue, so the starting value cannot reach sliderChanged as if it were a
    // user's change.
    slider->setTarget(VXAction<VXSlider>::to(static_cast<VXSliderControlView*>(this), &VXSliderControlView::sliderChanged));
    slider->setShowOnlyBody(true);
    slider->setSlidingCursor(slidingCursor_);

    const QPoint bottomLeft = mapTo(content, QPoint(0, height()));
    // Qt counts y from the top, model space from the bottom: with content 600 high and the
    // control's lower edge at 560, the origin's y is 40.
    const QPointF origin(bottomLeft.x(), content->height() - bottomLeft.y());
    panel->setModelFrame(VXInfoBarValueModel::panelFrame(origin, width(), panelSize));
    panel->show();
    panel->raise();
    panel_ = panel;
    slider_ = slider;

    const auto mask = LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) |
                      LocalEventMonitor::maskOf(LocalEventMonitor::RightMouseDown) |
                      LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown);
    // The handler holds a guarded pointer, so it can tell when the control has been deleted. It
    // returns true to let an event go on and false to stop it.
    QPointer<VXSliderControlView> self(this);
    panelMonitor_ = std::make_unique<LocalEventMonitor>(mask, [self](QObject*, QEvent* event) {
        if (!self || !self->panel_) return true;
        if (event->type() == QEvent::KeyPress) {
            // Other keys go on to their receiver with the panel still open.
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return true;
            self->hideSlider();
            return false;
        }
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse) return true;
        QWidget* holder = self->panel_->parentWidget();
        const QPoint global = mouse->globalPosition().toPoint();
        const QPoint inHolder = holder->mapFromGlobal(global);
        // Converted to the panel frame's space, with y from the bottom, before closesPanel
        // compares the two.
        const QPointF point(inHolder.x(), holder->height() - inHolder.y());
        if (!VXInfoBarValueModel::closesPanel(self->panel()->modelFrame(), point)) return true;
        VXButton* button = self->dropdown_;
        // Worked out before hideSlider, which drops the monitor holding this handler; the return
        // then needs nothing but this local.
        const bool onButton = button->rect().contains(button->mapFromGlobal(global));
        self->hideSlider();
        // A click on the drop-down button closes the panel without opening it again.
        return !onButton;
    });
}

void VXSliderControlView::sliderChanged(VXSlider* slider) {
    if (!slider) return;
    // Stored before the action is sent, so a receiver that reads the control finds the new value.
    setLabelValue(slider->value());
    sendLeftAction();
}

void VXSliderControlView::hideSlider() {
    if (!panel_) {
        // The panel may already have gone with its window, and the monitor still has to stop.
        panelMonitor_.reset();
        return;
    }
    // Later: the panel's own slider may be what is calling (its action, its event).
    QWidget* panel = panel_.data();
    // Cleared at once, although the widget lives on until the event loop deletes it: slider() and
    // panel() then report none, and buttonPressed can build a new panel right away.
    panel_ = nullptr;
    slider_ = nullptr;
    panel->hide();
    panel->deleteLater();
    panelMonitor_.reset();
}

}  // namespace vx::ui
