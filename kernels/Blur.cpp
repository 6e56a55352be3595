#include "kernels/Blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernels/BoxBlurRows.h"
#include "platform/BufferPool.h"
#include "platform/Float4.h"
#include "platform/ImageConversion.h"
#include "platform/ImageConvolution.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

using vx::Float4;

namespace {

constexpr int kStrips = 4;

std::size_t pixelCount(std::int32_t width, std::int32_t height) { return std::size_t(width) * std::size_t(height); }

// The running sums of one strip. Channels is 4 (one Float4 lane a pixel) or 1.
// Border rows and columns repeated by the clamping are counted instead of
// summed one by one, so a radius far beyond the image costs no more than one
// that fits.
template <int Channels>
void blurStrip(float* dst, const float* src, std::int64_t width, std::int64_t height, std::int64_t radius,
               std::int64_t c0, std::int64_t c1) {
    using Lane = std::conditional_t<Channels == 4, Float4, float>;
    c0 = std::clamp<std::int64_t>(c0, 0, width);
    c1 = std::clamp<std::int64_t>(c1, 0, width);
    if (c0 >= c1 || height <= 0) return;
    if (radius == 0) {
        // Running sums would add and remove each sample again and round it; a box of one pixel is a copy.
        for (std::int64_t y = 0; y < height; ++y) {
            const std::size_t offset = (std::size_t(y) * std::size_t(width) + std::size_t(c0)) * Channels;
            std::memcpy(dst + offset, src + offset, std::size_t(c1 - c0) * Channels * sizeof(float));
        }
        return;
    }
    const std::int64_t lo = std::max<std::int64_t>(c0 - radius, 0);
    const std::int64_t hi = std::min<std::int64_t>(width, c1 + radius);
    const std::size_t rangeFloats = std::size_t(hi - lo) * Channels;
    std::vector<float> sums(rangeFloats, 0.0f);

    auto rowAt = [&](std::int64_t y) { return src + (std::size_t(y) * std::size_t(width) + std::size_t(lo)) * Channels; };
    auto addRow = [&](std::int64_t y, float times) {
        const float* row = rowAt(y);
        const Float4 t4 = vx::splatFloat4(times);
        std::size_t i = 0;
        for (; i + 4 <= rangeFloats; i += 4)
            vx::storeFloat4(&sums[i], vx::loadFloat4(&sums[i]) + t4 * vx::loadFloat4(row + i));
        for (; i < rangeFloats; ++i) sums[i] += times * row[i];
    };
    auto slideRows = [&](std::int64_t addY, std::int64_t subY) {
        const float* add = rowAt(addY);
        const float* sub = rowAt(subY);
        std::size_t i = 0;
        for (; i + 4 <= rangeFloats; i += 4)
            vx::storeFloat4(&sums[i], (vx::loadFloat4(&sums[i]) + vx::loadFloat4(add + i)) - vx::loadFloat4(sub + i));
        for (; i < rangeFloats; ++i) sums[i] = (sums[i] + add[i]) - sub[i];
    };
    auto sumAt = [&](std::int64_t x) -> Lane {
        const float* p = &sums[std::size_t(x - lo) * Channels];
        if constexpr (Channels == 4) return vx::loadFloat4(p); else return *p;
    };

    // Rows −radius..radius of every column: radius + 1 copies of row 0, the rows
    // inside, and the copies of the last row that reach past the bottom.
    addRow(0, float(radius + 1));
    for (std::int64_t y = 1; y <= std::min(radius, height - 1); ++y) addRow(y, 1.0f);
    if (radius > height - 1) addRow(height - 1, float(radius - (height - 1)));

    const float n = float(double(2 * radius + 1) * double(2 * radius + 1));
    const float inverseN = 1.0f / n;
    for (std::int64_t y = 0; y < height; ++y) {
        Lane window = sumAt(lo) * float(std::max<std::int64_t>(0, lo - (c0 - radius)));
        for (std::int64_t x = std::max(c0 - radius, lo); x <= std::min(c0 + radius, hi - 1); ++x) window += sumAt(x);
        if (c0 + radius > hi - 1) window += sumAt(hi - 1) * float(c0 + radius - (hi - 1));

        float* out = dst + std::size_t(y) * std::size_t(width) * Channels;
        for (std::int64_t x = c0; x < c1; ++x) {
            if constexpr (Channels == 4) vx::storeFloat4(out + x * 4, window / n);
            else out[x] = window * inverseN;
            window += sumAt(std::min(x + radius + 1, hi - 1));
            window -= sumAt(std::max(x - radius, lo));
        }
        if (y + 1 < height) slideRows(std::min(y + radius + 1, height - 1), std::max(y - radius, std::int64_t(0)));
    }
}

// The rows of a band whose windows slide at once: row j's column sums at
// sums + j × stride, its means at out + j × stride.
struct WindowRows {
    const float* sums;
    float* out;
    std::size_t stride;
};

// The pixel columns [c0, c1) of a strip, the box radius r, the image width W
// and the box's pixel count n with its inverse.
struct WindowSpan {
    std::int64_t c0, c1, r, W;
    float n, inverseN;
};

// Rows whose windows slide side by side: each row's window is a chain of
// additions that waits on the one before, and independent rows fill the wait.
constexpr int kRowsAtOnce = 4;

// The means of Rows rows of one strip from their column sums, each row's
// window as blurStrip slides it, with the strip's own start, so the bits are
// blurStrip's.
template <int Channels, int Rows>
void slideWindows(const WindowRows& rows, const WindowSpan& span) {
    using Lane = std::conditional_t<Channels == 4, Float4, float>;
    const std::int64_t c0 = span.c0, c1 = span.c1, r = span.r;
    const std::int64_t lo = std::max<std::int64_t>(c0 - r, 0), hi = std::min<std::int64_t>(span.W, c1 + r);
    // Locals, so that the stores of the means need not reload them.
    const float* sums[Rows];
    float* outs[Rows];
    for (int j = 0; j < Rows; ++j) {
        sums[j] = rows.sums + std::size_t(j) * rows.stride;
        outs[j] = rows.out + std::size_t(j) * rows.stride;
    }
    const Lane n = Lane{} + span.n;
    const float inverseN = span.inverseN;
    auto sumAt = [&](int j, std::int64_t x) -> Lane {
        const float* p = sums[j] + std::size_t(x) * Channels;
        if constexpr (Channels == 4)
            return vx::loadFloat4(p);
        else
            return *p;
    };
    Lane window[Rows];
#pragma GCC unroll 4
    for (int j = 0; j < Rows; ++j) window[j] = sumAt(j, lo) * float(std::max<std::int64_t>(0, lo - (c0 - r)));
    for (std::int64_t x = std::max(c0 - r, lo); x <= std::min(c0 + r, hi - 1); ++x)
#pragma GCC unroll 4
        for (int j = 0; j < Rows; ++j) window[j] += sumAt(j, x);
    if (c0 + r > hi - 1)
#pragma GCC unroll 4
        for (int j = 0; j < Rows; ++j) window[j] += sumAt(j, hi - 1) * float(c0 + r - (hi - 1));
    for (std::int64_t x = c0; x < c1; ++x) {
        const std::int64_t add = std::min(x + r + 1, hi - 1), sub = std::max(x - r, lo);
#pragma GCC unroll 4
        for (int j = 0; j < Rows; ++j) {
            if constexpr (Channels == 4)
                vx::storeFloat4(outs[j] + x * 4, window[j] / n);
            else
                outs[j][x] = window[j] * inverseN;
            window[j] += sumAt(j, add);
            window[j] -= sumAt(j, sub);
        }
    }
}

// Set by tests: the band sums are then never had.
std::atomic<bool> failBandSums{false};

// The running sums of every column, a band of rows at a time: the sums of a
// band's rows are laid down across the columns in parallel, then its rows are
// written in parallel, each in the four strips of blurStrip with the strip's
// own start, so the bits are blurStrip's. In place, the source rows that are
// still to be subtracted after their output was written are kept in a ring of
// radius + band rows instead of a copy of the whole image. With Squares the
// blur is of the squares of src, each formed as it is read: the same sums as
// squaring into a plane first, without writing and reading that plane.
// False when the blur could not be made (refused arguments, no memory for the
// band sums): dst then holds no mean.
template <int Channels, bool Squares = false>
bool fastBlur(float* dst, const float* src, std::int32_t width, std::int32_t height, std::int32_t radius) {
    auto value = [](float v) { return Squares ? v * v : v; };
    if (width <= 0 || height <= 0 || radius < 0) {
        VX_LOG_ERROR("%s: width > 0 && height > 0 && radius >= 0 (%d x %d, radius %d)",
                     Channels == 4 ? "ZRFX_FastBlurARGBFFFF" : "ZRFX_FastBlurPlanarF", width, height, radius);
        return false;
    }
    const std::size_t rowFloats = std::size_t(width) * Channels;
    const std::int64_t W = width, H = height, r = radius;
    if (r == 0) {
        if (Squares)
            vx::parallelRows(std::size_t(height), [&](std::size_t y) {
                for (std::size_t i = y * rowFloats, end = i + rowFloats; i < end; ++i) dst[i] = value(src[i]);
            });
        else if (dst != src)
            vx::parallelRows(std::size_t(height), [&](std::size_t y) {
                std::memcpy(dst + y * rowFloats, src + y * rowFloats, rowFloats * sizeof(float));
            });
        return true;
    }
    // Squares are never blurred in place: the source rows would have to be
    // kept squared in the ring.
    const bool inPlace = !Squares && dst == src;
    if (Squares && dst == src) {
        VX_LOG_ERROR("fastBlur: the squares of an image are not blurred in place");
        return false;
    }
    // Every band costs two waits for all threads, so a screen-sized image
    // takes bands of up to 128 rows; a photograph's wider rows take fewer, so
    // that the band's sums stay near 4 MB. The split leaves every sum as it is.
    const std::int64_t band =
        std::clamp<std::int64_t>(std::int64_t((std::size_t(4) << 20) / (rowFloats * sizeof(float))), 32, 128);
    const std::int64_t ringRows = inPlace ? std::min<std::int64_t>(r + band, H) : 0;
    // The band's sums and the ring are written before they are read, so they
    // come uninitialised from the pool, mapped once for a drag of renders.
    std::vector<float> sums(rowFloats, 0.0f);
    vx::BufferPool::Floats bandSumsBlock;
    if (!failBandSums.load(std::memory_order_relaxed))
        bandSumsBlock = vx::BufferPool::takeFloats(std::size_t(band) * rowFloats);
    vx::BufferPool::Floats ringBlock =
        vx::BufferPool::takeFloats(std::max<std::size_t>(1, std::size_t(ringRows) * rowFloats));
    if (!bandSumsBlock || !ringBlock) {
        VX_LOG_ERROR("%s: no memory for %d x %d", Channels == 4 ? "ZRFX_FastBlurARGBFFFF" : "ZRFX_FastBlurPlanarF",
                     width, height);
        // The plain blur passes its source on; squares would be no mean of anything.
        if (!Squares && dst != src) std::memcpy(dst, src, std::size_t(H) * rowFloats * sizeof(float));
        return false;
    }
    float* const bandSums = bandSumsBlock.get();
    float* const ring = ringBlock.get();

    // Column chunks of whole four-float groups, so each float sees the
    // operations blurStrip gives it.
    const std::size_t chunkFloats = std::max<std::size_t>(256, (rowFloats / 32 + 3) / 4 * 4);
    const std::size_t chunks = (rowFloats + chunkFloats - 1) / chunkFloats;
    auto forChunks = [&](const auto& body) {
        vx::parallelRows(chunks, [&](std::size_t c) {
            const std::size_t f0 = c * chunkFloats, f1 = std::min(rowFloats, f0 + chunkFloats);
            body(f0, f1);
        });
    };
    auto sourceRow = [&](std::int64_t y, std::int64_t firstUnwritten) -> const float* {
        if (inPlace && y < firstUnwritten) return ring + std::size_t(y % ringRows) * rowFloats;
        return src + std::size_t(y) * rowFloats;
    };
    auto accumulate = [&](float* s, const float* row, float times, std::size_t f0, std::size_t f1) {
        vx::boxSumsAddRow(s + f0, row + f0, times, f1 - f0, Squares);
    };

    // Rows -radius..radius of every column, as blurStrip starts them.
    forChunks([&](std::size_t f0, std::size_t f1) {
        accumulate(sums.data(), src, float(r + 1), f0, f1);
        for (std::int64_t y = 1; y <= std::min(r, H - 1); ++y)
            accumulate(sums.data(), src + std::size_t(y) * rowFloats, 1.0f, f0, f1);
        if (r > H - 1) accumulate(sums.data(), src + std::size_t(H - 1) * rowFloats, float(r - (H - 1)), f0, f1);
    });

    const float n = float(double(2 * r + 1) * double(2 * r + 1));
    const float inverseN = 1.0f / n;
    for (std::int64_t y0 = 0; y0 < H; y0 += band) {
        const std::int64_t rows = std::min(band, H - y0);
        forChunks([&](std::size_t f0, std::size_t f1) {
            for (std::int64_t k = 0; k < rows; ++k) {
                const std::int64_t y = y0 + k;
                float* copy = bandSums + std::size_t(k) * rowFloats + f0;
                if (y + 1 >= H) {
                    vx::boxSumsCopyAndSlide(copy, sums.data() + f0, nullptr, nullptr, f1 - f0, Squares);
                    continue;
                }
                const float* add = sourceRow(std::min(y + r + 1, H - 1), y0);
                const float* sub = sourceRow(std::max(y - r, std::int64_t(0)), y0);
                // The next row's, while in this band.
                const bool next = k + 1 < rows && y + 2 < H;
                const float* nextAdd = next ? sourceRow(std::min(y + r + 2, H - 1), y0) + f0 : nullptr;
                const float* nextSub = next ? sourceRow(std::max(y + 1 - r, std::int64_t(0)), y0) + f0 : nullptr;
                vx::boxSumsCopyAndSlide(copy, sums.data() + f0, add + f0, sub + f0, f1 - f0, Squares, nextAdd, nextSub);
            }
            // The band's source rows are read again as later rows' subtrahends;
            // the slot a row takes is no longer read from this band on.
            if (inPlace)
                for (std::int64_t k = 0; k < rows; ++k)
                    std::memcpy(ring + std::size_t((y0 + k) % ringRows) * rowFloats + f0,
                                src + std::size_t(y0 + k) * rowFloats + f0, (f1 - f0) * sizeof(float));
        });
        const std::size_t groups = std::size_t(rows + kRowsAtOnce - 1) / kRowsAtOnce;
        vx::parallelRows(groups * kStrips, [&](std::size_t item) {
            const std::int64_t k = std::int64_t(item / kStrips) * kRowsAtOnce, strip = std::int64_t(item % kStrips);
            const std::int64_t c0 = W * strip / kStrips, c1 = strip + 1 == kStrips ? W : W * (strip + 1) / kStrips;
            if (c0 >= c1) return;
            const WindowRows rowsOf{bandSums + std::size_t(k) * rowFloats, dst + std::size_t(y0 + k) * rowFloats,
                                    rowFloats};
            const WindowSpan span{c0, c1, r, W, n, inverseN};
            switch (std::min<std::int64_t>(kRowsAtOnce, rows - k)) {
            case 1: slideWindows<Channels, 1>(rowsOf, span); break;
            case 2: slideWindows<Channels, 2>(rowsOf, span); break;
            case 3: slideWindows<Channels, 3>(rowsOf, span); break;
            default: slideWindows<Channels, kRowsAtOnce>(rowsOf, span); break;
            }
        });
    }
    return true;
}

// Weights exp(−(d / radius · e)²) over a k × k grid, normalised by their float sum.
std::vector<float> gaussianKernel(float radius, int& side) {
    side = std::max(3, 2 * int(std::ceil(radius)) + 1);
    const double e = 2.718281828459045;
    const double half = side / 2.0;
    std::vector<float> kernel(std::size_t(side) * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double di = i + 0.5 - half, dj = j + 0.5 - half;
            const double d = std::sqrt(di * di + dj * dj);
            const float t = float(d / radius * e);
            kernel[std::size_t(i) * side + j] = std::exp(-(t * t));
        }
    float sum = 0.0f;
    for (float w : kernel) sum += w;
    for (float& w : kernel) w /= sum;
    return kernel;
}

template <int Channels>
void gaussianBlur(const char* name, float* dst, const float* src, std::int32_t width, std::int32_t height,
                  float radius) {
    if (width <= 0 || height <= 0) return;
    const std::size_t floats = pixelCount(width, height) * Channels;
    // A kernel of zero width would divide by zero in every weight: it is the identity.
    if (!(radius > 0.0f)) {
        if (dst != src) std::memcpy(dst, src, floats * sizeof(float));
        return;
    }
    int side = 0;
    const std::vector<float> kernel = gaussianKernel(radius, side);
    std::vector<float> temporary;
    float* target = dst;
    if (dst == src) {
        temporary.resize(floats);
        target = temporary.data();
    }
    const vx::Status status = Channels == 4
                                  ? vx::convolveARGBFFFF(src, target, width, height, kernel.data(), side, side)
                                  : vx::convolvePlanarF(src, target, width, height, kernel.data(), side, side);
    if (!status) VX_LOG_ERROR("%s error %li", name, long(status.error().code()));
    if (target != dst) std::memcpy(dst, target, floats * sizeof(float));
}

}  // namespace

