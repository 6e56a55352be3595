#pragma once
// Colour noise reduction without chroma smoothing, holding the input's colours
// at edges. The edge strength is the averaged luma gradient of the working
// copy (its magnitude channel). Writes its result to the preprocessor's cache
// for the tonal filter. The thumbnail chain passes its input on. No layer
// builds it.

#include "effects/VXCatalogueEffect.h"

class VXDenoiseColorEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseColorEffect";

    // Positions in defaultParameters(), the header row counted: values are read by these names.
    enum Position : std::size_t { kColorHeader, kAmount };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
