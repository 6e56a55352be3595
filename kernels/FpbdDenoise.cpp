// Plane handles count their references under one class-level mutex; Loki picks
// its threaded policies (and a thread-safe small-object allocator for the
// counters) only when this is defined before its first header.
#define LOKI_CLASS_LEVEL_THREADING
// The reference counts' allocator lives until the process ends: a render still
// running on a worker thread while static objects are destroyed at exit would
// otherwise find it gone and abort.
#define LOKI_DEFAULT_SMALLOBJ_LIFETIME ::Loki::NoDestroy
#include <loki/SmartPtr.h>

#include "kernels/FpbdDenoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "kernels/GuidedFilter.h"
#include "kernels/Progress.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

constexpr int kPatchRadius = 8;
constexpr int kPatchSide = 2 * kPatchRadius + 1;
constexpr int kPatchSamples = kPatchSide * kPatchSide;
constexpr int kMaxReducedLevels = 8;
constexpr int kMinLevelSide = 32;
constexpr int kSimilaritySize = 65536;
constexpr float kInversePatchSamples = 0.0034602077f;
constexpr float kNoMatchDistance = 10000.0f;
// Rows of a plane handed to one task: enough work to outweigh the scheduling,
// small enough to keep eight cores busy on a 150-row chroma plane.
constexpr int kBandRows = 4;

float weightWindow[kPatchSide * kPatchSide];
std::atomic<bool> failPlaneAllocations{false};

class image_t;
using PlaneHandle =
    Loki::SmartPtr<image_t, Loki::RefCountedMTAdj<Loki::ClassLevelLockable, Loki::Mutex>::RefCountedMT>;