void ZRFX_FastBlurARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                           std::int32_t radius) {
    fastBlur<4>(dst, src, width, height, radius);
}

void ZRFX_FastBlurPlanarF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                          std::int32_t radius) {
    fastBlur<1>(dst, src, width, height, radius);
}

namespace vx {

bool boxMean(float* dst, const float* src, std::int32_t width, std::int32_t height, int channels, std::int32_t radius) {
    return channels == 4 ? fastBlur<4>(dst, src, width, height, radius) : fastBlur<1>(dst, src, width, height, radius);
}

bool boxMeanOfSquares(float* dst, const float* src, std::int32_t width, std::int32_t height, int channels,
                      std::int32_t radius) {
    return channels == 4 ? fastBlur<4, true>(dst, src, width, height, radius)
                         : fastBlur<1, true>(dst, src, width, height, radius);
}

void failBoxBlurAllocationsForTesting(bool fail) { failBandSums.store(fail, std::memory_order_relaxed); }

}  // namespace vx

void ZRFX_FastBlurColumnARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                                 std::int32_t radius, std::int32_t firstColumn, std::int32_t endColumn) {
    if (radius < 0) return;
    blurStrip<4>(dst, src, width, height, radius, firstColumn, endColumn);
}

void ZRFX_FastBlurColumnPlanarF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                                std::int32_t radius, std::int32_t firstColumn, std::int32_t endColumn) {
    if (radius < 0) return;
    blurStrip<1>(dst, src, width, height, radius, firstColumn, endColumn);
}

