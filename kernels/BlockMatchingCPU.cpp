#include "kernels/BlockMatchingCPU.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "kernels/BlockMatchingRows.h"
#include "kernels/DctTransforms.h"
#include "platform/Parallel.h"

// The row transforms and the accumulation are built twice, for AVX2 and for
// the x86-64 baseline, and the loader picks one per machine (the matching and
// the group filter choose among more instruction sets, kernels/BlockMatchingRows). Both do the same float operations in
// the same order (no fused multiply-add), so results agree to the bit.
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
// A value in every lane: s − (+0) is s for every float, −0 and not-a-number
// included, and the compiler folds the subtraction into one broadcast. A
// macro rather than a function: a helper outside the row workers is lowered
// for the baseline target before it is inlined, and its broadcast then comes
// out as a chain of inserts even in the AVX2 build.
#define VX_SPLAT(s) ((s) - f8{})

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

// ---- Forward DCT ----

// Horizontal transform of every 8-pixel run of one row, the eight
// frequencies of run x at 8 × x of out. Shared by the eight patch rows that
// contain the row, so each run is transformed once.
VX_ROW_WORKER void rowTransforms(const float* row, int runs, float* out) {
    const BasisColumns& basis = basisColumns();
    // Four runs side by side: each sum is a chain of additions.
    constexpr int kRuns = 4;
    int x = 0;
    for (; x + kRuns <= runs; x += kRuns) {
        f8 sum[kRuns];
#pragma GCC unroll 4
        for (int k = 0; k < kRuns; ++k) sum[k] = VX_SPLAT(0.0f);
#pragma GCC unroll 8
        for (int n = 0; n < 8; ++n)
#pragma GCC unroll 4
            for (int k = 0; k < kRuns; ++k) sum[k] += VX_SPLAT(row[x + k + n]) * basis.column[n];
#pragma GCC unroll 4
        for (int k = 0; k < kRuns; ++k) store8(out + 8 * (x + k), sum[k]);
    }
    for (; x < runs; ++x) {
        f8 sum = VX_SPLAT(0.0f);
#pragma GCC unroll 8
        for (int n = 0; n < 8; ++n) sum += VX_SPLAT(row[x + n]) * basis.column[n];
        store8(out + 8 * x, sum);
    }
}

// Rings of rows of a W-wide tile: row y at row y mod rows, each holding
// `stride` positions from x = first on. Rings as tall as the tile, W wide from
// 0, are plain planes.
struct RingRows {
    int rows, stride, first;
    std::ptrdiff_t at(int y, int x) const { return static_cast<std::ptrdiff_t>(y % rows) * stride + (x - first); }
};

// Vertical transform of the row transforms of patch row y at positions
// [xFirst, xEnd); with `used` (W marks a row), only at the positions it
// marks. The row transforms (8 floats a position) and the coefficients (64)
// are in rings laid out as rowRing and dctRing say.
VX_ROW_WORKER void patchRowTransforms(const float* rowDct, int W, int y, int xFirst, int xEnd, float* dct,
                                      const std::uint8_t* used, const RingRows& rowRing, const RingRows& dctRing) {
    const std::uint8_t* usedRow = used ? used + static_cast<std::ptrdiff_t>(y) * W : nullptr;
    const float* source[8];
    for (int i = 0; i < 8; ++i) source[i] = rowDct + 8 * rowRing.at(y + i, rowRing.first);
    float* target = dct + 64 * dctRing.at(y, dctRing.first);
    auto transformAt = [&](int x) __attribute__((always_inline)) {
        f8 rows[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) rows[i] = load8(source[i] + 8 * (x - rowRing.first));
        float* out = target + 64 * static_cast<std::ptrdiff_t>(x - dctRing.first);
        // The eight sums side by side: each is a chain of additions.
#pragma GCC unroll 8
        for (int v = 0; v < 8; ++v) {
            f8 sum = VX_SPLAT(0.0f);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) sum += rows[i] * VX_SPLAT(DCTbasis[v][i]);
            store8(out + 8 * v, sum);
        }
    };
    if (!usedRow) {
        for (int x = xFirst; x < xEnd; ++x) transformAt(x);
        return;
    }
    // The marks of 64 positions as the bits of a word, visited lowest first:
    // which positions are in use follows no pattern a branch could learn.
    for (int x0 = xFirst; x0 < xEnd; x0 += 64) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t marks;  // eight bytes of 0 or 1
            std::memcpy(&marks, usedRow + x0 + 8 * k, sizeof marks);
            bits |= ((marks * 0x0102040810204080ull) >> 56) << (8 * k);
        }
        if (xEnd - x0 < 64) bits &= (std::uint64_t{1} << (xEnd - x0)) - 1;
        for (; bits != 0; bits &= bits - 1) transformAt(x0 + __builtin_ctzll(bits));
    }
}

