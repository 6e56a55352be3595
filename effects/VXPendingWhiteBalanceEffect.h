#pragma once
// Stand-in for the white-balance effect that opens a RAW layer, registered as
// "VXWhiteBalanceEffect" until the RAW development is built: Temperature and
// Tint in their relative form (−100 to 100), no processing. It answers the
// engine's white-balance questions from those values, so the before image of
// a RAW photograph keeps the camera's own balance at the defaults.

#include "effects/VXCatalogueEffect.h"
#include "engine/VXWhiteBalanceEffectInterface.h"

class VXPendingWhiteBalanceEffect : public VXCatalogueEffect, public VXWhiteBalanceEffectInterface {
public:
    static constexpr const char* kClassName = "VXWhiteBalanceEffect";

    ParameterList defaultParameters() override;
    void setHistogramImage(std::shared_ptr<VXImage>) override {}
    // A copy of Temperature in Kelvin: 6500 + 45 v below 0, 6500 + 135 v above.
    std::shared_ptr<VXParameter> getRealTemperatureParameter() override;
    std::shared_ptr<VXParameter> getRealTintParameter() override;
};