void ZRFX_GaussianBlurF(float* dst, const float* src, std::int32_t width, std::int32_t height, float radius) {
    gaussianBlur<1>("ZRFX_GaussianBlurF", dst, src, width, height, radius);
}

void ZRFX_GaussianBlurARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                               float radius) {
    gaussianBlur<4>("ZRFX_GaussianBlurARGBFFFF", dst, src, width, height, radius);
}

void ZRFX_FastGaussianBlurPlanarF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                                  std::int32_t radius) {
    if (width <= 0 || height <= 0) return;
    const std::int32_t r = std::int32_t(float(radius) * 0.39f);
    std::vector<float> temporary(pixelCount(width, height));
    ZRFX_FastBlurPlanarF(dst, src, width, height, r);
    ZRFX_FastBlurPlanarF(temporary.data(), dst, width, height, r);
    ZRFX_FastBlurPlanarF(dst, temporary.data(), width, height, r);
}

void ZRFX_BoxBlur_ARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                           std::int32_t size) {
    if (width <= 0 || height <= 0) return;
    const std::size_t floats = pixelCount(width, height) * 4;
    if (size == 0) {
        if (dst != src) std::memcpy(dst, src, floats * sizeof(float));
        return;
    }
    if (size % 2 == 0) ++size;
    std::vector<std::uint8_t> bytes(floats, 0), blurred(floats, 0);
    auto report = [](const vx::Status& status) {
        if (!status) VX_LOG_ERROR("ZRFX_BoxBlur_ARGBFFFF error %li", long(status.error().code()));
    };
    report(vx::convertPlanarFtoPlanar8(src, bytes.data(), width * 4, height));
    report(vx::boxConvolveARGB8888(bytes.data(), blurred.data(), width, height, size, size));
    report(vx::overwriteChannelsWithScalarARGB8888(blurred.data(), width, height, 255, 1u << 0));
    report(vx::convertPlanar8toPlanarF(blurred.data(), dst, width * 4, height));
}

