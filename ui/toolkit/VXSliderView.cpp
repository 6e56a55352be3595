/*
 * Connects a slider model to Qt: events are turned into model coordinates and passed in, and the
 * model answers through callbacks that report to the owner or control the pointer. The model holds
 * the value, the gesture and the frames, which layout computes and painting reads back through the
 * model-to-Qt conversions. Typing a value uses a child line edit that is shown only during the
 * entry and must stay in step with the model's editing state. Each pointer and key handler first
 * refreshes the model's enabled flag from the owner.
 */
#include "ui/toolkit/VXSliderView.h"

#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/SkinProvider.h"
#include "ui/toolkit/ThreePartDrawing.h"
#include "ui/toolkit/VXFloatQuaterFormatter.h"
#include "ui/toolkit/VXIntegerFormatter.h"
#include "ui/toolkit/VXSlider.h"
#include "ui/toolkit/VXSliderDrawing.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QValidator>

#include <cmath>

namespace vx::ui {

namespace {

// The value field's keystroke check: "", "-" or a number of the field's format.
class SliderValueValidator final : public QValidator {
public:
    // Refers to the view's own model instead of copying the format, so a changed format applies
    // from the next keystroke.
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

constexpr double kTitleWidth = 80;
constexpr double kEditableWidth = 40;
constexpr double kFieldY = 3, kFieldHeight = 16;
constexpr double kTrackY = 8;

// Read-only fields do not count, as no typing would be interrupted there. Null, when nothing has
// the focus, gives false because qobject_cast passes null through.
bool isEditableText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return false;
}

void drawShadowedText(QPainter& p, const QRectF& r, int flags, const QString& text, const QColor& color, bool shadow) {
    // The black copy, one unit right and down, goes first so that the coloured text lies over it.
    if (shadow) {
        p.setPen(Qt::black);
        p.drawText(r.translated(1, 1), flags, text);
    }
    p.setPen(color);
    p.drawText(r, flags, text);
}

}  // namespace

VXSliderView::VXSliderView(QWidget* parent) : VXView(parent) {
    resize(int(kWidth), int(kHeight));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const QSizeF thumb = SkinProvider::shared()->sizeOf("slider_thumb");
    // Falls back to a 13 by 13 thumb when the skin has no size for it, so the geometry still
    // works.
    model_.thumbWidth = thumb.isValid() ? thumb.width() : 13;
    model_.thumbHeight = thumb.isValid() ? thumb.height() : 13;
    model_.titleFrame = QRectF(0, kFieldY, kTitleWidth, kFieldHeight);
    // The callbacks are installed before an owner exists, so those that report to it check for
    // null.
    model_.callbacks.stateChanged = [this](std::int8_t s) {
        if (owner_) owner_->postStateChange(s);
    };
    model_.callbacks.action = [this] {
        if (owner_) owner_->sendEvent();
    };
    model_.callbacks.pointerHidden = [this](bool hidden) {
        // Qt keeps override cursors on a stack, and each one set needs exactly one restore.
        // Dropping repeated calls keeps the two in balance.
        if (hidden == pointerHidden_) return;
        pointerHidden_ = hidden;
        if (hidden)
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    model_.callbacks.warpPointer = [](QPointF global) { QCursor::setPos(global.toPoint()); };

    editor_ = new QLineEdit(this);
    editor_->setFrame(false);
    editor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor_->setValidator(new SliderValueValidator(model_, editor_));
    editor_->hide();
    // Qt emits this on Return and also when the field loses the focus, so both end the entry.
    QObject::connect(editor_, &QLineEdit::editingFinished, this, [this] { endTextEditing(); });

    const auto mask = LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) |
                      LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown);
    monitor_ = std::make_unique<LocalEventMonitor>(mask, [this](QObject*, QEvent* event) {
        // The monitor exists as long as the view does, so outside an entry it has to leave events
        // alone.
        if (!model_.isEditing()) return true;
        if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return true;
            cancelTextEditing();
            return false;
        }
        // The mask asks only for left presses and key presses, so what is not a key press here is
        // a mouse event.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The click may be meant for another widget, whose local coordinates would mean nothing
        // here, so the global position is mapped into the field.
        const QPoint local = editor_->mapFromGlobal(mouse->globalPosition().toPoint());
        if (!editor_->rect().contains(local)) endTextEditing();
        return true;
    });
    // Must come before the thumb is placed, as it computes the track that the thumb is placed on.
    layoutSubviews();
    model_.setSliderValue(0.5);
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

