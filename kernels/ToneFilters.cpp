/*
 * Adjusts tone in float images: shadows, highlights, vignette, a detail mask, thresholding and
 * grey conversion. The shadow and highlight filters share one path: a luma-based mask is computed
 * per pixel, blurred over a radius that grows with the image width, and then used to steer a curve
 * on each sample. The vignette instead draws its own byte mask, larger than the image, and blurs
 * that. Colour sits in slots 1–3 of four-float pixels, while ZRFX_Binarization works on one float
 * a pixel. The functions are independent and keep no state between calls.
 */
#include "kernels/ToneFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "kernels/Blur.h"
#include "platform/ImageConvolution.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

std::size_t pixelCount(std::int32_t width, std::int32_t height) { return std::size_t(width) * std::size_t(height); }

// trunc(value) as a blur radius: at least 0, and no wider than any image needs.
std::int32_t blurRadius(float value) {
    // NaN also fails this test and gives 0. The cap of 2^24 keeps the conversion to int in range.
    if (!(value >= 1.0f)) return 0;
    return std::int32_t(std::fmin(value, float(1 << 24)));
}

float luma2989(const float* p) { return 0.2989f * p[1] + 0.587f * p[2] + 0.114f * p[3]; }

template <class Fn>
void forEachRow(std::int32_t height, Fn&& fn) {
    vx::parallelRows(std::size_t(height), [&](std::size_t y) { fn(y); });
}

}  // namespace

// Blends every sample with a strength f taken from the blurred inverse luma, then stretches
// contrast about 0.5 by k. The mask is finished before dst is written and each sample is read
// before its slot is overwritten, so dst may be src.
void ZRFX_LightenShadowsF(float* dst, const float* src, std::int32_t width, std::int32_t height, float amount,
                          float radiusFactor) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width), floats = pixelCount(width, height) * 4;
    std::vector<float> mask(floats), blurred(floats);
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) {
            // Luma 0.2 gives 0.8, whereas anything from 0.5 upwards gives the floor 0.5, so only
            // dark surroundings raise the mask.
            const float m = std::min(1.0f, std::max(0.5f, 1.0f - luma2989(src + i)));
            mask[i] = src[i];
            mask[i + 1] = mask[i + 2] = mask[i + 3] = m;
        }
    });
    // With a width of 1000 and a radiusFactor of 1 the radius is 75.
    ZRFX_FastBlurARGBFFFF(blurred.data(), mask.data(), width, height,
                          blurRadius(float(width) * 2.0f * radiusFactor * 0.15f * 0.25f));
    const float k = 1.0f + 0.15f * amount;
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) {
            // The mask never falls below 0.5; rounding of the luma weights must not take the logarithm below 0.
            const float lb = std::max(0.5f, luma2989(&blurred[i]));
            // At lb = 0.5 this is about 0.43, raised to 0.5 below, where the blend returns h
            // unchanged. For lb = 0.8 and amount = 1 it is √(ln 9) − 0.207 ≈ 1.275; a sample of
            // 0.25 then blends to about 0.638 and leaves the contrast step at about 0.658.
            const float e = std::sqrt(std::log((lb - 0.5f) * 25.0f * amount * amount + 0.5f + 1.0f)) - 0.70710677f + 0.5f;
            float f = std::max(0.5f, e);
            // Mirroring f about 0.5 selects the darkening branch for a negative amount. The amount
            // is squared above, so its sign has no effect there.
            if (amount < 0) f = 1.0f - f;
            for (int c = 0; c < 4; ++c) {
                // Alpha uses a fixed strength of 1 instead of f, so 0 and 1 stay as they are; its
                // gain of 1 also exempts it from the contrast step.
                const float m = c == 0 ? 1.0f : f;
                const float h = src[i + c];
                const float blend = f < 0.5f ? (1.0f - 2.0f * m) * h * h + 2.0f * h * m
                                             : 2.0f * h * (1.0f - m) + (2.0f * m - 1.0f) * std::sqrt(std::max(h, 0.0f));
                const float mid = c == 0 ? 1.0f : 0.5f, gain = c == 0 ? 1.0f : k;
                dst[i + c] = std::clamp((blend - mid) * gain + mid, 0.0f, 1.0f);
            }
        }
    });
}

