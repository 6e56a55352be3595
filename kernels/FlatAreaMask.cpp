#include "kernels/FlatAreaMask.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "kernels/Progress.h"
#include "kernels/SLIC.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

std::atomic<bool> failAllocations{false};

inline std::size_t indexOf(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Connected regions by union-find, in bands of rows that are labelled at the
// same time and then joined where they meet. Every set's root is its smallest
// pixel index, so parent[i] <= i throughout. Each region's pixel count is
// kept at its root. The regions, and so the counts, are those a flood fill
// from every pixel would find, whatever the bands.
constexpr int kBandRows = 64;

class Regions {
public:
    Regions(std::size_t count) : parent_(new std::uint32_t[count]), area_(new std::uint32_t[count]) {}

    // Groups the 8-connected pixels that `joins` puts together (joins must be
    // symmetric). Advances the progress counters by width / 2 per row.
    template <typename Joins>
    void label(int width, int height, const Joins& joins) {
        const int bands = (height + kBandRows - 1) / kBandRows;
        const std::int64_t progressPerRow = width / 2;
        vx::parallelRows(static_cast<std::size_t>(bands), [&](std::size_t b) {
            const int y0 = static_cast<int>(b) * kBandRows, y1 = std::min(height, y0 + kBandRows);
            labelBand(width, y0, y1, joins, progressPerRow);
        });
        // The seams, in order: each joins a band to everything above it.
        for (int b = 1; b < bands; ++b) {
            const int y = b * kBandRows;
            for (int x = 0; x < width; ++x) {
                const std::size_t i = indexOf(x, y, width);
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if (nx < 0 || nx >= width) continue;
                    const std::size_t n = indexOf(nx, y - 1, width);
                    if (joins(i, n)) uniteCounting(i, n);
                }
            }
        }
        // Every pixel straight to its root; a chain through another band's
        // pixels reads that pixel's old parent or its root, both ancestors.
        vx::parallelRows(static_cast<std::size_t>(bands), [&](std::size_t b) {
            const std::size_t first = indexOf(0, static_cast<int>(b) * kBandRows, width);
            const std::size_t end = indexOf(0, std::min(height, static_cast<int>(b + 1) * kBandRows), width);
            for (std::size_t i = first; i < end; ++i) {
                std::uint32_t r = load(i);
                for (std::uint32_t next = load(r); next != r; next = load(r)) r = next;
                std::atomic_ref<std::uint32_t>(parent_[i]).store(r, std::memory_order_relaxed);
            }
        });
    }

    // After label: the size of the region of pixel i.
    std::uint32_t areaOf(std::size_t i) const { return area_[parent_[i]]; }

private:
    std::uint32_t load(std::size_t i) const {
        return std::atomic_ref<std::uint32_t>(parent_[i]).load(std::memory_order_relaxed);
    }
    std::uint32_t find(std::uint32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void unite(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a < b) parent_[b] = a;
        else if (b < a) parent_[a] = b;
    }
    void uniteCounting(std::size_t a, std::size_t b) {
        std::uint32_t ra = find(static_cast<std::uint32_t>(a)), rb = find(static_cast<std::uint32_t>(b));
        if (ra == rb) return;
        if (rb < ra) std::swap(ra, rb);
        parent_[rb] = ra;
        area_[ra] += area_[rb];
    }

    // Rows y0..y1 on their own: the pixels above, to the left and diagonally
    // above of each pixel inside the band, then every pixel to its band root
    // and the band's counts at the roots.
    template <typename Joins>
    void labelBand(int width, int y0, int y1, const Joins& joins, std::int64_t progressPerRow) {
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = indexOf(x, y, width);
                parent_[i] = static_cast<std::uint32_t>(i);
                if (x > 0 && joins(i, i - 1)) unite(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i - 1));
                if (y == y0) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if (nx < 0 || nx >= width) continue;
                    const std::size_t n = indexOf(nx, y - 1, width);
                    if (joins(i, n)) unite(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n));
                }
            }
            on_progress_step(progressPerRow);
        }
        const std::size_t first = indexOf(0, y0, width), end = indexOf(0, y1, width);
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t p = parent_[parent_[i]];
            parent_[i] = p;
            if (p == i) area_[i] = 0;
            ++area_[p];
        }
    }

    std::unique_ptr<std::uint32_t[]> parent_;
    std::unique_ptr<std::uint32_t[]> area_;
};