// The owner can stop accepting input without telling the view, for instance when its represented
// object dies, so the handlers call this before they look at the flag.
void VXSliderView::syncFromOwner() { model_.enabled = acceptsEvents(); }

void VXSliderView::setValue(double v) {
    model_.setValue(v);
    update();
}

void VXSliderView::setValueFormat(int format) {
    if (format == model_.valueFormat()) return;
    model_.setValueFormat(format);
    // Sets the label from the unchanged value again, so that it follows the new format.
    model_.setLabelValue(float(model_.value()));
    update();
}

void VXSliderView::setLabel(const QString& label) {
    label_ = label;
    update();
}

void VXSliderView::setGradientColors(const std::vector<QColor>& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    update();
}

void VXSliderView::setShowsValueWithColor(bool shows) {
    showsValueWithColor_ = shows;
    update();
}

void VXSliderView::setShowsNotch(bool shows) {
    showsNotch_ = shows;
    update();
}

void VXSliderView::setShowGrade(bool shows) {
    showGrade_ = shows;
    update();
}

void VXSliderView::setHighlighted(bool highlighted) {
    // Decided at the moment of the call: needs highlighting switched on and an enabled owner.
    // Without an owner the view is never highlighted.
    highlighted_ = highlighted && highlightingEnabled_ && owner_ && owner_->isSliderEnabled();
    update();
}

void VXSliderView::setInvertColors(bool invert) {
    invertColors_ = invert;
    // Inverted, both colours are black, so hovering no longer changes the text colour; drawRect()
    // also leaves out the shadow.
    normalTextColor_ = invert ? QColor(Qt::black) : QColor(117, 117, 117);
    highlightedTextColor_ = invert ? QColor(Qt::black) : QColor(Qt::white);
    update();
}

QRectF VXSliderView::gradeFrame() const {
    // The strip beside the track in model space: with the track at y 8 it covers 0 to 7.
    return QRectF(model_.bodyFrame.x() + 1, 0, model_.bodyFrame.width(), model_.bodyFrame.y() - 1);
}

void VXSliderView::layoutSubviews() {
    const double trackX = model_.titleFrame.right() + 5;
    const double trackHeight = [] {
        const QSizeF s = SkinProvider::shared()->sizeOf("slider_center");
        return s.isValid() ? s.height() : 6.0;
    }();
    // Read before the frames change, so that the thumb can be put back at the same fraction of the
    // new track.
    const double oldWorkX = model_.workX(), oldWorkWidth = model_.workWidth();
    const double position = model_.sliderValue();
    model_.viewBounds = QRectF(0, 0, width(), height());
    // At the default width of 300 the title ends at 80, the track starts at 85 and is 300 - (85 +
    // 40 + 5) = 170 wide, and the value field runs from 258 to 298. Below a width of 130 the track
    // shrinks to 0 instead of going negative.
    model_.bodyFrame = QRectF(trackX, kTrackY, std::max(0.0, width() - (trackX + kEditableWidth + 5)), trackHeight);
    model_.editableFrame = QRectF(model_.bodyFrame.right() + 3, kFieldY, kEditableWidth, kFieldHeight);
    // Rounded down to a whole unit: a track of height 6 at y 8 has its centre at 11, and a thumb
    // 13 high then starts at 4.5, which becomes 4.
    model_.thumbY = std::floor(model_.bodyFrame.center().y() - model_.thumbHeight * 0.5);
    // An unchanged work area leaves the thumb alone, so a layout for another reason does not place
    // it again.
    if (oldWorkX != model_.workX() || oldWorkWidth != model_.workWidth()) model_.setSliderValue(position);
    editor_->setGeometry(qtRectFromModel(model_.editableFrame).toRect());
}

void VXSliderView::beginTextEditing() {
    // The model may already be editing after a mouse event, in which case only the field has to be
    // shown. Otherwise the model is asked to begin and may refuse.
    if (!model_.isEditing() && !model_.beginTextEditing()) return;
    editor_->setText(model_.editableText());
    editor_->show();
    editor_->setFocus();
    // With everything selected, the first typed character replaces the old number.
    editor_->selectAll();
    update();
}

