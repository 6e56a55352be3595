#pragma once
// "RAW Noise Reduction": The RAW layer's noise reduction, which also works on the sensor's colour planes.
// Its coarse effect hides its own "Luminance" header: the RAW luminance effect above it brings one.

#include "effects/VXCatalogueGroup.h"

class VXRawDenoiseGroup : public VXCatalogueGroup {
public:
    VXRawDenoiseGroup();
    EffectList defaultEffects() override;
};
