#include "kernels/BlockMatchingCPU.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernels/DctTransforms.h"
#include "platform/Parallel.h"

// The row workers are built twice, for AVX2 and for the x86-64 baseline, and
// the loader picks one per machine. Both do the same float operations in the
// same order (no fused multiply-add), so results agree to the bit.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VX_ROW_WORKER __attribute__((target_clones("avx2", "default"), noinline))
#else
#define VX_ROW_WORKER __attribute__((noinline))
#endif

// The vector helpers below are always inlined; no vector crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vx {

namespace {

typedef float f8 __attribute__((vector_size(32)));
typedef int i8 __attribute__((vector_size(32)));
typedef float f8u __attribute__((vector_size(32), aligned(4), may_alias));

inline f8 load8(const float* p) { return *reinterpret_cast<const f8u*>(p); }
inline void store8(float* p, const f8& v) { *reinterpret_cast<f8u*>(p) = v; }
// A lane-0 value shuffled across, which compiles to one broadcast.
inline f8 splat(float s) {
    const f8 first = {s};
    return __builtin_shuffle(first, i8{});
}

// Column n of the basis as a vector over k, for transforms that run across the eight outputs at once.
struct BasisColumns {
    f8 column[8];
    BasisColumns() {
        for (int n = 0; n < 8; ++n)
            for (int k = 0; k < 8; ++k) column[n][k] = DCTbasis[k][n];
    }
};
const BasisColumns& basisColumns() {
    static const BasisColumns columns;
    return columns;
}

inline f8 basisRow(int k) { return load8(DCTbasis[k]); }

// ---- Block matching ----

constexpr int kWindow = 24;
constexpr int kMatchesKept = 15;

inline __attribute__((always_inline)) void matchReference(const float* guide, int W, std::uint32_t x, std::uint32_t y,
                                                          std::uint32_t* out) {
    alignas(32) float window[kWindow][kWindow];
    const float* origin = guide + static_cast<std::ptrdiff_t>(y - 8) * W + (x - 8);
    for (int i = 0; i < kWindow; ++i)
        std::memcpy(window[i], origin + static_cast<std::ptrdiff_t>(i) * W, sizeof window[i]);

    // distance[dy + 8][dx + 8], all 16 offsets of dx at once; each lane sums
    // its 64 squared differences rows outer, columns inner.
    alignas(32) float distance[16][16];
    for (int oy = 0; oy < 16; ++oy) {
        f8 left = splat(0.0f);
        f8 right = splat(0.0f);
        for (int i = 0; i < 8; ++i) {
            const float* candidate = window[oy + i];
            const float* reference = window[8 + i] + 8;
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) {
                const f8 r = splat(reference[j]);
                const f8 d0 = r - load8(candidate + j);
                const f8 d1 = r - load8(candidate + j + 8);
                left += d0 * d0;
                right += d1 * d1;
            }
        }
        store8(distance[oy], left);
        store8(distance[oy] + 8, right);
    }

    float bestDistance[kMatchesKept];
    std::uint32_t bestIndex[kMatchesKept];
    int count = 0;
    for (int band = 0; band < 4; ++band) {
        for (int ox = 0; ox < 16; ++ox) {
            for (int oy = 4 * band; oy < 4 * band + 4; ++oy) {
                const float d = distance[oy][ox];
                if (count == kMatchesKept && !(bestDistance[kMatchesKept - 1] > d)) continue;
                int place = count;
                while (place > 0 && bestDistance[place - 1] > d) --place;
                for (int k = std::min(count, kMatchesKept - 1); k > place; --k) {
                    bestDistance[k] = bestDistance[k - 1];
                    bestIndex[k] = bestIndex[k - 1];
                }
                bestDistance[place] = d;
                bestIndex[place] = (y + oy - 8) * static_cast<std::uint32_t>(W) + (x + ox - 8);
                if (count < kMatchesKept) ++count;
            }
        }
    }
    out[0] = y * static_cast<std::uint32_t>(W) + x;
    for (int k = 0; k < kMatchesKept; ++k) out[1 + k] = bestIndex[k];
}

