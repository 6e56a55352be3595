/*
 * Passes the base class a title and one effect class name.
 */
#include "effects/VXDenoiseCoarseGroup.h"

VXDenoiseCoarseGroup::VXDenoiseCoarseGroup() : VXCatalogueGroup("Denoise Coarse", {"VXDenoiseCoarseEffect"}) {}
