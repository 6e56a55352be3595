/*
 * Passes the base class a title and one effect class name.
 */
#include "effects/VXDenoiseFPDBGroup.h"

VXDenoiseFPDBGroup::VXDenoiseFPDBGroup() : VXCatalogueGroup("Denoise FPDB", {"VXDenoiseFPDBEffect"}) {}
