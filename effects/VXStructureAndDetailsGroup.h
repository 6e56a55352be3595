/*
 * Declares a catalogue group that adds just its own constructor.
 */
#pragma once
// "Structure": Local contrast.

#include "effects/VXCatalogueGroup.h"

class VXStructureAndDetailsGroup : public VXCatalogueGroup {
public:
    VXStructureAndDetailsGroup();
};
