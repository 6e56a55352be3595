#pragma once
// "Denoise Coarse": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXDenoiseCoarseGroup : public VXCatalogueGroup {
public:
    VXDenoiseCoarseGroup();
};
