/*
 * Runs the slider as a state machine: input moves either the value or the thumb, the other is
 * derived from it, and the texts are rewritten to match. Code and track clicks go through
 * setValue, which places the thumb from the value; drags move thumbX and read the value back with
 * valueFromThumb. States and actions go out synchronously through the callbacks, so their order
 * within a method is what observers see. bodyFrame and the thumb size must be set before any
 * position is meaningful.
 */
#include "ui/toolkit/slider/VXSliderModel.h"

#include "ui/toolkit/slider/SliderNumberScan.h"
#include "ui/toolkit/text/VXFloatQuaterFormatter.h"
#include "ui/toolkit/text/VXIntegerFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx::ui {

using State = VXSliderGestureState;

// The state is stored before the callback runs, so an observer that reads state() sees the new
// one.
void VXSliderModel::setState(VXSliderGestureState s) {
    state_ = s;
    if (callbacks.stateChanged) callbacks.stateChanged(s);
}

void VXSliderModel::sendAction() {
    if (callbacks.action) callbacks.action();
}

// Changes of up to a ten-thousandth of the range are dropped (0.02 for -100 to 100), as is NaN,
// and then neither thumb nor text is touched. The value is clamped but not rounded: 12.4 stays
// 12.4 while an integer label reads 12.
void VXSliderModel::setValue(double v) {
    const double range = maxValue - minValue;
    const double difference = value_ - v;
    if (std::isnan(difference) || std::fabs(difference) <= range / 10000) return;
    value_ = std::max(std::min(v, maxValue), minValue);
    double position = (value_ - minValue) / range;
    if (!std::isfinite(position)) position = 0;
    setSliderValue(position);
    setLabelValue(float(minValue + range * position));
}

// The ends snap within half a point because the thumb is placed on whole points. With a work frame
// from 101 to 201 and a thumb 11 wide, the end positions 96 and 195 have centres 101.5 and 200.5,
// which read as exactly 0 and 1.
double VXSliderModel::sliderValue() const {
    const double c = thumbX + thumbWidth * 0.5;
    if (c <= workX() + 0.5) return 0;
    if (c >= workX() + workWidth() - 0.5) return 1;
    return (c - workX()) / workWidth();
}

void VXSliderModel::setSliderValue(double position) {
    if (std::isnan(position)) position = 0;
    position = std::clamp(position, 0.0, 1.0);
    // Half of an odd width is rounded up in the right half and down in the left. For a width of 11
    // that is 6 or 5, which gives the end positions 195 and 96 in a work frame from 101 to 201.
    const float half = position >= 0.5 ? std::ceil(float(thumbWidth) * 0.5f) : std::floor(float(thumbWidth) * 0.5f);
    thumbX = std::round(position * workWidth() + workX() - double(half));
}

// For -100 to 300 with default 0 the fill starts at 0.25; for 0 to 100 with default 50 it starts
// at 0.5. An empty range that divides by zero falls back to 0.
double VXSliderModel::fillStart() const {
    double start;
    if (minValue == defaultValue) {
        start = 0;
    } else if (minValue < 0) {
        // A default off the middle of a range through zero starts the fill at
        // the default itself; a stale origin from an earlier range would lie.
        start = (minValue + maxValue == defaultValue) ? 0.5 : (defaultValue - minValue) / (maxValue - minValue);
    } else {
        start = defaultValue / maxValue;
    }
    return std::isfinite(start) ? start : 0;
}

double VXSliderModel::rounded(double value) const {
    return valueFormat_ == 1 ? double(VXFloatQuaterFormatter::round(value)) : double(VXIntegerFormatter::round(value));
}

void VXSliderModel::setLabelValue(float f) {
    char buffer[64];
    if (valueFormat_ == 1)
        std::snprintf(buffer, sizeof buffer, "%0.2f", double(std::roundf(f * 4.0f) * 0.25f));
    else
        std::snprintf(buffer, sizeof buffer, "%d", int(std::roundf(f)));
    editableText_ = QString::fromLatin1(buffer);
    if (f < 0)
        displayText_ = QString(editableText_).replace(QStringLiteral("-"), QStringLiteral("- "));
    else if (f > 0 && showsPlusSign)
        displayText_ = QStringLiteral("+ ") + editableText_;
    else
        displayText_ = editableText_;
}