void dctWithScratch(const float* plane, float* dct, int W, int H, float* rowDct, const std::uint8_t* used = nullptr) {
    if (W <= 8 || H <= 8) return;
    const int runs = W - 8;
    const std::ptrdiff_t rowStride = static_cast<std::ptrdiff_t>(W) * 8;
    parallelRows(static_cast<std::size_t>(H), [&](std::size_t y) {
        rowTransforms(plane + static_cast<std::ptrdiff_t>(y) * W, runs,
                      rowDct + static_cast<std::ptrdiff_t>(y) * rowStride);
    });
    const RingRows planes{H, W, 0};
    parallelRows(static_cast<std::size_t>(H - 8), [&](std::size_t y) {
        patchRowTransforms(rowDct, W, static_cast<int>(y), 0, runs, dct, used, planes, planes);
    });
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

// A rectangle of the accumulator, [x0, x1) × [y0, y1).
struct Rect {
    int x0, y0, x1, y1;
};

// The accumulator of the filter stage: the weighted sums and the sums of
// weights as two planes. The sums of weights depend on the matches alone, so
// the planes of one tile, which share their matches, add them up once.
struct Sums {
    float* value;
    float* weight;
    bool addWeights;
};

// accumulateReference restricted to the pixels of one rectangle: the same
// additions in the same order for every pixel inside it.
template <bool addWeights>
inline __attribute__((always_inline)) void accumulateReferenceIn(const std::uint32_t* match, const float* group,
                                                                 int W, const Divider& rowOf, const Rect& rect,
                                                                 const Sums& sums) {
    // Copies the stores below cannot reach: the vector stores may alias
    // anything in memory, which would have every pointer and bound reloaded.
    float* const value = sums.value;
    float* const weightSum = sums.weight;
    const int x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    auto addRow = [&](const float* values, int i, std::ptrdiff_t first) __attribute__((always_inline)) {
        const f8 weight = load8(kaiser_window[i]);
        store8(value + first, load8(value + first) + weight * load8(values + 8 * i));
        if (addWeights) store8(weightSum + first, load8(weightSum + first) + weight);
    };
    for (int g = 0; g < kVXDenoiseGroupSize; ++g) {
        const std::uint32_t row = rowOf.quotient(match[g]);
        const int xg = static_cast<int>(match[g] - row * rowOf.divisor);
        const int yg = static_cast<int>(row);
        if (xg >= x1 || xg + 8 <= x0 || yg >= y1 || yg + 8 <= y0) continue;
        const float* values = group + 64 * g;
        const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(yg) * W + xg;
        if (xg >= x0 && xg + 8 <= x1) {
            if (yg >= y0 && yg + 8 <= y1) {
#pragma GCC unroll 8
                for (int i = 0; i < 8; ++i) addRow(values, i, origin + static_cast<std::ptrdiff_t>(i) * W);
            } else {
                for (int i = std::max(0, y0 - yg), iEnd = std::min(8, y1 - yg); i < iEnd; ++i)
                    addRow(values, i, origin + static_cast<std::ptrdiff_t>(i) * W);
            }
        } else {
            const int jFirst = std::max(0, x0 - xg);
            const int jEnd = std::min(8, x1 - xg);
            for (int i = std::max(0, y0 - yg), iEnd = std::min(8, y1 - yg); i < iEnd; ++i) {
                const std::ptrdiff_t first = origin + static_cast<std::ptrdiff_t>(i) * W;
                for (int j = jFirst; j < jEnd; ++j) {
                    const float weight = kaiser_window[i][j];
                    value[first + j] = value[first + j] + weight * values[8 * i + j];
                    if (addWeights) weightSum[first + j] = weightSum[first + j] + weight;
                }
            }
        }
    }
}

constexpr int kRectSide = 128;

// Where the groups of the list columns [first, end) are: those of list row r
// at row r mod ring of `stack`, whose rows hold `columns` groups from list
// column stackFirst on; those below carriedEnd, from carriedFirst on, in
// `carried` instead, list row r's at row r of it.
struct Groups {
    std::uint32_t first, end;
    const float* stack;
    std::uint32_t ring, columns, stackFirst;
    const float* carried;
    std::uint32_t carriedFirst, carriedEnd;

    const float* at(std::uint32_t r, std::uint32_t c) const {
        if (c < carriedEnd)
            return carried + 1024 * (static_cast<std::size_t>(r) * (carriedEnd - carriedFirst) + (c - carriedFirst));
        return stack + 1024 * (static_cast<std::size_t>(r % ring) * columns + (c - stackFirst));
    }
};

// Everything one rectangle receives, phase after phase: within a phase, list
// rows and then list columns ascending, which is the order the phases add in
// when run one after another. The rectangle's estimate follows at once.
// boxes hold each reference's patch extent (x0, y0, x1, y1), rowSpans each
// list row's (y0, y1). Only the list columns of `groups` are visited: no
// other reference may reach the rectangle.
template <bool addWeights>
inline __attribute__((always_inline)) void accumulateRectWith(const Rect& rect, std::uint32_t nCol, std::uint32_t nRow,
                                                              const std::uint32_t* matches, const Groups& groups,
                                                              const std::int32_t* boxes, const std::int32_t* rowSpans,
                                                              int W, const Sums& sums, float* estimate) {
    const Divider rowOf(static_cast<std::uint32_t>(W));
    for (int y = rect.y0; y < rect.y1; ++y) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * W;
        std::fill(sums.value + row + rect.x0, sums.value + row + rect.x1, 0.0f);
        if (addWeights) std::fill(sums.weight + row + rect.x0, sums.weight + row + rect.x1, 0.0f);
    }
    for (std::uint32_t py = 0; py < 5; ++py) {
        for (std::uint32_t px = 0; px < 5; ++px) {
            // The first list column of this phase among the visited ones.
            const std::uint32_t cFirst = groups.first + (px + 5 - groups.first % 5) % 5;
            for (std::uint32_t r = py; r < nRow; r += 5) {
                if (rowSpans[2 * r] >= rect.y1 || rowSpans[2 * r + 1] <= rect.y0) continue;
                for (std::uint32_t c = cFirst; c < groups.end; c += 5) {
                    const std::size_t ref = static_cast<std::size_t>(r) * nCol + c;
                    const std::int32_t* box = boxes + 4 * ref;
                    if (box[0] >= rect.x1 || box[2] <= rect.x0 || box[1] >= rect.y1 || box[3] <= rect.y0) continue;
                    // The groups were written a batch ago and have left the
                    // nearer caches; the next one is asked for while this one is added.
                    if (c + 5 < groups.end) {
                        const char* next = reinterpret_cast<const char*>(groups.at(r, c + 5));
                        for (int line = 0; line < 4096; line += 64) __builtin_prefetch(next + line);
                    }
                    accumulateReferenceIn<addWeights>(matches + 16 * ref, groups.at(r, c), W, rowOf, rect, sums);
                }
            }
        }
    }
    // Eight quotients at once; a lane without weight takes +0 in place of its quotient.
    for (int y = rect.y0; y < rect.y1; ++y) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * W;
        int x = rect.x0;
        for (; x + 8 <= rect.x1; x += 8) {
            const f8 weight = load8(sums.weight + row + x);
            const i8 weighed = weight > VX_SPLAT(0.0f);
            const f8 quotient = load8(sums.value + row + x) / weight;
            store8(estimate + row + x, reinterpret_cast<f8>(reinterpret_cast<i8>(quotient) & weighed));
        }
        for (; x < rect.x1; ++x) {
            const float weight = sums.weight[row + x];
            estimate[row + x] = weight > 0.0f ? sums.value[row + x] / weight : 0.0f;
        }
    }
}