void VXSliderView::endTextEditing() {
    // Return, a lost focus and a click outside can all lead here for one entry; once the model has
    // left editing, further calls do nothing.
    if (!model_.isEditing()) return;
    const QString typed = editor_->text();
    editor_->hide();
    if (QWidget* focus = QApplication::focusWidget(); focus == editor_) editor_->clearFocus();
    model_.endTextEditing(typed);
    update();
}

void VXSliderView::cancelTextEditing() {
    if (!model_.isEditing()) return;
    editor_->hide();
    model_.cancelTextEditing();
    update();
}

void VXSliderView::afterInput() {
    // A model that is editing while the field is still hidden means that the mouse event just
    // handled started an entry.
    if (model_.isEditing() && editor_->isHidden()) beginTextEditing();
    if (owner_) {
        if (model_.thumbHeld())
            setCursor(owner_->slidingCursor());
        else
            setCursor(Qt::ArrowCursor);
    }
    update();
}

void VXSliderView::mousePressEvent(QMouseEvent* event) {
    syncFromOwner();
    if (event->button() != Qt::LeftButton || !model_.enabled) return;
    // The count is kept by the view's own counter, and the release passes the same count on to the
    // model.
    const int count = clicks_.press(*event);
    model_.mouseDown(modelPointFromQt(event->position()), event->globalPosition(), count);
    afterInput();
}

// Qt sends the second press of a double click as this event instead of a press. Without forwarding
// it, the counter and the model would miss that press.
void VXSliderView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void VXSliderView::mouseMoveEvent(QMouseEvent* event) {
    syncFromOwner();
    // Mouse tracking is on, so moves arrive with no button held too; only drags with the left
    // button concern the model.
    if (!(event->buttons() & Qt::LeftButton) || !model_.enabled) return;
    model_.mouseDragged(modelPointFromQt(event->position()), event->globalPosition());
    afterInput();
}

void VXSliderView::mouseReleaseEvent(QMouseEvent* event) {
    syncFromOwner();
    if (event->button() != Qt::LeftButton || !model_.enabled) return;
    model_.mouseUp(modelPointFromQt(event->position()), clicks_.clickCount());
    afterInput();
}

void VXSliderView::keyPressEvent(QKeyEvent* event) {
    syncFromOwner();
    const QString text = event->text();
    // Keys whose text is not a single character, and those the model turns down, are ignored so
    // that Qt can offer them to the parent widget.
    if (text.size() == 1 && model_.keyDown(text.at(0))) {
        update();
        return;
    }
    event->ignore();
}

void VXSliderView::keyReleaseEvent(QKeyEvent* event) {
    syncFromOwner();
    // X11 repeats send a release before every repeated press; only the real one ends the step.
    if (event->isAutoRepeat()) return;
    const QString text = event->text();
    if (text.size() == 1 && model_.keyUp(text.at(0))) {
        update();
        return;
    }
    event->ignore();
}

void VXSliderView::enterEvent(QEnterEvent*) {
    setHighlighted(true);
    // Hovering takes the focus so that keys reach the slider under the pointer, but not while the
    // user is in an editable text field, whose entry would be cut short.
    if (!isEditableText(QApplication::focusWidget())) setFocus();
}

void VXSliderView::leaveEvent(QEvent*) { setHighlighted(false); }

void VXSliderView::showEvent(QShowEvent* event) {
    VXView::showEvent(event);
    // The owner sets range, default and value before the slider is first
    // shown; a value that equalled the old one placed nothing, so the first
    // showing places the thumb for the value in the range as it is now.
    if (didLayoutSublayers_) return;
    didLayoutSublayers_ = true;
    // The value as a fraction of the range: 25 in 0..100 gives 0.25. If minimum and maximum are
    // equal the division gives infinity or NaN, and the thumb goes to the start.
    double position = (model_.value() - model_.minValue) / (model_.maxValue - model_.minValue);
    if (!std::isfinite(position)) position = 0;
    model_.setSliderValue(position);
    model_.setLabelValue(float(model_.value()));
}

