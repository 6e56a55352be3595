#pragma once
// "RAW Processing": develops the linear pixels of a camera RAW photograph
// (white balance, exposure, contrast). Presets and copied layer settings hold
// the temperature in kelvin and the tint by its place around the default, so
// they carry over between photographs of different cameras.

#include "effects/VXCatalogueGroup.h"

class VXEffect;

class VXWhiteBalanceGroup : public VXCatalogueGroup {
public:
    VXWhiteBalanceGroup();

    // Temperature (position 0) as the effect's kelvin parameter, tint
    // (position 1) as a copy; every other parameter as it is.
    std::shared_ptr<VXParameter> presetParameterWithParameter(const std::shared_ptr<VXParameter>& parameter) override;
    // The stored temperature and tint converted into the live parameters' form;
    // every other parameter takes the stored value.
    void applyPresetParameter(const std::shared_ptr<VXParameter>& presetParameter,
                              const std::shared_ptr<VXParameter>& parameter, bool prepareUndo) override;
    // YES exactly for the neutral record (nothing in the engine asks a group).
    bool bypassOnDefaultParametersForCamData(const CamData& camData) const;

    // Whether the effect's group is switched on; an effect without a group counts as on.
    static bool isParentEnabled(const VXEffect& effect);

private:
    // The parameter's place in the group's list, or -1.
    std::ptrdiff_t positionOf(const std::shared_ptr<VXParameter>& parameter) const;
};
