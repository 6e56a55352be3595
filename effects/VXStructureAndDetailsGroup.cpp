/*
 * Builds a group whose one effect is the structure effect.
 */
#include "effects/VXStructureAndDetailsGroup.h"

VXStructureAndDetailsGroup::VXStructureAndDetailsGroup() : VXCatalogueGroup("Structure", {"VXStructureEffect"}) {}
