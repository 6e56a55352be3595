/*
 * Strengthens local contrast and detail in float ARGB images by comparing each pixel with a
 * smoothed version of its surroundings. Each filter returns at once when a side is zero or
 * negative, gathers its smoothed data in separate buffers, then writes dst row by row. Smart
 * contrast stays in floats and uses a guided filter, while clarity and detail enhancement convert
 * src to bytes first, so their results come in steps of 1/255. The two unsharp masks share one
 * sharpening step and differ in how the box mean is made. Only the planes of the detail filter
 * outlive a call, in one static store behind a lock.
 */
#include "kernels/ContrastFilters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernels/BilateralGrid.h"
#include "kernels/Blur.h"
#include "kernels/GuidedFilter.h"
#include "platform/ImageConversion.h"
#include "platform/ImageConvolution.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

constexpr float kByte = 0.003921569f;  // 1/255

// Both sides are widened before the product: 50000 × 50000 is 2.5 billion, too much for 32 bits.
// Negative sides must be turned away first.
std::size_t pixelCount(std::int32_t width, std::int32_t height) { return std::size_t(width) * std::size_t(height); }

float luma(const float* p) { return 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3]; }

// Rows may run at the same time, so fn may write only to what belongs to row y.
template <class Fn>
void forEachRow(std::int32_t height, Fn&& fn) {
    vx::parallelRows(std::size_t(height), [&](std::size_t y) { fn(y); });
}

// The largest of a per-row quantity, taken row by row and then in row order.
template <class Fn>
float largestOverRows(std::int32_t height, float initial, Fn&& rowLargest) {
    // One slot per row lets the rows run without a lock. initial is also the floor of the result,
    // and a NaN from a row is passed over because std::max keeps its first argument.
    std::vector<float> rows(std::size_t(height), initial);
    forEachRow(height, [&](std::size_t y) { rows[y] = rowLargest(y); });
    float largest = initial;
    for (float v : rows) largest = std::max(largest, v);
    return largest;
}

// dst = clamp(src + (src − mean)·amount) on every lane, alpha from src. dst may be mean.
void sharpenAgainst(float* dst, const float* src, const float* mean, std::int32_t width, std::int32_t height,
                    float amount) {
    const std::size_t rowFloats = std::size_t(width) * 4;
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * rowFloats; i < (y + 1) * rowFloats; i += 4) {
            dst[i] = std::clamp(src[i], 0.0f, 1.0f);
            for (int c = 1; c < 4; ++c) dst[i + c] = std::clamp(src[i + c] + (src[i + c] - mean[i + c]) * amount, 0.0f, 1.0f);
        }
    });
}

// The odd box side for width·scale (a float product, truncated), at least 1.
int oddBox(float scaledWidth) {
    // The cap keeps the conversion to int in range, and a NaN fails the comparison and ends as 1.
    // A product of 97.6 gives 97, and 50 gives 51.
    int k = scaledWidth >= 1.0f ? int(std::fmin(scaledWidth, float(1 << 24))) : 0;
    if (k % 2 == 0) ++k;
    return k;
}

// A failure is only logged; the calling filter goes on with whatever its buffers hold.
void report(const char* what, const vx::Status& status) {
    if (!status) VX_LOG_ERROR("%s error %li", what, long(status.error().code()));
}

int byteLuma(const std::uint8_t* p) { return int(0.299f * float(p[1]) + 0.587f * float(p[2]) + 0.114f * float(p[3])); }

}  // namespace