VX_ROW_WORKER void accumulateRect(const Rect& rect, std::uint32_t nCol, std::uint32_t nRow,
                                  const std::uint32_t* matches, const Groups& groups, const std::int32_t* boxes,
                                  const std::int32_t* rowSpans, int W, const Sums& sums, float* estimate) {
    if (sums.addWeights)
        accumulateRectWith<true>(rect, nCol, nRow, matches, groups, boxes, rowSpans, W, sums, estimate);
    else
        accumulateRectWith<false>(rect, nCol, nRow, matches, groups, boxes, rowSpans, W, sums, estimate);
}

}  // namespace

std::uint32_t denoisePhaseCount(std::uint32_t n, std::uint32_t phase) {
    return phase < n ? (n - 1 - phase) / 5 + 1 : 0;
}

void _denoise_BM_CPU(const std::uint32_t* columns, const std::uint32_t* rows, std::uint32_t nCol, std::uint32_t nRow,
                     const float* guide, int W, int /*H*/, float /*matchingThreshold*/, std::uint32_t* matches) {
    parallelRows(nRow, [&](std::size_t r) { matchListRow(columns, nCol, rows[r], guide, W, matches + 16 * r * nCol); });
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
        filterListRow(matches + 16 * r * nCol, nCol, dct, threshold, factor, sigma, stack + 1024 * r * nCol);
    });
}

