#pragma once
// Full-colour noise reduction by the multi-scale patch denoiser, then the end
// of the background progress. The thumbnail chain passes its input on. No
// layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXDenoiseSmoothEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseSmoothEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