// Works out a contrast-adjusted luminance, then scales the original colours to it. src is copied
// into working before dst is touched, so dst may be src. A negative amount is applied to the
// inverted image, which is turned back before its luminance is taken. Alpha of dst is not written.
void ZRFX_SmartContrast(const float* src, float* dst, std::int32_t width, std::int32_t height, float amount,
                        float radiusFactor) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width), pixels = pixelCount(width, height);
    const bool inverted = amount < 0;
    std::vector<float> working(pixels * 4), grey(pixels), base(pixels);
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) {
            working[i] = src[i];
            for (int c = 1; c < 4; ++c) {
                // Values that are not finite would spread through the guided filter; they count as 0.
                const float v = std::isfinite(src[i + c]) ? src[i + c] : 0.0f;
                working[i + c] = inverted ? 1.0f - v : v;
            }
        }
    });
    // m is the lowest colour value, or 0 when none is negative; the search runs on negated values
    // because the helper finds maxima. Subtracting m lifts everything to 0 or above: with a lowest
    // value of -0.2, 0.5 becomes 0.7.
    const float m = -largestOverRows(height, 0.0f, [&](std::size_t y) {
        float lowest = 0.0f;
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4)
            lowest = std::min({lowest, working[i + 1], working[i + 2], working[i + 3]});
        return -lowest;
    });
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t p = y * w; p < (y + 1) * w; ++p) {
            const float* q = &working[p * 4];
            grey[p] = 0.299f * (q[1] - m) + 0.587f * (q[2] - m) + 0.114f * (q[3] - m);
        }
    });
    // The window grows with the image width, so the effect looks alike at different sizes: width
    // 1024 and a factor of 1 give 23.04.
    guided_filter_gray(grey.data(), base.data(), std::uint64_t(width), std::uint64_t(height),
                       float(width) * 23.04f * radiusFactor / 1024.0f, 0.39999998f);
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t p = y * w; p < (y + 1) * w; ++p) {
            const float G = grey[p], S = base[p];
            // Keeps the division S / G away from zero and negative values; pixels that fail go
            // through without a contrast change.
            const bool lit = G > FLT_MIN && S > FLT_MIN;
            const float k = lit ? S / G : 0.0f;
            float* out = dst + p * 4;
            for (int ch = 1; ch < 4; ++ch) {
                float c = working[p * 4 + ch] - m;
                if (lit) {
                    const float x = c * k;
                    // Overlay of c with its smoothed counterpart x: darkening below 0.5,
                    // lightening above. With k = 1, 0.25 has the target 0.125 and 0.75 has 0.875.
                    const float target = c < 0.5f ? 2.0f * c * x : 1.0f - 2.0f * (1.0f - c) * (1.0f - x);
                    c = c + (target - c) * amount;
                }
                const float v = std::clamp(c + m, 0.0f, 1.0f);
                out[ch] = inverted ? 1.0f - v : v;
            }
            // Restore the original luminance.
            float original[4];
            for (int ch = 1; ch < 4; ++ch) original[ch] = inverted ? 1.0f - working[p * 4 + ch] : working[p * 4 + ch];
            // Negative luminance counts as 0, and the added 0.001 keeps the divisor above zero on
            // black pixels.
            auto guard = [](float L) { return L < 0 ? 0.001f : L + 0.001f; };
            const float ratio = guard(luma(out)) / guard(luma(original));
            // The adjusted colours in out served only to give the ratio; they are replaced here by
            // the original ones, so hue is kept. The product is not clamped and may pass 1.
            for (int ch = 1; ch < 4; ++ch) out[ch] = original[ch] * ratio;
        }
    });
}

void ZRFX_UnsharpMaskF(float* dst, const float* src, std::int32_t width, std::int32_t height, std::int32_t size,
                       float amount) {
    if (width <= 0 || height <= 0) return;
    if (size < 1) size = 1;
    if (size % 2 == 0) ++size;
    // A box of side size with border extension is the running-sum box of radius size / 2.
    std::vector<float> mean(pixelCount(width, height) * 4);
    // The side is odd by now, so halving loses nothing: size 4 became 5, and radius 2 spans 5
    // samples.
    ZRFX_FastBlurARGBFFFF(mean.data(), src, width, height, size / 2);
    sharpenAgainst(dst, src, mean.data(), width, height, amount);
}

void ZRFX_UnsharpMaskF_2(float* dst, const float* src, std::int32_t width, std::int32_t height, std::int32_t size,
                         float amount) {
    if (width <= 0 || height <= 0) return;
    std::vector<float> mean(pixelCount(width, height) * 4);
    // This mean has been through 8-bit samples, unlike the one above. A size of 0 or less makes it
    // a copy of src, which leaves only the clamping to 0..1.
    ZRFX_BoxBlur_ARGBFFFF(mean.data(), src, width, height, std::max(size, 0));
    sharpenAgainst(dst, src, mean.data(), width, height, amount);
}