void forEachRow(int height, const std::function<void(int)>& body) {
    vx::parallelRows(static_cast<std::size_t>(height), [&](std::size_t y) { body(static_cast<int>(y)); });
}

}  // namespace

void smoothGroup(const float* src, float* dst, std::int32_t width, std::int32_t height, std::int32_t minFlatArea,
                 std::int32_t maxIslandArea, float tolerance) {
    if (width <= 0 || height <= 0 || !src || !dst) return;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    try {
        if (failAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
        // Region indices are 32-bit.
        if (count > std::size_t(UINT32_MAX)) throw std::bad_alloc();
        std::unique_ptr<float[]> luma(new float[count]);
        std::unique_ptr<std::uint8_t[]> flat(new std::uint8_t[count]);
        Regions regions(count);

        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const float* p = src + 4 * indexOf(x, y, width);
                luma[indexOf(x, y, width)] = 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3];
            }
        });

        // Regions of neighbours whose luma differs by at most the tolerance;
        // the large ones are flat.
        const float toleranceSquared = tolerance * tolerance;
        regions.label(width, height, [&](std::size_t from, std::size_t to) {
            const float d = luma[from] - luma[to];
            return d * d <= toleranceSquared;  // false for NaN
        });
        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = indexOf(x, y, width);
                flat[i] = regions.areaOf(i) >= static_cast<std::uint32_t>(std::max(minFlatArea, 0)) ? 1 : 0;
            }
        });

        // Small islands of what is not flat count as flat.
        regions.label(width, height, [&](std::size_t from, std::size_t to) { return !flat[from] && !flat[to]; });
        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = indexOf(x, y, width);
                const bool island = maxIslandArea >= 0 && regions.areaOf(i) <= static_cast<std::uint32_t>(maxIslandArea);
                dst[4 * i] = flat[i] || island ? 1.0f : 0.0f;
            }
        });
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("smoothGroup: no memory for a %d x %d mask; nothing is marked flat", width, height);
        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) dst[4 * indexOf(x, y, width)] = 0.0f;
        });
    }
}

int validatePixelsARGBFFFF(const float* pixels, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return 1;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t p = 0; p < count; ++p)
        for (int c = 1; c < 4; ++c)
            if (std::isnan(pixels[4 * p + c])) return 0;
    return 1;
}

void vx::failFlatAreaMaskAllocationsForTesting(bool fail) { failAllocations.store(fail); }

void slic(const float* src, float* dst, std::int32_t width, std::int32_t height, float stepFactor,
          float compactnessFactor) {
    if (width <= 0 || height <= 0) return;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // One word a pixel whose bytes in memory are red, green, blue; read as a
    // little-endian word the segmentation sees blue where it looks for red.
    std::vector<std::uint32_t> words;
    std::vector<int> labels;
    try {
        words.resize(count);
        labels.resize(count);
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("slic: no memory for %dx%d; the source is kept", width, height);
        if (src != dst)
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t c = 1; c < 4; ++c) dst[4 * i + c] = src[4 * i + c];
        return;
    }
    auto byte = [](float v) -> std::uint32_t {
        const float t = std::trunc(v * 255.0f);
        return t >= 255.0f ? 255u : t > 0.0f ? std::uint32_t(t) : 0u;
    };
    for (std::size_t i = 0; i < count; ++i)
        words[i] = byte(src[4 * i + 1]) | byte(src[4 * i + 2]) << 8 | byte(src[4 * i + 3]) << 16;
    const double step = std::trunc(double(float(width) * stepFactor / 10.0f));
    const int grid = step >= 1 ? int(std::min(step, double(std::max(width, height)))) : 1;
    int labelCount = 0;
    SLIC segmentation;
    segmentation.PerformSLICO_ForGivenStepSize(words.data(), width, height, labels.data(), labelCount, grid,
                                               double(compactnessFactor * 1000.0f));
    SLIC::DrawContoursAroundSegmentsTwoColors(words.data(), labels.data(), width, height);
    for (std::size_t i = 0; i < count; ++i) {
        dst[4 * i + 1] = float(words[i] & 0xff) / 255.0f;
        dst[4 * i + 2] = float((words[i] >> 8) & 0xff) / 255.0f;
        dst[4 * i + 3] = float((words[i] >> 16) & 0xff) / 255.0f;
    }
}