inline std::size_t sampleIndex(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

inline int clampInt(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// target index of every source index under the box reduction, formed in 64 bits
std::vector<int> reductionMap(int sourceExtent, int targetExtent) {
    std::vector<int> map(static_cast<std::size_t>(sourceExtent));
    for (int s = 0; s < sourceExtent; ++s)
        map[s] = static_cast<int>(static_cast<std::int64_t>(s) * targetExtent / sourceExtent);
    return map;
}

class image_t {
public:
    image_t(int w, int h) : width(w), height(h), data(new float[static_cast<std::size_t>(w) * h]) {}
    image_t(const image_t&) = delete;
    image_t& operator=(const image_t&) = delete;

    static PlaneHandle create(int w, int h) {
        if (failPlaneAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
        std::unique_ptr<image_t> owner(new image_t(w, h));
        PlaneHandle handle(owner.get());  // owns it from here, unless its counter could not be had
        owner.release();
        return handle;
    }

    float* row(int y) { return data.get() + sampleIndex(0, y, width); }
    const float* row(int y) const { return data.get() + sampleIndex(0, y, width); }

    static float similarity[kSimilaritySize];
    static void init_similarity();

    PlaneHandle downsample(int tw, int th) const {
        PlaneHandle target = create(tw, th);
        boxReduce(width, height, tw, th, [this](int x, int y) { return row(y)[x]; }, *target);
        return target;
    }

    // Box reduction of a sw × sh field read through sample(x, y) into target:
    // each target sample is the mean of the source samples mapped onto it,
    // summed in raster order. Target rows are independent, so they run in parallel.
    template <typename Sample>
    static void boxReduce(int sw, int sh, int tw, int th, const Sample& sample, image_t& target) {
        const std::vector<int> columnOf = reductionMap(sw, tw);
        const std::vector<int> rowOf = reductionMap(sh, th);
        std::vector<int> firstRow(static_cast<std::size_t>(th) + 1, sh);
        for (int sy = sh - 1; sy >= 0; --sy) firstRow[rowOf[sy]] = sy;
        firstRow[th] = sh;
        vx::parallelRows(static_cast<std::size_t>(th), [&](std::size_t tyIndex) {
            const int ty = static_cast<int>(tyIndex);
            float* out = target.row(ty);
            std::vector<int> count(static_cast<std::size_t>(tw), 0);
            std::fill(out, out + tw, 0.0f);
            for (int sy = firstRow[ty]; sy < sh && rowOf[sy] == ty; ++sy)
                for (int sx = 0; sx < sw; ++sx) {
                    out[columnOf[sx]] += sample(sx, sy);
                    ++count[columnOf[sx]];
                }
            for (int tx = 0; tx < tw; ++tx) out[tx] /= static_cast<float>(count[tx]);
        });
    }

    // Where a normalised coordinate t falls on an axis of `extent` samples:
    // the first of the two samples it reads and its offset from it. Within half
    // a sample of the border the two outermost samples are extrapolated, so
    // the axis needs two samples.
    struct AxisPoint {
        int index;
        float offset;
    };
    static AxisPoint axisPoint(int extent, float t) {
        const float f = static_cast<float>(extent) * t - 0.5f;
        const int i0 = static_cast<int>(std::floor(f));
        const int i = i0 < 0 ? 0 : (i0 + 1 < extent ? i0 : extent - 2);
        return {i, f - static_cast<float>(i)};
    }

    float sampleBilinear(AxisPoint x, AxisPoint y) const {
        const int ix = x.index;
        const float ax = x.offset, ay = y.offset;
        const float* r0 = row(y.index);
        const float* r1 = row(y.index + 1);
        return (1.0f - ay) * ((1.0f - ax) * r0[ix] + ax * r0[ix + 1]) +
               ay * ((1.0f - ax) * r1[ix] + ax * r1[ix + 1]);
    }

    int width;
    int height;
    std::unique_ptr<float[]> data;
};

float image_t::similarity[kSimilaritySize];

void image_t::init_similarity() {
    static const double control[10] = {1.0, 0.99, 0.96, 0.83, 0.38, 0.11, 0.02, 0.005, 0.0006, 0.0001};
    auto point = [](long n) { return n <= 9 ? control[n] : 0.0001; };
    for (int i = 0; i < kSimilaritySize; ++i) {
        const double a = i * (1.0 / 65536.0) * 100.0;
        const long n = static_cast<long>(a);
        const double c = point(n), d = point(n + 1);
        similarity[i] = static_cast<float>((d - c) * (a - static_cast<double>(n)) + c);
    }
}

void preProcess() {
    float squared[kPatchSide];
    for (int k = -kPatchRadius; k <= kPatchRadius; ++k) {
        const float t = static_cast<float>(k) * 0.125f;
        const float a = static_cast<float>(static_cast<double>(t) * 2.718281828459045 * 0.699999988079071);
        squared[k + kPatchRadius] = a * a;
    }
    for (int i = 0; i < kPatchSide; ++i)
        for (int j = 0; j < kPatchSide; ++j) weightWindow[i * kPatchSide + j] = std::exp(-squared[j] - squared[i]);
}

// Both tables are written once, before any caller can read them: concurrent
// calls (a preset thumbnail next to a render) then only ever read.
void ensureTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        preProcess();
        image_t::init_similarity();
    });
}

// Distances past the end of the table (inputs far outside 0 to 1) take its last entry.
inline float similarityOf(float distance) {
    const float scaled = distance * 65534.0f;
    return scaled < 65535.0f ? image_t::similarity[static_cast<int>(scaled)] : image_t::similarity[kSimilaritySize - 1];
}

// The 17 × 17 samples around (cx, cy), coordinates clamped to the plane, row-major.
void gatherPatch(const image_t& plane, int cx, int cy, float* patch) {
    const int maxX = plane.width - 1, maxY = plane.height - 1;
    const bool inside = cx - kPatchRadius >= 0 && cx + kPatchRadius <= maxX;
    int columns[kPatchSide];
    if (!inside)
        for (int d = 0; d < kPatchSide; ++d) columns[d] = clampInt(cx + d - kPatchRadius, maxX);
    for (int i = 0; i < kPatchSide; ++i) {
        const float* source = plane.row(clampInt(cy + i - kPatchRadius, maxY));
        float* out = patch + i * kPatchSide;
        if (inside) {
            std::memcpy(out, source + cx - kPatchRadius, sizeof(float) * kPatchSide);
        } else {
            for (int d = 0; d < kPatchSide; ++d) out[d] = source[columns[d]];
        }
    }
}

// The vector helpers below are always inlined; no vector crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes4Unaligned __attribute__((vector_size(16), aligned(4), may_alias));

