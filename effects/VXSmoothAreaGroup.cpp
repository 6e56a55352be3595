/*
 * Builds a group whose one effect is the smooth-area effect.
 */
#include "effects/VXSmoothAreaGroup.h"

VXSmoothAreaGroup::VXSmoothAreaGroup() : VXCatalogueGroup("SmoothArea", {"VXSmoothAreaEffect"}) {}