void _idct_CPU(float* buffer, std::uint32_t blocksPerRow, std::uint32_t rows) {
    parallelRows(rows, [&](std::size_t r) { inverseBlocks(buffer + 64 * r * blocksPerRow, blocksPerRow); });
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

namespace {

// The streaming pass: list rows in batches, each batch's row transforms,
// coefficients, groups and finished pixel rows three steps apart in rings of
// rows, so that what one stage writes is read by the next from the cache
// instead of from tile-sized planes.
constexpr std::uint32_t kBatchRows = 4;  // list rows of a batch
constexpr int kRowRing = 64;             // pixel rows of row transforms kept
constexpr int kDctRing = 64;             // patch rows of coefficients kept
constexpr std::uint32_t kStackRing = 16;  // list rows of groups kept

std::uint32_t columnsFor(int W) { return static_cast<std::uint32_t>(W / 5 + 2); }

// Where each batch's stages start and end, and whether the rings hold every
// row a stage reads until it has read it. Batch k: list rows [k B, (k + 1) B);
// at step s the row transforms of batch s, the coefficients of s − 1, the
// groups of s − 2 and the pixel rows finished by s − 3 are made at once.
struct StreamPlan {
    std::uint32_t batches = 0;
    std::vector<int> rowEnd;       // pixel rows with row transforms after batch k
    std::vector<int> dctEnd;       // patch rows with coefficients after batch k
    std::vector<int> finishedEnd;  // pixel rows whose sums are complete after batch k
    bool fits = true;
};

StreamPlan planStream(std::uint32_t nRow, const std::int32_t* rowSpans, int H) {
    StreamPlan plan;
    plan.batches = (nRow + kBatchRows - 1) / kBatchRows;
    const std::uint32_t nB = plan.batches;
    plan.rowEnd.resize(nB);
    plan.dctEnd.resize(nB);
    plan.finishedEnd.resize(nB);
    std::vector<int> patchFirst(nB), patchEnd(nB), firstReader(nB);
    // suffixFirst[r]: the first pixel row any list row from r on reaches.
    std::vector<int> suffixFirst(nRow + 1, H);
    for (std::uint32_t r = nRow; r-- > 0;) suffixFirst[r] = std::min(suffixFirst[r + 1], rowSpans[2 * r]);
    int dctEnd = 0, rowEnd = 0, finished = 0;
    for (std::uint32_t k = 0; k < nB; ++k) {
        const std::uint32_t r0 = k * kBatchRows, r1 = std::min(nRow, r0 + kBatchRows);
        int first = H, end = 0;
        for (std::uint32_t r = r0; r < r1; ++r) {
            first = std::min(first, rowSpans[2 * r]);
            end = std::max(end, rowSpans[2 * r + 1] - 7);
        }
        patchFirst[k] = std::min(first, end);
        patchEnd[k] = end;
        dctEnd = std::max(dctEnd, std::min(end, std::max(0, H - 8)));
        rowEnd = std::max(rowEnd, std::min(H, dctEnd + 7));
        finished = std::max(finished, k + 1 == nB ? H : std::min(H, suffixFirst[r1]));
        plan.dctEnd[k] = dctEnd;
        plan.rowEnd[k] = rowEnd;
        plan.finishedEnd[k] = finished;
        if (end > dctEnd) plan.fits = false;  // a patch below the coefficients' last row
    }
    auto at = [](const std::vector<int>& v, std::int64_t k) { return k < 0 ? 0 : v[static_cast<std::size_t>(k)]; };
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(nB); ++k) {
        // Coefficients of batch k are made while batch k + 1's row transforms are written.
        const std::int64_t next = std::min<std::int64_t>(k + 1, nB - 1);
        if (at(plan.dctEnd, k - 1) < at(plan.rowEnd, next) - kRowRing) plan.fits = false;
        // Groups of batch k are made while batch k + 1's coefficients are written.
        if (patchEnd[k] > patchFirst[k] && patchFirst[k] < at(plan.dctEnd, next) - kDctRing) plan.fits = false;
        // Pixel rows finished by batch k are summed while batch k + 1's groups are written.
        const int from = at(plan.finishedEnd, k - 1), to = plan.finishedEnd[k];
        const std::int64_t writtenEnd = std::min<std::int64_t>((k + 2) * kBatchRows, nRow);
        for (std::uint32_t r = 0; r < nRow && from < to; ++r)
            if (rowSpans[2 * r] < to && rowSpans[2 * r + 1] > from && rowSpans[2 * r + 1] > rowSpans[2 * r] &&
                static_cast<std::int64_t>(r) < writtenEnd - static_cast<std::int64_t>(kStackRing)) {
                plan.fits = false;
                break;
            }
    }
    return plan;
}

}  // namespace

