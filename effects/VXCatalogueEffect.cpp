/*
 * Provides the helpers that catalogue effects build on: slider and header create parameters,
 * valueAt reads them back by position, and fits checks an image pair before any pixel is touched.
 * copyPixels applies fits itself, so it does nothing for images that are missing, without pixels
 * or of different size.
 */
#include "effects/VXCatalogueEffect.h"

#include "engine/VXSepparatorParameter.h"

#include <cmath>
#include <cstring>

float VXCatalogueEffect::valueAt(std::size_t position) const {
    const auto& list = parameters();
    if (position >= list.size())
        throw ParameterExtractionError("Parameter position " + std::to_string(position) + " is past the list of " +
                                       std::to_string(list.size()));
    const auto& parameter = list[position];
    // Separators take up positions in the list just as values do, so an index that is off by one
    // can land on a header; throwing exposes that instead of returning a number.
    if (dynamic_cast<const VXSepparatorParameter*>(parameter.get()))
        throw ParameterExtractionError(ParameterExtractionError::kSeparatorReason);
    return parameter->value();
}

bool VXCatalogueEffect::fits(const VXImage* input, const VXImage* output) {
    return input && output && input->data() && output->data() && input->imageWidth() == output->imageWidth() &&
           input->imageHeight() == output->imageHeight();
}

void VXCatalogueEffect::copyPixels(const VXImage& input, VXImage& output) {
    if (!fits(&input, &output) || input.data() == output.data()) return;
    // A pixel is four floats, hence 16 bytes.
    VXImage::copyPixelRows(output.data(), input.data(), input.imageWidth() * 16, input.imageHeight());
}

std::shared_ptr<VXParameter> VXCatalogueEffect::slider(const std::string& className, const char* name,
                                                       const char* key, float minValue, float maxValue,
                                                       float defaultValue) {
    return VXParameter::parameterWithName(name, minValue, maxValue, defaultValue, className + "_" + key);
}

std::shared_ptr<VXParameter> VXCatalogueEffect::header(const char* name) {
    return VXSepparatorParameter::parameterWithNameIsTab(name, false);
}

float VXCatalogueEffect::previewScale(const VXPreprocessor& preprocessor) {
    const double cropWidth = preprocessor.cropRect().width();
    // A photo 6000 wide with a crop 1500 wide gives 4.
    const double z = cropWidth > 0 ? preprocessor.originalSize().width / cropWidth : 1.0;
    return std::isfinite(z) && z > 0 ? float(z) : 1.f;
}