void ZRFX_DarkenHighlightsF(float* dst, const float* src, const float* guide, std::int32_t width,
                            std::int32_t height, float amount, float radiusFactor) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width), floats = pixelCount(width, height) * 4;
    const float k = 2.0f * amount;
    // With a guide the loop below stores the mask in alpha, so this early copy is what preserves
    // the source alpha when the amount is 0.
    if (guide && k == 0.0f) {
        if (dst != src) std::memcpy(dst, src, floats * sizeof(float));
        return;
    }
    std::vector<float> level(floats, 0.0f), mask(floats);
    forEachRow(height, [&](std::size_t y) {
        // Luma 0.6 maps to 0, 1 to about 0.67 and 0 to −1. Only slot 0 carries the level, so only
        // slot 0 of the blurred result is read.
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) level[i] = (luma2989(src + i) - 0.6f) * 1.6666666f;
    });
    // A width of 1000 and a radiusFactor of 1 give a = 50 and a radius of 25.
    const float a = std::trunc(float(width) * radiusFactor * 0.2f * 0.25f);
    ZRFX_FastBlurARGBFFFF(mask.data(), level.data(), width, height, blurRadius(2.0f * a * 0.25f));
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) {
            const float M = mask[i];
            const float alpha = src[i];
            if (k > 0) {
                // A positive amount adds t · s · (1 − s), which brightens mid values most and
                // leaves 0 and 1 fixed. Where the surroundings have luma below 0.6, M is negative
                // and t clamps to 0.
                const float t = std::clamp(M * k, 0.0f, 1.0f);
                for (int c = 1; c < 4; ++c) {
                    const float s = src[i + c];
                    dst[i + c] = s * (1.0f + t) - s * s * t;
                }
            } else if (guide) {
                const float t = std::clamp(-M * k, 0.0f, 1.0f);
                // The darker the guide pixel, the more v scales the sample down. The eighth power
                // below gives back brightness almost only near s = 1: with t = 1, guide luma 0.4
                // and s = 0.5 the result is 0.2 + 0.004.
                const float v = 1.0f - (1.0f - luma2989(guide + i)) * t;
                for (int c = 1; c < 4; ++c) {
                    const float s = src[i + c];
                    const float s2 = s * s, s4 = s2 * s2;
                    dst[i + c] = s * v + s4 * s4 * t;
                }
            } else {
                const float t = std::clamp(-M * k, 0.0f, 1.0f);
                for (int c = 1; c < 4; ++c) {
                    const float s = src[i + c];
                    // The curve s / (8 − 7s) keeps 0 and 1 in place and pulls values between them
                    // down: 0.5 becomes 0.5 / 4.5 ≈ 0.11, and t = 0.5 mixes that to about 0.31.
                    const float denominator = 8.0f - 8.0f * s + s;
                    // Where the curve's denominator vanishes the sample is kept.
                    const float curve = denominator != 0.0f ? s / denominator : s;
                    dst[i + c] = (1.0f - t) * s + t * curve;
                }
            }
            // Callers that pass a guide receive the blurred mask in alpha, not an opacity.
            dst[i] = guide ? M : alpha;
        }
    });
}

