#pragma once
// A box blur of side 2·(Amount + 1) + 1 on the OpenCL device. The output
// starts as the input, so a device that cannot run the blur leaves the photo
// unchanged rather than undefined. "Scale" is kept for archives and not used.
// The thumbnail chain passes its input on. No layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXDenoiseFPDBEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseFPDBEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount, kScale };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
