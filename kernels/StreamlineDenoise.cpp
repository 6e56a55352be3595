/*
 * Smooths one channel at a time by walking along lines of equal value and averaging what is met.
 * denoiseFCh copies the channel into a plane, derives a gradient per pixel, then moves two walkers
 * in opposite directions from every pixel. Both plane and gradient are complete before the first
 * write to dst, so the walks never meet smoothed values. Channels do not influence each other.
 */
#include "kernels/StreamlineDenoise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

// A length of 0.5 gives 9 steps. NaN fails the comparison and gives 0; the cap is applied before
// the conversion to int, so a huge length cannot overflow it.
int stepCount(float length) {
    const double n = std::trunc(double(length) * 16.0 + 1.0);
    if (!(n > 0)) return 0;
    return int(std::min(n, double(kStreamlineMaxSteps)));
}

// The last eight directions a walker read, and their mean.
struct Walker {
    int x = 0, y = 0;
    // A ring buffer: next is the slot to overwrite, and count stops at 8. Averaging the stored
    // directions bends the path gradually instead of following single noisy gradients.
    float qx[8] = {}, qy[8] = {};
    int count = 0, next = 0;

    void read(const float* gradient, int w) {
        const float* g = gradient + 4 * (std::size_t(y) * std::size_t(w) + std::size_t(x));
        // Dividing by the magnitude gives a near-unit direction. The small terms avoid 0 / 0 in
        // flat areas, where both components become 1 and the walker moves diagonally.
        qx[next] = (g[2] + 1e-5f) / (g[1] + 1e-5f);
        qy[next] = (g[3] + 1e-5f) / (g[1] + 1e-5f);
        next = (next + 1) % 8;
        count = std::min(count + 1, 8);
    }
    // Needs at least one read first, or count is 0.
    void mean(float& mx, float& my) const {
        float sx = 0, sy = 0;
        for (int i = 0; i < count; ++i) {
            sx += qx[i];
            sy += qy[i];
        }
        mx = sx / float(count);
        my = sy / float(count);
    }
};

// The negated test sends NaN as well as negative positions to 0, before any conversion to int.
int clampTo(float v, int size) {
    const float t = std::trunc(v);
    if (!(t >= 0)) return 0;
    return t > float(size - 1) ? size - 1 : int(t);
}

}  // namespace

void denoiseFCh(const float* src, float* dst, std::int32_t width, std::int32_t height, int channel, float length,
                float sigma, float) {
    if (width <= 0 || height <= 0 || channel < 1 || channel > 3) return;
    const int w = width, h = height;
    const std::size_t W = std::size_t(w), c = std::size_t(channel);
    std::vector<float> gradient, plane;
    try {
        gradient.resize(4 * W * std::size_t(h));
        plane.resize(W * std::size_t(h));
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("denoiseF: no memory for %dx%d; the channel is copied", w, h);
        for (std::size_t i = 0; i < W * std::size_t(h); ++i) dst[4 * i + c] = src[4 * i + c];
        return;
    }
    // The channel is read from a copy, so dst may be src.
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        for (std::size_t i = y * W; i < (y + 1) * W; ++i) plane[i] = src[4 * i + c];
    });
    auto at = [&](int x, int y) { return plane[std::size_t(y) * W + std::size_t(x)]; };
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < w; ++x) {
            // On the border the missing neighbour is the pixel itself, giving a one-sided
            // difference. The differences are not halved, which hardly matters since read divides
            // by their magnitude.
            const float dx = at(std::min(x + 1, w - 1), y) - at(std::max(x - 1, 0), y);
            const float dy = at(x, std::min(y + 1, h - 1)) - at(x, std::max(y - 1, 0));
            float* g = gradient.data() + 4 * (row * W + std::size_t(x));
            g[1] = std::sqrt(dx * dx + dy * dy);
            g[2] = dx;
            g[3] = dy;
        }
    });
    const int steps = stepCount(length);
    const float e = 2.7182817f;
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < w; ++x) {
            const float v = at(x, y);
            Walker one, two;
            one.x = two.x = x;
            one.y = two.y = y;
            float sum = 0, weights = 0;
            for (int n = 0; n < steps; ++n) {
                float mx, my;
                one.read(gradient.data(), w);
                one.mean(mx, my);
                // (my, −mx) is the mean gradient turned by a quarter, so the walker crosses no
                // steep change; two takes the opposite sign. Adding 0.5 before truncation rounds
                // to the nearest pixel.
                one.x = clampTo(float(one.x) + 0.5f + my, w);
                one.y = clampTo(float(one.y) + 0.5f - mx, h);
                two.read(gradient.data(), w);
                two.mean(mx, my);
                two.x = clampTo(float(two.x) + 0.5f - my, w);
                two.y = clampTo(float(two.y) + 0.5f + mx, h);
                // Samples are taken after the move, so the starting value v enters the mean only
                // if a walker stays on or returns to its pixel.
                for (const Walker* walker : {&one, &two}) {
                    const float s = at(walker->x, walker->y);
                    // For v − s = 0.1 and sigma = 0.1 the exponent is −0.01 × 7.39 / 0.1 = −0.739,
                    // a weight of about 0.48.
                    const float weight = std::exp(-(v - s) * (v - s) * e * e / sigma);
                    sum += weight * s;
                    weights += weight;
                }
            }
            const float result = sum / weights;
            // 0 / 0 arises with no steps, or when all weights underflow to 0.
            dst[4 * (row * W + std::size_t(x)) + c] = std::isnan(result) ? 1.0f : std::min(result, 1.0f);
        }
    });
}

void denoiseF(const float* src, float* dst, std::int32_t width, std::int32_t height, float length, float sigma) {
    for (int channel = 1; channel <= 3; ++channel) denoiseFCh(src, dst, width, height, channel, length, sigma, 0.0f);
}
