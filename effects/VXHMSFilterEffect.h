#pragma once
// The tonal filter: how much of the work of the effects before it survives in
// the highlights, the midtones and the shadows. The layer's current image is
// mixed with a reference from earlier in the chain in three overlapping
// bands of the reference's luma, and Details hands strong edges back to the
// reference. 100, 100, 100, 0 keeps everything.
//
// The reference: the colour-denoised scratch image, unless the layer's second
// group is a switched-off RAW noise reduction or would change nothing; else
// the RAW-developed scratch image; else the image below the layer. A scratch
// image of another size than the input is not used.
//
// Runs in the thumbnail chain too; reports no progress.

#include "effects/VXCatalogueEffect.h"

class VXHMSFilterEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXHMSFilterEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kHighlights, kMidtones, kShadows, kDetails };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
    // Its reference is the denoised colour or preprocessed pixels earlier effects kept.
    bool readsScratchImages() const override { return true; }

    // The image the effect mixes towards; null when there is none of the input's size.
    std::shared_ptr<VXImage> referenceImage(const VXImage& input, VXPreprocessor& preprocessor) const;

    // The three band weights (shadow, midtone, highlight) of a luma, each 0…1.
    struct Weights {
        float shadow, midtone, highlight;
        float luma;
    };
    static Weights weights(float luma);
    // One channel: a reference value, a processed value, the band shares kH,
    // kM, kS (0…1), the weights and the edge-restore share o.
    static float filter(float reference, float processed, float kH, float kM, float kS, const Weights& w, float o);
};
