/*
 * Connects the widget-free slider model to Qt: events are turned into y-up model coordinates and
 * fed to the model, whose frames, fill and texts are then copied onto the child views. The model's
 * callbacks forward states and actions to the owner slider, which may be null and also decides
 * whether input is accepted. layoutSubviews computes the frames, placeParts applies them, and
 * syncParts shows the thumb, fill and text; the model does not announce such changes, so syncParts
 * must follow whatever alters them. Typing uses a line edit that takes the place of the displayed
 * value while the model is editing.
 */
#include "ui/toolkit/slider/VXSliderView.h"

#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderBodyView.h"
#include "ui/toolkit/slider/VXSliderColorView.h"
#include "ui/toolkit/slider/VXSliderGradeView.h"
#include "ui/toolkit/slider/VXSliderTextField.h"
#include "ui/toolkit/slider/VXSliderThumbView.h"
#include "ui/toolkit/text/VXFloatQuaterFormatter.h"
#include "ui/toolkit/text/VXIntegerFormatter.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QValidator>

#include <cmath>
#include <cstdio>

namespace vx::ui {

namespace {

// The value field's keystroke check: "", "-" or a number of the field's format.
class SliderValueValidator final : public QValidator {
public:
    // The model is held by reference, so a change of value format applies from the next keystroke
    // on.
    SliderValueValidator(const VXSliderModel& model, QObject* parent) : QValidator(parent), model_(model) {}
    State validate(QString& input, int&) const override {
        const bool ok = model_.valueFormat() == 1 ? VXFloatQuaterFormatter::isPartialStringValid(input)
                                                  : VXIntegerFormatter::isPartialStringValid(input);
        // "" and "-" are accepted so that Return still ends the entry (which
        // then leaves the value as it was).
        return ok ? Acceptable : Invalid;
    }

private:
    const VXSliderModel& model_;
};

// The interface file's frames (model space of a 300 x 22 view).
constexpr double kFieldY = 3, kFieldHeight = 16;
constexpr double kTrackY = 8;
constexpr double kFontPixels = 11;

// A null widget fails all three casts and gives false, so having no focus widget counts as nobody
// typing.
bool isEditableText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return false;
}

}  // namespace