bool VXSliderModel::onTrack(QPointF p) const {
    // A 6-point track in a 22-point view gets an apron of 16 points above and below, so a press
    // level with the track need not hit it exactly.
    const double apron = viewBounds.height() - bodyFrame.height();
    return p.x() >= bodyFrame.left() && p.x() <= bodyFrame.right() && p.y() >= bodyFrame.top() - apron &&
           p.y() <= bodyFrame.bottom() + apron;
}

// The thumb may overhang so that its centre can reach the ends; the extra point on the right
// mirrors the rounding in setSliderValue.
double VXSliderModel::limitedThumbX(double x) const {
    const double h = std::floor(thumbWidth * 0.5);
    return std::max(std::min(x, workX() + workWidth() - (h + 1)), workX() - h);
}

double VXSliderModel::valueFromThumb() const {
    return rounded(minValue + (maxValue - minValue) * sliderValue());
}

void VXSliderModel::mouseDown(QPointF p, QPointF global, int) {
    if (!enabled) return;
    lastGlobalX_ = global.x();
    // The thumb is tested first, since it lies over the track and pressing it must not make the
    // value jump.
    if (onThumb(p)) {
        lastDragLocation_ = p;
        thumbHeld_ = true;
        ++thumbClicks_;
        setState(State::Pressed);
        sendAction();
    } else if (onTrack(p)) {
        double l = std::floor(p.x() - workX()) / workWidth();
        // The outer 2 percent at either end count as the end itself, so the limits are easy to
        // hit.
        if (l < 0.02) l = 0;
        if (l > 0.98) l = 1;
        const double v = minValue + (maxValue - minValue) * l;
        if (v != value_) {
            setValue(v);
            setState(State::ChangeBegins);
            sendAction();
        }
        lastDragLocation_ = p;
        thumbHeld_ = true;
        thumbClicks_ = 0;
    }
    // With fine-tuning on, a press on the value may still become a drag, so text entry waits for
    // mouseUp.
    if (fineTuneEnabled)
        fineTuning_ = false;
    else if (onEditable(p))
        beginTextEditing();
}

void VXSliderModel::mouseDragged(QPointF p, QPointF global) {
    if (!enabled) return;
    const double deltaX = global.x() - lastGlobalX_;
    lastGlobalX_ = global.x();
    if (thumbHeld_) {
        setState(state_ == State::Pressed ? State::ChangeBegins : State::ChangeContinues);
        const double candidate = thumbX + (p.x() - lastDragLocation_.x());
        const double limited = limitedThumbX(candidate);
        const double overshoot = candidate - limited;
        thumbX = limited;
        // Taking the overshoot off the reference point keeps the grip: a pointer 10 points past
        // the end must come back those 10 points before the thumb moves again.
        lastDragLocation_ = QPointF(p.x() - overshoot, p.y());
        value_ = valueFromThumb();
        setLabelValue(float(value_));
        sendAction();
        return;
    }
    if (!fineTuneEnabled || !(fineTuning_ || onEditable(p))) return;
    if (!fineTuning_) {
        lastMousePosition_ = global;
        setState(State::ChangeBegins);
        sendAction();
        if (value_ != defaultValue) {
            if (callbacks.pointerHidden) callbacks.pointerHidden(true);
            fineTuning_ = true;
            setState(State::ChangeContinues);
        }
    }
    if (callbacks.warpPointer) callbacks.warpPointer(lastMousePosition_);
    // The next distance is measured from the warped position; the move event the warp itself
    // causes then has a delta of 0 and changes nothing.
    lastGlobalX_ = lastMousePosition_.x();
    const double range = maxValue - minValue;
    if (deltaX == 0 || !(range > 0)) return;
    const double s = deltaX > 0 ? 1.0 : -1.0;
    const double u = valueFormat_ == 1 ? 0.25 : 1.0;
    const double d = valueFormat_ == 1 ? 4.0 : 3.0;
    // Only the direction of the movement counts, not its length. A view 300 wide with range 200
    // moves the thumb 0.5 point per event in whole numbers, and the fractions add up in thumbX.
    thumbX = limitedThumbX(thumbX) + s * viewBounds.width() * u / range / d;
    value_ = valueFromThumb();
    setLabelValue(float(value_));
    sendAction();
}