// Mean squared differences of N patches to the reference, each summed four
// samples at a time (72 groups, then the last sample). The N patches' sums are
// independent, so their chains of additions run side by side.
template <int N>
inline void patchDistances(const float* const* patch, const float* reference, float* distance) {
    Lanes4 lane[N];
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) lane[n] = Lanes4{};
    for (int g = 0; g < (kPatchSamples - 1) / 4; ++g) {
        const Lanes4 r = *reinterpret_cast<const Lanes4Unaligned*>(reference + 4 * g);
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const Lanes4 d = *reinterpret_cast<const Lanes4Unaligned*>(patch[n] + 4 * g) - r;
            lane[n] += d * d;
        }
    }
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        const float last = patch[n][kPatchSamples - 1] - reference[kPatchSamples - 1];
        distance[n] = (((lane[n][0] + lane[n][1]) + (lane[n][2] + lane[n][3])) + last * last) * kInversePatchSamples;
    }
}

// The distances of count patches to the reference.
void patchDistances(const float* const* patch, int count, const float* reference, float* distance) {
    for (; count >= 4; count -= 4, patch += 4, distance += 4) patchDistances<4>(patch, reference, distance);
    switch (count) {
        case 3: patchDistances<3>(patch, reference, distance); break;
        case 2: patchDistances<2>(patch, reference, distance); break;
        case 1: patchDistances<1>(patch, reference, distance); break;
        default: break;
    }
}

struct Level {
    const image_t* plane;
    std::vector<int> centreX;  // column of level sample matching each plane column
    std::vector<int> centreY;
};

void forEachBand(int height, const std::function<void(int first, int end)>& body) {
    const int bands = (height + kBandRows - 1) / kBandRows;
    vx::parallelRows(static_cast<std::size_t>(bands), [&](std::size_t band) {
        const int first = static_cast<int>(band) * kBandRows;
        body(first, std::min(height, first + kBandRows));
    });
}

struct BlendLevel {
    const image_t* plane;
    const int* centreX;
    const int* centreY;
};

struct BlendInput {
    const image_t& plane;
    const std::uint8_t* chosenLevel;
    const float* chosenWeight;
    const BlendLevel* levels;
    int levelCount;
};

// Sample (dx, dy) of the patch that centre (cx, cy) chose from level k > 0.
inline float chosenSample(const BlendLevel& level, int cx, int cy, int dx, int dy) {
    const image_t& plane = *level.plane;
    const float* row = plane.row(clampInt(level.centreY[cy] + dy, plane.height - 1));
    return row[clampInt(level.centreX[cx] + dx, plane.width - 1)];
}

// Output sample px of row py: the chosen patches of the centres around it,
// in raster order of the centres.
__attribute__((always_inline)) inline float blendSample(const BlendInput& in, int px, int py) {
    const image_t& plane = in.plane;
    const int W = plane.width, H = plane.height;
    const float fine = plane.row(py)[px];
    float sum = 0.0f, weights = 0.0f;
    for (int cy = std::max(0, py - kPatchRadius); cy <= std::min(H - 1, py + kPatchRadius); ++cy) {
        const int dy = py - cy;
        const float* windowRow = weightWindow + (dy + kPatchRadius) * kPatchSide + kPatchRadius;
        const std::size_t centreRow = sampleIndex(0, cy, W);
        for (int cx = std::max(0, px - kPatchRadius); cx <= std::min(W - 1, px + kPatchRadius); ++cx) {
            const int dx = px - cx;
            const int k = in.chosenLevel[centreRow + cx];
            const float w = in.chosenWeight[centreRow + cx] * windowRow[dx];
            const float sample = k != 0 ? chosenSample(in.levels[k], cx, cy, dx, dy) : fine;
            sum += sample * w;
            weights += w;
        }
    }
    return sum / weights;
}

typedef float BlendLanes __attribute__((vector_size(32)));
typedef float BlendLanesUnaligned __attribute__((vector_size(32), aligned(4), may_alias));
typedef int BlendColumns __attribute__((vector_size(32)));
typedef int BlendColumnsUnaligned __attribute__((vector_size(32), aligned(4), may_alias));

// The row is built twice, for AVX2 and for the x86-64 baseline, and the loader
// picks one per machine. Both do the same float operations in the same order
// (no fused multiply-add), so results agree to the bit.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VX_BLEND_ROW __attribute__((target_clones("avx2", "default"), noinline))
#else
#define VX_BLEND_ROW __attribute__((noinline))
#endif