namespace {

// One pass of the stream over the list columns [first, end): the patch
// positions their groups hold, their groups, and the sums of the pixel
// columns x0 to x1 (every column, in parts, when x1 is 0). The groups of the
// list columns below `first` that reach those pixels are the previous pass's,
// kept whole in `carried` from carriedFirst on; this pass keeps those of its
// columns from carryFirst on in carryOut for the next.
struct Strip {
    std::uint32_t first, end;
    int positionFirst, positionEnd;
    int x0, x1;
    const float* carried;
    std::uint32_t carriedFirst;
    float* carryOut;
    std::uint32_t carryFirst;
};

// A tile at least two strips wide goes through the stream in strips of about
// this many pixel columns, so that the coefficients and groups a pass keeps
// reading stay within a core's own cache and the rings need only a strip's
// width; a strip keeps the groups of at most kCarriedColumns list columns for
// the next. A strip's patches reach at most kStripReach pixels past its list
// columns' share of the tile.
constexpr int kStripSide = 128;
constexpr int kStripReach = 64;
constexpr std::uint32_t kCarriedColumns = 6;

// Positions a ring row holds, and groups a row of the group ring holds, for
// tiles up to maxW wide.
int ringWidthFor(int maxW) {
    const int strips = maxW / kStripSide;
    return strips < 2 ? maxW : std::min(maxW, maxW / strips + kStripReach);
}
std::uint32_t ringColumnsFor(int maxW, std::size_t maxReferences) {
    const int strips = maxW / kStripSide;
    const std::uint32_t columns = strips < 2 ? columnsFor(maxW) : columnsFor(maxW) / strips + 2;
    return static_cast<std::uint32_t>(std::min<std::size_t>(columns, std::max<std::size_t>(maxReferences, 1)));
}

// The strips of a tile, or none when it is too narrow to split or its
// references reach further than the strips and rings allow. A tile is cut
// into as many strips as the widest tile (maxW) the rings were made for, so
// that one a pixel narrower still fits them.
std::vector<Strip> planStrips(std::uint32_t nCol, std::uint32_t nRow, const std::int32_t* boxes, int W, int maxW,
                              std::size_t carriedFloats, int ringWidth, std::uint32_t ringColumns) {
    const int count = maxW / kStripSide;
    if (count < 2 || nCol < static_cast<std::uint32_t>(count) * 2 * kCarriedColumns ||
        static_cast<std::size_t>(nRow) * kCarriedColumns * 1024 > carriedFloats)
        return {};
    std::vector<Strip> strips(static_cast<std::size_t>(count));
    std::vector<int> reach(nCol, 0);  // per list column, the furthest pixel column any row's patches end at
    for (int k = 0; k < count; ++k) {
        Strip& strip = strips[k];
        strip.first = nCol * k / count;
        strip.end = nCol * (k + 1) / count;
        int lo = W, hi = 0;
        for (std::uint32_t r = 0; r < nRow; ++r)
            for (std::uint32_t c = strip.first; c < strip.end; ++c) {
                const std::int32_t* box = boxes + 4 * (static_cast<std::size_t>(r) * nCol + c);
                lo = std::min(lo, box[0]);
                hi = std::max(hi, box[2]);
                reach[c] = std::max(reach[c], box[2]);
            }
        strip.positionFirst = std::max(0, lo);
        strip.positionEnd = std::min(W - 8, hi - 7);
        strip.x0 = lo;  // the previous strip's x1 for now
        if (strip.positionFirst >= strip.positionEnd || strip.positionEnd - strip.positionFirst > ringWidth ||
            strip.end - strip.first > ringColumns)
            return {};
    }
    for (int k = 0; k < count; ++k) {
        Strip& strip = strips[k];
        strip.x1 = k + 1 < count ? strips[k + 1].x0 : W;
        strip.x0 = k > 0 ? strips[k - 1].x1 : 0;
        if (strip.x0 >= strip.x1) return {};
        strip.carried = nullptr;
        strip.carryOut = nullptr;
        strip.carriedFirst = strip.first;
        if (k > 0) {
            // Every list column below `first` whose patches reach past x0 must be the previous strip's.
            std::uint32_t c = 0;
            while (c < strip.first && reach[c] <= strip.x0) ++c;
            if (c < strips[k - 1].first || strip.first - c > kCarriedColumns) return {};
            strip.carriedFirst = c;
            strips[k - 1].carryFirst = c;
        }
    }
    strips.back().carryFirst = strips.back().end;
    return strips;
}

}  // namespace

