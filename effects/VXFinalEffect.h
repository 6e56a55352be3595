#pragma once
// Turns a layer's processed image into its contribution to the picture: the
// processed image T is blended over the image below B (the preprocessor's
// blend image) by the layer's blend mode, and the blend is mixed back towards
// B by the opacity (parameter 0, percent; 1.0 while the group is off) times
// the layer mask, then clamped to 0…1 in all four floats.
//
// The mask is the preview plane (data) in the preview and the committed plane
// (nonGradientData) in the full-size render. It is looked up through the
// input's place in the photograph (the crop rectangle and original size of
// the preprocessor), turned by the crop description's rotation when there is
// one. Every lookup is clamped into the mask, and sizes that would divide by
// zero switch the mask off rather than read from it.

#include "effects/VXCatalogueEffect.h"
#include "engine/VXFinalEffectInterface.h"

#include <atomic>
#include <cstdint>
#include <vector>

class VXMask;

class VXFinalEffect : public VXCatalogueEffect, public VXFinalEffectInterface {
public:
    static constexpr const char* kClassName = "VXFinalEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount };
    ParameterList defaultParameters() override;
    bool bypassOnDefaultParametersForCamData(const CamData&) override { return false; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // Stores the mode and tells the group, which renders the layer again.
    void setBlendMode(std::int32_t blendMode) override;
    std::int32_t blendMode() const override { return blendMode_.load(std::memory_order_relaxed); }

    // The opacity of this run: the parameter × 0.01, or 1.0 with the group off.
    float opacity() const;

    // For each output pixel (column i, row a from the top) the mask byte that
    // weighs it, for an image of width × height; empty without a usable mask.
    // Exposed so tests can check the lookup on its own.
    static std::vector<std::uint8_t> maskWeights(const VXPreprocessor& preprocessor, const std::uint8_t* plane,
                                                 std::uint64_t maskWidth, std::uint64_t maskHeight,
                                                 std::uint64_t width, std::uint64_t height);

private:
    std::atomic<std::int32_t> blendMode_{0};
    float charToFloat_[256] = {};
};
