/*
 * Bends each pixel's colours along a tone curve, weighted by a blurred brightness mask, and blends
 * the result with the input by the size of v. processRange first measures the channel extremes of
 * the statistics image, builds and blurs the mask there, then walks the full-size output. maskMap
 * links the two sizes by giving the mask column and row for each output pixel. Mask and output
 * pixels are normalised with the same minY and rng, so both must come from one statistics image.
 */
#include "effects/VXToneRangeEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/Blur.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kE = 2.718281828459045f;
constexpr float kOffset = 0.00001f;
}  // namespace

VXToneRangeEffect::MaskMap VXToneRangeEffect::maskMap(std::uint64_t n, std::uint64_t m, std::uint64_t W,
                                                      std::uint64_t H, const VXPreprocessor& preprocessor) {
    const vx::Rect crop = preprocessor.cropRect();
    const vx::Size original = preprocessor.originalSize();
    // Non-finite values become 0 and huge ones are held at 1e15, since casting either straight to
    // an integer would be undefined.
    auto integer = [](double v) { return std::isfinite(v) ? std::int64_t(std::clamp(v, -1e15, 1e15)) : 0; };
    std::int64_t cx = integer(crop.x()), cy = integer(crop.y()), cw = integer(crop.width()),
                 ch = integer(crop.height()), ow = integer(original.width), oh = integer(original.height);
    // This also keeps ow and oh from being zero divisors below.
    if (cw <= 0 || ch <= 0 || ow <= 0 || oh <= 0) {
        cx = cy = 0;
        cw = ow = std::int64_t(W);
        ch = oh = std::int64_t(H);
    }
    const auto N = std::int64_t(n), M = std::int64_t(m), w = std::int64_t(W), h = std::int64_t(H);
    MaskMap map;
    map.columns.resize(std::size_t(W));
    map.rows.resize(std::size_t(H));
    // With N 100, W 200, cw 400, cx 100 and ow 1000, column 50 lies at 50 * 400 / 200 + 100 = 200
    // in the photograph and reads mask column 100 * 200 / 1000 = 20.
    for (std::int64_t x = 0; x < w; ++x)
        map.columns[std::size_t(x)] = std::size_t(std::clamp<std::int64_t>((N * (x * cw / w + cx)) / ow, 0, N - 1));
    // The crop's y counts from the bottom edge while rows count from the top, so y is flipped
    // going in and the mask row flipped coming out.
    for (std::int64_t y = 0; y < h; ++y)
        map.rows[std::size_t(y)] =
            std::size_t(std::clamp<std::int64_t>(M - 1 - (M * ((h - 1 - y) * ch / h + cy)) / oh, 0, M - 1));
    return map;
}

