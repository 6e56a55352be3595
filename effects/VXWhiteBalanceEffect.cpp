/*
 * Holds the temperature as kelvin or as a relative value and turns either into what the
 * white-balance filter takes. prepareForCamData sets range and defaults for the photograph's
 * record; processImage then reads the values, converts them to kelvin and a tint factor, and
 * chooses the RAW or the normal filter. The getReal and applyReal methods carry values to and from
 * stored parameters. No flag records the form: it is read from the temperature's minimum, so
 * whoever changes that minimum changes how the value is understood.
 */
#include "effects/VXWhiteBalanceEffect.h"

#include "effects/RawProcessing.h"
#include "effects/VXWhiteBalanceGroup.h"
#include "engine/VXEVWBFilter.h"
#include "engine/VXImage.h"
#include "engine/VXPreprocessor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRelativeMin = -100.f;
constexpr float kRelativeMax = 100.f;

// Slider tracks: blue to orange for the temperature, green to magenta for the tint.
const std::vector<VXColor> kTemperatureGradient = {{0.0, 0.478, 1.0, 1.0}, {1.0, 0.584, 0.0, 1.0}};
const std::vector<VXColor> kTintGradient = {{0.157, 0.804, 0.255, 1.0}, {1.0, 0.0, 1.0, 1.0}};

void assign(VXParameter& parameter, float value, bool undoable) {
    if (undoable)
        parameter.setUndoableValue(value);
    else
        parameter.setValue(value);
}

}  // namespace

VXWhiteBalanceEffect::VXWhiteBalanceEffect() : wbFilter_(std::make_unique<VXEVWBFilter>()) {}
VXWhiteBalanceEffect::~VXWhiteBalanceEffect() = default;

// With the minimum at -100, a fresh list counts as relative until prepareForCamData meets a RAW
// record.
VXEffect::ParameterList VXWhiteBalanceEffect::defaultParameters() {
    const std::string cls = kClassName;
    return {VXParameter::parameterWithName("Temperature", kRelativeMin, kMaxKelvin, 0, cls + "_Temperature",
                                           kTemperatureGradient),
            VXParameter::parameterWithName("Tint", kRelativeMin, kRelativeMax, 0, cls + "_Tint", kTintGradient)};
}

// The exact float comparison holds because prepareForCamData sets the minimum from this same
// constant.
bool VXWhiteBalanceEffect::isKelvinForm() const { return parameters().at(kTemperature)->minValue() == kMinKelvin; }

float VXWhiteBalanceEffect::cameraTemperature(const CamData& camData) {
    const float t = camData.default_temperature;
    // Tested before the clamp, which would let NaN through.
    if (!std::isfinite(t)) return 6500.f;
    return std::clamp(t, kMinKelvin, kMaxKelvin);
}

bool VXWhiteBalanceEffect::bypassOnDefaultParametersForCamData(const CamData& camData) {
    return !VXIsRawCamData(camData);
}

void VXWhiteBalanceEffect::prepareForCamData(const CamData& camData) {
    auto& temperature = *parameters().at(kTemperature);
    auto& tint = *parameters().at(kTint);
    if (VXIsRawCamData(camData)) {
        const float kelvin = cameraTemperature(camData);
        // Both tests are needed: a matching default in a list that still has the wide range must
        // go on to be narrowed. Returning here also leaves the tint as the user set it.
        if (temperature.defaultValue() == kelvin && isKelvinForm()) return;
        temperature.setMinValue(kMinKelvin);
        temperature.setMaxValue(kMaxKelvin);
        // A green outside 0.2 … 2.5 would put the tint off its slider.
        const float green = std::isfinite(camData.default_green) ? camData.default_green : 1.f;
        const float cameraTint = std::clamp(RawProcessing::tintForCameraGreen(green), kRelativeMin, kRelativeMax);
        tint.setValue(cameraTint);
        tint.setDefaultValue(cameraTint);
        temperature.setValue(kelvin);
        temperature.setDefaultValue(kelvin);
    } else {
        // Read before anything is changed. Kelvin defaults are at least 2000 and the relative
        // default is 0, so a default other than 0 marks a list last prepared for a RAW record.
        const bool wasKelvin = temperature.defaultValue() != 0.f;
        temperature.setMinValue(kRelativeMin);
        temperature.setMaxValue(kRelativeMax);
        // A kelvin value such as 5200 means nothing on the relative scale, so it goes back to 0. A
        // value already held against default 0 is kept, only clamped to -100 … 100.
        if (wasKelvin) {
            temperature.setValue(0.f);
            temperature.setDefaultValue(0.f);
        } else {
            temperature.setValue(std::clamp(temperature.value(), kRelativeMin, kRelativeMax));
        }
        tint.setValue(0.f);
        tint.setDefaultValue(0.f);
    }
    updateParameterState();
}

