#pragma once
// "Noise Reduction": The standard layer's noise reduction: colour, coarse and fine luminance, smooth areas.

#include "effects/VXCatalogueGroup.h"

class VXDenoiseGroup : public VXCatalogueGroup {
public:
    VXDenoiseGroup();
};
