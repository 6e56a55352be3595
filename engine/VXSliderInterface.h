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
    // and user info {"value": state} (0 idle, 1 pressed, 2 a change begins,
    // 3 the change continues, 4 ended).
    void postStateChange(std::int64_t state) const;

    // The live slider that posted with this object, or null when the sender
    // is not one (any object may post under the name).
    static const VXSliderInterface* sliderForSender(const void* sender);
};