namespace {

// List rows are five pixel rows apart, as list columns are.
std::size_t carriedFloatsFor(int maxH) { return static_cast<std::size_t>(columnsFor(maxH)) * kCarriedColumns * 1024; }

}  // namespace

std::size_t BlockMatchingBuffers::bytesFor(int maxW, int maxH, std::size_t maxReferences) {
    const std::size_t pixels = static_cast<std::size_t>(maxW) * static_cast<std::size_t>(maxH);
    const std::size_t floats = static_cast<std::size_t>(kRowRing) * ringWidthFor(maxW) * 8 +
                               static_cast<std::size_t>(kDctRing) * ringWidthFor(maxW) * 64 +
                               static_cast<std::size_t>(kStackRing) * ringColumnsFor(maxW, maxReferences) * 1024 +
                               2 * pixels + 2 * carriedFloatsFor(maxH);
    return floats * sizeof(float) + pixels + maxReferences * (6 * sizeof(std::int32_t) + kVXDenoiseGroupSize * 4);
}

BlockMatchingBuffers::BlockMatchingBuffers(int maxW, int maxH, std::size_t maxReferences)
    : pixels_(static_cast<std::size_t>(maxW) * static_cast<std::size_t>(maxH)),
      references_(maxReferences),
      maxW_(maxW),
      ringWidth_(ringWidthFor(maxW)),
      ringColumns_(ringColumnsFor(maxW, maxReferences)),
      carriedFloats_(carriedFloatsFor(maxH)),
      rowRing_(BufferPool::takeFloats(static_cast<std::size_t>(kRowRing) * ringWidth_ * 8)),
      dctRing_(BufferPool::takeFloats(static_cast<std::size_t>(kDctRing) * ringWidth_ * 64)),
      stackRing_(BufferPool::takeFloats(static_cast<std::size_t>(kStackRing) * ringColumns_ * 1024)),
      sums_(BufferPool::takeFloats(pixels_)),
      weights_(BufferPool::takeFloats(pixels_)),
      used_(pixels_),
      boxes_(references_ * 4),
      rowSpans_(references_ * 2),
      previousMatches_(references_ * kVXDenoiseGroupSize) {
    if (!rowRing_ || !dctRing_ || !stackRing_ || !sums_ || !weights_) throw std::bad_alloc();
}

