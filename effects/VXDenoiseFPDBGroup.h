#pragma once
// "Denoise FPDB": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXDenoiseFPDBGroup : public VXCatalogueGroup {
public:
    VXDenoiseFPDBGroup();
};
