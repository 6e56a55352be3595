/*
 * Turns the bare address in a notification back into a slider. The constructor and destructor keep
 * a mutex-guarded set of live addresses, and postStateChange sends the slider's address with its
 * state number. On the receiving side sliderForSender looks the address up before casting it, and
 * gestureStateForNumber maps the number back.
 */
#include "engine/VXSliderInterface.h"

#include "engine/VXLayerController.h"
#include "platform/NotificationCenter.h"

#include <mutex>
#include <set>

namespace {

// The sliders alive now, by address: a notification's object is only an
// address, and only these may be read through it.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::set<const void*>& liveSliders() {
    // The set is never deleted, so a slider destroyed during program exit can still remove itself.
    static auto* sliders = new std::set<const void*>;
    return *sliders;
}

}  // namespace

VXSliderInterface::VXSliderInterface() {
    std::lock_guard lock(registryMutex());
    liveSliders().insert(static_cast<const void*>(this));
}

VXSliderInterface::~VXSliderInterface() {
    std::lock_guard lock(registryMutex());
    liveSliders().erase(static_cast<const void*>(this));
}

void VXSliderInterface::postStateChange(VXSliderGestureState state) const {
    vx::NotificationCenter::defaultCenter().post(VXSliderDidChangeStateNotification, static_cast<const void*>(this),
                                                 vx::Dictionary{{"value", vx::Value(std::int64_t(state))}});
}

VXSliderGestureState VXSliderInterface::gestureStateForNumber(std::int64_t number) {
    if (number < std::int64_t(VXSliderGestureState::Idle) || number > std::int64_t(VXSliderGestureState::Ended))
        return VXSliderGestureState::Idle;
    return VXSliderGestureState(number);
}

const VXSliderInterface* VXSliderInterface::sliderForSender(const void* sender) {
    if (!sender) return nullptr;
    std::lock_guard lock(registryMutex());
    // The lock covers only the lookup; the returned pointer is not owning and lasts as long as the
    // slider does.
    return liveSliders().count(sender) ? static_cast<const VXSliderInterface*>(sender) : nullptr;
}
