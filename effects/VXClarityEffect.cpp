/*
 * Raises local contrast by overlaying a grey detail layer on the picture, weighted by a blurred
 * mid-tone mask. The first row loop writes the detail layer into the output and a hard 0 or 1 mask
 * into M. The mask is then blurred into Mb, and the second loop reads both and replaces the detail
 * layer with the final colour. D holds the source colours for both loops, since the output is
 * overwritten in between.
 */
#include "effects/VXClarityEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/Blur.h"
#include "platform/Parallel.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// The detail layer counts as mid-tone between 60/255 and 195/255.
constexpr float kMidLow = 0.23529412f, kMidHigh = 0.7647059f;
}  // namespace

VXEffect::ParameterList VXClarityEffect::defaultParameters() {
    return {slider(kClassName, "Clarity", "Clarity", 0, 100, 0),
            slider(kClassName, "Protection", "ClarityHP", 0, 100, 0)};
}

void VXClarityEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                   const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float c = valueAt(kClarity) * 0.01f, p = valueAt(kProtection) * 0.01f;
    if (c == 0.f) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t W = input->imageWidth(), H = input->imageHeight();
    const std::size_t n = std::size_t(W * H), w = std::size_t(W);
    auto D = workingBuffer(W, H);
    auto Bl = workingBuffer(W, H);
    std::vector<float> M, Mb;
    try {
        M.resize(n);
        Mb.resize(n);
    } catch (const std::bad_alloc&) {
        // Dropping D sends this failure through the same check as a failed working buffer, which
        // falls back to copying the input.
        D.reset();
    }
    if (!D || !Bl) {
        copyPixels(*input, *output);
        return;
    }
    float* d = D.get();
    std::memcpy(d, input->data(), n * 16);
    const float z = previewScale(preprocessor), k = float(W) / 1024.f;
    // The blur grows with image width and preview scale: 2048 pixels at scale 1 give 50 · 1 · 2 =
    // 100.
    ZRFX_FastBlurARGBFFFF(Bl.get(), d, std::int32_t(W), std::int32_t(H), std::int32_t(50.f * z * k));
    float* out = output->data();
    const float* bl = Bl.get();
    using vx::color::clamp01;
    vx::parallelRows(std::size_t(H), [&](std::size_t row) {
        for (std::size_t i = row * w, end = i + w; i < end; ++i) {
            const float x = clamp01(0.5f + vx::color::luma(d + 4 * i) - vx::color::luma(bl + 4 * i));
            out[4 * i] = d[4 * i];
            out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = x;
            M[i] = x >= kMidLow && x <= kMidHigh ? 1.f : 0.f;
        }
    });
    ZRFX_FastBlurPlanarF(Mb.data(), M.data(), std::int32_t(W), std::int32_t(H), std::int32_t(z * 20.f * k));
    vx::parallelRows(std::size_t(H), [&](std::size_t row) {
        for (std::size_t i = row * w, end = i + w; i < end; ++i) {
            const float t = clamp01(Mb[i] * c);
            // The pull back to the source grows with brightness: full protection and a mean of
            // 0.81 give q = 0.9, so a tenth of the change remains.
            const float q = p * std::sqrt((d[4 * i + 1] + d[4 * i + 2] + d[4 * i + 3]) / 3.f);
            for (int ch = 1; ch < 4; ++ch) {
                const float dv = d[4 * i + ch], x = out[4 * i + ch];
                // A detail value of 0.5 leaves dv unchanged in both branches. With x = 0.6, dv =
                // 0.25 becomes 0.3 and dv = 0.75 becomes 0.8.
                const float o = dv < 0.5f ? 2.f * dv * x : 1.f - 2.f * (1.f - dv) * (1.f - x);
                const float v = dv + (clamp01(o) - dv) * t;
                out[4 * i + ch] = v + (dv - v) * q;
            }
        }
    });
}
