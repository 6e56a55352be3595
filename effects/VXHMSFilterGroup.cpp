/*
 * Builds the "Filter" group around one effect, given by class name.
 */
#include "effects/VXHMSFilterGroup.h"

VXHMSFilterGroup::VXHMSFilterGroup() : VXCatalogueGroup("Filter", {"VXHMSFilterEffect"}) {}
