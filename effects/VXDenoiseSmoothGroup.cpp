/*
 * Passes the base class a title and one effect class name.
 */
#include "effects/VXDenoiseSmoothGroup.h"

VXDenoiseSmoothGroup::VXDenoiseSmoothGroup() : VXCatalogueGroup("Denoise Smooth", {"VXDenoiseSmoothEffect"}) {}
