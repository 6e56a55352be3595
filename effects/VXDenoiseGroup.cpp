/*
 * Passes the base class a title and four effect class names.
 */
#include "effects/VXDenoiseGroup.h"

VXDenoiseGroup::VXDenoiseGroup() : VXCatalogueGroup("Noise Reduction", {"VXRawDenoiseColorEffect", "VXDenoiseCoarseEffect", "VXDenoiseEffect", "VXSmoothAreaEffect"}) {}
