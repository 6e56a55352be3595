#include "kernels/GuidedFilter.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "kernels/Blur.h"
#include "platform/BufferPool.h"
#include "platform/Float4.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

using vx::Float4;

namespace {

constexpr std::size_t kBands = 16;
// Planes up to this many floats (a 2560 × 1600 preview of four channels) run
// their two box means at once.
constexpr std::size_t kSideBySideFloats = std::size_t(2560) * 1600 * 4;

using Int4 = int __attribute__((vector_size(16)));

struct Geometry {
    std::int32_t width = 0, height = 0, channels = 1;
    std::int32_t radius = 0;
    float epsilon = 0;  // eps squared
    std::size_t floats() const { return std::size_t(width) * std::size_t(height) * std::size_t(channels); }
};

// Refuses sizes the box blur cannot take rather than letting them wrap.
bool makeGeometry(const char* name, std::uint64_t width, std::uint64_t height, int channels, float radius,
                  float eps, Geometry& g) {
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    if (width == 0 || height == 0) return false;
    if (width > limit || height > limit) {
        VX_LOG_ERROR("%s: image too large (%llu x %llu)", name, (unsigned long long)width, (unsigned long long)height);
        return false;
    }
    g.width = std::int32_t(width);
    g.height = std::int32_t(height);
    g.channels = channels;
    // Truncation of a float beyond the integer range is undefined; a box that
    // wide already covers any image.
    const float maxRadius = float(1 << 30);
    g.radius = radius >= 1.0f ? std::int32_t(std::trunc(std::fmin(radius, maxRadius))) : 0;
    g.epsilon = eps * eps;
    return true;
}

// From the pool: a drag re-runs the filter at one size again and again.
vx::BufferPool::Floats newBuffer(const Geometry& g) { return vx::BufferPool::takeFloats(g.floats()); }

// Without room for the working buffers, or for a box mean's band sums, the
// filter leaves its input as it is: a coefficient made from a mean that is
// not there would be no filter at all.
void outOfMemory(const Geometry& g, const float* src, float* dst) {
    VX_LOG_ERROR("guided filter: not enough memory for %d x %d", g.width, g.height);
    if (dst != src) std::memcpy(dst, src, g.floats() * sizeof(float));
}

// False when the box mean could not be made.
[[nodiscard]] bool mean(const Geometry& g, float* dst, const float* src) {
    return vx::boxMean(dst, src, g.width, g.height, g.channels, g.radius);
}

// One per-pixel pass: sixteen row bands, band 15 taking the remainder (all rows
// when there are fewer than 16). fn(first, end) handles floats first..end − 1
// and gets them a multiple of four apart from the start of the image.
template <class Fn>
void forEachBand(const Geometry& g, Fn&& fn) {
    const std::size_t rowFloats = std::size_t(g.width) * std::size_t(g.channels);
    const std::size_t bandRows = std::size_t(g.height) / kBands;
    vx::parallelRows(kBands, [&](std::size_t k) {
        const std::size_t firstRow = k * bandRows;
        const std::size_t endRow = k + 1 == kBands ? std::size_t(g.height) : (k + 1) * bandRows;
        if (firstRow < endRow) fn(firstRow * rowFloats, endRow * rowFloats);
    });
}

// Runs op on four floats at a time, then on the leftover floats one lane at a time.
template <class Op>
void vectorLoop(std::size_t first, std::size_t end, Op&& op) {
    std::size_t i = first;
    for (; i + 4 <= end; i += 4) op(i, 4);
    for (; i < end; ++i) op(i, 1);
}

Float4 load(const float* p, std::size_t i, int lanes) {
    if (lanes == 4) return vx::loadFloat4(p + i);
    return vx::splatFloat4(p[i]);
}
void store(float* p, std::size_t i, int lanes, Float4 v) {
    if (lanes == 4) vx::storeFloat4(p + i, v);
    else p[i] = v[0];
}

// a = covariance / (variance + ε), 0 where the denominator is 0.
Float4 coefficient(Float4 covariance, Float4 variance, Float4 epsilon) {
    const Float4 denominator = epsilon + variance;
    const Float4 a = covariance / denominator;
    const Int4 defined = denominator != 0;
    return Float4(Int4(a) & defined);
}

// The self-guided filter, the same on every sample: channels only choose the blur.
// At full size each working plane is as large as the photograph, so the filter
// holds as few as it can: the box means run in place (bit for bit what they
// give into another buffer), and the destination, unread until the last pass,
// carries mean(src²), then a, then mean(a). Only a filter in place needs a
// second plane for them. The other plane is the caller's scratch when given.
void selfGuided(const Geometry& g, const float* src, float* dst, float* scratch = nullptr) {
    const Float4 epsilon = vx::splatFloat4(g.epsilon);
    vx::BufferPool::Floats ownB, ownA;
    if (!scratch) ownB = newBuffer(g);
    if (dst == src) ownA = newBuffer(g);
    float* meanB = scratch ? scratch : ownB.get();  // mean(src), then b, then mean(b)
    float* meanA = dst == src ? ownA.get() : dst;    // mean(src²), then a, then mean(a)
    if (!meanB || !meanA) {
        outOfMemory(g, src, dst);
        return;
    }
    // The two means of each step are independent. On a screen-sized image
    // they run side by side, each filling the other's waits at its bands'
    // barriers; on a photograph one after the other, so that only one blur's
    // band sums and ring are held at a time.
    // The source is read to the last pass and written only there, so a
    // mean that fails on the way leaves it whole to hand on.
    const bool sideBySide = g.floats() <= kSideBySideFloats;
    auto bothMeans = [&](const auto& meanOf) {
        std::atomic<bool> made[2] = {true, true};
        auto one = [&](std::size_t k) { made[k].store(meanOf(k), std::memory_order_relaxed); };
        if (sideBySide) {
            vx::parallelRows(2, one);
        } else {
            one(0);
            if (made[0]) one(1);
        }
        return made[0].load() && made[1].load();
    };
    if (!bothMeans([&](std::size_t k) {
            return k == 0 ? mean(g, meanB, src)
                          : vx::boxMeanOfSquares(meanA, src, g.width, g.height, g.channels, g.radius);
        }))
        return outOfMemory(g, src, dst);
    forEachBand(g, [&](std::size_t first, std::size_t end) {
        vectorLoop(first, end, [&](std::size_t i, int n) {
            const Float4 m = load(meanB, i, n);
            const Float4 variance = load(meanA, i, n) - m * m;
            const Float4 a = coefficient(variance, variance, epsilon);
            store(meanA, i, n, a);
            store(meanB, i, n, m - a * m);
        });
    });
    if (!bothMeans([&](std::size_t k) {
            float* plane = k == 0 ? meanA : meanB;
            return mean(g, plane, plane);
        }))
        return outOfMemory(g, src, dst);
    forEachBand(g, [&](std::size_t first, std::size_t end) {
        vectorLoop(first, end, [&](std::size_t i, int n) {
            store(dst, i, n, load(meanA, i, n) * load(src, i, n) + load(meanB, i, n));
        });
    });
}

}  // namespace

