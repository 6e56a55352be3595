/*
 * Smooths colour noise while keeping brightness detail. processImage copies the input to the
 * output first, splits it into three float planes, builds an 8-bit mask from how far each pixel is
 * from grey, and uses the cleaned mask to guide the smoothing of each plane. The last loop joins
 * smoothed chroma to unfiltered luma.
 */
#include "effects/VXDenoiseColorPreprEffect.h"

#include "effects/VXColorMath.h"
#include "engine/VXTiler.h"
#include "kernels/GuidedFilter.h"
#include "kernels/MedianFilter.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <vector>

namespace {
constexpr std::int32_t kTileSize = 512, kTileRadius = 8;
}

VXEffect::ParameterList VXDenoiseColorPreprEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", 0, 100, 0), slider(kClassName, "RAmount", "RAmount", 0, 100, 50)};
}

std::int64_t VXDenoiseColorPreprEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    if (!image) return 0;
    std::int64_t total = 0;
    // The callback adds up width times height for each size it is given, widened to 64 bits before
    // multiplying.
    VXTiler::estimateTilingForWitdh(std::int32_t(image->imageWidth()), std::int32_t(image->imageHeight()), kTileSize,
                                    kTileRadius, [&](std::int32_t w, std::int32_t h) { total += std::int64_t(w) * h; });
    return total;
}

void VXDenoiseColorPreprEffect::processImage(const std::shared_ptr<VXImage>& input,
                                             const std::shared_ptr<VXImage>& output,
                                             const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float a = amount(), eps = ramount();
    copyPixels(*input, *output);  // alpha is not written below
    // The copy above is already the full result here. The negated test also stops a NaN amount.
    if (isThumbnailPass(input, thumbnail) || !(a > 0.f)) return;
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const std::size_t W = std::size_t(w), n = std::size_t(w * h);
    std::vector<float> planes, filtered, guide;
    std::vector<std::uint8_t> mask, median;
    try {
        planes.resize(3 * n);
        filtered.resize(3 * n);
        guide.resize(n);
        mask.resize(n);
        median.resize(n);
    } catch (const std::bad_alloc&) {
        // The output holds the input by now, so running out of memory leaves the picture
        // unchanged.
        return;
    }
    const float* in = input->data();
    float *R = planes.data(), *G = R + n, *B = G + n;
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            const float r = in[4 * i + 1], g = in[4 * i + 2], b = in[4 * i + 3];
            R[i] = r;
            G[i] = g;
            B[i] = b;
            const float spread = std::sqrt(((r - g) * (r - g) + (r - b) * (r - b) + (g - b) * (g - b)) / 3.f);
            // The small constant keeps the division defined at luma 0: a mid grey gives nearly 0,
            // pure black gives 1.
            const float m = std::clamp((spread + 0.00001f) / (vx::color::luma(r, g, b) + 0.00001f), 0.f, 1.f);
            mask[i] = std::uint8_t(m * 255.f);
        }
    });
    const auto iw = std::int32_t(w), ih = std::int32_t(h);
    ZRFX_MedianFilter8(median.data(), mask.data(), iw, ih, 1);
    // The two buffers swap roles on each pass, and the third leaves the result in median, which
    // the guide is read from.
    ZRFX_MedianFilter8(mask.data(), median.data(), iw, ih, 1);
    ZRFX_MedianFilter8(median.data(), mask.data(), iw, ih, 1);
    for (std::size_t i = 0; i < n; ++i) guide[i] = float(median[i]) / 255.f;
    // Amount 25 gives a = 0.125 and so a radius of 1.25; Amount 100 gives 10.
    for (int c = 0; c < 3; ++c)
        guided_filter_gray_guided(planes.data() + std::size_t(c) * n, guide.data(),
                                  filtered.data() + std::size_t(c) * n, w, h, a * 10.f, eps);
    float* out = output->data();
    const float *fR = filtered.data(), *fG = fR + n, *fB = fG + n;
    using vx::color::YCbCr601;
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            auto c = YCbCr601::fromRGB(fR[i], fG[i], fB[i]);
            // Without this the smoothed luma would be written back and brightness detail lost.
            c.y = vx::color::luma(R[i], G[i], B[i]);
            YCbCr601::toRGB(c, out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]);
        }
    });
}
