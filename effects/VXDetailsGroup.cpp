/*
 * Builds the "Details" group around one effect, given by its class name.
 */
#include "effects/VXDetailsGroup.h"

VXDetailsGroup::VXDetailsGroup() : VXCatalogueGroup("Details", {"VXDetailsEffect"}) {}