void BlockMatchingBuffers::filterPlane(std::uint32_t nCol, std::uint32_t nRow, const std::uint32_t* matches,
                                       const float* channel, const float* threshold, float* estimate, int W, int H,
                                       float sigma) {
    const std::size_t pixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::uint8_t* used = used_.data();
    std::int32_t* boxes = boxes_.data();
    std::int32_t* rowSpans = rowSpans_.data();
    const std::uint32_t width = static_cast<std::uint32_t>(W);
    const float factor = kVXDenoiseHardThresholdFactor;
    const std::size_t matchCount = static_cast<std::size_t>(nCol) * nRow * kVXDenoiseGroupSize;

    // The planes of a tile share their matches, and so everything the matches
    // alone decide: the patches in use, each group's extent and the sums of
    // weights. The previous call's are kept, with its matches to compare.
    const bool sameMatches = W == matchesW_ && H == matchesH_ && nCol == matchesCol_ && nRow == matchesRow_ &&
                             std::equal(matches, matches + matchCount, previousMatches_.begin());
    matchesW_ = 0;  // nothing is kept until this call has finished
    if (!sameMatches) {
        // Only about half the patch positions belong to a group; the others need no DCT.
        std::fill(used, used + pixels, std::uint8_t{0});
        parallelRows(nRow, [&](std::size_t r) {
            std::int32_t rowFirst = H, rowEnd = 0;
            for (std::uint32_t c = 0; c < nCol; ++c) {
                const std::size_t ref = r * nCol + c;
                const std::uint32_t* match = matches + 16 * ref;
                std::int32_t box[4] = {W, H, 0, 0};
                for (int g = 0; g < kVXDenoiseGroupSize; ++g) {
                    std::atomic_ref<std::uint8_t>(used[match[g]]).store(1, std::memory_order_relaxed);
                    const auto xg = static_cast<std::int32_t>(match[g] % width);
                    const auto yg = static_cast<std::int32_t>(match[g] / width);
                    box[0] = std::min(box[0], xg);
                    box[1] = std::min(box[1], yg);
                    box[2] = std::max(box[2], xg + 8);
                    box[3] = std::max(box[3], yg + 8);
                }
                std::copy(box, box + 4, boxes + 4 * ref);
                rowFirst = std::min(rowFirst, box[1]);
                rowEnd = std::max(rowEnd, box[3]);
            }
            rowSpans[2 * r] = rowFirst;
            rowSpans[2 * r + 1] = rowEnd;
        });
    }
    if (W <= 8 || H <= 8 || nRow == 0 || nCol == 0) {
        std::fill(estimate, estimate + pixels, 0.0f);
        return;
    }
    const int runs = W - 8;
    auto keepMatches = [&] {
        std::copy(matches, matches + matchCount, previousMatches_.begin());
        matchesW_ = W;
        matchesH_ = H;
        matchesCol_ = nCol;
        matchesRow_ = nRow;
    };

    // The accumulation in rectangles, each with every phase, instead of one
    // row loop per phase over the whole tile: a rectangle's sums stay in
    // cache and no thread waits between phases.
    const int across = std::max(1, W / kRectSide);
    const Sums sums{sums_.get(), weights_.get(), !sameMatches};
    auto accumulateRows = [&](int first, int end, std::size_t part, const float* stack, std::uint32_t stackRing,
                              std::uint32_t stackColumns) {
        const int i = static_cast<int>(part);
        const Rect rect{W * i / across, first, W * (i + 1) / across, end};
        const Groups groups{0, nCol, stack, stackRing, stackColumns, 0, nullptr, 0, 0};
        accumulateRect(rect, nCol, nRow, matches, groups, boxes, rowSpans, W, sums, estimate);
    };

    const StreamPlan plan = planStream(nRow, rowSpans, H);
    std::vector<Strip> strips;
    if (plan.fits && W <= maxW_)
        strips = planStrips(nCol, nRow, boxes, W, maxW_, carriedFloats_, ringWidth_, ringColumns_);
    if (!plan.fits || W > maxW_ || (strips.empty() && (nCol > ringColumns_ || runs > ringWidth_))) {
        // Matches spread further than the rings reach (never from the matching
        // stage): whole-tile planes, taken for this call only.
        BufferPool::Floats planes = BufferPool::takeFloats(pixels * 72);
        BufferPool::Floats stack = BufferPool::takeFloats(static_cast<std::size_t>(nCol) * nRow * 1024);
        if (!planes || !stack) throw std::bad_alloc();
        float* dct = planes.get();
        dctWithScratch(channel, dct, W, H, planes.get() + pixels * 64, used);
        parallelRows(nRow, [&](std::size_t r) {
            filterInverseListRow(matches + 16 * r * nCol, 0, nCol, dct, CoefficientRing(width, H, width, 0), threshold,
                                 factor, sigma, stack.get() + 1024 * r * nCol);
        });
        const int down = std::max(1, H / kRectSide);
        parallelRows(static_cast<std::size_t>(across) * down, [&](std::size_t k) {
            const int j = static_cast<int>(k / across);
            accumulateRows(H * j / down, H * (j + 1) / down, k % across, stack.get(), nRow, nCol);
        });
        keepMatches();
        return;
    }

    float* rowRing = rowRing_.get();
    float* dctRing = dctRing_.get();
    float* stackRing = stackRing_.get();
    const std::uint32_t nB = plan.batches;
    auto before = [](const std::vector<int>& v, std::int64_t k) { return k <= 0 ? 0 : v[k - 1]; };
    constexpr int kRowsPerTask = 4;
    constexpr std::uint32_t kColumnParts = 4;
    struct Task {
        int stage;  // 0 row transforms, 1 coefficients, 2 groups, 3 sums
        int first, end;
        std::uint32_t part;
    };
    std::vector<Task> tasks;
    auto stream = [&](const Strip& strip) {
        const Groups groups{strip.carried ? strip.carriedFirst : strip.first,
                            strip.end,
                            stackRing,
                            kStackRing,
                            ringColumns_,
                            strip.first,
                            strip.carried,
                            strip.carriedFirst,
                            strip.carried ? strip.first : 0};
        const std::uint32_t carryColumns = strip.carryOut ? strip.end - strip.carryFirst : 0;
        const std::uint32_t columnParts = kColumnParts;
        const RingRows rowRows{kRowRing, ringWidth_, strip.positionFirst};
        const RingRows dctRows{kDctRing, ringWidth_, strip.positionFirst};
        const CoefficientRing coefficients(width, kDctRing, static_cast<std::uint32_t>(ringWidth_),
                                           static_cast<std::uint32_t>(strip.positionFirst));
        for (std::int64_t step = 0; step < static_cast<std::int64_t>(nB) + 3; ++step) {
            tasks.clear();
            if (step < nB) {
                for (int y = before(plan.rowEnd, step), end = plan.rowEnd[step]; y < end; y += kRowsPerTask)
                    tasks.push_back({0, y, std::min(end, y + kRowsPerTask), 0});
            }
            if (const std::int64_t k = step - 1; k >= 0 && k < nB) {
                for (int y = before(plan.dctEnd, k), end = plan.dctEnd[k]; y < end; y += 2)
                    tasks.push_back({1, y, std::min(end, y + 2), 0});
            }
            if (const std::int64_t k = step - 2; k >= 0 && k < nB) {
                const auto r0 = static_cast<int>(k * kBatchRows);
                const int r1 = static_cast<int>(std::min<std::int64_t>(nRow, (k + 1) * kBatchRows));
                for (int r = r0; r < r1; ++r)
                    for (std::uint32_t part = 0; part < columnParts; ++part) tasks.push_back({2, r, r + 1, part});
            }
            if (const std::int64_t k = step - 3; k >= 0 && k < nB) {
                const int first = before(plan.finishedEnd, k), end = plan.finishedEnd[k];
                if (first < end)
                    for (int part = 0; part < (strip.x1 > 0 ? 1 : across); ++part)
                        tasks.push_back({3, first, end, static_cast<std::uint32_t>(part)});
            }
            if (tasks.empty()) continue;
            parallelRows(tasks.size(), [&](std::size_t t) {
                const Task& task = tasks[t];
                switch (task.stage) {
                case 0:
                    for (int y = task.first; y < task.end; ++y)
                        rowTransforms(channel + static_cast<std::ptrdiff_t>(y) * W + strip.positionFirst,
                                      strip.positionEnd - strip.positionFirst,
                                      rowRing + 8 * rowRows.at(y, strip.positionFirst));
                    break;
                case 1:
                    for (int y = task.first; y < task.end; ++y)
                        patchRowTransforms(rowRing, W, y, strip.positionFirst, strip.positionEnd, dctRing, used,
                                           rowRows, dctRows);
                    break;
                case 2: {
                    const std::uint32_t r = static_cast<std::uint32_t>(task.first);
                    const std::uint32_t count = strip.end - strip.first;
                    const std::uint32_t c0 = strip.first + count * task.part / columnParts;
                    const std::uint32_t c1 = strip.first + count * (task.part + 1) / columnParts;
                    // The group ring's rows start at the strip's first list column.
                    float* rowGroups = stackRing + 1024 * static_cast<std::size_t>(r % kStackRing) * ringColumns_;
                    filterInverseListRow(matches + 16 * (static_cast<std::size_t>(r) * nCol + strip.first),
                                         c0 - strip.first, c1 - strip.first, dctRing, coefficients, threshold, factor,
                                         sigma, rowGroups);
                    // Each part copies its own share of the carried columns: a
                    // narrow last part may not hold them all.
                    const std::uint32_t from = std::max(c0, strip.carryFirst);
                    if (carryColumns > 0 && from < c1)
                        std::memcpy(strip.carryOut +
                                        1024 * (static_cast<std::size_t>(r) * carryColumns + (from - strip.carryFirst)),
                                    rowGroups + 1024 * static_cast<std::size_t>(from - strip.first),
                                    1024 * sizeof(float) * (c1 - from));
                    break;
                }
                case 3:
                    if (strip.x1 > 0) {
                        const Rect rect{strip.x0, task.first, strip.x1, task.end};
                        accumulateRect(rect, nCol, nRow, matches, groups, boxes, rowSpans, W, sums, estimate);
                    } else {
                        accumulateRows(task.first, task.end, task.part, stackRing, kStackRing, ringColumns_);
                    }
                    break;
                }
            });
        }
    };

    if (strips.empty()) {
        stream({0, nCol, 0, runs, 0, 0, nullptr, 0, nullptr, 0});
    } else {
        if (!carried_[0]) {
            for (auto& block : carried_) {
                block = BufferPool::takeFloats(carriedFloats_);
                if (!block) throw std::bad_alloc();
            }
        }
        for (std::size_t k = 0; k < strips.size(); ++k) {
            Strip strip = strips[k];
            strip.carried = k > 0 ? carried_[(k - 1) % 2].get() : nullptr;
            strip.carryOut = k + 1 < strips.size() ? carried_[k % 2].get() : nullptr;
            stream(strip);
        }
    }
    keepMatches();
}

void _denoise_gcl_CPU(std::uint32_t nCol, std::uint32_t nRow, const std::uint32_t* matches,
                      const std::uint32_t* /*columns*/, const std::uint32_t* /*rows*/, const float* channel,
                      const float* threshold, float* estimate, int W, int H, float sigma, float /*unused1*/,
                      float /*unused2*/) {
    BlockMatchingBuffers buffers(W, H, static_cast<std::size_t>(nCol) * nRow);
    buffers.filterPlane(nCol, nRow, matches, channel, threshold, estimate, W, H, sigma);
}

}  // namespace vx