void _ZRFX_FastBlurARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                            std::int32_t radius) {
    if (width <= 0 || height <= 0 || radius < 0) return;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    std::vector<float> rows(w * h * 4);
    const std::int64_t r = radius;
    vx::parallelRows(h, [&](std::size_t y) {
        const float* in = src + y * w * 4;
        float* out = rows.data() + y * w * 4;
        auto at = [&](std::int64_t x) { return vx::loadFloat4(in + std::size_t(std::clamp<std::int64_t>(x, 0, width - 1)) * 4); };
        Float4 window = vx::splatFloat4(0.0f);
        for (std::int64_t x = -r; x <= r; ++x) window += at(x);
        for (std::int64_t x = 0; x < width; ++x) {
            vx::storeFloat4(out + x * 4, window);
            window += at(x + r + 1);
            window -= at(x - r);
        }
    });
    const float scale = 1.0f / float(double(2 * r + 1) * double(2 * r + 1));
    vx::parallelRows(w, [&](std::size_t x) {
        auto at = [&](std::int64_t y) {
            return vx::loadFloat4(rows.data() + (std::size_t(std::clamp<std::int64_t>(y, 0, height - 1)) * w + x) * 4);
        };
        Float4 window = vx::splatFloat4(0.0f);
        for (std::int64_t y = -r; y <= r; ++y) window += at(y);
        for (std::int64_t y = 0; y < height; ++y) {
            vx::storeFloat4(dst + (std::size_t(y) * w + x) * 4, window * scale);
            window += at(y + r + 1);
            window -= at(y - r);
        }
    });
}

