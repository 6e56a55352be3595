#pragma once
// Sharpens (Amount above 0) or softens (below 0) fine detail on luma, limited
// to edges by an edge mask (Masking), applied to red, green and blue as one
// brightness ratio so colours keep; Protection spares highlights. The filter
// radius follows the preview scale. While Masking is dragged with the
// alternate view on, alternateImage() shows the edge mask in grey. The
// thumbnail chain passes its input on unchanged.

#include "effects/VXCatalogueEffect.h"

#include <atomic>

class VXDetailsEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDetailsEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount, kProtection, kMasking };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    VXAlternateView alternateEffect() override { return VXAlternateView::EffectImage; }
    // Keeps the mask picture only while the last parameter (Masking) is dragged.
    void keepAlternateImageForParameter(const std::shared_ptr<VXParameter>& parameter) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    bool keepAlternateImage() const { return keepAlternateImage_.load(); }
    // The luma gain for an Amount value (−100 to 100): 0 at −100, 1 at 0, 4 at 100.
    static float gain(float amount);
    // The edge-mask strength for a Masking value (0 to 100).
    static float masking(float masking);
    // The guided filter's radius for an input of this width and preview scale.
    static float filterRadius(std::uint64_t width, float scale);

private:
    std::atomic<bool> keepAlternateImage_{false};
};