VX_ROW_WORKER void matchRow(const std::uint32_t* columns, std::uint32_t nCol, std::uint32_t y, const float* guide,
                            int W, std::uint32_t* matches) {
    for (std::uint32_t c = 0; c < nCol; ++c) matchReference(guide, W, columns[c], y, matches + 16 * c);
}

// ---- Forward DCT ----

// Horizontal transform of every 8-pixel run of one row, the eight
// frequencies of run x at 8 × x of out. Shared by the eight patch rows that
// contain the row, so each run is transformed once.
VX_ROW_WORKER void rowTransforms(const float* row, int runs, float* out) {
    const BasisColumns& basis = basisColumns();
    for (int x = 0; x < runs; ++x) {
        f8 sum = splat(0.0f);
#pragma GCC unroll 8
        for (int n = 0; n < 8; ++n) sum += splat(row[x + n]) * basis.column[n];
        store8(out + 8 * x, sum);
    }
}

// Vertical transform of the row transforms of patch row y.
VX_ROW_WORKER void patchRowTransforms(const float* rowDct, int W, int y, int runs, float* dct) {
    const std::ptrdiff_t rowStride = static_cast<std::ptrdiff_t>(W) * 8;
    for (int x = 0; x < runs; ++x) {
        f8 rows[8];
        for (int i = 0; i < 8; ++i) rows[i] = load8(rowDct + (y + i) * rowStride + 8 * x);
        float* out = dct + 64 * (static_cast<std::ptrdiff_t>(y) * W + x);
        for (int v = 0; v < 8; ++v) {
            f8 sum = splat(0.0f);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) sum += rows[i] * splat(DCTbasis[v][i]);
            store8(out + 8 * v, sum);
        }
    }
}

void dctWithScratch(const float* plane, float* dct, int W, int H, float* rowDct) {
    if (W <= 8 || H <= 8) return;
    const int runs = W - 8;
    const std::ptrdiff_t rowStride = static_cast<std::ptrdiff_t>(W) * 8;
    parallelRows(static_cast<std::size_t>(H), [&](std::size_t y) {
        rowTransforms(plane + static_cast<std::ptrdiff_t>(y) * W, runs,
                      rowDct + static_cast<std::ptrdiff_t>(y) * rowStride);
    });
    parallelRows(static_cast<std::size_t>(H - 8),
                 [&](std::size_t y) { patchRowTransforms(rowDct, W, static_cast<int>(y), runs, dct); });
}

// ---- Group filtering ----

inline __attribute__((always_inline)) void walshHadamard16(f8* v) {
    for (int h = 1; h < 16; h *= 2) {
        for (int block = 0; block < 16; block += 2 * h) {
            for (int m = 0; m < h; ++m) {
                const f8 a = v[block + m];
                const f8 b = v[block + h + m];
                v[block + m] = a + b;
                v[block + h + m] = a - b;
            }
        }
    }
}

inline __attribute__((always_inline)) void filterGroup(const std::uint32_t* match, const float* dct,
                                                       const float* threshold, float factor, float sigma,
                                                       float* group) {
    const float lambda = factor * sigma * 4.0f * threshold[match[0]];
    const f8 lambdaSquared = splat(lambda * lambda);
    const f8 sixteenth = splat(1.0f / 16.0f);
    for (int chunk = 0; chunk < 64; chunk += 8) {
        f8 v[16];
        for (int g = 0; g < 16; ++g) v[g] = load8(dct + 64 * static_cast<std::ptrdiff_t>(match[g]) + chunk);
        walshHadamard16(v);
        for (int g = 0; g < 16; ++g) {
            const i8 keep = v[g] * v[g] > lambdaSquared;
            v[g] = reinterpret_cast<f8>(reinterpret_cast<i8>(v[g]) & keep);
        }
        walshHadamard16(v);
        for (int g = 0; g < 16; ++g) store8(group + 64 * g + chunk, v[g] * sixteenth);
    }
}

VX_ROW_WORKER void filterRow(const std::uint32_t* matches, std::uint32_t nCol, const float* dct, const float* threshold,
                             float factor, float sigma, float* stack) {
    for (std::uint32_t c = 0; c < nCol; ++c)
        filterGroup(matches + 16 * c, dct, threshold, factor, sigma, stack + 1024 * c);
}

// ---- Inverse DCT ----

