/*
 * Hands the base class a display name and one effect class name.
 */
#include "effects/VXCFAProcessingGroup.h"

VXCFAProcessingGroup::VXCFAProcessingGroup() : VXCatalogueGroup("CFA Processing", {"VXRawInterpolationEffect"}) {}
