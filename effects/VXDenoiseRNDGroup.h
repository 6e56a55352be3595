#pragma once
// "DenoiseR&D": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXDenoiseRNDGroup : public VXCatalogueGroup {
public:
    VXDenoiseRNDGroup();
};
