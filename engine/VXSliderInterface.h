#pragma once
// What the layer-stack controller needs of a slider that posts
// VXSliderDidChangeStateNotification: the parameter it edits. The toolkit's
// slider derives from this class and posts with itself, as this class, for
// the notification's object (postStateChange does exactly that), so the
// controller can ask the posting slider what it represents.
//
// Sliders are made, used and destroyed on the main thread.

#include <cstdint>
#include <memory>

class VXParameter;

// Where a slider's gesture stands. The notification carries it as its number.
enum class VXSliderGestureState : std::int8_t {
    Idle = 0,
    Pressed = 1,          // the thumb is held, nothing changed yet
    ChangeBegins = 2,     // the first change of a gesture
    ChangeContinues = 3,  // every later change
    Ended = 4,            // the gesture's end
};

class VXSliderInterface {
public:
    VXSliderInterface();
    virtual ~VXSliderInterface();
    VXSliderInterface(const VXSliderInterface&) = delete;
    VXSliderInterface& operator=(const VXSliderInterface&) = delete;

    // The parameter the slider edits; null when it represents anything else
    // (a brush size, the zoom, nothing).
    virtual std::shared_ptr<VXParameter> representedParameter() const = 0;

    // Posts VXSliderDidChangeStateNotification with this slider as the object
    // and user info {"value": the state's number}.
    void postStateChange(VXSliderGestureState state) const;
    // The state a posted number stands for; a number no state has is Idle.
    static VXSliderGestureState gestureStateForNumber(std::int64_t number);

    // The live slider that posted with this object, or null when the sender
    // is not one (any object may post under the name).
    static const VXSliderInterface* sliderForSender(const void* sender);
};