VXSliderView::VXSliderView(QWidget* parent) : VXView(parent) {
    resize(int(kWidth), int(kHeight));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont font = this->font();
    font.setPixelSize(int(kFontPixels));
    setFont(font);

    const QSizeF thumbSize = SkinProvider::shared()->sizeOf("slider_thumb");
    // The artwork decides the thumb size; 13 is the stand-by when the skin has no such image.
    model_.thumbWidth = thumbSize.isValid() ? thumbSize.width() : 13;
    model_.thumbHeight = thumbSize.isValid() ? thumbSize.height() : 13;
    const double trackHeight = [] {
        const QSizeF s = SkinProvider::shared()->sizeOf("slider_center");
        return s.isValid() ? s.height() : 6.0;
    }();
    model_.titleFrame = QRectF(0, kFieldY, kTitleWidth, kFieldHeight);
    const double trackX = kTitleWidth + 5;
    // The track takes what the title and the value leave over, with 5 points reserved on either
    // side of it.
    const double trackWidth = kWidth - trackX - kValueWidth - 5;
    model_.bodyFrame = QRectF(trackX, kTrackY, trackWidth, trackHeight);
    // The ticks start at the track's work frame, one point in, and occupy the strip below the
    // track.
    gradeFrame_ = QRectF(trackX + 1, 0, trackWidth, kTrackY - 1);
    model_.editableFrame = QRectF(trackX + trackWidth + 3, kFieldY, kValueWidth, kFieldHeight);
    displayFrame_ = model_.editableFrame.translated(-2, -1);
    backgroundFrame_ = QRectF(model_.editableFrame.x() + 2, kFieldY, kValueWidth - 2, kFieldHeight);

    // Both callbacks drop their call while there is no owner, so the view can be set up and laid
    // out before it is attached.
    model_.callbacks.stateChanged = [this](VXSliderGestureState s) {
        if (owner_) owner_->postStateChange(s);
    };
    model_.callbacks.action = [this] {
        if (owner_) owner_->sendEvent();
    };
    model_.callbacks.pointerHidden = [this](bool hidden) {
        // Override cursors form a stack in Qt. Ignoring a repeated request keeps one push to one
        // pop; a second push would leave the pointer blank after the drag.
        if (hidden == pointerHidden_) return;
        pointerHidden_ = hidden;
        if (hidden)
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    model_.callbacks.warpPointer = [](QPointF global) { QCursor::setPos(global.toPoint()); };

    // Stacked in drawing order; none of them takes the pointer, the view hit-tests.
    textLabel_ = new VXSliderTextField(this);
    body_ = new VXSliderBodyView(this);
    grade_ = new VXSliderGradeView(this);
    grade_->hide();
    valueBackground_ = new VXSliderColorView(this);
    valueBackground_->setColor(valueBackgroundColor());
    display_ = new VXSliderTextField(this);
    display_->setAlignment(Qt::AlignRight);
    editor_ = new QLineEdit(this);
    editor_->setFrame(false);
    editor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The editor is the validator's parent and deletes it.
    editor_->setValidator(new SliderValueValidator(model_, editor_));
    editor_->hide();
    // Qt sends editingFinished on Return and on loss of focus, so both commit the entry.
    QObject::connect(editor_, &QLineEdit::editingFinished, this, [this] { endTextEditing(); });
    thumb_ = new VXSliderThumbView(this);

    const auto mask = LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) |
                      LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown);
    // Acts only while a value is being typed. A click on something that takes no focus would not
    // end the entry by itself, so presses are watched here and compared in global coordinates,
    // since the event may belong to another widget.
    monitor_ = std::make_unique<LocalEventMonitor>(mask, [this](QObject*, QEvent* event) {
        if (!model_.isEditing()) return true;
        if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return true;
            cancelTextEditing();
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint local = editor_->mapFromGlobal(mouse->globalPosition().toPoint());
        if (!editor_->rect().contains(local)) endTextEditing();
        return true;
    });

    // What loading the interface file sets up.
    setInvertColors(false);
    setHighlighted(false);
    setShowsNotch(true);
    // The frames must exist before the thumb is placed, because setSliderValue works from the
    // track's work frame.
    layoutSubviews();
    model_.setSliderValue(0.5);
    syncParts();
}

VXSliderView::~VXSliderView() {
    // A view that goes away mid fine-tune must not leave the pointer hidden.
    model_.abandonGesture();
}

void VXSliderView::setOwnerSlider(VXSlider* owner) {
    owner_ = owner;
    syncFromOwner();
}

bool VXSliderView::acceptsEvents() const { return owner_ && owner_->acceptsInput(); }

// The owner's state can change without notice, so the mouse press, move and release handlers and
// both key handlers call this before they use the model.
void VXSliderView::syncFromOwner() { model_.enabled = acceptsEvents(); }

void VXSliderView::syncParts() {
    // The thumb view reaches kImageY below the model's thumb frame and is that much taller, which
    // puts the image, drawn kImageY up, exactly on the frame.
    thumb_->setModelFrame(QRectF(model_.thumbX, model_.thumbY - VXSliderThumbView::kImageY, model_.thumbWidth,
                                 model_.thumbHeight + VXSliderThumbView::kImageY));
    thumb_->setHighlighted(model_.thumbHeld());
    body_->setSliderDefaultValueNormalized(model_.fillStart());
    body_->setSliderValue(model_.sliderValue());
    body_->update();
    display_->setStringValue(model_.displayText());
}

void VXSliderView::setValue(double v) {
    model_.setValue(v);
    syncParts();
}

void VXSliderView::setValueFormat(int format) {
    if (format == model_.valueFormat()) return;
    model_.setValueFormat(format);
    // Only the text is rewritten. A value of 3.25 switched to whole numbers shows 3 but is still
    // 3.25.
    model_.setLabelValue(float(model_.value()));
    syncParts();
}