void VXToneRangeEffect::processRange(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                     const std::shared_ptr<VXImage>& thumbnail, const VXPreprocessor& preprocessor,
                                     float v, Range range) {
    if (!fits(input.get(), output.get())) return;
    using vx::color::clamp01;
    using vx::color::luma;
    // v 50 gives 0.5 and -100 gives -1; zero is set apart so that rounding leaves no residue.
    const float d = v == 0.f ? 0.f : (v + 100.f) * 0.01f - 1.f;
    // D runs against d: v 100 gives -0.35 (brighten), v -100 gives 0.4375 (darken).
    float D = -0.35f * d;
    if (D > 0.f) D *= 1.25f;

    const VXImage& S = statisticsImage(input, thumbnail);
    const std::uint64_t n = S.imageWidth(), m = S.imageHeight();
    const std::size_t sn = std::size_t(n * m);
    const float* s = S.data();
    float lo[3] = {10000000.f, 10000000.f, 10000000.f}, hi[3] = {-10000000.f, -10000000.f, -10000000.f};
    for (std::size_t i = 0; i < sn; ++i)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], s[4 * i + 1 + c]);
            hi[c] = std::max(hi[c], s[4 * i + 1 + c]);
        }
    // These are lumas of the per-channel extremes, which may come from different pixels. kOffset
    // keeps rng above zero for a flat picture.
    const float minY = luma(lo[0], lo[1], lo[2]), maxY = luma(hi[0], hi[1], hi[2]);
    const float rng = maxY - minY + kOffset;

    std::vector<float> mask, blurred;
    try {
        mask.resize(sn);
        blurred.resize(sn);
    } catch (const std::bad_alloc&) {
        copyPixels(*input, *output);
        return;
    }
    vx::parallelRows(std::size_t(m), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(n), end = i + std::size_t(n); i < end; ++i) {
            const float y = luma(clamp01(s[4 * i + 1]), clamp01(s[4 * i + 2]), clamp01(s[4 * i + 3]));
            const float q = (y - minY + kOffset) / rng;
            // A bell around the middle: 1 at q 0.5, about 0.0006 at q 0 and 1.
            if (range == Range::Midtones) {
                const float t = 2.f * (q - 0.5f) * kE;
                mask[i] = std::min(1.f, std::exp(-t * t));
            } else {
                // A ramp from 0 at q 0.195 to 1 at q 1. Darker pixels go negative, pull down the
                // blurred mask around them, and are cut off only by the clamp01 calls below.
                mask[i] = std::min(1.f, (q - 0.195f) / 0.805f);
            }
        }
    });
    // The blur grows with the mask's width (1000 gives 120), so it covers a similar share of the
    // picture at each size.
    ZRFX_FastGaussianBlurPlanarF(blurred.data(), mask.data(), std::int32_t(n), std::int32_t(m),
                                 std::int32_t(std::uint64_t(n) * 60 / 500));

    const std::uint64_t W = input->imageWidth(), H = input->imageHeight();
    const MaskMap map = maskMap(n, m, W, H, preprocessor);
    const float* in = input->data();
    float* out = output->data();
    const float absD = std::fabs(d);
    vx::parallelRows(std::size_t(H), [&](std::size_t y) {
        const float* maskRow = blurred.data() + map.rows[y] * std::size_t(n);
        for (std::size_t x = 0; x < std::size_t(W); ++x) {
            const std::size_t i = y * std::size_t(W) + x;
            const float R = in[4 * i + 1], G = in[4 * i + 2], B = in[4 * i + 3];
            const float X = (luma(R, G, B) - minY + kOffset) / rng;
            auto ycc = vx::color::YCbCr601::fromRGB(R, G, B);
            ycc.y = X;
            float c[3];
            vx::color::YCbCr601::toRGB(ycc, c[0], c[1], c[2]);
            const float K = maskRow[map.columns[x]] * D;
            // At full mask and v 100, O is 0.7 and a channel of 0.5 rises to about 0.84.
            if (D < 0.f) {
                const float O = clamp01(-2.f * K);
                for (float& e : c) e = e + (std::pow(e + 1.f, O + 1.f) - 1.f - e) * O;
            } else {
                // Pulls towards the cube, which leaves 0 and 1 in place; at full mask and v -100,
                // 0.5 falls to about 0.17.
                const float Rd = clamp01(2.f * K);
                for (float& e : c) e = e + (e * e * e - e) * Rd;
            }
            // Inverts the normalisation of X for darkening; brightening stays on the stretched
            // scale.
            if (d < 0.f) {
                auto back = vx::color::YCbCr601::fromRGB(c[0], c[1], c[2]);
                back.y = minY + back.y * rng - kOffset;
                vx::color::YCbCr601::toRGB(back, c[0], c[1], c[2]);
            }
            out[4 * i] = in[4 * i];
            out[4 * i + 1] = clamp01(R + (c[0] - R) * absD);
            out[4 * i + 2] = clamp01(G + (c[1] - G) * absD);
            out[4 * i + 3] = clamp01(B + (c[2] - B) * absD);
        }
    });
}
