#pragma once
// "Denoise Smooth": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXDenoiseSmoothGroup : public VXCatalogueGroup {
public:
    VXDenoiseSmoothGroup();
};