void VXSliderView::setLabel(const QString& label) {
    label_ = label;
    textLabel_->setStringValue(label);
    body_->setLabel(label);
    // This resizes the label at once; the model's title frame follows in the next layout, which
    // measures the text again.
    if (sizeToFit_) textLabel_->sizeToFit();
    setNeedsLayout();
    body_->update();
}

void VXSliderView::setGradientColors(const std::vector<QColor>& colors) {
    if (colors == body_->colors()) return;
    body_->setColors(colors);
    body_->update();
}

const std::vector<QColor>& VXSliderView::gradientColors() const { return body_->colors(); }

void VXSliderView::setShowsValueWithColor(bool shows) {
    body_->setShowsValueWithColor(shows);
    body_->update();
}

void VXSliderView::setShowsNotch(bool shows) {
    body_->setShowsNotch(shows);
    body_->update();
}

bool VXSliderView::showsNotch() const { return body_->showsNotch(); }

// Once there is an owner, each layout sets this again from the owner's showGrade(), so a lasting
// change has to be made there.
void VXSliderView::setShowGrade(bool shows) {
    showGrade_ = shows;
    grade_->setVisible(shows);
}

void VXSliderView::setScale(double scale) {
    body_->setBackingScaleFactor(scale);
    body_->update();
}

// A request to highlight is honoured only with highlighting enabled and an enabled owner;
// otherwise it clears the highlight. The value background stays in place and is shown or hidden
// through its alpha.
void VXSliderView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted && highlightingEnabled_ && owner_ && owner_->isSliderEnabled();
    applyTextColors();
    valueBackground_->setAlphaValue(highlighted_ ? 1.0 : 0.0);
}

void VXSliderView::applyTextColors() {
    const QColor color = highlighted_ ? highlightedTextColor_ : normalTextColor_;
    textLabel_->setTextColor(color);
    display_->setTextColor(color);
}

void VXSliderView::applyShadow(bool shadow) {
    textLabel_->setShadow(shadow);
    display_->setShadow(shadow);
}

// Replaces both text colours, including ones set through setNormalTextColor or
// setHighlightedTextColor, so custom colours have to be set afterwards. Light text gets the
// shadow, black text does not.
void VXSliderView::setInvertColors(bool invert) {
    invertColors_ = invert;
    normalTextColor_ = invert ? QColor(Qt::black) : QColor(117, 117, 117);
    highlightedTextColor_ = invert ? QColor(Qt::black) : QColor(Qt::white);
    applyShadow(!invert);
    setHighlighted(highlighted_);
}

void VXSliderView::setEnableShadow(bool enable) {
    if (enable == enableShadow_) return;
    enableShadow_ = enable;
    applyShadow(enable);
}

void VXSliderView::setNormalTextColor(const QColor& color) {
    // An invalid colour brings back the standard grey.
    normalTextColor_ = color.isValid() ? color : QColor(117, 117, 117);
    applyTextColors();
}

void VXSliderView::setHighlightedTextColor(const QColor& color) {
    highlightedTextColor_ = color.isValid() ? color : QColor(Qt::white);
    applyTextColors();
}

QFont VXSliderView::titleFont() const { return textLabel_->font(); }

void VXSliderView::setTitleFont(const QFont& font) {
    if (font == textLabel_->font()) return;
    textLabel_->setFont(font);
    display_->setFont(font);
    editor_->setFont(font);
    if (sizeToFit_) {
        // The label is resized before its width is read, or the title frame would keep the width
        // of the old font.
        textLabel_->sizeToFit();
        model_.titleFrame.setWidth(textLabel_->width());
    }
    setNeedsLayout();
}

void VXSliderView::setSizeToFit(bool fit) {
    if (fit == sizeToFit_) return;
    sizeToFit_ = fit;
    // Switching it on measures the title at once; switching it off keeps the width reached so far.
    if (fit) {
        model_.titleFrame.setWidth(textLabel_->fittingWidth());
        placeParts();
    }
    setNeedsLayout();
}