// Traces the upper-left quarter of an outline as a cubic Bézier curve, turns it into a per-row
// inset table, mirrors it, and fills everything outside with 255. After blurring, that mask mixes
// each colour toward white or black. The mask is padded by A on every side to hold both the
// feather and any part of the outline beyond the image.
void ZRFX_VignetteF(float* dst, const float* src, std::int32_t width, std::int32_t height, float amount,
                    float midpoint, float roundness, float feather) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width);
    const double W2 = double(width / 2), H2 = double(height / 2);
    // The outline is scaled about the image centre: midpoint 0.5 keeps its size and 0 halves it.
    const double g = double(midpoint) + 0.5;
    double xa, ya, xb, yb;
    if (roundness > 0) {
        // Positive roundness moves both half extents toward their mean. At 400 × 200 and roundness
        // 1, Mn = 150, so xa = 50 and ya = −50: a round outline that passes the top edge.
        const float Mn = float((W2 + H2) * 0.5);
        xa = roundness * (W2 - Mn);
        ya = roundness * (H2 - Mn);
        xb = W2;
        yb = H2;
    } else {
        // At roundness 0 the curve ends at the middles of the left and top edges. Toward −1 both
        // ends slide to a tenth of the shorter side from the corner, leaving nearly a rectangle.
        const double s = double(roundness) + 1.0;
        const double m10 = double(float(std::min(width, height)) / 10.0f);
        xa = ya = 0;
        xb = s * W2 + (1 - s) * m10;
        yb = s * H2 + (1 - s) * m10;
    }
    struct Point {
        double x, y;
    };
    auto scaled = [&](Point p) { return Point{(p.x - W2) * g + W2, (p.y - H2) * g + H2}; };
    // P0 lies on the left side and P3 on the top; the inner points pull the curve toward the
    // corner.
    const Point P0 = scaled({xa, yb}), P1 = scaled({xa, (ya + yb) / 2.5}), P2 = scaled({(xa + xb) / 2.5, ya}),
                P3 = scaled({xb, ya});

    // The outline and the padding never need more than the image's own extent.
    const double longest = double(std::max(width, height));
    const double span = P0.y - P3.y;
    // About one sample per row spanned. A flattened or inverted curve gives none, and the cap
    // bounds the work for extreme parameters.
    const int n = span >= 1.0 ? int(std::min(span, 4.0 * longest)) : 0;
    std::vector<Point> samples(std::size_t(std::max(n, 0)));
    double outside = 0;
    for (int j = 0; j < n; ++j) {
        const double t = double(j) / n, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        Point p{b0 * P0.x + b1 * P1.x + b2 * P2.x + b3 * P3.x, b0 * P0.y + b1 * P1.y + b2 * P2.y + b3 * P3.y};
        samples[std::size_t(j)] = p;
        if (std::trunc(p.x) < 0) outside = std::max(outside, -std::trunc(p.x));
        if (std::trunc(p.y) < 0) outside = std::max(outside, -std::trunc(p.y));
    }
    const float featherWidth = float(width / 10) * feather;
    const int K = featherWidth >= 1.0f ? int(std::fmin(featherWidth, float(longest))) : 0;
    // Padding must cover the overshoot above or left of the image plus the blur reach, or the
    // feather would be cut off at the mask border.
    const int A = int(std::min(outside, longest)) + K;
    const int Dw = width + 2 * A, Dh = height + 2 * A;

    // Rows of the mask: how many pixels at each end lie outside the outline.
    std::vector<int> T(std::size_t(Dh), -1);
    for (const Point& p : samples) {
        const double rowPosition = std::trunc(A + p.y);
        // Written as a negation so that a NaN row is dropped too.
        if (!(rowPosition >= 0 && rowPosition < Dh)) continue;
        const int row = int(rowPosition);
        const double column = std::trunc(p.x + A);
        const int v = column < 0 ? 0 : column > Dw - 1 ? Dw - 1 : int(column);
        // Samples climb from the left side to the top, so the last one in a row wins. The second
        // store mirrors the inset to the lower half.
        T[std::size_t(row)] = v;
        T[std::size_t(Dh - 1 - row)] = v;
    }
    const double fTop = std::trunc(P3.y + A);
    // Limited before the conversion, since a double outside the int range cannot be converted.
    const int F = fTop < -1e9 ? -1000000000 : fTop > 1e9 ? 1000000000 : int(fTop);
    const int H = std::clamp(F, 0, Dh - 1);
    const int lastRow = F < 1 ? Dh - 1 : std::min(Dh - 1, Dh - 1 - F);
    // Rows the sampling skipped take the inset of the row above. The range stops at the mirror of
    // the top row, so rows beyond the outline stay −1 for the next loop.
    for (int row = H + 1; row <= lastRow; ++row)
        if (T[std::size_t(row)] == -1 && T[std::size_t(row - 1)] != -1) T[std::size_t(row)] = T[std::size_t(row - 1)];
    // Just over half a row from each end makes the two fills overlap and cover the row: Dw = 10
    // gives 6 from each side.
    for (int& v : T)
        if (v == -1) v = Dw / 2 + 1;

    std::vector<std::uint8_t> mask(std::size_t(Dw) * std::size_t(Dh), 0), second(mask.size());
    vx::parallelRows(std::size_t(Dh), [&](std::size_t a) {
        const std::size_t count = std::size_t(std::clamp(T[a], 0, Dw));
        std::uint8_t* row = mask.data() + a * std::size_t(Dw);
        std::memset(row, 255, count);
        std::memset(row + std::size_t(Dw) - count, 255, count);
    });
    std::vector<int> columnSums(static_cast<std::size_t>(Dw));
    // The passes widen from K / 4 to K and swap buffers, so the final mask is in second. They
    // share columnSums as scratch and must run one after another.
    fast_blur(mask.data(), second.data(), Dw, Dh, Dw, Dw, 1, 1, K / 4, K / 4, columnSums.data());
    fast_blur(second.data(), mask.data(), Dw, Dh, Dw, Dw, 1, 1, K / 2, K / 2, columnSums.data());
    fast_blur(mask.data(), second.data(), Dw, Dh, Dw, Dw, 1, 1, K, K, columnSums.data());

    const float target = amount > 0 ? 1.0f : 0.0f;
    const float strength = std::fabs(amount);
    forEachRow(height, [&](std::size_t y) {
        // Skips A padding rows and A padding columns to reach the image's first pixel.
        const std::uint8_t* maskRow = second.data() + (y + std::size_t(A)) * std::size_t(Dw) + std::size_t(A);
        for (std::size_t x = 0; x < w; ++x) {
            // The factor is about 1 / 255, so u runs from 0 to strength. Mask 128 at strength 0.5
            // gives 0.251, taking 0.8 down to about 0.6 for a negative amount.
            const float u = float(maskRow[x]) * 0.003921569f * strength;
            const std::size_t i = (y * w + x) * 4;
            // The source alpha is discarded; the output is opaque.
            dst[i] = 1.0f;
            for (int c = 1; c < 4; ++c) dst[i + c] = src[i + c] + (target - src[i + c]) * u;
        }
    });
}

