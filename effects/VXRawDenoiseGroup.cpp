/*
 * Builds the group from five effect names; defaultEffects() takes the base class's list and tells
 * the coarse effect in it to hide its separator, leaving the other entries alone.
 */
#include "effects/VXRawDenoiseGroup.h"

#include "effects/VXDenoiseCoarseEffect.h"

VXRawDenoiseGroup::VXRawDenoiseGroup() : VXCatalogueGroup("RAW Noise Reduction", {"VXRawDenoiseColorOrgEffect", "VXRawDenoiseEffect", "VXDenoiseCoarseEffect", "VXDenoiseEffect", "VXSmoothAreaEffect"}) {}

VXGroup::EffectList VXRawDenoiseGroup::defaultEffects() {
    auto list = VXCatalogueGroup::defaultEffects();
    // Before anything asks for the parameters, which are built once.
    for (const auto& effect : list)
        if (auto coarse = std::dynamic_pointer_cast<VXDenoiseCoarseEffect>(effect)) coarse->setSeparatorHidden(true);
    return list;
}
