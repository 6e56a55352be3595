#pragma once
// "Filter": How much of the earlier work survives in highlights, midtones and shadows.

#include "effects/VXCatalogueGroup.h"

class VXHMSFilterGroup : public VXCatalogueGroup {
public:
    VXHMSFilterGroup();
};