// The samples (dx, dy) of the patches that eight neighbouring centres
// cx .. cx + 7 chose from level k, dy fixed by the level row. Neighbouring
// centres share or step by one column of a reduced level, so away from its
// borders the eight samples lie within eight neighbouring floats of the row:
// one load, then a shuffle in place of eight loads.
inline BlendLanes levelLanes(const float* levelRow, const int* centreX, int lastColumn, int cx, int dx) {
    const BlendColumns column = *reinterpret_cast<const BlendColumnsUnaligned*>(centreX + cx) + dx;
    const int first = column[0];
    if (first >= 0 && first + 7 <= lastColumn)
        return __builtin_shuffle(*reinterpret_cast<const BlendLanesUnaligned*>(levelRow + first), column - first);
    BlendLanes lanes;
    for (int l = 0; l < 8; ++l) lanes[l] = levelRow[clampInt(column[l], lastColumn)];
    return lanes;
}

// Row py of the blend. Eight neighbouring samples whose centres all lie
// inside the plane are summed at once, one lane each: every lane adds the
// same products in the same order as blendSample, so the result is the same
// to the bit, and the eight sums no longer wait on each other. Centres are
// visited in raster order, which for a lane is dx falling from 8 to −8 along
// a centre row. Most runs of eight centres chose one and the same level; a
// mixed run takes each of its levels in turn for the lanes that chose it.
VX_BLEND_ROW void blendRow(const BlendInput& in, int py, float* out) {
    const image_t& plane = in.plane;
    const int W = plane.width, H = plane.height;
    const int cyFirst = std::max(0, py - kPatchRadius), cyLast = std::min(H - 1, py + kPatchRadius);
    const float* fineRow = plane.row(py);
    // Per level and centre row of this output row: the level's row the patches
    // read (dy is fixed by the centre row), its column table and last column.
    const float* levelRow[kMaxReducedLevels + 1][kPatchSide];
    const int* centreX[kMaxReducedLevels + 1];
    int lastColumn[kMaxReducedLevels + 1];
    for (int k = 1; k < in.levelCount; ++k) {
        const BlendLevel& level = in.levels[k];
        centreX[k] = level.centreX;
        lastColumn[k] = level.plane->width - 1;
        for (int cy = cyFirst; cy <= cyLast; ++cy)
            levelRow[k][cy - cyFirst] =
                level.plane->row(clampInt(level.centreY[cy] + py - cy, level.plane->height - 1));
    }
    constexpr std::uint64_t kEveryLane = 0x0101010101010101ull;
    int px = 0;
    for (; px < std::min(W, kPatchRadius); ++px) out[px] = blendSample(in, px, py);
    for (; px + 8 <= W - kPatchRadius; px += 8) {
        const BlendLanes fine = *reinterpret_cast<const BlendLanesUnaligned*>(fineRow + px);
        BlendLanes sum = {}, weights = {};
        for (int cy = cyFirst; cy <= cyLast; ++cy) {
            const int dy = py - cy;
            const float* windowRow = weightWindow + (dy + kPatchRadius) * kPatchSide + kPatchRadius;
            const std::size_t centreRow = sampleIndex(0, cy, W);
            const int t = cy - cyFirst;
            for (int dx = kPatchRadius; dx >= -kPatchRadius; --dx) {
                const int cx = px - dx;
                const std::size_t first = centreRow + static_cast<std::size_t>(cx);
                const BlendLanes w =
                    *reinterpret_cast<const BlendLanesUnaligned*>(in.chosenWeight + first) * windowRow[dx];
                std::uint64_t chosen;
                std::memcpy(&chosen, in.chosenLevel + first, sizeof chosen);
                BlendLanes sample = fine;
                const int k0 = static_cast<int>(chosen & 0xFF);
                if (chosen == static_cast<std::uint64_t>(k0) * kEveryLane) {
                    if (k0 != 0) sample = levelLanes(levelRow[k0][t], centreX[k0], lastColumn[k0], cx, dx);
                } else {
                    BlendColumns chosenOf;
                    unsigned present = 0;
                    for (int l = 0; l < 8; ++l) {
                        chosenOf[l] = static_cast<int>((chosen >> (8 * l)) & 0xFF);
                        present |= 1u << chosenOf[l];
                    }
                    for (present &= ~1u; present != 0; present &= present - 1) {
                        const int k = __builtin_ctz(present);
                        sample = chosenOf == k ? levelLanes(levelRow[k][t], centreX[k], lastColumn[k], cx, dx) : sample;
                    }
                }
                sum += sample * w;
                weights += w;
            }
        }
        *reinterpret_cast<BlendLanesUnaligned*>(out + px) = sum / weights;
    }
    for (; px < W; ++px) out[px] = blendSample(in, px, py);
}

