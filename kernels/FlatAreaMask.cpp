#include "kernels/FlatAreaMask.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "kernels/Progress.h"
#include "kernels/SLIC.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

using Point = std::pair<std::int32_t, std::int32_t>;

std::atomic<bool> failAllocations{false};

inline std::size_t indexOf(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Labels every pixel that `starts` accepts and that has label 0 with a region of
// its own (labels firstLabel, firstLabel + 1, ... in raster order of the seeds),
// growing through the 8-neighbours that `links` joins to the pixel they were
// reached from. Region L's size goes to areas[L - firstLabel]. Breadth-first with
// two work lists, so the depth of a region never touches the stack.
template <typename Starts, typename Links>
void labelRegions(std::vector<std::int32_t>& labels, std::vector<std::int32_t>& areas, int width, int height,
                  std::int32_t firstLabel, const Starts& starts, const Links& links) {
    std::vector<Point> current, next;
    std::int32_t label = firstLabel;
    const std::int64_t progressPerRow = width / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t seed = indexOf(x, y, width);
            if (labels[seed] != 0 || !starts(seed)) continue;
            labels[seed] = label;
            std::int32_t size = 1;
            current.assign(1, Point(x, y));
            while (!current.empty()) {
                while (!current.empty()) {
                    const Point taken = current.back();
                    current.pop_back();
                    const std::size_t from = indexOf(taken.first, taken.second, width);
                    for (int dy = -1; dy <= 1; ++dy) {
                        const int ny = taken.second + dy;
                        if (ny < 0 || ny >= height) continue;
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = taken.first + dx;
                            if ((dx == 0 && dy == 0) || nx < 0 || nx >= width) continue;
                            const std::size_t to = indexOf(nx, ny, width);
                            if (labels[to] != 0 || !links(from, to)) continue;
                            labels[to] = label;
                            next.emplace_back(nx, ny);
                            ++size;
                        }
                    }
                }
                std::swap(current, next);
            }
            areas[static_cast<std::size_t>(label - firstLabel)] = size;
            ++label;
        }
        on_progress_step(progressPerRow);
    }
}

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
        std::vector<float> luma(count);
        std::vector<std::int32_t> labels(count, 0);
        std::vector<std::int32_t> areas(count, 0);

        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const float* p = src + 4 * indexOf(x, y, width);
                luma[indexOf(x, y, width)] = 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3];
            }
        });

        const float toleranceSquared = tolerance * tolerance;
        labelRegions(
            labels, areas, width, height, 1, [](std::size_t) { return true; },
            [&](std::size_t from, std::size_t to) {
                const float d = luma[from] - luma[to];
                return d * d <= toleranceSquared;  // false for NaN
            });

        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                std::int32_t& label = labels[indexOf(x, y, width)];
                assert(static_cast<std::size_t>(label - 1) < areas.size() && "idCur-1 < areas.size()");
                label = areas[static_cast<std::size_t>(label - 1)] >= minFlatArea ? 1 : 0;
            }
        });

        std::fill(areas.begin(), areas.end(), 0);
        labelRegions(
            labels, areas, width, height, 2, [](std::size_t) { return true; },
            [](std::size_t, std::size_t) { return true; });

        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const std::int32_t label = labels[indexOf(x, y, width)];
                const bool flat = label == 1 || areas[static_cast<std::size_t>(label - 2)] <= maxIslandArea;
                dst[4 * indexOf(x, y, width)] = flat ? 1.0f : 0.0f;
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