void ZRFX_ClarityF(float* dst, const float* src, std::int32_t width, std::int32_t height, float amount) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width), bytes = pixelCount(width, height) * 4;
    std::vector<std::uint8_t> image(bytes), blurred(bytes), mask(bytes, 0);
    // Passing width * 4 treats the interleaved channels as one wide plane, so a single call
    // converts them all.
    report("ZRFX_ClarityF vImageConvert_PlanarFtoPlanar8", vx::convertPlanarFtoPlanar8(src, image.data(), width * 4, height));
    const float s = float(width) / 1024.0f;
    const int k1 = oddBox(s * 50.0f), k2 = oddBox(s * 20.0f);
    report("ZRFX_ClarityF vImageBoxConvolve_ARGB8888", vx::boxConvolveARGB8888(image.data(), blurred.data(), width, height, k1, k1));
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) {
            // Detail around a mid-grey of 128: a pixel as bright as its surroundings gives 128, a
            // brighter one more.
            const int d = byteLuma(&image[i]) - byteLuma(&blurred[i]) + 128;
            const bool inside = d >= 0 && d <= 255;
            // Byte 0 selects pixels whose detail is moderate, leaving out strong edges; byte 1
            // keeps the detail itself. The other two bytes stay 0.
            mask[i] = inside && d >= 60 && d < 196 ? 255 : 0;
            mask[i + 1] = std::uint8_t(std::clamp(d, 0, 255));
        }
    });
    // Overwrites the blurred image, which the mask loop must have finished reading. Smoothing the
    // selection avoids hard borders where the effect starts.
    report("ZRFX_ClarityF vImageBoxConvolve_ARGB8888", vx::boxConvolveARGB8888(mask.data(), blurred.data(), width, height, k2, k2));
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w * 4; i < (y + 1) * w * 4; i += 4) {
            const float weighted = float(blurred[i]) * amount;
            // The opacity is held to 0..255, and a negative amount gives 0, which leaves the
            // colour bytes as they are.
            const int o = weighted >= 255.0f ? 255 : weighted > 0.0f ? int(weighted) : 0;
            // The detail is read from the unblurred mask; only the opacity comes from the smoothed
            // one.
            const int h = mask[i + 1];
            image[i] = 255;
            for (int c = 1; c < 4; ++c) {
                const int v = image[i + c];
                // Overlay in integers. With v = 100, h = 160 and o = 127, t is 32000 / 255 = 125
                // and the blend below gives 28675 / 255 = 112.
                int t = v > 126 ? 255 - 2 * (255 - v) * (255 - h) / 255 : 2 * v * h / 255;
                // Needed at the switch-over: v = 127 with h = 0 gives 255 - 256 = -1.
                t = std::clamp(t, 0, 255);
                image[i + c] = std::uint8_t((v * (255 - o) + t * o) / 255);
            }
        }
    });
    report("ZRFX_ClarityF vImageConvert_Planar8toPlanarF", vx::convertPlanar8toPlanarF(image.data(), dst, width * 4, height));
}

namespace {

// The detail stack kept between calls of ZRFX_DetailEnhancement. Two callers
// never share it at once: each call holds the lock from start to end.
struct DetailStack {
    std::mutex lock;
    // Owned here and freed with std::free, so whatever fills them must allocate with malloc or its
    // kin. All four are null after release.
    float* levels[4] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t width = 0, height = 0;

    void release() {
        for (float*& level : levels) {
            std::free(level);
            level = nullptr;
        }
    }
    ~DetailStack() { release(); }
};

DetailStack& detailStack() {
    static DetailStack stack;
    return stack;
}

// |u| scaled by damping where it is below limit times the largest difference;
// a largest difference of 0 (a flat image) damps nothing.
float damp(float u, float limit, float damping, float largest) {
    // The test of largest comes first so that the division is not reached with 0. With limit 0.1
    // and largest 0.5, a u of 0.02 has the ratio 0.04 and is damped.
    return largest > 0.0f && limit > std::fabs(u) / largest ? u * damping : u;
}

// Truncates: 0.5 gives 127. A NaN fails both comparisons and gives 0, so the cast sees only values
// in range.
std::uint8_t toByte(float v) {
    const float scaled = v * 255.0f;
    return scaled >= 255.0f ? 255 : scaled > 0.0f ? std::uint8_t(scaled) : 0;
}

}  // namespace

