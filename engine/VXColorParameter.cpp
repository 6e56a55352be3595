/*
 * Creates and decodes parameters that hold a colour beside the base class's fields. The colour
 * sits behind its own mutex, and both accessors pass it by value, so no caller keeps a reference
 * into the guarded field.
 */
#include "engine/VXColorParameter.h"

VXColorParameter::VXColorParameter() = default;

std::shared_ptr<VXColorParameter> VXColorParameter::parameterWithName(std::string name, float minValue,
                                                                      float maxValue, float defaultValue,
                                                                      std::string identifier) {
    return makeParameter<VXColorParameter>(std::move(name), minValue, maxValue, defaultValue, std::move(identifier));
}

std::shared_ptr<VXColorParameter> VXColorParameter::parameterWithName(std::string name, float minValue,
                                                                      float maxValue, float defaultValue,
                                                                      std::string identifier,
                                                                      std::vector<VXColor> gradientColors) {
    return makeParameter<VXColorParameter>(std::move(name), minValue, maxValue, defaultValue, std::move(identifier),
                             std::move(gradientColors));
}

// The lock keeps a reader from seeing the red of one colour with the blue of another.
VXColor VXColorParameter::representedColor() const {
    std::lock_guard lock(colorMutex_);
    return representedColor_;
}

// Only stores the colour; unlike VXAmountParameter::setFinalValue, it notifies no observers.
void VXColorParameter::setRepresentedColor(VXColor color) {
    std::lock_guard lock(colorMutex_);
    representedColor_ = color;
}

vx::Result<std::shared_ptr<VXColorParameter>> VXColorParameter::initWithCoder(vx::KeyedUnarchiver& coder) {
    return decodeParameter<VXColorParameter>(coder);
}

// The new object holds VXColor's default, opaque black, not this parameter's colour.
std::shared_ptr<VXParameter> VXColorParameter::makeEmpty() const { return std::make_shared<VXColorParameter>(); }
