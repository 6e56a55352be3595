/*
 * Mixes the incoming image with an earlier state of the picture, separately for three tonal bands.
 * processImage() gets that earlier state from referenceImage(), weights() turns the luma of each
 * reference pixel into band weights, and filter() moves each colour from the reference towards the
 * input by the band sliders. "Details" then draws edges back to the reference, guided by a
 * gradient map.
 */
#include "effects/VXHMSFilterEffect.h"

#include "effects/VXColorMath.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXLayer.h"
#include "engine/VXPreprocessor.h"
#include "kernels/GradientMap.h"
#include "platform/Parallel.h"

#include <cmath>
#include <cstring>
#include <memory>

using vx::color::clamp01;

// At these defaults filter() returns the input colour, limited to 0…1.
VXEffect::ParameterList VXHMSFilterEffect::defaultParameters() {
    return {slider(kClassName, "Highlights", "Higlights", 0, 100, 100),
            slider(kClassName, "Midtones", "Midtones", 0, 100, 100),
            slider(kClassName, "Shadows", "Shadows", 0, 100, 100),
            slider(kClassName, "Details", "Details", 0, 100, 0)};
}

// Three bell curves, centred on luma 0, 0.5 and 1 in the order written. At 0.5 they give about
// 0.158, 1 and 0.158.
VXHMSFilterEffect::Weights VXHMSFilterEffect::weights(float L) {
    constexpr double e = 2.718281828459045;
    auto bell = [](double product) {
        const float p = float(product);
        return clamp01(std::exp(-(p * p)));
    };
    return {bell(e * double(L)), bell(2.0 * e * double(L - 0.5f)), bell(e * double(L - 1.f)), L};
}

// A is the reference, B the input. Dividing by the sum is needed because the weights do not add up
// to 1: with every slider at 0.5, A 0.2 and B 0.6 give 0.4.
float VXHMSFilterEffect::filter(float A, float B, float kH, float kM, float kS, const Weights& w, float o) {
    const float sum = w.highlight + w.midtone + w.shadow;
    float m;
    if (sum > 0.f) {
        m = (w.highlight * (A + kH * (B - A)) + w.midtone * (A + kM * (B - A)) + w.shadow * (A + kS * (B - A))) / sum;
    } else {
        // Far outside 0…1 every weight underflows; the nearer band decides.
        m = A + (w.luma > 0.5f ? kH : kS) * (B - A);
    }
    // o leads back to the reference: 0 keeps m and 1 returns A.
    return clamp01(m + o * (A - m));
}

// Tries the denoised colour image, then the developed RAW image, then the image below, and takes
// the first that fits the input. The result is null when none does.
std::shared_ptr<VXImage> VXHMSFilterEffect::referenceImage(const VXImage& input, VXPreprocessor& preprocessor) const {
    auto usable = [&](const std::shared_ptr<VXImage>& image) { return fits(&input, image.get()) ? image : nullptr; };
    auto reference = usable(preprocessor.cachedImageForKey(VXDenoisedColorPixelsKey, false));
    if (reference) {
        auto group = std::dynamic_pointer_cast<VXGroup>(parent());
        auto layer = group ? std::dynamic_pointer_cast<VXLayer>(group->parent()) : nullptr;
        if (layer && layer->groups().size() >= 2) {
            const auto& second = layer->groups()[1];
            // typeid needs the object rather than the pointer to yield the group's actual class.
            const VXGroup& g = *second;
            const bool rawOff = VXEngineClasses::classNameOf(typeid(g)) == "VXRawDenoiseGroup" && !g.enabled();
            // The denoised image is dropped when the layer's second group is a switched-off RAW
            // denoise group or reports nothing to process.
            if (rawOff || !g.needsProcessingForData(VXNeutralCamData())) reference = nullptr;
        }
    }
    if (!reference) reference = usable(preprocessor.cachedImageForKey(VXRawPreprocessedPixelsKey, false));
    if (!reference) reference = usable(preprocessor.blendImage());
    return reference;
}

void VXHMSFilterEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                     const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float kH = valueAt(kHighlights) / 100.f, kM = valueAt(kMidtones) / 100.f, kS = valueAt(kShadows) / 100.f,
                kD = valueAt(kDetails) / 100.f;
    auto reference = referenceImage(*input, preprocessor);
    if (!reference) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::unique_ptr<float[]> edges;
    // The map is made only when "Details" is above 0. If its memory cannot be had, the pointer
    // stays null and the loop works as if the slider were at 0.
    if (kD > 0.f) {
        edges.reset(new (std::nothrow) float[n]);
        if (edges) ZRFX_GradientMapARGBtoF(input->data(), edges.get(), std::uint32_t(w), std::uint32_t(h), 7);
    }
    // Pixel by pixel, each read before its own write: in place needs no copy.
    const float* Bp = input->data();
    const float* Ap = reference->data();
    float* out = output->data();
    const float* G = edges.get();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            const float* A = Ap + 4 * i;
            const float* B = Bp + 4 * i;
            // The reference's luma picks the band, not the input's.
            const Weights wt = weights(vx::color::luma(A));
            // "Details" at 50 with a gradient of 0.02 gives 0.5 × 30 × 0.02 = 0.3.
            const float o = kD == 0.f || !G ? 0.f : clamp01(kD * 30.f * G[i]);
            out[4 * i] = B[0];
            for (int c = 1; c < 4; ++c) out[4 * i + c] = filter(A[c], B[c], kH, kM, kS, wt, o);
        }
    });
}