void VXWhiteBalanceEffect::setHistogramImage(std::shared_ptr<VXImage> image) {
    wbFilter_->setHistogramImage(std::move(image));
}

std::shared_ptr<VXParameter> VXWhiteBalanceEffect::getRealTemperatureParameter() {
    const auto& temperature = parameters().at(kTemperature);
    // In kelvin form the caller gets the live parameter itself, so changing it changes the effect;
    // otherwise it gets a separate copy.
    if (isKelvinForm()) return temperature;
    auto kelvin = temperature->copyWithZone();
    const float v = temperature->value();
    kelvin->setDefaultValue(6500.f);
    kelvin->setMinValue(kMinKelvin);
    kelvin->setMaxValue(kMaxKelvin);
    kelvin->setValue(RawProcessing::kelvinForRelativeTemperature(v));
    return kelvin;
}

std::shared_ptr<VXParameter> VXWhiteBalanceEffect::getRealTintParameter() {
    return parameters().at(kTint)->copyWithZone();
}

void VXWhiteBalanceEffect::applyRealTemperatureParameter(const std::shared_ptr<VXParameter>& stored,
                                                         bool prepareUndo) {
    // A missing or non-finite stored value leaves the live temperature alone.
    if (!stored || !std::isfinite(stored->value())) return;
    auto& temperature = *parameters().at(kTemperature);
    float value = stored->value();
    if (!isKelvinForm()) {
        // The stored default is the reference for the conversion, so the shift from that
        // photograph's own temperature is what carries over. 6500 stands in when it is not finite.
        const float storedDefault = std::isfinite(stored->defaultValue()) ? stored->defaultValue() : 6500.f;
        value = RawProcessing::relativeTemperatureForKelvin(value, storedDefault);
    }
    // The converted value may lie beyond the live range, whichever form that is.
    assign(temperature, std::clamp(value, temperature.minValue(), temperature.maxValue()), prepareUndo);
}

void VXWhiteBalanceEffect::applyRealTintParameter(const std::shared_ptr<VXParameter>& stored, bool prepareUndo) {
    if (!stored) return;
    const float v = stored->value(), lo = stored->minValue(), d = stored->defaultValue(), hi = stored->maxValue();
    // All four numbers enter the mapping, so one that is not finite would spoil the result; the
    // live tint then stays.
    if (!std::isfinite(v) || !std::isfinite(lo) || !std::isfinite(d) || !std::isfinite(hi)) return;
    auto& tint = *parameters().at(kTint);
    assign(tint,
           RawProcessing::valueByDefaultPosition(v, lo, d, hi, tint.minValue(), tint.defaultValue(), tint.maxValue()),
           prepareUndo);
}

void VXWhiteBalanceEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                        const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const bool enabled = VXWhiteBalanceGroup::isParentEnabled(*this);
    const auto& temperatureParameter = *parameters().at(kTemperature);
    const auto& tintParameter = *parameters().at(kTint);
    // A switched-off group falls back to the default values instead of skipping the filter,
    // because a RAW photograph still has to be developed.
    const float temperature = enabled ? valueAt(kTemperature) : temperatureParameter.defaultValue();
    const float tint = enabled ? valueAt(kTint) : tintParameter.defaultValue();
    const float tintFactor = RawProcessing::tintFactorForTint(tint);

    // The filters leave the output as it was where they have nothing to do.
    copyPixels(*input, *output);
    if (VXIsRawCamData(preprocessor.camData())) {
        // The input serves as histogram image only while the filter has no scale; one already
        // calculated is kept.
        if (!wbFilter_->scaleCalculated()) wbFilter_->setHistogramImage(input);
        // A RAW photograph may still carry the relative form, which is converted here.
        const float kelvin = isKelvinForm() ? temperature : RawProcessing::kelvinForRelativeTemperature(temperature);
        wbFilter_->filterRawImage(*input, *output, kelvin, tintFactor, 1.0f);
    } else {
        // No form check here: the value is taken as relative, which is what prepareForCamData sets
        // up for records that are not RAW.
        wbFilter_->filterNormalImage(*input, *output, RawProcessing::kelvinForRelativeTemperature(temperature),
                                     tintFactor, 0.0f);
    }
    // Copied after filtering, so the scratch image holds the developed pixels; without a scratch
    // image the step is skipped.
    if (auto cache = preprocessor.cachedImageForKey(VXRawPreprocessedPixelsKey, true)) copyPixels(*output, *cache);
}
