#pragma once
// "Details": Fine detail after noise reduction.

#include "effects/VXCatalogueGroup.h"

class VXDetailsGroup : public VXCatalogueGroup {
public:
    VXDetailsGroup();
};