Qt::Alignment VXSliderView::valueLabelAlignment() const { return editor_->alignment() & Qt::AlignHorizontal_Mask; }

void VXSliderView::setValueLabelAlignment(Qt::Alignment alignment) {
    alignment &= Qt::AlignHorizontal_Mask;
    // Replacing the alignment would lose the vertical centring, so it is added back for the line
    // edit. The display field centres vertically by itself.
    editor_->setAlignment(alignment | Qt::AlignVCenter);
    display_->setAlignment(alignment);
}

void VXSliderView::setTextLabelOffset(QPointF offset) {
    if (offset == textLabelOffset_) return;
    textLabelOffset_ = offset;
    // The offset is subtracted, so a positive one moves the title left and down in y-up space.
    model_.titleFrame.translate(-offset);
    placeParts();
}

void VXSliderView::setValueLabelOffset(QPointF offset) {
    if (offset == valueLabelOffset_) return;
    valueLabelOffset_ = offset;
    model_.editableFrame.translate(-offset);
    backgroundFrame_.translate(-offset);
    // The background grows to stay around the shifted text. From no offset, a y of 1 moves it from
    // 3 to 2 and makes it 18 high instead of 16, one point more on either side.
    backgroundFrame_.setHeight(backgroundFrame_.height() + std::floor(2 * offset.y()));
    placeParts();
}

void VXSliderView::setMaximizeSliderRange(bool maximize) {
    maximizeSliderRange_ = maximize;
    setNeedsLayout();
}

QSizeF VXSliderView::fittingSize() const {
    // The 10 is the two gaps of 5 that layoutSubviews reserves around the track.
    return QSizeF(model_.titleFrame.width() + model_.bodyFrame.width() + model_.editableFrame.width() + 10, height());
}

QRectF VXSliderView::gradeFrame() const { return gradeFrame_; }

void VXSliderView::placeParts() {
    textLabel_->setModelFrame(model_.titleFrame);
    body_->setModelFrame(model_.bodyFrame);
    grade_->setModelFrame(gradeFrame_);
    valueBackground_->setModelFrame(backgroundFrame_);
    display_->setModelFrame(displayFrame_);
    // The line edit is a plain Qt widget without a model frame, so its rectangle is converted and
    // rounded to whole pixels here.
    editor_->setGeometry(qtRectFromModel(model_.editableFrame).toRect());
}

