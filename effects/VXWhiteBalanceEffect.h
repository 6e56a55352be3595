#pragma once
// White balance of the RAW Processing group. On a camera RAW photograph it
// develops the linear camera pixels through the white-balance filter (colour
// temperature in kelvin, tint, camera matrix and the RAW tone curve); on any
// other photograph it re-tints for a relative temperature. Its output also
// goes to the layer's scratch image "VXRawPreprocessedPixels".
//
// Temperature has two forms: kelvin (2000 … 20000, default the camera's
// temperature) on a RAW record, relative (−100 … 100, default 0) otherwise;
// the form is kelvin exactly when the minimum is 2000. prepareForCamData
// switches between them. The list the class builds spans both forms
// (−100 … 20000), so a stored kelvin value survives decoding; the first
// camera record narrows it to one form.

#include "effects/VXCatalogueEffect.h"
#include "engine/VXWhiteBalanceEffectInterface.h"

#include <memory>

class VXEVWBFilter;

class VXWhiteBalanceEffect : public VXCatalogueEffect, public VXWhiteBalanceEffectInterface {
public:
    static constexpr const char* kClassName = "VXWhiteBalanceEffect";
    static constexpr float kMinKelvin = 2000.f;
    static constexpr float kMaxKelvin = 20000.f;

    VXWhiteBalanceEffect();
    ~VXWhiteBalanceEffect() override;

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kTemperature, kTint };
    ParameterList defaultParameters() override;
    // Runs on both chains: a RAW record must always be developed, so the
    // thumbnail is developed too.
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
    // YES exactly for the neutral record: a RAW record is developed also at the defaults.
    bool bypassOnDefaultParametersForCamData(const CamData& camData) override;
    // RAW record: kelvin form with the camera's temperature (held inside
    // 2000 … 20000) and the tint of its green as defaults, unless the default
    // already is that temperature (the user's values stay). Neutral record:
    // relative form; temperature and tint back to 0.
    void prepareForCamData(const CamData& camData) override;

    void setHistogramImage(std::shared_ptr<VXImage> image) override;
    // The temperature parameter in kelvin form (a converted copy with default
    // 6500 when it holds the relative form).
    std::shared_ptr<VXParameter> getRealTemperatureParameter() override;
    std::shared_ptr<VXParameter> getRealTintParameter() override;
    // A stored kelvin parameter into the live temperature: its value in kelvin
    // form, else its relative value against its own default.
    void applyRealTemperatureParameter(const std::shared_ptr<VXParameter>& stored, bool prepareUndo);
    // A stored tint moved by its place between its minimum, default and maximum.
    void applyRealTintParameter(const std::shared_ptr<VXParameter>& stored, bool prepareUndo);

    bool isKelvinForm() const;
    // The camera's temperature held inside the kelvin range (non-finite → 6500).
    static float cameraTemperature(const CamData& camData);

    VXEVWBFilter& wbFilter() { return *wbFilter_; }

private:
    std::unique_ptr<VXEVWBFilter> wbFilter_;
};
