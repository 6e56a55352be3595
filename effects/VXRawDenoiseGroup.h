#pragma once
// "RAW Noise Reduction": The RAW layer's noise reduction, which also works on the sensor's colour planes.

#include "effects/VXCatalogueGroup.h"

class VXRawDenoiseGroup : public VXCatalogueGroup {
public:
    VXRawDenoiseGroup();
};