void VXSliderView::drawTrack(QPainter& p) {
    const auto skins = SkinProvider::shared();
    const QRectF body = qtRectFromModel(model_.bodyFrame);
    // An empty list means the default colours, filled in at painting; until then gradientColors()
    // returns the empty list.
    if (colors_.empty()) colors_ = VXSliderDrawing::defaultColors();
    p.save();
    // Keeps the track images, the gradient and the fill inside the track. The notch is drawn after
    // the matching restore and is not clipped.
    p.setClipRect(body);
    ThreePartDrawing::draw(p, body, skins->image("slider_left", scale_), skins->image("slider_center", scale_),
                           skins->image("slider_right", scale_));
    if (VXSliderDrawing::drawsGradientLine(label_, colors_.size())) {
        double radius = 3;
        const QRectF r = VXSliderDrawing::gradientLineRect(body.adjusted(2, 2, -2, -2), scale_, &radius);
        QLinearGradient gradient(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        const std::size_t n = colors_.size();
        // Spreads the colours evenly: three of them sit at 0, 0.5 and 1. A single colour goes to
        // 0, which avoids dividing by zero.
        for (std::size_t i = 0; i < n; ++i) gradient.setColorAt(n > 1 ? double(i) / double(n - 1) : 0.0, colors_[i]);
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.save();
        // Intersecting keeps the track's clip in force as well; replacing it would let the line
        // paint outside the track.
        p.setClipPath(clip, Qt::IntersectClip);
        p.fillRect(r, gradient);
        p.restore();
    }
    const bool colorSlider = VXSliderDrawing::isColorSlider(label_);
    const double v = model_.sliderValue(), d = model_.fillStart();
    // The fill spans the distance between its start and the thumb position, so when the two are
    // equal there is nothing to draw.
    if (v != d && showsValueWithColor_ && !colorSlider) {
        // This rectangle is in model space and hides the outer one of the same name, which is
        // already in Qt's coordinates.
        const QRectF body = VXSliderDrawing::fillRect(model_.bodyFrame, v, d);
        const QRectF fill = qtRectFromModel(body);
        if (VXSliderDrawing::fillIsRounded(d)) {
            QPainterPath path;
            path.addRoundedRect(fill, 2.5, 2.5);
            p.fillPath(path, VXSliderDrawing::fillColor());
        } else {
            p.fillRect(fill, VXSliderDrawing::fillColor());
        }
    }
    p.restore();
    if (!colorSlider && showsNotch_) {
        const QImage notch = skins->image("slider_notch", scale_);
        if (!notch.isNull()) {
            const QSizeF n = notch.deviceIndependentSize();
            // Rounded down so that the centred notch starts on a whole unit: on a track from 85 to
            // 255, a notch 3 wide starts at 168, not 168.5.
            const QRectF notchRect(std::floor(model_.bodyFrame.center().x() - n.width() * 0.5),
                              model_.bodyFrame.bottom() - n.height() - 1, n.width(), n.height());
            p.drawImage(qtRectFromModel(notchRect), notch);
        }
    }
}

// Paints from back to front; the thumb comes last so that it covers the track, its fill and the
// notch.
void VXSliderView::drawRect(QPainter& p) {
    const bool shadow = !invertColors_;
    const QColor text = highlighted_ ? highlightedTextColor_ : normalTextColor_;
    drawShadowedText(p, qtRectFromModel(model_.titleFrame), Qt::AlignLeft | Qt::AlignVCenter, label_, text, shadow);

    drawTrack(p);

    if (showGrade_) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1));
        const QRectF g = gradeFrame();
        for (const auto& tick : VXSliderDrawing::ticks(QRectF(0, 0, g.width(), g.height()))) {
            // The ticks are computed for a strip starting at 0,0, so each is moved to the strip's
            // place before conversion to Qt's coordinates.
            const QPointF a = qtPointFromModel({g.x() + tick.x, g.y() + tick.y0});
            const QPointF b = qtPointFromModel({g.x() + tick.x, g.y() + tick.y1});
            // Half a unit moves the line to the middle of its column, so that with antialiasing
            // off it fills one column.
            p.drawLine(QPointF(a.x() + 0.5, a.y()), QPointF(b.x() + 0.5, b.y()));
        }
        p.restore();
    }

    if (highlighted_) p.fillRect(qtRectFromModel(model_.editableFrame), valueBackgroundColor());
    // While a value is typed the line edit stands in the same frame, so the painted value is left
    // out.
    if (editor_->isHidden())
        drawShadowedText(p, qtRectFromModel(model_.editableFrame).adjusted(-2, 1, -2, 1), Qt::AlignRight | Qt::AlignVCenter,
                         model_.displayText(), text, shadow);

    const QImage thumb = SkinProvider::shared()->image("slider_thumb", scale_);
    if (!thumb.isNull()) p.drawImage(qtRectFromModel(model_.thumbFrame()), thumb);
}

}  // namespace vx::ui
