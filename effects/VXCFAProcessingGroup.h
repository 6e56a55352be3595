#pragma once
// "CFA Processing": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXCFAProcessingGroup : public VXCatalogueGroup {
public:
    VXCFAProcessingGroup();
};
