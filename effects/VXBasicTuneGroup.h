#pragma once
// "Tone": No layer builds this group; only an archive that names it brings it back.

#include "effects/VXCatalogueGroup.h"

class VXBasicTuneGroup : public VXCatalogueGroup {
public:
    VXBasicTuneGroup();
};
