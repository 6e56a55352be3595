/*
 * Sends the first two parameters through the white-balance effect's conversions when presets are
 * stored or applied, and leaves the rest to the base group. This rests on order:
 * VXWhiteBalanceEffect must stay first in the constructor's list, with temperature and tint as its
 * first two parameters.
 */
#include "effects/VXWhiteBalanceGroup.h"

#include "effects/VXWhiteBalanceEffect.h"

VXWhiteBalanceGroup::VXWhiteBalanceGroup()
    : VXCatalogueGroup("RAW Processing", {"VXWhiteBalanceEffect", "VXExposureEffect", "VXContrastEffect"}) {}

// Compares pointers, not names or values, so a copy of a live parameter is not found and gets the
// base group's handling.
std::ptrdiff_t VXWhiteBalanceGroup::positionOf(const std::shared_ptr<VXParameter>& parameter) const {
    const auto& list = parameters();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == parameter) return std::ptrdiff_t(i);
    return -1;
}

std::shared_ptr<VXParameter> VXWhiteBalanceGroup::presetParameterWithParameter(
    const std::shared_ptr<VXParameter>& parameter) {
    const std::ptrdiff_t position = positionOf(parameter);
    // Null when the group is empty or its first effect is of another type; both positions then
    // fall through to the base.
    auto* whiteBalance = effects().empty() ? nullptr : dynamic_cast<VXWhiteBalanceEffect*>(effects().front().get());
    if (whiteBalance && position == 0) return whiteBalance->getRealTemperatureParameter();
    if (whiteBalance && position == 1) return whiteBalance->getRealTintParameter();
    return VXCatalogueGroup::presetParameterWithParameter(parameter);
}

void VXWhiteBalanceGroup::applyPresetParameter(const std::shared_ptr<VXParameter>& presetParameter,
                                               const std::shared_ptr<VXParameter>& parameter, bool prepareUndo) {
    const std::ptrdiff_t position = positionOf(parameter);
    auto* whiteBalance = effects().empty() ? nullptr : dynamic_cast<VXWhiteBalanceEffect*>(effects().front().get());
    // A null preset parameter is also left to the base.
    if (whiteBalance && presetParameter && position == 0)
        return whiteBalance->applyRealTemperatureParameter(presetParameter, prepareUndo);
    if (whiteBalance && presetParameter && position == 1)
        return whiteBalance->applyRealTintParameter(presetParameter, prepareUndo);
    VXCatalogueGroup::applyPresetParameter(presetParameter, parameter, prepareUndo);
}

bool VXWhiteBalanceGroup::bypassOnDefaultParametersForCamData(const CamData& camData) const {
    return !VXIsRawCamData(camData);
}

bool VXWhiteBalanceGroup::isParentEnabled(const VXEffect& effect) {
    // A parent that is not a VXGroup gives null here and counts as switched on.
    auto group = std::dynamic_pointer_cast<VXGroup>(effect.parent());
    return !group || group->enabled();
}
