#pragma once
// "SmoothArea": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXSmoothAreaGroup : public VXCatalogueGroup {
public:
    VXSmoothAreaGroup();
};