// Denoises the plane of the handle in place.
//
// Each pixel first chooses the level whose patch replaces its own; the blend
// then gathers, for every output sample, the chosen patches of all centres
// around it in raster order of the centres. That is the order in which adding
// every chosen patch into an accumulator, centre by centre, would sum them, so
// the result is the same to the bit for any split of the rows.
void processImage(const PlaneHandle& handle, float scalePercent, float sigma, float progressDivisor) {
    image_t& plane = *handle;
    const int W = plane.width, H = plane.height;

    const float ratio =
        scalePercent >= 0.0f && scalePercent < 1.0e6f ? static_cast<float>(static_cast<int>(scalePercent)) / 100.0f
                                                      : 0.0f;
    std::vector<PlaneHandle> pyramid{handle};
    float fw = static_cast<float>(W), fh = static_cast<float>(H);
    int previousW = W, previousH = H;
    for (int i = 0; i < kMaxReducedLevels; ++i) {
        fw *= ratio;
        fh *= ratio;
        if (!(fw <= static_cast<float>(W) && fh <= static_cast<float>(H))) break;  // only reductions
        const int nw = static_cast<int>(fw), nh = static_cast<int>(fh);
        if (nw == previousW && nh == previousH) continue;
        if (nh < kMinLevelSide || nw < kMinLevelSide) break;
        pyramid.push_back(plane.downsample(nw, nh));
        previousW = nw;
        previousH = nh;
    }

    std::vector<Level> levels(pyramid.size());
    for (std::size_t k = 0; k < pyramid.size(); ++k) {
        const image_t& level = *pyramid[k];
        levels[k].plane = &level;
        levels[k].centreX = reductionMap(W, level.width);
        levels[k].centreY = reductionMap(H, level.height);
    }

    const float threshold = sigma * sigma;
    const float perRow = static_cast<float>(W) / progressDivisor;
    const std::int64_t progressPerRow =
        perRow >= 0.0f && perRow < 9.0e18f ? static_cast<std::int64_t>(perRow) : 0;

    std::vector<std::uint8_t> chosenLevel(static_cast<std::size_t>(W) * H);
    std::vector<float> chosenWeight(chosenLevel.size());
    std::unique_ptr<float[]> result(new float[chosenLevel.size()]);

    forEachBand(H, [&](int firstRow, int endRow) {
        float reference[kPatchSamples];
        // Along a row neighbouring pixels often share the centre of a reduced
        // level, so each level keeps the last patch it gathered.
        std::vector<float> patches(levels.size() * kPatchSamples);
        std::vector<int> patchColumn(levels.size());
        std::vector<const float*> patchOf(levels.size());
        for (std::size_t k = 0; k < levels.size(); ++k) patchOf[k] = patches.data() + k * kPatchSamples;
        std::vector<float> distance(levels.size());
        for (int y = firstRow; y < endRow; ++y) {
            std::fill(patchColumn.begin(), patchColumn.end(), -1);
            for (int x = 0; x < W; ++x) {
                gatherPatch(plane, x, y, reference);
                for (std::size_t k = 1; k < levels.size(); ++k) {
                    if (patchColumn[k] != levels[k].centreX[x]) {
                        patchColumn[k] = levels[k].centreX[x];
                        gatherPatch(*levels[k].plane, patchColumn[k], levels[k].centreY[y],
                                    patches.data() + k * kPatchSamples);
                    }
                }
                patchDistances(patchOf.data() + 1, static_cast<int>(levels.size()) - 1, reference,
                               distance.data() + 1);
                float bestDistance = kNoMatchDistance;
                int bestLevel = 0;
                for (std::size_t k = 1; k < levels.size(); ++k) {
                    if (distance[k] < bestDistance) {
                        bestDistance = distance[k];
                        bestLevel = static_cast<int>(k);
                    }
                }
                const int chosen = bestDistance > threshold ? 0 : bestLevel;
                chosenLevel[sampleIndex(x, y, W)] = static_cast<std::uint8_t>(chosen);
                chosenWeight[sampleIndex(x, y, W)] = chosen == 0 ? 1.0f : similarityOf(bestDistance);
            }
            on_progress_step(progressPerRow);
        }
    });

    std::vector<BlendLevel> blendLevels(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k)
        blendLevels[k] = {levels[k].plane, levels[k].centreX.data(), levels[k].centreY.data()};
    const BlendInput input{plane, chosenLevel.data(), chosenWeight.data(), blendLevels.data(),
                           static_cast<int>(blendLevels.size())};
    forEachBand(H, [&](int firstRow, int endRow) {
        for (int py = firstRow; py < endRow; ++py) blendRow(input, py, result.get() + sampleIndex(0, py, W));
    });

    plane.data.swap(result);
}