// Settles the widths of title and value first, then gives the track what remains, and last moves
// the value frames behind the track. That order matters, since each step reads the frames set
// before it.
void VXSliderView::layoutSubviews() {
    if (sizeToFit_) model_.titleFrame.setWidth(textLabel_->fittingWidth());
    model_.setLabelValue(float(model_.value()));
    if (owner_) setShowGrade(owner_->showGrade());

    if (maximizeSliderRange_ && owner_) {
        double tw = textLabel_->widthOfText(label_);
        // A text width given by the owner replaces the measured one.
        if (owner_->textWidth() != kUnsetTextWidth) tw = owner_->textWidth();
        char buffer[64];
        if (model_.valueFormat() == 1)
            std::snprintf(buffer, sizeof buffer, "%0.2f", owner_->maxValue());
        else
            std::snprintf(buffer, sizeof buffer, "%d", int(owner_->maxValue()));
        QString widest = QString::fromLatin1(buffer);
        // Three spaces reserve room for the plus sign and its gap, which the formatted maximum
        // does not contain.
        if (model_.showsPlusSign) widest.prepend(QStringLiteral("   "));
        double vw = display_->widthOfText(widest);
        vw = std::floor(vw + 7);
        tw = std::floor(tw + 7);
        model_.titleFrame.setWidth(tw);
        // The display and background shrink by the same amount as the value frame, so their
        // differences in width survive. A second layout with the same texts loses 0 and changes
        // nothing.
        const double lost = model_.editableFrame.width() - vw;
        model_.editableFrame.setWidth(vw);
        displayFrame_.setWidth(displayFrame_.width() - lost);
        backgroundFrame_.setWidth(backgroundFrame_.width() - lost);
    }
    if (owner_ && owner_->showOnlyBody()) {
        // With both texts at width 0, the track takes the whole view except the two gaps.
        model_.titleFrame.setWidth(0);
        model_.editableFrame.setWidth(0);
        displayFrame_.setWidth(0);
        backgroundFrame_.setWidth(0);
    }

    const QRectF bounds(0, 0, width(), height());
    // Kept to tell whether the track really moved. Placing the thumb again rounds it to a whole
    // point, which would discard the fractions a fine-tune drag has gathered.
    const double oldWorkX = model_.workX(), oldWorkWidth = model_.workWidth();
    // The thumb is placed again from the value, not from where it stood: a
    // track squeezed to nothing (a cell laid out before it has its width) has
    // no position left to keep.
    const double range = model_.maxValue - model_.minValue;
    const double position = range > 0 ? (model_.value() - model_.minValue) / range : model_.sliderValue();
    const double trackX = model_.titleFrame.x() + model_.titleFrame.width() + 5;
    // The spare width, negative when the parts do not fit. In a view 300 wide with trackX 85, a
    // track of 150 and a value of 40, it is 20 and the track becomes 170.
    const double room = bounds.width() - (trackX + model_.bodyFrame.width() + model_.editableFrame.width() + 5);
    model_.bodyFrame = QRectF(trackX, model_.bodyFrame.y(), std::max(0.0, model_.bodyFrame.width() + room),
                              model_.bodyFrame.height());
    // The grade started with the track's width and takes the same change, so the two stay equally
    // wide.
    gradeFrame_ = QRectF(trackX + 1, gradeFrame_.y(), std::max(0.0, gradeFrame_.width() + room), gradeFrame_.height());
    model_.editableFrame.moveLeft(trackX + model_.bodyFrame.width() + 3 + valueLabelOffset_.x());
    displayFrame_.moveTopLeft(model_.editableFrame.topLeft() + QPointF(-2, -1));
    // The value offset is taken out again here, so the background stays 5 points behind the track
    // while the text shifts.
    backgroundFrame_.moveLeft(model_.editableFrame.x() + 2 - valueLabelOffset_.x());
    model_.viewBounds = bounds;
    // Centred on the track and moved down to a whole point: a 13-point thumb on a track centred at
    // 11 gets 4, not 4.5.
    model_.thumbY = std::floor(model_.bodyFrame.center().y() - model_.thumbHeight * 0.5);
    // The thumb keeps its position in a track that changed its width.
    if (oldWorkX != model_.workX() || oldWorkWidth != model_.workWidth()) model_.setSliderValue(position);
    placeParts();
    syncParts();
    resetCursorRects();
}

// Has to run again whenever the frames, the thumb grip or the input state change. While the thumb
// is held the owner's sliding cursor covers the whole view, since the pointer may leave the track
// during the drag.
void VXSliderView::resetCursorRects() {
    cursorRects_.clear();
    if (!acceptsEvents()) return;
    const QRectF bounds(0, 0, width(), height());
    if (model_.thumbHeld() && owner_)
        cursorRects_.add(bounds, owner_->slidingCursorObject());
    else if (model_.fineTuneEnabled && isVisible())
        cursorRects_.add(model_.editableFrame, QCursor(Qt::SizeHorCursor));
    else if (isVisible())
        cursorRects_.add(bounds, QCursor(Qt::ArrowCursor));
}

void VXSliderView::beginTextEditing() {
    // The entry may have been started by the model during a mouse event, or it starts here; only a
    // refusal by the model ends the call.
    if (!model_.isEditing() && !model_.beginTextEditing()) return;
    // The displayed text is no use here, because the space after its sign would not be a plain
    // number.
    editor_->setText(model_.editableText());
    display_->hide();
    editor_->show();
    editor_->setFocus();
    editor_->selectAll();
}

