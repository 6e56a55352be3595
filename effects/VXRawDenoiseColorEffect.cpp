#include "effects/VXRawDenoiseColorEffect.h"

#include "effects/VXColorMath.h"
#include "engine/VXPreprocessor.h"
#include "kernels/FpbdDenoise.h"
#include "kernels/GradientMap.h"
#include "platform/BufferPool.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// The chroma denoiser's call: scale, then the three values it does not read,
// and the chroma's reduction.
constexpr float kScale = 0.75f;
constexpr float kUnused1 = 0.f, kUnused2 = 0.01f, kUnused3 = 0.28f;
constexpr float kReduction = 0.3f;
// The scan reads the whole image once per render, so it runs on every core,
// in bands of rows; a band stops early once another found a fault.
bool allFinite(const float* argb, std::uint64_t width, std::uint64_t height) {
    constexpr std::uint64_t kBandRows = 16;
    std::atomic<bool> finite{true};
    vx::parallelRows(std::size_t((height + kBandRows - 1) / kBandRows), [&](std::size_t band) {
        if (!finite.load(std::memory_order_relaxed)) return;
        const std::uint64_t first = band * kBandRows * width;
        const std::uint64_t end = std::min<std::uint64_t>((band + 1) * kBandRows, height) * width;
        bool ok = true;
        for (std::uint64_t i = first; i < end; ++i) {
            const float* p = argb + 4 * i;
            // x × 0 is ±0 for a finite x and not a number otherwise, which keeps the loop free of branches.
            ok &= (p[1] * 0.f + p[2] * 0.f + p[3] * 0.f) == 0.f;
        }
        if (!ok) finite.store(false, std::memory_order_relaxed);
    });
    return finite.load();
}
}  // namespace

VXEffect::ParameterList VXRawDenoiseColorEffect::defaultParameters() {
    return {header("Color"), slider(kClassName, "Amount", "AmountColor", 0, 100, 0),
            slider(kClassName, "Smooth", "Smooth", 0, 100, 0)};
}

std::int64_t VXRawDenoiseColorEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    return image ? std::int64_t(image->imageWidth() * image->imageHeight()) : 0;
}

void VXRawDenoiseColorEffect::processImage(const std::shared_ptr<VXImage>& input,
                                           const std::shared_ptr<VXImage>& output,
                                           const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float a = amountColor();
    const float s = amountSmooth();
    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    // The denoiser and the edge map only read red, green and blue, so the
    // input is the working image itself; in place, the blend needs a copy of
    // what the denoiser overwrites.
    const bool inPlace = input->data() == output->data();
    VXImage::Pixels copy;
    if (inPlace) copy = workingBuffer(w, h);
    // From the buffer pool, uninitialised: the edge map writes every value.
    vx::BufferPool::Floats edges = vx::BufferPool::takeFloats(std::size_t(w * h));
    if ((inPlace && !copy) || !edges) {
        copyPixels(*input, *output);
        return;
    }
    if (copy) VXImage::copyPixelRows(copy.get(), input->data(), w * 16, h);
    const float* S = copy ? copy.get() : input->data();

    // The chroma smoothing and the edge map sum over whole rows and columns,
    // so one value that is not a number would spread over most of the image.
    // They work on a copy in which such values read 0; the blend below then
    // passes the pixel's own values through, so the fault stays where it is.
    VXImage::Pixels finite;
    if (!allFinite(S, w, h)) {
        finite = workingBuffer(w, h);
        if (!finite) {
            copyPixels(*input, *output);
            return;
        }
        vx::parallelRows(std::size_t(h), [&](std::size_t row) {
            for (std::size_t k = 4 * row * std::size_t(w), end = k + 4 * std::size_t(w); k < end; ++k)
                finite[k] = std::isfinite(S[k]) ? S[k] : 0.f;
        });
    }
    const float* F = finite ? finite.get() : S;
    float* E = edges.get();
    ZRFX_GradientMapARGBtoF(F, E, std::uint32_t(w), std::uint32_t(h), kEdgeRadius);

    float* out = output->data();
    fpbd_denoise_color_only(F, F, out, std::int32_t(w), std::int32_t(h), kScale, s, kUnused1, kUnused2, kUnused3, a,
                            kReduction);
    finite.reset();

    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            const float keep = vx::color::clamp01(E[i] * kEdgeScale);
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                out[k] = S[k] + (out[k] - S[k]) * (1.f - keep);
            }
        }
    });

    if (auto cached = preprocessor.cachedImageForKey(VXDenoisedColorPixelsKey, true)) copyPixels(*output, *cached);
}
