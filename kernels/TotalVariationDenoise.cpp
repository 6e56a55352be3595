/*
 * Smooths an image or plane by refining an estimate u that stays near the input z while
 * differences between neighbours shrink. Both entry points describe their pixel layout with a read
 * and a write lambda and pass them to smooth, which copies each channel into its own planes, runs
 * iterate on them and writes u back at the end. No pixel is written before all reading is done, so
 * src and dst may be the same memory.
 */
#include "kernels/TotalVariationDenoise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

// The working planes of one channel: input z, estimate u, differences ux and
// uy, diffusivity d.
struct Planes {
    std::vector<float> z, u, ux, uy, d;
    explicit Planes(std::size_t count) : z(count), u(count), ux(count), uy(count), d(count) {}
};

// -1 for no iteration at all, else the last iteration's number.
int lastIteration(float k) {
    const double n = std::trunc(double(k) * 50.0);
    // The negated test also catches NaN. A k of -0.01 gives trunc(-0.5), which is -0 and passes,
    // so one iteration still runs.
    if (!(n >= 0)) return -1;
    // Cut while still a double, so an infinite k never reaches the int conversion; k = 20 gives
    // 1000, cut to 999, which makes 1000 iterations.
    return int(std::min(n, double(kTotalVariationMaxIterations - 1)));
}

float scaledAmount(float amount) {
    if (!std::isfinite(amount) || amount < 0) amount = 0;
    return amount * 20.0f / 255.0f;
}

// One outer iteration on one channel: differences and diffusivity in rows in
// parallel, then the sweeps on the calling thread.
void iterate(Planes& p, int w, int h, float lambda) {
    const std::size_t W = std::size_t(w);
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        const std::size_t down = std::min<std::size_t>(y + 1, std::size_t(h) - 1);
        for (std::size_t x = 0; x < W; ++x) {
            const std::size_t i = y * W + x, right = y * W + std::min<std::size_t>(x + 1, W - 1);
            p.ux[i] = p.u[i] - p.u[right];
            p.uy[i] = p.u[i] - p.u[down * W + x];
        }
    });
    // The 0.0001 keeps the root above 0: a flat spot gets d = 1 / 0.01 = 100, a step of 1 gets
    // about 1, so edges are smoothed far less.
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        for (std::size_t i = y * W; i < (y + 1) * W; ++i)
            p.d[i] = 1.0f / std::sqrt(p.ux[i] * p.ux[i] + p.uy[i] * p.uy[i] + 0.0001f);
    });
    float* u = p.u.data();
    const float* d = p.d.data();
    const float* z = p.z.data();
    // d stays fixed over the ten sweeps. Inside the image, left and above already hold this
    // sweep's values, right and below those of the sweep before, so the pixel order shapes the
    // result and these loops cannot be split among threads.
    for (int sweep = 0; sweep < 10; ++sweep)
        for (int y = 0; y < h; ++y) {
            const std::size_t row = std::size_t(y) * W, up = std::size_t(std::max(y - 1, 0)) * W,
                              down = std::size_t(std::min(y + 1, h - 1)) * W;
            for (int x = 0; x < w; ++x) {
                const std::size_t i = row + std::size_t(x);
                const std::size_t left = row + std::size_t(std::max(x - 1, 0));
                const std::size_t right = row + std::size_t(std::min(x + 1, w - 1));
                const std::size_t above = up + std::size_t(x), below = down + std::size_t(x);
                const float di = d[i];
                // d[i] weights the links to the right and below, d[left] and d[above] the other
                // two, because the differences look forward. The divisor is the sum of the
                // weights: with lambda 1, each d 1, neighbours 0.5 and z 1 the result is (2 + 1) /
                // 5 = 0.6.
                u[i] = (lambda * (d[left] * u[left] + d[above] * u[above] + di * u[right] + di * u[below]) + z[i]) /
                       (lambda * (2 * di + d[above] + d[left]) + 1);
            }
        }
}

// Runs the iterations over one or more channels; read(c, i) and write(c, i, v)
// reach the pixels. Answers false when the planes cannot be had.
template <typename Read, typename Write>
bool smooth(int channels, int w, int h, float amount, float k, Read read, Write write) {
    const std::size_t count = std::size_t(w) * std::size_t(h);
    std::vector<Planes> planes;
    try {
        planes.reserve(std::size_t(channels));
        for (int c = 0; c < channels; ++c) planes.emplace_back(count);
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("tv_denoise: no memory for %dx%d; the source is kept", w, h);
        return false;
    }
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = y * std::size_t(w); i < (y + 1) * std::size_t(w); ++i)
                planes[std::size_t(c)].z[i] = planes[std::size_t(c)].u[i] = read(c, i);
    });
    // With -1 the loop is skipped and u still equals z, so the source is written back.
    const int last = lastIteration(k);
    const float lambda = scaledAmount(amount);
    for (int n = 0; n <= last; ++n) {
        std::printf("=== Iteration #%d ===\n", n);
        vx::parallelRows(std::size_t(channels), [&](std::size_t c) { iterate(planes[c], w, h, lambda); });
    }
    std::printf("Writing Picture ...\n");
    std::fflush(stdout);
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = y * std::size_t(w); i < (y + 1) * std::size_t(w); ++i)
                write(c, i, planes[std::size_t(c)].u[i]);
    });
    return true;
}

}  // namespace

void tv_denoise(const float* src, float* dst, std::int32_t width, std::int32_t height, float amount, float k) {
    std::printf("[tv_denoise] %dx%d amount:%f\n", width, height, double(amount));
    if (width <= 0 || height <= 0) return;
    auto read = [&](int c, std::size_t i) { return src[4 * i + std::size_t(c) + 1]; };
    auto write = [&](int c, std::size_t i, float v) { dst[4 * i + std::size_t(c) + 1] = v; };
    // smooth has written nothing when it answers false, so the colours are copied here; alpha
    // stays as dst had it.
    if (!smooth(3, width, height, amount, k, read, write) && src != dst)
        for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
            for (int c = 1; c < 4; ++c) dst[4 * i + std::size_t(c)] = src[4 * i + std::size_t(c)];
}

void tv_denoiseGray(const float* src, float* dst, std::int32_t width, std::int32_t height, float amount, float k) {
    std::printf("[tv_denoise] %dx%d amount:%f\n", width, height, double(amount));
    if (width <= 0 || height <= 0) return;
    auto read = [&](int, std::size_t i) { return src[i]; };
    auto write = [&](int, std::size_t i, float v) { dst[i] = v; };
    if (!smooth(1, width, height, amount, k, read, write) && src != dst)
        std::copy(src, src + std::size_t(width) * std::size_t(height), dst);
}
