/*
 * Offers relative Temperature and Tint sliders and derives from them the copies that white-balance
 * queries receive.
 */
#include "effects/VXPendingWhiteBalanceEffect.h"

VXEffect::ParameterList VXPendingWhiteBalanceEffect::defaultParameters() {
    return {slider(kClassName, "Temperature", "Temperature", -100, 100, 0),
            slider(kClassName, "Tint", "Tint", -100, 100, 0)};
}

// The value is read before the copy's range changes. Both slopes meet the new limits: -100 gives
// 2000, 0 gives 6500 and 100 gives 20000.
std::shared_ptr<VXParameter> VXPendingWhiteBalanceEffect::getRealTemperatureParameter() {
    auto kelvin = parameters().at(0)->copyWithZone();
    const float v = kelvin->value();
    kelvin->setMinValue(2000);
    kelvin->setMaxValue(20000);
    kelvin->setDefaultValue(6500);
    kelvin->setValue(v < 0 ? 6500.f + 45.f * v : 6500.f + 135.f * v);
    return kelvin;
}

std::shared_ptr<VXParameter> VXPendingWhiteBalanceEffect::getRealTintParameter() {
    return parameters().at(1)->copyWithZone();
}