void guided_filter_gray(const float* src, float* dst, std::uint64_t width, std::uint64_t height, float radius,
                        float eps) {
    Geometry g;
    if (!makeGeometry("guided_filter_gray", width, height, 1, radius, eps, g)) return;
    selfGuided(g, src, dst);
}

void guided_filter_argb(const float* src, float* dst, std::uint64_t width, std::uint64_t height, float radius,
                        float eps) {
    Geometry g;
    if (!makeGeometry("guided_filter_argb", width, height, 4, radius, eps, g)) return;
    selfGuided(g, src, dst);
}

void guided_filter_argb(const float* src, float* dst, std::uint64_t width, std::uint64_t height, float radius,
                        float eps, float* scratch) {
    Geometry g;
    if (!makeGeometry("guided_filter_argb", width, height, 4, radius, eps, g)) return;
    // Without a scratch, or with one that is also an operand (it would be
    // overwritten while read), the filter takes a plane of its own.
    if (scratch == src || scratch == dst) scratch = nullptr;
    selfGuided(g, src, dst, scratch);
}

void guided_filter_gray_guided(const float* input, const float* guide, float* dst, std::uint64_t width,
                               std::uint64_t height, float radius, float eps) {
    Geometry g;
    if (!makeGeometry("guided_filter_gray_guided", width, height, 1, radius, eps, g)) return;
    const Float4 epsilon = vx::splatFloat4(g.epsilon);
    auto meanI = newBuffer(g);
    auto meanP = newBuffer(g);
    auto product = newBuffer(g);
    auto covariance = newBuffer(g);
    auto variance = newBuffer(g);
    if (!meanI || !meanP || !product || !covariance || !variance) {
        outOfMemory(g, input, dst);
        return;
    }
    // Every step reads the input and the guide to the last; a mean that could
    // not be made hands the input on.
    if (!mean(g, meanI.get(), guide) || !mean(g, meanP.get(), input)) return outOfMemory(g, input, dst);
    forEachBand(g, [&](std::size_t first, std::size_t end) {
        vectorLoop(first, end, [&](std::size_t i, int n) {
            store(product.get(), i, n, load(guide, i, n) * load(input, i, n));
        });
    });
    if (!mean(g, covariance.get(), product.get())) return outOfMemory(g, input, dst);
    forEachBand(g, [&](std::size_t first, std::size_t end) {
        vectorLoop(first, end, [&](std::size_t i, int n) {
            const Float4 mIp = load(covariance.get(), i, n);
            store(covariance.get(), i, n, mIp - load(meanP.get(), i, n) * load(meanI.get(), i, n));
            const Float4 I = load(guide, i, n);
            store(product.get(), i, n, I * I);
        });
    });
    if (!mean(g, variance.get(), product.get())) return outOfMemory(g, input, dst);  // mean(I²)
    forEachBand(g, [&](std::size_t first, std::size_t end) {
        vectorLoop(first, end, [&](std::size_t i, int n) {
            const Float4 mI = load(meanI.get(), i, n);
            const Float4 var = load(variance.get(), i, n) - mI * mI;
            const Float4 a = coefficient(load(covariance.get(), i, n), var, epsilon);
            store(product.get(), i, n, a);
            store(variance.get(), i, n, load(meanP.get(), i, n) - a * mI);
        });
    });
    covariance.reset();
    meanP.reset();
    // mean(a), then mean(b)
    if (!mean(g, meanI.get(), product.get()) || !mean(g, product.get(), variance.get()))
        return outOfMemory(g, input, dst);
    variance.reset();
    forEachBand(g, [&](std::size_t first, std::size_t end) {
        vectorLoop(first, end, [&](std::size_t i, int n) {
            store(dst, i, n, load(meanI.get(), i, n) * load(guide, i, n) + load(product.get(), i, n));
        });
    });
}
