/*
 * Stretches the levels of a photograph using extremes measured on a small, median-filtered copy.
 * The measurement reads the thumbnail when it has data and the input otherwise, while the
 * correction runs over the input's pixels. A first step stretches luma and keeps chroma, and a
 * second stretches each channel of that result; each is mixed in by its own slider.
 */
#include "effects/VXAutoCorrectEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/MedianFilter.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <vector>

namespace {
// Keeps the divisors above zero when a channel has a single value.
constexpr float kOffset = 0.00001f;
}

// The order must match the Position enum, by which the accessors fetch their values.
VXEffect::ParameterList VXAutoCorrectEffect::defaultParameters() {
    return {slider(kClassName, "Luma", "luma", 0, 100, 0), slider(kClassName, "Color", "color", 0, 100, 0),
            slider(kClassName, "Radius", "radius", 0, 100, 50)};
}

void VXAutoCorrectEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                       const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const VXImage& S = thumbnail && thumbnail->data() ? *thumbnail : *input;
    const std::uint64_t n = S.imageWidth(), m = S.imageHeight();
    constexpr std::size_t G = kGridSize;
    std::vector<std::uint8_t> grid(G * G * 4), filtered(G * G * 4);
    const float* s = S.data();
    vx::parallelRows(G, [&](std::size_t i) {
        // Nearest sampling in integers: row 3 of the grid reads row 6 of a source 1024 high and
        // row 1 of one 256 high, so small sources repeat rows.
        const std::size_t sy = std::size_t(m * i / G);
        for (std::size_t j = 0; j < G; ++j) {
            const float* px = s + 4 * (sy * std::size_t(n) + std::size_t(n * j / G));
            std::uint8_t* bin = grid.data() + 4 * (i * G + j);
            bin[0] = 0;
            // Clamping comes before the conversion because a float outside the byte's range has no
            // defined result. The fraction is dropped, so 0.5 becomes 127.
            for (int c = 1; c < 4; ++c) bin[c] = std::uint8_t(vx::color::clamp01(px[c]) * 255.f);
        }
    });
    // The median removes isolated specks that would otherwise set the extremes. The last argument
    // is 4 for slider values up to 50, 10 at 75 and 16 at 100.
    ZRFX_MedianFilterARGB8(filtered.data(), grid.data(), std::int32_t(G), std::int32_t(G),
                           std::int32_t(radius() * 8.f));
    // Start values lie far outside 0 … 1, so the first sample replaces both.
    float lo[3] = {10000000.f, 10000000.f, 10000000.f}, hi[3] = {-10000000.f, -10000000.f, -10000000.f};
    for (std::size_t i = 0; i < G * G; ++i)
        for (int c = 0; c < 3; ++c) {
            const float v = float(filtered[4 * i + 1 + std::size_t(c)]) / 255.f;
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    using vx::color::luma;
    // Luma of the three channel minima, which may come from different pixels; it need not be the
    // luma of any one pixel.
    const float minY = luma(lo[0], lo[1], lo[2]);
    const float range = luma(hi[0], hi[1], hi[2]) - minY + kOffset;
    const float rng[3] = {hi[0] - lo[0] + kOffset, hi[1] - lo[1] + kOffset, hi[2] - lo[2] + kOffset};
    const float Lm = amountLuma(), Cm = amountColor();

    const float* in = input->data();
    float* out = output->data();
    const std::size_t count = std::size_t(input->imageWidth() * input->imageHeight());
    for (std::size_t i = 0; i < count; ++i) {
        const float R = in[4 * i + 1], Gc = in[4 * i + 2], B = in[4 * i + 3];
        const auto ycc = vx::color::YCbCr601::fromRGB(R, Gc, B);
        // With minY 0.2 and a range of 0.5, a luma of 0.45 lands at about 0.5.
        const float X = (ycc.y - minY + kOffset) / range;
        // Rebuilds RGB from the stretched luma and the unchanged chroma, then blends from the
        // original by Lm; 0 leaves the pixel alone.
        const float c1[3] = {R + (X + 1.402f * ycc.cr - R) * Lm,
                             Gc + (X - 0.344f * ycc.cb - 0.714f * ycc.cr - Gc) * Lm,
                             B + (X + 1.772f * ycc.cb - B) * Lm};
        out[4 * i] = in[4 * i];
        // lo and rng still describe the picture before the luma step; they are not measured again
        // on c1.
        for (int c = 0; c < 3; ++c)
            out[4 * i + 1 + c] = c1[c] + ((c1[c] - lo[c] + kOffset) / rng[c] - c1[c]) * Cm;
    }
}
