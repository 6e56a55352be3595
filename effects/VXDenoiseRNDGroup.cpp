/*
 * Passes the base class a title and two effect class names.
 */
#include "effects/VXDenoiseRNDGroup.h"

VXDenoiseRNDGroup::VXDenoiseRNDGroup() : VXCatalogueGroup("DenoiseR&D", {"VXSoftContrastNewEffect", "VXDenoiseRNDEffect"}) {}
