#pragma once
// What the engine needs of the white-balance effect that opens a RAW layer's
// chain. The catalogue's "VXWhiteBalanceEffect" derives from VXEffect and from
// this class; the layer finds it by its registered class name.

#include <memory>

class VXImage;
class VXParameter;

class VXWhiteBalanceEffectInterface {
public:
    virtual ~VXWhiteBalanceEffectInterface() = default;

    // The image whose histogram the effect's white-balance filter reads; the
    // layer hands over every new thumbnail (null when there is none).
    virtual void setHistogramImage(std::shared_ptr<VXImage> image) = 0;
    // The temperature in Kelvin (a converted copy when the slider holds the
    // slider form) and a copy of the tint parameter in slider form.
    virtual std::shared_ptr<VXParameter> getRealTemperatureParameter() = 0;
    virtual std::shared_ptr<VXParameter> getRealTintParameter() = 0;
};