// Splits luminance into a base plane and three bands of detail, scales each band, and adds them up
// again under the original chroma. src is converted to bytes before dst is written, so dst may be
// src.
void ZRFX_DetailEnhancement(float* dst, const float* src, std::int32_t width, std::int32_t height, bool recompute,
                            float fineGain, float fineLimit, float fineDamping, float mediumGain, float mediumLimit,
                            float mediumDamping, float coarseGain, float coarseLimit, float coarseDamping, float spatial,
                            float range) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width), pixels = pixelCount(width, height);
    std::vector<std::uint8_t> image(pixels * 4);
    report("ZRFX_DetailEnhancement vImageConvert_PlanarFtoPlanar8",
           vx::convertPlanarFtoPlanar8(src, image.data(), width * 4, height));

    DetailStack& stack = detailStack();
    std::lock_guard<std::mutex> hold(stack.lock);
    // Kept planes are reused on matching size alone. The caller must set recompute when the
    // pixels, spatial or range have changed, or the detail of the earlier image is applied.
    if (recompute || !stack.levels[3] || stack.width != width || stack.height != height) {
        // The old planes go first, since the split stores new pointers over them.
        stack.release();
        const float spatialScales[4] = {1.0f, 2.0f * spatial, 3.0f * spatial, 8.0f * spatial};
        const float rangeScales[4] = {1.0f, 0.1f * range, 0.1f * range, 0.1f * range};
        split_color_image_to_gray_details(image.data(), stack.levels, spatialScales, rangeScales, 4, width, height, 0);
        stack.width = width;
        stack.height = height;
    }
    if (!stack.levels[0] || !stack.levels[1] || !stack.levels[2] || !stack.levels[3]) {
        VX_LOG_ERROR("ZRFX_DetailEnhancement: no memory for the detail planes");
        // Clearing the planes also makes the next call compute them again, although the size has
        // been recorded. The image is passed on unchanged.
        stack.release();
        if (dst != src) std::memcpy(dst, src, pixels * 4 * sizeof(float));
        return;
    }
    const float* D0 = stack.levels[0];
    const float* D1 = stack.levels[1];
    const float* D2 = stack.levels[2];
    const float* D3 = stack.levels[3];
    // A gain of 0.25 thus leaves a band at its own strength. With all three at 0.25 and no
    // damping, the sum below falls back to Y, as the D planes cancel out.
    fineGain *= 4.0f;
    mediumGain *= 4.0f;
    coarseGain *= 4.0f;
    auto largestDifference = [&](const float* a, const float* b) {
        return largestOverRows(height, -1.0f, [&](std::size_t y) {
            float largest = -1.0f;
            for (std::size_t i = y * w; i < (y + 1) * w; ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
            return largest;
        });
    };
    const float M1 = largestDifference(D0, D1), M2 = largestDifference(D1, D2), M3 = largestDifference(D2, D3);
    forEachRow(height, [&](std::size_t y) {
        for (std::size_t i = y * w; i < (y + 1) * w; ++i) {
            const std::uint8_t* p = &image[i * 4];
            const float R = float(p[1]) * kByte, G = float(p[2]) * kByte, B = float(p[3]) * kByte;
            const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
            const float u = damp(Y - D1[i], fineLimit, fineDamping, M1);
            const float v = damp(D1[i] - D2[i], mediumLimit, mediumDamping, M2);
            const float s = damp(D2[i] - D3[i], coarseLimit, coarseDamping, M3);
            const float Yn = std::clamp(D3[i] + v * mediumGain + u * fineGain + s * coarseGain, 0.0f, 1.0f);
            // Chroma comes from the unprocessed colour, so only luminance changes, until a channel
            // is cut off at 0 or 255 in toByte.
            const float Cr = 0.5f * R - 0.4187f * G - 0.0813f * B;
            const float Cb = -0.1687f * R - 0.3313f * G + 0.5f * B;
            float* out = dst + i * 4;
            out[0] = 1.0f;
            out[1] = float(toByte(Yn + 1.402f * Cr)) / 255.0f;
            out[2] = float(toByte(Yn - 0.34414f * Cb - 0.71414f * Cr)) / 255.0f;
            out[3] = float(toByte(Yn + 1.772f * Cb)) / 255.0f;
        }
    });
}
