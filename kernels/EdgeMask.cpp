/*
 * Derives edge masks and gradient images from float pictures. The two mask functions blur first,
 * reduce to one plane if needed and share edgeMagnitudes, which differs between them only in the
 * write callback. The gradient functions form a chain through the gradient image layout: one
 * produces it from luma, one averages it over a window, and fsmooth_mask builds its own and traces
 * lines through it. Neighbours outside the image are read by clamping coordinates to the border.
 */
#include "kernels/EdgeMask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "kernels/Blur.h"
#include "kernels/ExposureCurve.h"
#include "platform/ImageConvolution.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

// Row-major by row offset dy = −1, 0, +1 and column offset dx = −1, 0, +1.
constexpr float kScharrX[3][3] = {{3, 0, -3}, {10, 0, -10}, {3, 0, -3}};
// Both kernels turn a rise to the right or downwards into a negative value; the sign is lost when
// the two are squared into a magnitude.
constexpr float kScharrY[3][3] = {{3, 10, 3}, {0, 0, 0}, {-3, -10, -3}};

float luma(const float* pixel) { return 0.299f * pixel[1] + 0.587f * pixel[2] + 0.114f * pixel[3]; }

// The blurs take 32-bit sides, so each side is checked before it is narrowed; a larger one is
// logged and dst stays untouched.
bool fitsInt32(const char* name, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    if (width <= limit && height <= limit) return true;
    VX_LOG_ERROR("%s: image too large (%llu x %llu)", name, (unsigned long long)width, (unsigned long long)height);
    return false;
}

// Scharr magnitude of a blurred plane, clamped, then the exposure curve; one
// value per pixel handed to write(x, y, value).
template <class Write>
void edgeMagnitudes(const float* blurred, std::size_t width, std::size_t height, float amount, Write&& write) {
    // amount acts twice: it scales the derivative before the clamp and lifts the curve's gain. At
    // 0 they are 0.25 and 1, at 0.5 they are 0.5 and 1.0625, at 1 they are 0.75 and 2.
    const float f = 0.5f * amount + 0.25f;
    const float gain = amount * amount * amount * amount + 1.0f;
    const float ninth = 1.0f / 9.0f;
    vx::parallelRows(height, [&](std::size_t yIndex) {
        const std::int64_t y = std::int64_t(yIndex);
        for (std::int64_t x = 0; x < std::int64_t(width); ++x) {
            float gx = 0.0f, gy = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                const std::int64_t sy = std::clamp<std::int64_t>(y + dy, 0, std::int64_t(height) - 1);
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::int64_t sx = std::clamp<std::int64_t>(x + dx, 0, std::int64_t(width) - 1);
                    const float v = blurred[std::size_t(sy) * width + std::size_t(sx)];
                    gx += kScharrX[dy + 1][dx + 1] * v * f;
                    gy += kScharrY[dy + 1][dx + 1] * v * f;
                }
            }
            const float mx = gx * ninth, my = gy * ninth;
            // A vertical step of 0.1 beside the pixel, with f = 0.25, sums to 16 × 0.1 × 0.25 =
            // 0.4, becomes 0.044 after the ninth and 0.44 after the factor 10.
            const float m = std::clamp(std::sqrt(mx * mx + my * my) * 10.0f, 0.0f, 1.0f);
            // Contrast 0.8 about pivot 0.5 stretches the curve's 0..1 output to −0.125..1.125,
            // hence the outer clamp.
            write(std::size_t(x), yIndex, std::clamp(apply_exposure(m, gain, 0.8f, 0.5f), 0.0f, 1.0f));
        }
    });
}

}  // namespace

void ZRFX_MakeEdgesMaskPlanarF(const float* src, float* dst, std::uint64_t width, std::uint64_t height,
                               float amount) {
    if (width == 0 || height == 0 || !fitsInt32("ZRFX_MakeEdgesMaskPlanarF", width, height)) return;
    auto blurred = std::make_unique_for_overwrite<float[]>(width * height);
    // src is read only here, before the first write to dst, which is what lets the two be the same
    // plane.
    ZRFX_GaussianBlurF(blurred.get(), src, std::int32_t(width), std::int32_t(height), 5.0f);
    edgeMagnitudes(blurred.get(), width, height, amount,
                   [&](std::size_t x, std::size_t y, float v) { dst[y * width + x] = v; });
}