void fast_blur(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, std::int32_t height,
               std::int32_t srcRowBytes, std::int32_t dstRowBytes, std::int32_t srcStep, std::int32_t dstStep,
               std::int32_t radiusY, std::int32_t radiusX, int* columnSums) {
    if (width <= 0 || height <= 0 || radiusX < 0 || radiusY < 0) return;
    auto sample = [&](std::int64_t x, std::int64_t y) {
        return int(src[std::clamp<std::int64_t>(y, 0, height - 1) * srcRowBytes +
                       std::clamp<std::int64_t>(x, 0, width - 1) * srcStep]);
    };
    const std::int64_t rx = radiusX, ry = radiusY;
    for (std::int64_t x = 0; x < width; ++x) {
        int sum = 0;
        for (std::int64_t y = -ry; y <= ry; ++y) sum += sample(x, y);
        columnSums[x] = sum;
    }
    const std::int64_t divisor = (2 * rx + 1) * (2 * ry + 1);
    auto column = [&](std::int64_t x) { return std::int64_t(columnSums[std::clamp<std::int64_t>(x, 0, width - 1)]); };
    for (std::int64_t y = 0; y < height; ++y) {
        std::int64_t window = 0;
        for (std::int64_t x = -rx; x <= rx; ++x) window += column(x);
        for (std::int64_t x = 0; x < width; ++x) {
            dst[y * dstRowBytes + x * dstStep] = std::uint8_t(window / divisor);
            window += column(x + rx + 1) - column(x - rx);
        }
        for (std::int64_t x = 0; x < width; ++x) columnSums[x] += sample(x, y + ry + 1) - sample(x, y - ry);
    }
}

void fast_blur_argb(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, std::int32_t height,
                    std::int32_t srcRowBytes, std::int32_t dstRowBytes, std::int32_t radiusY,
                    std::int32_t radiusX) {
    if (width <= 0 || height <= 0) return;
    std::vector<int> columnSums(std::size_t(width), 0);
    for (int channel = 1; channel <= 3; ++channel)
        fast_blur(src + channel, dst + channel, width, height, srcRowBytes, dstRowBytes, 4, 4, radiusY, radiusX,
                  columnSums.data());
}
