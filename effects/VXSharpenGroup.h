#pragma once
// "Micro Sharpness": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXSharpenGroup : public VXCatalogueGroup {
public:
    VXSharpenGroup();
};