void ZRFX_MakeEdgesMaskARGBFFFF(const float* src, float* dst, std::uint64_t width, std::uint64_t height,
                                float amount) {
    if (width == 0 || height == 0 || !fitsInt32("ZRFX_MakeEdgesMaskARGBFFFF", width, height)) return;
    const std::size_t pixels = width * height;
    auto blurred = std::make_unique_for_overwrite<float[]>(pixels * 4);
    ZRFX_GaussianBlurARGBFFFF(blurred.get(), src, std::int32_t(width), std::int32_t(height), 5.0f);
    auto lumaPlane = std::make_unique_for_overwrite<float[]>(pixels);
    vx::parallelRows(height, [&](std::size_t y) {
        for (std::size_t x = 0; x < width; ++x) lumaPlane[y * width + x] = luma(&blurred[(y * width + x) * 4]);
    });
    // The luma plane is all the last pass needs, so the four-times larger colour buffer is
    // released before it runs.
    blurred.reset();
    edgeMagnitudes(lumaPlane.get(), width, height, amount, [&](std::size_t x, std::size_t y, float v) {
        float* p = dst + (y * width + x) * 4;
        p[0] = 1.0f;
        p[1] = p[2] = p[3] = v;
    });
}

void ZRFX_EdgesARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height) {
    // The weights sum to zero, so a flat neighbourhood gives 0, while edges give values of either
    // sign.
    static constexpr float kernel[9] = {0, 1, 0, -1, 0, -1, 0, 1, 0};
    if (width <= 0 || height <= 0) return;
    const vx::Status status = vx::convolveARGBFFFF(src, dst, width, height, kernel, 3, 3, 0.0f);
    // Failure is only logged; the caller gets no result to test.
    if (!status) VX_LOG_ERROR("ZRFX_EdgesARGBFFFF error %li", long(status.error().code()));
}

// dst must not overlap src, because rows run concurrently and read the rows above and below them.
void ZRFX_GradientAGGxGyFromARGBF(const float* src, float* dst, std::int32_t width, std::int32_t height,
                                  float magnitudeBias, float gxBias, float gyBias) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width);
    vx::parallelRows(std::size_t(height), [&](std::size_t yIndex) {
        const int y = int(yIndex);
        auto lumaAt = [&](int x, int yy) {
            return luma(src + (std::size_t(std::clamp(yy, 0, height - 1)) * w + std::size_t(std::clamp(x, 0, width - 1))) * 4);
        };
        for (int x = 0; x < width; ++x) {
            // The difference spans two pixels and is not halved: a ramp of 0.1 a pixel gives 0.2.
            // At the border one neighbour is the pixel itself, so the ramp gives 0.1 there.
            const float gx = lumaAt(x + 1, y) - lumaAt(x - 1, y);
            const float gy = lumaAt(x, y + 1) - lumaAt(x, y - 1);
            float* p = dst + (yIndex * w + std::size_t(x)) * 4;
            // The magnitude comes from the unbiased differences; each bias is only an offset on
            // its stored channel.
            p[1] = std::sqrt(gx * gx + gy * gy) + magnitudeBias;
            p[2] = gx + gxBias;
            p[3] = gy + gyBias;
        }
    });
}

