/*
 * Creates, copies and decodes parameters that carry a second number beside the base class's value.
 * Creation and decoding go through the base header's templates, so only the final value is handled
 * here.
 */
#include "engine/VXAmountParameter.h"

VXAmountParameter::VXAmountParameter() = default;

std::shared_ptr<VXAmountParameter> VXAmountParameter::parameterWithName(std::string name, float minValue,
                                                                        float maxValue, float defaultValue,
                                                                        std::string identifier) {
    return makeParameter<VXAmountParameter>(std::move(name), minValue, maxValue, defaultValue, std::move(identifier));
}

std::shared_ptr<VXAmountParameter> VXAmountParameter::parameterWithName(std::string name, float minValue,
                                                                        float maxValue, float defaultValue,
                                                                        std::string identifier,
                                                                        std::vector<VXColor> gradientColors) {
    return makeParameter<VXAmountParameter>(std::move(name), minValue, maxValue, defaultValue, std::move(identifier),
                             std::move(gradientColors));
}

// Setting the current value again notifies nobody. The store comes before the notification so that
// an observer asking for finalValue gets the new number.
void VXAmountParameter::setFinalValue(float v) {
    if (v == finalValue()) return;
    finalValue_.store(v, std::memory_order_relaxed);
    notifyValueObservers();
}

vx::Result<std::shared_ptr<VXAmountParameter>> VXAmountParameter::initWithCoder(vx::KeyedUnarchiver& coder) {
    return decodeParameter<VXAmountParameter>(coder);
}

std::shared_ptr<VXParameter> VXAmountParameter::makeEmpty() const { return std::make_shared<VXAmountParameter>(); }

// The base fields are copied first, then the final value is stored directly, not through
// setFinalValue, so the copying of it notifies no observers of the target.
void VXAmountParameter::copyFieldsInto(VXParameter& target) const {
    VXParameter::copyFieldsInto(target);
    static_cast<VXAmountParameter&>(target).finalValue_.store(finalValue(), std::memory_order_relaxed);
}
