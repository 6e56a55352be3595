#pragma once
// "Auto Correct": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXAutoCorrectGroup : public VXCatalogueGroup {
public:
    VXAutoCorrectGroup();
};
