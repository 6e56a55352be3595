#pragma once
// "Denoise Color": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXDenoiseColorGroup : public VXCatalogueGroup {
public:
    VXDenoiseColorGroup();
};
