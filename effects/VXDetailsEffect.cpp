/*
 * Strengthens or weakens local detail by scaling each pixel's colour. processImage takes the luma
 * plane, smooths it into a base and builds an edge mask. The luma's distance from the base,
 * changed by the gain and weighted by the mask, gives a new luma, and the ratio of new to old
 * multiplies red, green and blue. When keepAlternateImageForParameter has switched it on, the mask
 * is also written to an alternate image as grey.
 */
#include "effects/VXDetailsEffect.h"

#include "effects/VXColorMath.h"
#include "engine/VXPreprocessor.h"
#include "kernels/EdgeMask.h"
#include "kernels/GuidedFilter.h"
#include "platform/Parallel.h"
#include "platform/ProgressCounters.h"

#include <algorithm>
#include <cmath>
#include <memory>

VXEffect::ParameterList VXDetailsEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", -100, 100, 0),
            slider(kClassName, "Protection", "HProtect", 0, 100, 0),
            slider(kClassName, "Masking", "Masking", 0, 100, 35)};
}

std::int64_t VXDetailsEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    // Rows times a tenth of the width in whole numbers, matching the step each row reports in
    // processImage: a width of 1005 counts 100 a row.
    return image ? std::int64_t(image->imageHeight()) * std::int64_t(image->imageWidth() / 10) : 0;
}

void VXDetailsEffect::keepAlternateImageForParameter(const std::shared_ptr<VXParameter>& parameter) {
    const auto& list = parameters();
    // Only the last parameter, Masking, turns the alternate image on, so the order in
    // defaultParameters() matters.
    const bool keep = parameter && !list.empty() && parameter == list.back();
    keepAlternateImage_.store(keep);
    if (!keep) setAlternateImage(nullptr);
}

float VXDetailsEffect::gain(float amount) {
    // Two straight lines meeting at 1: -100 gives 0, 0 gives 1, 50 gives 2.5 and 100 gives 4.
    const float e = (amount + 100.f) * 0.005f;
    return e <= 0.5f ? 2.f * e : (e - 0.5f) * 6.f + 1.f;
}

float VXDetailsEffect::masking(float masking) {
    // The two lines meet at 0.35: the default 35 gives 0.245, 50 gives 0.35 and 100 gives 1.
    const float m = masking * 0.01f;
    return m <= 0.5f ? 0.7f * m : (m - 0.5f) * 1.3f + 0.35f;
}

float VXDetailsEffect::filterRadius(std::uint64_t width, float scale) {
    return float(width) * scale / 1524.f * 1.1f;
}

void VXDetailsEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                   const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    // Read once, so the whole pass follows one value.
    const bool keep = keepAlternateImage_.load();
    std::shared_ptr<VXImage> alternate = keep ? input->copyWithZone() : nullptr;
    if (alternate) setAlternateImage(alternate);

    const float g = gain(valueAt(kAmount));
    const float p = valueAt(kProtection) * 0.01f;
    const float M = masking(valueAt(kMasking));
    // The preview scale: how much of the photograph's width the input stands for.
    const double cropWidth = preprocessor.cropRect().width();
    // An original 4000 wide cropped to 2000 gives 2; a crop of no width gives 1.
    const double ratio = cropWidth > 0 ? preprocessor.originalSize().width / cropWidth : 1.0;
    const float scale = std::isfinite(ratio) && ratio > 0 ? float(ratio) : 1.f;

    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    auto planes = std::unique_ptr<float[]>(new (std::nothrow) float[n * 3]);
    if (!planes) {
        copyPixels(*input, *output);
        return;
    }
    float* L = planes.get();
    float* base = L + n;
    float* mask = base + n;
    // The last pass works pixel by pixel and reads each pixel before writing
    // it, so the input itself serves where a working copy would.
    const float* in = input->data();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i)
            L[i] = vx::color::luma(in + 4 * i);
    });
    guided_filter_gray(L, base, w, h, filterRadius(w, scale), 0.05f);
    ZRFX_MakeEdgesMaskPlanarF(L, mask, w, h, 1.f - M);

    if (alternate && alternate->data()) {
        float* A = alternate->data();
        vx::parallelRows(std::size_t(h), [&](std::size_t row) {
            for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
                A[4 * i] = 1.f;
                A[4 * i + 1] = A[4 * i + 2] = A[4 * i + 3] = mask[i];
            }
        });
    }

    float* out = output->data();
    const std::int64_t step = std::int64_t(w / 10);
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            const float l = L[i], lb = base[i], k = mask[i];
            // Equals l + (l - lb) * (g - 1) * k: luma 0.6, base 0.5, gain 2.5 and mask 1 give
            // 0.75.
            const float t = ((l - lb) * g + lb - l) * k + l;
            const float lp = std::max(l, 0.f);
            // The small constants keep the ratio finite at black, where an unchanged 0 gives 1.
            const float r = (t < 0.f ? 0.0001f : t + 0.0001f) / (lp + 0.0001f);
            // Pulls the ratio towards 1 by p * sqrt(lp), so bright pixels change less: at full
            // protection, luma 0.25 keeps half the change.
            const float r2 = r + (1.f - r) * p * std::sqrt(lp);
            const float red = in[4 * i + 1] * r2, green = in[4 * i + 2] * r2, blue = in[4 * i + 3] * r2;
            out[4 * i] = in[4 * i];
            out[4 * i + 1] = red;
            out[4 * i + 2] = green;
            out[4 * i + 3] = blue;
        }
        VXProgressUpdate(step);
    });
}