void ZRFX_FocusMask(float* dst, const float* src, std::int32_t width, std::int32_t height, float, float threshold,
                    float amount) {
    if (width <= 0 || height <= 0) return;
    const std::size_t pixels = pixelCount(width, height);
    std::vector<float> grey(pixels), first(pixels), second(pixels);
    for (std::size_t i = 0; i < pixels; ++i) grey[i] = (src[i * 4 + 1] + src[i * 4 + 2] + src[i * 4 + 3]) * 0.333f;
    // Both kernels sum to 0, so flat areas give no response and only local detail remains.
    static const float kSurround[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    static const float kCross[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
    // A failed convolution is logged and the function carries on.
    auto report = [](const vx::Status& status) {
        if (!status) VX_LOG_ERROR("ZRFX_FocusMask error %li", long(status.error().code()));
    };
    report(vx::convolvePlanarF(grey.data(), first.data(), width, height, kSurround, 3, 3));
    report(vx::convolvePlanarF(first.data(), second.data(), width, height, kCross, 3, 3));
    ZRFX_GaussianBlurF(second.data(), second.data(), width, height, 5.0f);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Marks pixels whose blurred response is strictly below the threshold, which includes
        // negative responses.
        const float mask = second[i] < threshold ? 1.0f : 0.0f;
        const float red = src[i * 4 + 1];
        dst[i * 4] = src[i * 4];
        dst[i * 4 + 2] = src[i * 4 + 2];
        dst[i * 4 + 3] = src[i * 4 + 3];
        dst[i * 4 + 1] = red * (1.0f - amount) * mask * amount;
    }
}

void ZRFX_Binarization(float* dst, const float* src, std::int32_t width, std::int32_t height, bool invert,
                       float threshold) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width);
    const float below = invert ? 0.0f : 1.0f, above = invert ? 1.0f : 0.0f;
    forEachRow(height, [&](std::size_t y) {
        // A value equal to the threshold, or NaN, takes the above result.
        for (std::size_t i = y * w; i < (y + 1) * w; ++i) dst[i] = src[i] < threshold ? below : above;
    });
}

void rgbaToGrayscale(float* dst, const float* src, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t pixels = width * height;
    // Slot 0 is skipped, and equal weights of 0.333 turn white into 0.999. Ascending order writes
    // slot i only after everything up to it has been read, so dst may be src.
    for (std::uint64_t i = 0; i < pixels; ++i) dst[i] = (src[i * 4 + 1] + src[i * 4 + 2] + src[i * 4 + 3]) * 0.333f;
}