void ZRFX_AverageGradientAGGxGy(const float* src, float* dst, std::int32_t width, std::int32_t height,
                                float radius) {
    if (width <= 0 || height <= 0) return;
    // A window wider than any image only repeats border samples; the cap keeps the truncation defined.
    const int r = radius >= 1.0f ? int(std::fmin(radius, 1e6f)) : 0;
    const float samples = float(double(2 * r + 1) * double(2 * r + 1));
    const float inverseSamples = 1.0f / samples;
    const std::size_t w = std::size_t(width);
    vx::parallelRows(std::size_t(height), [&](std::size_t yIndex) {
        const int y = int(yIndex);
        for (int x = 0; x < width; ++x) {
            float sx = 0.0f, sy = 0.0f;
            for (int dy = -r; dy <= r; ++dy) {
                const std::size_t row = std::size_t(std::clamp(y + dy, 0, height - 1));
                for (int dx = -r; dx <= r; ++dx) {
                    // The weight falls linearly with distance measured in window sides: for r = 1
                    // it is 1 at the centre, 0.667 beside it and 0.529 at the corners.
                    const float weight = 1.0f - std::sqrt(float(dy * dy + dx * dx) * inverseSamples);
                    const float* p = src + (row * w + std::size_t(std::clamp(x + dx, 0, width - 1))) * 4;
                    sx += weight * p[2];
                    sy += weight * p[3];
                }
            }
            // Dividing by the sample count and not by the sum of weights scales the result down: a
            // uniform Gx of 1 gives about 0.64 for r = 1.
            sx /= samples;
            sy /= samples;
            float* out = dst + (yIndex * w + std::size_t(x)) * 4;
            // Taken from the averaged components, not from channel 1 of src, so opposing gradients
            // in the window cancel.
            out[1] = std::sqrt(sx * sx + sy * sy);
            out[2] = sx;
            out[3] = sy;
        }
    });
}

void fsmooth_mask(const float* src, float* dst, std::int32_t width, std::int32_t height, float length) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    std::vector<float> gradient(w * h * 4, 0.0f);
    ZRFX_GradientAGGxGyFromARGBF(src, gradient.data(), width, height, 0.0f, 0.0f, 0.0f);
    // length 0.5 gives 32 steps. Below 1/64, negative or NaN gives none, and the mask is then 0
    // everywhere.
    const float stepsF = std::trunc(length * 64.0f);
    const std::int64_t steps = stepsF > 0.0f ? std::int64_t(std::fmin(stepsF, 2147483647.0f)) : 0;

    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            float sx = 0.0f, sy = 0.0f, s = 0.0f;
            // One step of a tracer at (px, py); direction +1 follows (−Gy, Gx), −1 the opposite way.
            auto step = [&](float& px, float& py, float direction) {
                // Only the lookup is clamped and truncated to a pixel; the tracer's own position
                // may leave the image and then keeps reading border gradients.
                const std::size_t ix = std::size_t(std::clamp(px, 0.0f, float(width - 1)));
                const std::size_t iy = std::size_t(std::clamp(py, 0.0f, float(height - 1)));
                const float* g = &gradient[(iy * w + ix) * 4];
                const float gx = g[2], gy = g[3];
                const float magnitude = std::sqrt(gx * gx + gy * gy);
                // On a flat pixel the tracer adds nothing and does not move, so its remaining
                // steps end here too.
                if (!(magnitude > 0.0f)) return;
                // Unit vectors are summed, so agreeing directions add up and opposing ones cancel;
                // s gathers the inverse magnitudes that later divide them.
                sx += gx / magnitude;
                sy += gy / magnitude;
                s += 1.0f / magnitude;
                px += direction * (-gy / magnitude);
                py += direction * (gx / magnitude);
            };
            float fx = float(x), fy = float(y), bx = float(x), by = float(y);
            for (std::int64_t k = 0; k < steps; ++k) {
                step(fx, fy, 1.0f);
                // The backward tracer skips the first round because the forward one has already
                // counted the starting pixel: 32 steps give at most 32 + 31 samples.
                if (k >= 1) step(bx, by, -1.0f);
            }
            // With one direction and magnitude 0.1 throughout, n samples give n / (10 n) = 0.1,
            // times 4 = 0.4; a steady magnitude of 0.25 already reaches 1. The test on s avoids 0
            // / 0.
            const float coherence =
                s > 0.0f ? std::clamp(4.0f * std::sqrt((sy / s) * (sy / s) + (sx / s) * (sx / s)), 0.0f, 1.0f) : 0.0f;
            float* p = dst + (y * w + x) * 4;
            p[1] = p[2] = p[3] = coherence;
        }
    }
}