// Fills a plane handle from the source ARGB buffer, one channel (1 red, 2 green, 3 blue).
PlaneHandle channelPlane(const float* argb, int width, int height, int channel) {
    PlaneHandle plane = image_t::create(width, height);
    image_t& p = *plane;
    vx::parallelRows(static_cast<std::size_t>(height), [&](std::size_t y) {
        const float* in = argb + 4 * sampleIndex(0, static_cast<int>(y), width);
        float* out = p.row(static_cast<int>(y));
        for (int x = 0; x < width; ++x) out[x] = in[4 * x + channel];
    });
    return plane;
}

void copyColour(const float* source, float* destination, int width, int height) {
    if (source == destination) return;
    vx::parallelRows(static_cast<std::size_t>(height), [&](std::size_t y) {
        const std::size_t first = 4 * sampleIndex(0, static_cast<int>(y), width);
        for (int x = 0; x < width; ++x)
            for (int c = 1; c < 4; ++c) destination[first + 4 * x + c] = source[first + 4 * x + c];
    });
}

inline float chromaBlue(const float* p) { return -0.169f * p[1] - 0.331f * p[2] + 0.5f * p[3]; }
inline float chromaRed(const float* p) { return 0.5f * p[1] - 0.419f * p[2] - 0.081f * p[3]; }
inline float lumaOf(const float* p) { return 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3]; }

}  // namespace