// Hiding the editor or clearing its focus can fire editingFinished and enter this method again.
// The text is therefore read first, and the model ends an entry only once, so a late second call
// does nothing.
void VXSliderView::endTextEditing() {
    if (!model_.isEditing()) return;
    const QString typed = editor_->text();
    editor_->hide();
    display_->show();
    if (QWidget* focus = QApplication::focusWidget(); focus == editor_) editor_->clearFocus();
    model_.endTextEditing(typed);
    syncParts();
}

void VXSliderView::cancelTextEditing() {
    if (!model_.isEditing()) return;
    editor_->hide();
    display_->show();
    model_.cancelTextEditing();
    syncParts();
}

void VXSliderView::afterInput(QPointF point) {
    // The model only notes that an entry has begun. A hidden editor means the line edit has yet to
    // be opened for it; a visible one keeps what has been typed.
    if (model_.isEditing() && editor_->isHidden()) beginTextEditing();
    syncParts();
    resetCursorRects();
    cursorRects_.apply(*this, point);
}

void VXSliderView::mousePressEvent(QMouseEvent* event) {
    syncFromOwner();
    if (event->button() != Qt::LeftButton || !model_.enabled) return;
    const int count = clicks_.press(*event);
    const QPointF p = modelPointFromQt(event->position());
    model_.mouseDown(p, event->globalPosition(), count);
    afterInput(p);
}

// Qt sends this event in place of the second press. Without passing it on, the model would miss
// that press and the double click that resets the value would not work.
void VXSliderView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void VXSliderView::mouseMoveEvent(QMouseEvent* event) {
    syncFromOwner();
    const QPointF p = modelPointFromQt(event->position());
    // Mouse tracking also delivers moves without a button; those only update the cursor.
    if (!(event->buttons() & Qt::LeftButton) || !model_.enabled) {
        resetCursorRects();
        cursorRects_.apply(*this, p);
        return;
    }
    model_.mouseDragged(p, event->globalPosition());
    afterInput(p);
}

void VXSliderView::mouseReleaseEvent(QMouseEvent* event) {
    syncFromOwner();
    if (event->button() != Qt::LeftButton || !model_.enabled) return;
    const QPointF p = modelPointFromQt(event->position());
    // A release event carries no click count, so the one from the press is used.
    model_.mouseUp(p, clicks_.clickCount());
    afterInput(p);
}

void VXSliderView::keyPressEvent(QKeyEvent* event) {
    syncFromOwner();
    const QString text = event->text();
    if (text.size() == 1 && model_.keyDown(text.at(0))) {
        syncParts();
        return;
    }
    // Keys the slider does not use go on to the parent widget.
    event->ignore();
}

void VXSliderView::keyReleaseEvent(QKeyEvent* event) {
    syncFromOwner();
    // X11 repeats send a release before every repeated press; only the real one ends the step.
    if (event->isAutoRepeat()) return;
    const QString text = event->text();
    if (text.size() == 1 && model_.keyUp(text.at(0))) {
        syncParts();
        return;
    }
    event->ignore();
}

void VXSliderView::enterEvent(QEnterEvent* event) {
    setHighlighted(true);
    // Taking the focus on hover lets plus and minus work without a click, but not while the user
    // is typing in an editable text field.
    if (!isEditableText(QApplication::focusWidget())) setFocus();
    resetCursorRects();
    cursorRects_.apply(*this, modelPointFromQt(event->position()));
}

void VXSliderView::leaveEvent(QEvent*) {
    setHighlighted(false);
    resetCursorRects();
}

void VXSliderView::showEvent(QShowEvent* event) {
    VXView::showEvent(event);
    // The owner sets range, default and value before the slider is first
    // shown; a value that equalled the old one placed nothing, so the first
    // showing places the thumb for the value in the range as it is now.
    if (didLayoutSublayers_) return;
    didLayoutSublayers_ = true;
    // An empty range divides by zero and puts the thumb at the left end.
    double position = (model_.value() - model_.minValue) / (model_.maxValue - model_.minValue);
    if (!std::isfinite(position)) position = 0;
    model_.setSliderValue(position);
    model_.setLabelValue(float(model_.value()));
    syncParts();
    resetCursorRects();
}

}  // namespace vx::ui
