/*
 * Builds a group from a fixed, ordered list of eight effect class names.
 */
#include "effects/VXBasicTuneGroup.h"

VXBasicTuneGroup::VXBasicTuneGroup() : VXCatalogueGroup("Tone", {"VXExposureEffect", "VXDynBrightnessEffect", "VXContrastEffect", "VXSoftContrastEffect", "VXHighlightsEffect", "VXMidtonesEffect", "VXShadowsEffect", "VXColorContrastEffect"}) {}
