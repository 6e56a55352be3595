#include "effects/VXWhiteBalanceGroup.h"

VXWhiteBalanceGroup::VXWhiteBalanceGroup() : VXCatalogueGroup("RAW Processing", {"VXWhiteBalanceEffect", "VXExposureEffect", "VXContrastEffect"}) {}
