/*
 * Splits the picture into a guided-filter base and the detail left over, and adds the detail back
 * with a gain. The copy holds the input's colour while the output receives first the base, then
 * the result, pixel by pixel. Amount sets the gain, Radius the filter's size, and Protection
 * changes the gain by the brightness of the base.
 */
#include "effects/VXStructureEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/GuidedFilter.h"
#include "platform/Parallel.h"
#include "platform/ProgressCounters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VXEffect::ParameterList VXStructureEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "LStructureAmountGlobal", 0, 100, 50),
            slider(kClassName, "Radius", "LStructureR", 0, 100, 50),
            slider(kClassName, "Protection", "LStructureHP", 0, 100, 0)};
}

// Matches the progress reported per row in processImage(): a tenth of the width, rounded down, so
// 4005 pixels give 400.
std::int64_t VXStructureEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    return image ? std::int64_t(image->imageHeight()) * std::int64_t(image->imageWidth() / 10) : 0;
}

// Both pieces meet at 3.62 for Radius 50, so the result has no jump: about 61.5 at 0, 83.4 at 50,
// 109.7 at 100.
float VXStructureEffect::filterRadius(float radius) {
    const float r = radius * 0.01f;
    const float f = r <= 0.5f ? 2.67f + 1.8999996f * r : 3.62f + 2.2800007f * (r - 0.5f);
    return f * 2.f * 0.09f * 128.f;
}

// 0 removes the detail, 50 gives 1, 75 gives 2.5 and 100 gives 4.
float VXStructureEffect::gain(float amount) {
    const float t = amount / 100.f;
    return t > 0.5f ? (t - 0.5f) * 2.f * 3.f + 1.f : 2.f * t;
}

void VXStructureEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                     const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float amount = valueAt(kAmount);
    const float radius = filterRadius(valueAt(kRadius));
    const float p = valueAt(kProtection) * 0.01f;
    // Amount 50 means gain 1, at which the protection term is 0 too, so the input is passed on.
    if (isThumbnailPass(input, thumbnail) || amount / 100.f == 0.5f) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    // Taken before the filter writes: in the full-size render output is input.
    auto copy = workingBuffer(w, h);
    if (!copy) {
        copyPixels(*input, *output);
        return;
    }
    const float* in = input->data();
    float* detail = copy.get();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        const std::size_t first = row * std::size_t(w) * 4;
        std::memcpy(detail + first, in + first, std::size_t(w) * 16);
        for (std::uint64_t x = 0; x < w; ++x) detail[first + x * 4] = 0.f;
    });

    float* out = output->data();
    guided_filter_argb(detail, out, w, h, radius, 0.04f);

    const float g = gain(amount);
    // Has the opposite sign to g - 1: full protection at gain 4 gives -3.9, so a base of 0.25 gets
    // 2.05 and a base of 1 just 0.1.
    const float protect = p * (1.f - g) * (1.f + 0.29999995f * p);
    const std::int64_t step = std::int64_t(w / 10);
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        const std::size_t first = row * std::size_t(w) * 4;
        for (std::uint64_t x = 0; x < w; ++x) {
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = first + x * 4 + std::size_t(c);
                const float base = out[k];
                const float d = detail[k] - base;
                out[k] = vx::color::clamp01(base + d * (g + protect * std::sqrt(std::max(base, 0.f))));
            }
        }
        VXProgressUpdate(step);
    });
}