void VXSliderModel::mouseUp(QPointF p, int clickCount) {
    if (!enabled) return;
    if (fineTuneEnabled) {
        if (onEditable(p) && !fineTuning_ && !thumbHeld_) {
            beginTextEditing();
            thumbClicks_ = 0;
        }
        if (fineTuning_) {
            fineTuning_ = false;
            if (callbacks.pointerHidden) callbacks.pointerHidden(false);
        }
    }
    thumbHeld_ = false;
    // A double click resets to the default when both presses hit the thumb, or when it lands on
    // the title.
    if ((thumbClicks_ >= 2 && clickCount == 2) || (thumbClicks_ <= 1 && onTitle(p) && clickCount == 2)) {
        if (value_ != defaultValue) {
            setValue(defaultValue);
            setState(State::ChangeBegins);
            sendAction();
            setState(State::Ended);
        }
        sendAction();
        thumbClicks_ = 0;
    }
    if (state_ != State::Idle) {
        setState(State::Ended);
        // The last action is sent while the state is still Ended, so the owner can tell it from
        // the ones during the gesture.
        sendAction();
        setState(State::Idle);
    }
}

bool VXSliderModel::keyDown(QChar key) {
    if (!enabled) return false;
    double sign;
    if (key == QLatin1Char('+') || key == QLatin1Char('='))
        sign = 1;
    else if (key == QLatin1Char('-'))
        sign = -1;
    else
        return false;
    // One press moves by a fortieth of the range, 5 for -100 to 100. The state stays
    // ChangeContinues until keyUp, so a held key is one change.
    const double step = (maxValue - minValue) * sign * 0.025;
    if (state_ == State::Idle) setState(State::ChangeBegins);
    setValue(value_ + step);
    sendAction();
    setState(State::ChangeContinues);
    return true;
}

bool VXSliderModel::keyUp(QChar key) {
    if (!enabled) return false;
    if (key != QLatin1Char('+') && key != QLatin1Char('=') && key != QLatin1Char('-')) return false;
    if (state_ == State::ChangeContinues) {
        setState(State::Ended);
        sendAction();
        setState(State::Idle);
    }
    return true;
}

bool VXSliderModel::beginTextEditing() {
    if (!valueEditingEnabled || editing_) return false;
    editing_ = true;
    return true;
}

void VXSliderModel::endTextEditing(const QString& typed) {
    if (!editing_) return;
    editing_ = false;
    // The field's formatter lets only "", "-" or a number through; anything
    // else (pasted text, "inf") leaves the value as it was.
    const auto number = SliderNumberScan::whole(typed);
    if (typed.isEmpty() || typed == QStringLiteral("-") || !number) {
        setLabelValue(float(value_));
        return;
    }
    const double d = rounded(*number);
    // The label shows the limit for an entry out of range, and setValue clamps the value itself:
    // 150 typed into -100 to 100 gives 100.
    if (d < minValue)
        setLabelValue(float(minValue));
    else if (d > maxValue)
        setLabelValue(float(maxValue));
    if (d != value_) {
        setValue(d);
        setState(State::ChangeBegins);
        sendAction();
        setState(State::Idle);
    } else {
        setLabelValue(float(value_));
    }
}

void VXSliderModel::cancelTextEditing() {
    if (!editing_) return;
    editing_ = false;
    setLabelValue(float(value_));
}

// Posts no state and sends no action; it only lets go of the pointer and the thumb.
void VXSliderModel::abandonGesture() {
    if (fineTuning_) {
        fineTuning_ = false;
        if (callbacks.pointerHidden) callbacks.pointerHidden(false);
    }
    thumbHeld_ = false;
}

}  // namespace vx::ui
