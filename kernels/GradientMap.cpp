#include "kernels/GradientMap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "platform/BufferPool.h"
#include "platform/Float4.h"
#include "platform/Parallel.h"

namespace {

void greyPlane(const float* src, float* grey, std::size_t width, std::size_t height) {
    vx::parallelRows(height, [&](std::size_t y) {
        const float* in = src + y * width * 4;
        float* out = grey + y * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = 0.299f * in[x * 4 + 1] + 0.587f * in[x * 4 + 2] + 0.114f * in[x * 4 + 3];
    });
}

// acc[x] += sign · row[x] over a row, four at a time.
void accumulate(float* acc, const float* row, std::size_t width, float sign) {
    const vx::Float4 s = vx::splatFloat4(sign);
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) vx::storeFloat4(acc + x, vx::loadFloat4(acc + x) + s * vx::loadFloat4(row + x));
    for (; x < width; ++x) acc[x] += sign * row[x];
}

// Prefix sums, in double so that long rows keep the differences of short windows exact,
// of a row extended by `radius` repeated border samples on each side.
void paddedPrefix(const float* row, std::int64_t width, std::int64_t radius, std::vector<double>& prefix) {
    prefix.resize(std::size_t(width + 2 * radius + 1));
    prefix[0] = 0.0;
    for (std::int64_t p = 0; p < width + 2 * radius; ++p)
        prefix[std::size_t(p + 1)] = prefix[std::size_t(p)] + row[std::clamp<std::int64_t>(p - radius, 0, width - 1)];
}

}  // namespace

void ZRFX_GradientMapARGBtoF(const float* src, float* dst, std::uint32_t width, std::uint32_t height,
                             std::int32_t radius) {
    if (width == 0 || height == 0) return;
    const std::size_t w = width, h = height;
    const std::int64_t r = std::max<std::int32_t>(radius, 1);
    // From the buffer pool: the effect asks for one of these at every render.
    vx::BufferPool::Floats grey = vx::BufferPool::takeFloats(w * h);
    if (!grey) throw std::bad_alloc();
    greyPlane(src, grey.get(), w, h);
    const double samplesPerSide = double(r) * double(2 * r + 1);

    vx::parallelRows(h, [&](std::size_t yIndex) {
        const std::int64_t y = std::int64_t(yIndex);
        auto row = [&](std::int64_t sy) { return grey.get() + std::size_t(std::clamp<std::int64_t>(sy, 0, h - 1)) * w; };
        // Per column: the sum of the 2r + 1 rows around y, and the rows below minus the rows above.
        std::vector<float> columnSum(w, 0.0f), belowMinusAbove(w, 0.0f);
        accumulate(columnSum.data(), row(y), w, 1.0f);
        for (std::int64_t d = 1; d <= r; ++d) {
            accumulate(columnSum.data(), row(y - d), w, 1.0f);
            accumulate(columnSum.data(), row(y + d), w, 1.0f);
            accumulate(belowMinusAbove.data(), row(y + d), w, 1.0f);
            accumulate(belowMinusAbove.data(), row(y - d), w, -1.0f);
        }
        std::vector<double> across, down;
        paddedPrefix(columnSum.data(), std::int64_t(w), r, across);
        paddedPrefix(belowMinusAbove.data(), std::int64_t(w), r, down);
        float* out = dst + yIndex * w;
        for (std::size_t x = 0; x < w; ++x) {
            // In padded coordinates the pixel sits at x + r.
            const double right = across[x + 2 * r + 1] - across[x + r + 1];
            const double left = across[x + r] - across[x];
            const double gx = (right - left) / samplesPerSide;
            const double gy = (down[x + 2 * r + 1] - down[x]) / samplesPerSide;
            out[x] = float(std::sqrt(gx * gx + gy * gy));
        }
    });
}
