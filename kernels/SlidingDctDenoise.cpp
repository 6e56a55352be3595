/*
 * Denoises by making one thresholded 8 × 8 window per pixel and averaging the overlaps. Each band
 * of rows goes through two stages: windows are built and transformed in parallel, then added
 * serially into a running sum and sample count. The division by that count comes after the last
 * band, and only then is dst written, so every window sees unmodified source pixels even when dst
 * is src.
 */
#include "kernels/SlidingDctDenoise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "kernels/DctTransforms.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

void patch_t::DCT() {
    DCT2D8x8(r, 1);
    DCT2D8x8(g, 1);
    DCT2D8x8(b, 1);
}

void patch_t::iDCT() {
    DCT2D8x8(r, -1);
    DCT2D8x8(g, -1);
    DCT2D8x8(b, -1);
}

namespace {

// Windows made at once: a band of rows, kept near this many bytes.
constexpr std::size_t kBandBytes = std::size_t(32) << 20;

int clampTo(int v, int size) { return std::clamp(v, 0, size - 1); }

// A coefficient whose magnitude equals t is kept, and t at or below 0 changes nothing.
void threshold(float* plane, float t) {
    for (int i = 0; i < 64; ++i)
        if (std::fabs(plane[i]) < t) plane[i] = 0;
}

void copyColour(const float* src, float* dst, std::size_t count) {
    if (src == dst) return;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 1; c < 4; ++c) dst[4 * i + c] = src[4 * i + c];
}

}  // namespace

void fdct_denoise(const float* src, float* dst, std::int32_t width, std::int32_t height, float t) {
    if (width <= 0 || height <= 0) return;
    const int w = width, h = height;
    const std::size_t W = std::size_t(w), count = W * std::size_t(h);
    // One patch_t is 768 bytes, so a width of 1000 gives 33554432 / 768000 = 43 rows. The lower
    // bound of 1 keeps the band loop advancing for very wide images.
    const std::size_t bandRows = std::clamp<std::size_t>(kBandBytes / (sizeof(patch_t) * W), 1, std::size_t(h));
    std::vector<float> sums;
    std::vector<patch_t> band;
    try {
        sums.assign(4 * count, 0.0f);
        band.resize(bandRows * W);
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("fdct_denoise: no memory for %dx%d; the source is kept", w, h);
        copyColour(src, dst, count);
        return;
    }
    for (int top = 0; top < h; top += int(bandRows)) {
        const int rows = std::min(int(bandRows), h - top);
        // Each task writes only its own row of band and reads only src, so the rows need no
        // locking.
        vx::parallelRows(std::size_t(rows), [&](std::size_t r) {
            const int y = top + int(r);
            for (int x = 0; x < w; ++x) {
                patch_t& p = band[r * W + std::size_t(x)];
                for (int k = 0; k < 8; ++k) {
                    // Clamping repeats edge samples: for y = 0, k = 0 … 4 all read row 0.
                    const std::size_t row = std::size_t(clampTo(y + k - 4, h)) * W;
                    for (int l = 0; l < 8; ++l) {
                        const float* px = src + 4 * (row + std::size_t(clampTo(x + l - 4, w)));
                        p.r[8 * k + l] = px[1];
                        p.g[8 * k + l] = px[2];
                        p.b[8 * k + l] = px[3];
                    }
                }
                p.DCT();
                threshold(p.r, t);
                threshold(p.g, t);
                threshold(p.b, t);
                p.iDCT();
            }
        });
        // The additions keep the order of one pass over the image.
        for (int r = 0; r < rows; ++r) {
            const int y = top + r;
            for (int x = 0; x < w; ++x) {
                const patch_t& p = band[std::size_t(r) * W + std::size_t(x)];
                for (int k = 0; k < 8; ++k) {
                    const std::size_t row = std::size_t(clampTo(y + k - 4, h)) * W;
                    for (int l = 0; l < 8; ++l) {
                        // The clamping must match the one used to fill the window. A border pixel
                        // can then receive several samples from one window, and each is counted.
                        // Here slots 0–2 hold red, green and blue and slot 3 the count, unlike the
                        // image layout.
                        float* s = sums.data() + 4 * (row + std::size_t(clampTo(x + l - 4, w)));
                        s[0] += p.r[8 * k + l];
                        s[1] += p.g[8 * k + l];
                        s[2] += p.b[8 * k + l];
                        s[3] += 1.0f;
                    }
                }
            }
        }
    }
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        for (std::size_t i = y * W; i < (y + 1) * W; ++i) {
            const float* s = sums.data() + 4 * i;
            // The count is at least 1, because the window of a pixel holds that pixel at k = l =
            // 4.
            dst[4 * i + 1] = s[0] / s[3];
            dst[4 * i + 2] = s[1] / s[3];
            dst[4 * i + 3] = s[2] / s[3];
        }
    });
}
