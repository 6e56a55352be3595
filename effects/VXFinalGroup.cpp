/*
 * Builds the "Overall Opacity" group around one effect, given by its class name.
 */
#include "effects/VXFinalGroup.h"

VXFinalGroup::VXFinalGroup() : VXCatalogueGroup("Overall Opacity", {"VXFinalEffect"}) {}
