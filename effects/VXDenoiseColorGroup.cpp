/*
 * Passes the base class a title and one effect class name.
 */
#include "effects/VXDenoiseColorGroup.h"

VXDenoiseColorGroup::VXDenoiseColorGroup() : VXCatalogueGroup("Denoise Color", {"VXDenoiseColorEffect"}) {}
