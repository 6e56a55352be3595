#pragma once
// "RAW Processing": Develops the linear pixels of a camera RAW photograph.

#include "effects/VXCatalogueGroup.h"

class VXWhiteBalanceGroup : public VXCatalogueGroup {
public:
    VXWhiteBalanceGroup();
};