inline __attribute__((always_inline)) void inverseBlock(float* block) {
    f8 horizontal[8];
    for (int v = 0; v < 8; ++v) {
        f8 sum = splat(0.0f);
#pragma GCC unroll 8
        for (int u = 0; u < 8; ++u) sum += splat(block[8 * v + u]) * basisRow(u);
        horizontal[v] = sum;
    }
    for (int i = 0; i < 8; ++i) {
        f8 sum = splat(0.0f);
#pragma GCC unroll 8
        for (int v = 0; v < 8; ++v) sum += horizontal[v] * splat(DCTbasis[v][i]);
        store8(block + 8 * i, sum);
    }
}

VX_ROW_WORKER void inverseRow(float* blocks, std::uint32_t count) {
    for (std::uint32_t b = 0; b < count; ++b) inverseBlock(blocks + 64 * static_cast<std::size_t>(b));
}

// ---- Accumulation ----

inline __attribute__((always_inline)) void accumulateReference(const std::uint32_t* match, const float* group, int W,
                                                               float* accumulator) {
    const std::uint32_t width = static_cast<std::uint32_t>(W);
    typedef int lanes8 __attribute__((vector_size(32)));
    const lanes8 firstHalf = {0, 8, 1, 9, 2, 10, 3, 11};
    const lanes8 secondHalf = {4, 12, 5, 13, 6, 14, 7, 15};
    for (int g = 0; g < kVXDenoiseGroupSize; ++g) {
        const std::uint32_t xg = match[g] % width;
        const std::uint32_t yg = match[g] / width;
        const float* values = group + 64 * g;
        for (int i = 0; i < 8; ++i) {
            // (weighted value, weight) pairs of the patch row, added pixel by pixel.
            float* pixel = accumulator + 2 * (static_cast<std::ptrdiff_t>(yg + i) * W + xg);
            const f8 weight = load8(kaiser_window[i]);
            const f8 weighted = weight * load8(values + 8 * i);
            store8(pixel, load8(pixel) + __builtin_shuffle(weighted, weight, firstHalf));
            store8(pixel + 8, load8(pixel + 8) + __builtin_shuffle(weighted, weight, secondHalf));
        }
    }
}

VX_ROW_WORKER void accumulatePhaseRow(std::uint32_t r, std::uint32_t px, std::uint32_t nCol,
                                      const std::uint32_t* matches, const float* stack, int W, float* accumulator) {
    for (std::uint32_t c = px; c < nCol; c += 5) {
        const std::size_t ref = static_cast<std::size_t>(r) * nCol + c;
        accumulateReference(matches + 16 * ref, stack + 1024 * ref, W, accumulator);
    }
}

}  // namespace

std::uint32_t denoisePhaseCount(std::uint32_t n, std::uint32_t phase) {
    return phase < n ? (n - 1 - phase) / 5 + 1 : 0;
}

void _denoise_BM_CPU(const std::uint32_t* columns, const std::uint32_t* rows, std::uint32_t nCol, std::uint32_t nRow,
                     const float* guide, int W, int /*H*/, float /*matchingThreshold*/, std::uint32_t* matches) {
    parallelRows(nRow, [&](std::size_t r) { matchRow(columns, nCol, rows[r], guide, W, matches + 16 * r * nCol); });
}

void _dct_CPU(const float* plane, float* dct, int W, int H) {
    if (W <= 8 || H <= 8) return;
    auto rowDct = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(W) * H * 8);
    dctWithScratch(plane, dct, W, H, rowDct.get());
}

void _denoise_stack_CPU(const std::uint32_t* /*columns*/, const std::uint32_t* /*rows*/, std::uint32_t nCol,
                        std::uint32_t nRow, const std::uint32_t* matches, float* stack, const float* dct,
                        const float* threshold, int /*W*/, int /*H*/, float factor, float sigma) {
    parallelRows(nRow, [&](std::size_t r) {
        filterRow(matches + 16 * r * nCol, nCol, dct, threshold, factor, sigma, stack + 1024 * r * nCol);
    });
}

void _idct_CPU(float* buffer, std::uint32_t blocksPerRow, std::uint32_t rows) {
    parallelRows(rows, [&](std::size_t r) { inverseRow(buffer + 64 * r * blocksPerRow, blocksPerRow); });
}

