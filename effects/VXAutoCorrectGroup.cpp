/*
 * Names a group whose single member is the automatic levels effect.
 */
#include "effects/VXAutoCorrectGroup.h"

VXAutoCorrectGroup::VXAutoCorrectGroup() : VXCatalogueGroup("Auto Correct", {"VXAutoCorrectEffect"}) {}
