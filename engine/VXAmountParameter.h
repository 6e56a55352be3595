/*
 * Adds one atomic number to VXParameter and overrides the hooks that name, create and copy a
 * parameter, so that the extra number goes along with a copy.
 */
#pragma once
// A parameter with a second number, the final value, whose changes its
// observers hear about as changes of "value".

#include "engine/VXParameter.h"

class VXAmountParameter : public VXParameter {
public:
    VXAmountParameter();

    static std::shared_ptr<VXAmountParameter> parameterWithName(std::string name, float minValue, float maxValue,
                                                                float defaultValue, std::string identifier);
    static std::shared_ptr<VXAmountParameter> parameterWithName(std::string name, float minValue, float maxValue,
                                                                float defaultValue, std::string identifier,
                                                                std::vector<VXColor> gradientColors);

    // Relaxed order is enough for the number itself, but reading it says nothing about other
    // fields written before it.
    float finalValue() const { return finalValue_.load(std::memory_order_relaxed); }
    void setFinalValue(float v);

    std::string className() const override { return "VXAmountParameter"; }
    std::vector<std::string> classHierarchy() const override { return {"VXAmountParameter", "VXParameter"}; }
    static vx::Result<std::shared_ptr<VXAmountParameter>> initWithCoder(vx::KeyedUnarchiver& coder);

protected:
    std::shared_ptr<VXParameter> makeEmpty() const override;
    // The target must be a VXAmountParameter, as makeEmpty creates, because the cast is unchecked.
    void copyFieldsInto(VXParameter& target) const override;

private:
    // A new object starts at 100, whatever its minimum, maximum and default.
    std::atomic<float> finalValue_{100};
};