void _apply_stack_CPU(std::uint32_t px, std::uint32_t py, std::uint32_t nCol, std::uint32_t nRow,
                      const std::uint32_t* matches, const float* stack, const float* /*weights*/, int W, int /*H*/,
                      float* accumulator) {
    const std::uint32_t phaseRows = denoisePhaseCount(nRow, py);
    if (phaseRows == 0 || denoisePhaseCount(nCol, px) == 0) return;
    // Rows five list places apart have disjoint windows, except the last row
    // of the list, which may lie as close as 21 pixels to the row five places
    // before it. It runs after the others, so overlapping windows never run at
    // once and every pixel receives its additions in the same order whatever
    // the number of threads.
    const std::uint32_t lastRow = py + 5 * (phaseRows - 1);
    const bool deferLast = lastRow == nRow - 1 && phaseRows > 1;
    const std::uint32_t parallelCount = deferLast ? phaseRows - 1 : phaseRows;
    parallelRows(parallelCount, [&](std::size_t k) {
        accumulatePhaseRow(py + 5 * static_cast<std::uint32_t>(k), px, nCol, matches, stack, W, accumulator);
    });
    if (deferLast) accumulatePhaseRow(lastRow, px, nCol, matches, stack, W, accumulator);
}

void _aggregate_CPU(const float* accumulator, float* estimate, int W, int H) {
    parallelRows(static_cast<std::size_t>(H), [&](std::size_t y) {
        const float* pair = accumulator + 2 * y * static_cast<std::size_t>(W);
        float* out = estimate + y * static_cast<std::size_t>(W);
        for (int x = 0; x < W; ++x) {
            const float weight = pair[2 * x + 1];
            out[x] = weight > 0.0f ? pair[2 * x] / weight : 0.0f;
        }
    });
}

BlockMatchingBuffers::BlockMatchingBuffers(int maxW, int maxH, std::size_t maxReferences)
    : pixels_(static_cast<std::size_t>(maxW) * static_cast<std::size_t>(maxH)),
      references_(maxReferences),
      dct_(BufferPool::takeFloats(pixels_ * 64 + pixels_ * 8)),
      stack_(BufferPool::takeFloats(references_ * 1024)),
      accumulator_(BufferPool::takeFloats(pixels_ * 2)) {
    if (!dct_ || !stack_ || !accumulator_) throw std::bad_alloc();
}

void BlockMatchingBuffers::filterPlane(std::uint32_t nCol, std::uint32_t nRow, const std::uint32_t* matches,
                                       const float* channel, const float* threshold, float* estimate, int W, int H,
                                       float sigma) {
    const std::size_t pixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    float* dct = dct_.get();
    float* rowDct = dct_.get() + pixels_ * 64;  // the row transforms live behind the DCT
    float* accumulator = accumulator_.get();
    std::fill(accumulator, accumulator + 2 * pixels, 0.0f);
    dctWithScratch(channel, dct, W, H, rowDct);
    _denoise_stack_CPU(nullptr, nullptr, nCol, nRow, matches, stack_.get(), dct, threshold, W, H,
                       kVXDenoiseHardThresholdFactor, sigma);
    _idct_CPU(stack_.get(), nCol * kVXDenoiseGroupSize, nRow);
    for (std::uint32_t py = 0; py < 5; ++py)
        for (std::uint32_t px = 0; px < 5; ++px)
            _apply_stack_CPU(px, py, nCol, nRow, matches, stack_.get(), nullptr, W, H, accumulator);
    _aggregate_CPU(accumulator, estimate, W, H);
}

void _denoise_gcl_CPU(std::uint32_t nCol, std::uint32_t nRow, const std::uint32_t* matches,
                      const std::uint32_t* /*columns*/, const std::uint32_t* /*rows*/, const float* channel,
                      const float* threshold, float* estimate, int W, int H, float sigma, float /*unused1*/,
                      float /*unused2*/) {
    BlockMatchingBuffers buffers(W, H, static_cast<std::size_t>(nCol) * nRow);
    buffers.filterPlane(nCol, nRow, matches, channel, threshold, estimate, W, H, sigma);
}

}  // namespace vx