void fpbd_denoise_color_only(const float* source, const float* /*unused*/, float* destination, std::int32_t width,
                             std::int32_t height, float scale, float smooth, float /*unused1*/, float /*unused2*/,
                             float /*unused3*/, float amount, float reduction) {
    if (width <= 0 || height <= 0 || !source || !destination) return;
    ensureTables();

    const float fw = static_cast<float>(width) * reduction, fh = static_cast<float>(height) * reduction;
    const int sw = fw >= 0.0f ? static_cast<int>(std::min(fw, static_cast<float>(width))) : 0;
    const int sh = fh >= 0.0f ? static_cast<int>(std::min(fh, static_cast<float>(height))) : 0;
    if (sw < 2 || sh < 2) {
        // no bilinear enlargement from fewer than two samples on a side
        copyColour(source, destination, width, height);
        return;
    }

    try {
        PlaneHandle cb = image_t::create(sw, sh);
        PlaneHandle cr = image_t::create(sw, sh);
        auto pixel = [&](int x, int y) { return source + 4 * sampleIndex(x, y, width); };
        image_t::boxReduce(width, height, sw, sh, [&](int x, int y) { return chromaBlue(pixel(x, y)); }, *cb);
        image_t::boxReduce(width, height, sw, sh, [&](int x, int y) { return chromaRed(pixel(x, y)); }, *cr);

        const float progressDivisor = static_cast<float>(2 * static_cast<std::int64_t>(sw) * sh) /
                                      static_cast<float>(static_cast<std::int64_t>(width) * height);
        vx::parallelRows(3, [&](std::size_t task) {
            if (task == 0) return;
            PlaneHandle own = task == 1 ? cb : cr;
            processImage(own, scale * 100.0f, amount * 0.2f, progressDivisor);
        });

        if (smooth > 0.0f) {
            const float radius = smooth * 0.25f * 20.0f;
            guided_filter_gray(cb->data.get(), cb->data.get(), sw, sh, radius, 0.07f);
            guided_filter_gray(cr->data.get(), cr->data.get(), sw, sh, radius, 0.07f);
        }

        const image_t& blue = *cb;
        const image_t& red = *cr;
        // Both chroma planes are sw samples wide, so every row reads the same columns.
        std::vector<image_t::AxisPoint> columns(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            columns[x] = image_t::axisPoint(sw, static_cast<float>(x) / static_cast<float>(width));
        vx::parallelRows(static_cast<std::size_t>(height), [&](std::size_t yy) {
            const int y = static_cast<int>(yy);
            const image_t::AxisPoint rowPoint =
                image_t::axisPoint(sh, static_cast<float>(y) / static_cast<float>(height));
            for (int x = 0; x < width; ++x) {
                const float chromaB = blue.sampleBilinear(columns[x], rowPoint);
                const float chromaR = red.sampleBilinear(columns[x], rowPoint);
                const std::size_t p = 4 * sampleIndex(x, y, width);
                const float luma = lumaOf(source + p);
                destination[p + 1] = luma + 1.402f * chromaR;
                destination[p + 2] = luma - 0.344f * chromaB - 0.714f * chromaR;
                destination[p + 3] = luma + 1.772f * chromaB;
            }
        });
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("fpbd_denoise_color_only: no memory for a %d x %d image; it is left unfiltered", width, height);
        copyColour(source, destination, width, height);
    }
}

void fpbd_denoise(const float* source, const float* /*unused*/, float* destination, std::int32_t width,
                  std::int32_t height, float scale, float /*unused1*/, float amount) {
    if (width <= 0 || height <= 0 || !source || !destination) return;
    ensureTables();
    try {
        PlaneHandle planes[3] = {channelPlane(source, width, height, 1), channelPlane(source, width, height, 2),
                                 channelPlane(source, width, height, 3)};
        vx::parallelRows(3, [&](std::size_t task) {
            PlaneHandle own = planes[task];
            processImage(own, scale * 100.0f, amount * 0.2f, 1.0f);
        });
        vx::parallelRows(static_cast<std::size_t>(height), [&](std::size_t yy) {
            const int y = static_cast<int>(yy);
            float* out = destination + 4 * sampleIndex(0, y, width);
            for (int c = 0; c < 3; ++c) {
                const float* in = planes[c]->row(y);
                for (int x = 0; x < width; ++x) out[4 * x + 1 + c] = in[x];
            }
        });
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("fpbd_denoise: no memory for a %d x %d image; it is left unfiltered", width, height);
        copyColour(source, destination, width, height);
    }
}

void fpbd_denoise_gray(const float* source, const float* /*unused*/, float* destination, std::int32_t width,
                       std::int32_t height, float scale, float smooth, float amount) {
    std::cout << "fpbd gray:" << "[" << width << "x" << height << "]" << " amount:" << amount << " scale:" << scale
              << " smooth:" << smooth << std::endl;
    if (width <= 0 || height <= 0 || !source || !destination) return;
    ensureTables();
    const std::size_t count = static_cast<std::size_t>(width) * height;
    try {
        PlaneHandle plane = image_t::create(width, height);
        std::copy(source, source + count, plane->data.get());
        processImage(plane, scale * 100.0f, amount, 1.0f);
        std::copy(plane->data.get(), plane->data.get() + count, destination);
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("fpbd_denoise_gray: no memory for a %d x %d plane; it is left unfiltered", width, height);
        if (source != destination) std::copy(source, source + count, destination);
    }
}

namespace vx::fpbd {

float windowWeight(int dy, int dx) {
    ensureTables();
    return weightWindow[(dy + kPatchRadius) * kPatchSide + dx + kPatchRadius];
}

float similarityWeight(float distance) {
    ensureTables();
    return similarityOf(distance);
}

void failPlaneAllocationsForTesting(bool fail) { failPlaneAllocations.store(fail); }

}  // namespace vx::fpbd
