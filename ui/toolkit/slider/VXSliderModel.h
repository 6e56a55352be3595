#pragma once
// The behaviour of a value slider without widgets: value, thumb position,
// gesture states and the value texts, in the slider view's model space (points,
// y up). VXSliderView feeds it events and paints what it says; tests replay
// gestures on it directly.
//
// States (VXSliderGestureState, posted at every change, also when unchanged):
// idle, the thumb is pressed, a change begins, the change continues, the
// change has ended.
// Every observer of a state runs before the gesture's next step, so one
// gesture can become exactly one undo step.

#include "engine/VXSliderInterface.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

namespace vx::ui {

class VXSliderModel {
public:
    struct Callbacks {
        std::function<void(VXSliderGestureState state)> stateChanged;
        std::function<void()> action;
        // The pointer is hidden while a fine-tune drag holds it, and warped
        // back to where the drag began after every step.
        std::function<void(bool hidden)> pointerHidden;
        std::function<void(QPointF global)> warpPointer;
    };

    // What the slider's owner decides (range, default, flags).
    double minValue = -100;
    double maxValue = 100;
    double defaultValue = 0;
    bool enabled = true;
    bool showsPlusSign = true;
    bool fineTuneEnabled = true;
    bool valueEditingEnabled = true;

    // Geometry, in the view's model space. The track's work frame is its frame
    // inset by one point on either side; the thumb's x is kept as a double,
    // since fine-tune steps are fractions of a point.
    QRectF viewBounds{0, 0, 300, 22};
    QRectF titleFrame;
    QRectF bodyFrame;
    QRectF editableFrame;
    double thumbX = 0;
    double thumbY = 0;
    double thumbWidth = 11;
    double thumbHeight = 11;

    Callbacks callbacks;

    double value() const { return value_; }
    VXSliderGestureState state() const { return state_; }
    int valueFormat() const { return valueFormat_; }
    void setValueFormat(int format) { valueFormat_ = format == 1 ? 1 : 0; }
    bool thumbHeld() const { return thumbHeld_; }
    bool fineTuning() const { return fineTuning_; }
    bool isEditing() const { return editing_; }
    std::int64_t consecutiveThumbClicks() const { return thumbClicks_; }

    double workX() const { return bodyFrame.x() + 1; }
    double workWidth() const { return bodyFrame.width() - 2; }
    QRectF thumbFrame() const { return QRectF(thumbX, thumbY, thumbWidth, thumbHeight); }

    // Changes the value from code: never posts a state nor sends the action.
    void setValue(double v);
    // The position in [0, 1] of the thumb's centre in the work frame.
    double sliderValue() const;
    void setSliderValue(double position);
    // Where the value fill starts, as a fraction of the track.
    double fillStart() const;
    // The texts for a value: the editable field's and the displayed one.
    QString editableText() const { return editableText_; }
    QString displayText() const { return displayText_; }
    void setLabelValue(float value);
    // A value as the current format rounds it.
    double rounded(double value) const;

    // Input, in model space. The global point is the pointer in display
    // coordinates (only fine-tune drags read it); clickCount is the press's.
    void mouseDown(QPointF point, QPointF global, int clickCount);
    void mouseDragged(QPointF point, QPointF global);
    void mouseUp(QPointF point, int clickCount);
    // '+' / '=' step up, '-' down. Returns whether the key was the slider's.
    bool keyDown(QChar key);
    bool keyUp(QChar key);

    // Typing a value. beginTextEditing reports whether an entry began.
    bool beginTextEditing();
    void endTextEditing(const QString& typed);
    void cancelTextEditing();

    // Releases a held pointer (the view goes away mid fine-tune).
    void abandonGesture();

    bool onThumb(QPointF p) const { return thumbFrame().adjusted(-1, -1, 1, 1).contains(p); }
    bool onTrack(QPointF p) const;
    bool onTitle(QPointF p) const { return titleFrame.contains(p); }
    bool onEditable(QPointF p) const { return editableFrame.contains(p); }

private:
    void setState(VXSliderGestureState s);
    void sendAction();
    double limitedThumbX(double x) const;
    double valueFromThumb() const;

    double value_ = 0;
    VXSliderGestureState state_ = VXSliderGestureState::Idle;
    int valueFormat_ = 0;
    bool thumbHeld_ = false;
    bool fineTuning_ = false;
    bool editing_ = false;
    std::int64_t thumbClicks_ = 0;
    QPointF lastDragLocation_;
    QPointF lastMousePosition_;
    double lastGlobalX_ = 0;
    QString editableText_ = QStringLiteral("0");
    QString displayText_ = QStringLiteral("0");
};

}  // namespace vx::ui
