#include "effects/VXRawDenoiseGroup.h"

VXRawDenoiseGroup::VXRawDenoiseGroup() : VXCatalogueGroup("RAW Noise Reduction", {"VXRawDenoiseColorOrgEffect", "VXRawDenoiseEffect", "VXDenoiseCoarseEffect", "VXDenoiseEffect", "VXSmoothAreaEffect"}) {}
