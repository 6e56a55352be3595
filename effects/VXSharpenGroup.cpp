/*
 * Builds a group whose one effect is the sharpening effect.
 */
#include "effects/VXSharpenGroup.h"

VXSharpenGroup::VXSharpenGroup() : VXCatalogueGroup("Micro Sharpness", {"VXSharpenEffect"}) {}
