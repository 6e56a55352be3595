// Built once per instruction set: this file includes itself through
// foreach_target.h, and everything between the namespace markers is compiled
// again for each target. Sums keep their order whatever the vector width:
// a lane is one output value, and wider vectors only compute more outputs at
// once.

#include "kernels/BlockMatchingRows.h"

// The AVX-512 extensions of later processors add nothing the loops below use
// over AVX-512 itself.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS HWY_AVX3_DL
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/BlockMatchingRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kernels/DctTransforms.h"

#ifndef VX_BLOCK_MATCHING_ROWS_SHARED
#define VX_BLOCK_MATCHING_ROWS_SHARED
namespace vx {
namespace {

constexpr int kWindow = 24;
constexpr int kMatchesKept = 15;
// Candidates within the bound that are ranked all at once rather than inserted one by one.
constexpr int kRankedMost = 64;
// Coefficients kept by more than this many places of a group go through the full inverse.
constexpr int kDenseInverse = 40;

// Bit i of a byte moved to bit 4 × i of a 32-bit word.
struct SpreadTable {
    std::uint32_t entry[256];
    constexpr SpreadTable() : entry{} {
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 8; ++i)
                if (v & (1 << i)) entry[v] |= 1u << (4 * i);
    }
};
constexpr SpreadTable kSpread;

inline std::uint64_t spread16(std::uint32_t mask) {
    return kSpread.entry[mask & 0xFF] | static_cast<std::uint64_t>(kSpread.entry[mask >> 8]) << 32;
}

// For two blocks in the two halves of a 16-lane vector: lane k of the pair's
// row takes coefficient u of its own half, and the basis row repeated.
struct PairTables {
    alignas(64) std::int32_t spread[8][16];
    alignas(64) float basis[8][16];
    constexpr PairTables() : spread{}, basis{} {
        for (int u = 0; u < 8; ++u)
            for (int k = 0; k < 16; ++k) {
                spread[u][k] = (k < 8 ? 0 : 8) + u;
                basis[u][k] = DCTbasis[u][k % 8];
            }
    }
};
constexpr PairTables kPairTables;

struct BoundedCandidates {
    bool ordered;                // no distance is not a number
    std::uint64_t visitBits[4];  // per band, the candidates at or below the bound
};

}  // namespace
}  // namespace vx
#endif  // VX_BLOCK_MATCHING_ROWS_SHARED

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Sixteen floats at most: a row of candidate distances, or a run of the 64 coefficients.
using D16 = hn::CappedTag<float, 16>;
// Eight floats at most: a row of a patch or of its coefficients.
using D8 = hn::CappedTag<float, 8>;

// The bits of a mask over N ≤ 16 lanes, lane k at bit k.
template <class D>
HWY_INLINE std::uint32_t maskBits(D d, hn::Mask<D> mask) {
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, mask, bytes);
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
}

// ---- Block matching ----

// distance[dy + 8][dx + 8]; each value sums its 64 squared differences rows
// outer, columns inner. Four candidate rows at once, so that the additions
// of independent sums overlap.
HWY_INLINE void candidateDistances(const float (&window)[kWindow][kWindow], float (&distance)[16][16]) {
    const D16 d;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    constexpr int kParts = 16 / N;
    constexpr int kRows = 4;
    using V = hn::Vec<D16>;
    for (int oy0 = 0; oy0 < 16; oy0 += kRows) {
        V sum[kRows][kParts];
        for (int r = 0; r < kRows; ++r)
            for (int p = 0; p < kParts; ++p) sum[r][p] = hn::Zero(d);
        for (int i = 0; i < 8; ++i) {
            const float* reference = window[8 + i] + 8;
#pragma GCC unroll 16
            for (int j = 0; j < 8; ++j) {
                const V value = hn::Set(d, reference[j]);
#pragma GCC unroll 16
                for (int r = 0; r < kRows; ++r) {
                    const float* candidate = window[oy0 + r + i] + j;
#pragma GCC unroll 16
                    for (int p = 0; p < kParts; ++p) {
                        const V difference = hn::Sub(value, hn::LoadU(d, candidate + N * p));
                        sum[r][p] = hn::Add(sum[r][p], hn::Mul(difference, difference));
                    }
                }
            }
        }
        for (int r = 0; r < kRows; ++r)
            for (int p = 0; p < kParts; ++p) hn::Store(sum[r][p], d, distance[oy0 + r] + N * p);
    }
}

// Marks, band by band, the candidates whose distance is at or below `limit`.
HWY_INLINE void markAtOrBelow(const float (&distance)[16][16], hn::Vec<D16> limit, BoundedCandidates& result) {
    const D16 d;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    constexpr int kParts = 16 / N;
    for (int oy = 0; oy < 16; ++oy) {
        std::uint32_t mask = 0;
        for (int p = 0; p < kParts; ++p)
            mask |= maskBits(d, hn::Le(hn::Load(d, distance[oy] + N * p), limit)) << (N * p);
        result.visitBits[oy >> 2] |= spread16(mask) << (oy & 3);
    }
}

// Each of the 16 columns and each of the 16 rows holds a distance no larger
// than its minimum, so the second largest of the column minima, and that of
// the row minima, both have at least 15 candidates at or below them.
HWY_INLINE BoundedCandidates nearCandidates(const float (&distance)[16][16]) {
    const D16 d;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    constexpr int kParts = 16 / N;
    using V = hn::Vec<D16>;
    BoundedCandidates result{};
    V column[kParts];
    for (int p = 0; p < kParts; ++p) column[p] = hn::Load(d, distance[0] + N * p);
    // Not equal to itself: not a number (Ne compares ordered on some targets).
    auto unordered = hn::Not(hn::Eq(column[0], column[0]));
    float rowMinimum[16];
    for (int oy = 0; oy < 16; ++oy) {
        V row = hn::Load(d, distance[oy]);
        for (int p = 0; p < kParts; ++p) {
            const V v = hn::Load(d, distance[oy] + N * p);
            unordered = hn::Or(unordered, hn::Not(hn::Eq(v, v)));
            column[p] = hn::Min(v, column[p]);
            row = hn::Min(v, row);
        }
        // Distances are sums of squares from +0, never −0, and here not a
        // number only when `unordered` says so: the order of the minima does not matter.
        rowMinimum[oy] = hn::GetLane(hn::MinOfLanes(d, row));
    }
    if (!hn::AllFalse(d, unordered)) return result;
    result.ordered = true;
    auto secondLargest = [](const float* v) {
        float first = v[0] > v[1] ? v[0] : v[1];
        float second = v[0] > v[1] ? v[1] : v[0];
        for (int k = 2; k < 16; ++k) {
            if (v[k] > first) {
                second = first;
                first = v[k];
            } else if (v[k] > second) {
                second = v[k];
            }
        }
        return second;
    };
    alignas(64) float columnMinimum[16];
    for (int p = 0; p < kParts; ++p) hn::Store(column[p], d, columnMinimum + N * p);
    markAtOrBelow(distance, hn::Set(d, std::min(secondLargest(columnMinimum), secondLargest(rowMinimum))), result);
    return result;
}

// A tighter bound for when `near` marks more candidates than rankNearest
// takes: the minima of the 64 groups of four candidates one above another
// in a band, and the 15th smallest of those. Fifteen groups hold a distance at
// or below it, so it bounds the 15th distance as nearCandidates' limit does.
// Marks the candidates at or below it; the distances are ordered.
HWY_INLINE BoundedCandidates bandCandidates(const float (&distance)[16][16]) {
    const D16 d;
    const hn::RebindToSigned<D16> di;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    constexpr int kParts = 16 / N;
    using V = hn::Vec<D16>;
    alignas(64) float bandMinimum[64];  // 16 × band + ox
    for (int band = 0; band < 4; ++band)
        for (int p = 0; p < kParts; ++p) {
            V minimum = hn::Load(d, distance[4 * band] + N * p);
            for (int oy = 4 * band + 1; oy < 4 * band + 4; ++oy)
                minimum = hn::Min(minimum, hn::Load(d, distance[oy] + N * p));
            hn::Store(minimum, d, bandMinimum + 16 * band + N * p);
        }
    // A minimum with at most 14 others below it is among the 15 smallest
    // (counting equal ones); the largest of those is the 15th smallest.
    V limit = hn::Zero(d);
    for (int i0 = 0; i0 < 64; i0 += N) {
        const V mine = hn::Load(d, bandMinimum + i0);
        auto below = hn::Zero(di);
        for (int j = 0; j < 64; ++j)
            below = hn::Sub(below, hn::BitCast(di, hn::VecFromMask(d, hn::Lt(hn::Set(d, bandMinimum[j]), mine))));
        limit = hn::Max(limit, hn::IfThenElseZero(hn::RebindMask(d, hn::Lt(below, hn::Set(di, 15))), mine));
    }
    const V bound = hn::Set(d, hn::GetLane(hn::MaxOfLanes(d, limit)));
    BoundedCandidates result{};
    result.ordered = true;
    markAtOrBelow(distance, bound, result);
    return result;
}

inline int boundedCount(const BoundedCandidates& near) {
    int total = 0;
    for (int band = 0; band < 4; ++band) total += __builtin_popcountll(near.visitBits[band]);
    return total;
}

// The 15 nearest of the candidates `near` marks (ordered distances, at most
// kRankedMost of them) as the insertion of matchReference keeps them, without
// its branches: in visiting order, a candidate's place is the number of
// candidates nearer than it plus the number of those as near visited before
// it, and the places are those of a stable sort.
HWY_INLINE void rankNearest(const float (&distance)[16][16], const BoundedCandidates& near, std::uint32_t x,
                            std::uint32_t y, int W, std::uint32_t* out) {
    const D16 d;
    const hn::RebindToSigned<D16> di;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    alignas(64) float nearDistance[kRankedMost + 16];
    alignas(64) std::int32_t place[kRankedMost + 16];
    std::uint8_t offset[kRankedMost];  // 16 × oy + ox
    int count = 0;
    for (int band = 0; band < 4; ++band)
        for (std::uint64_t bits = near.visitBits[band]; bits != 0; bits &= bits - 1) {
            const int bit = __builtin_ctzll(bits);
            const int oy = 4 * band + (bit & 3), ox = bit >> 2;
            nearDistance[count] = distance[oy][ox];
            offset[count] = static_cast<std::uint8_t>(16 * oy + ox);
            ++count;
        }
    for (int k = count; k < count + N; ++k) nearDistance[k] = 0.0f;
    for (int i0 = 0; i0 < count; i0 += N) {
        const auto mine = hn::Load(d, nearDistance + i0);
        const auto lane = hn::Iota(di, i0);
        auto rank = hn::Zero(di);
        for (int j = 0; j < count; ++j) {
            const auto other = hn::Set(d, nearDistance[j]);
            const auto earlier = hn::RebindMask(d, hn::Lt(hn::Set(di, j), lane));
            const auto ahead = hn::Or(hn::Lt(other, mine), hn::And(earlier, hn::Eq(other, mine)));
            rank = hn::Sub(rank, hn::BitCast(di, hn::VecFromMask(d, ahead)));
        }
        hn::Store(rank, di, place + i0);
    }
    // The places are 0 to count − 1, each once.
    std::uint8_t byPlace[kRankedMost];
    for (int i = 0; i < count; ++i) byPlace[place[i]] = offset[i];
    out[0] = y * static_cast<std::uint32_t>(W) + x;
    for (int k = 0; k < kMatchesKept; ++k)
        out[1 + k] = (y + (byPlace[k] >> 4) - 8) * static_cast<std::uint32_t>(W) + (x + (byPlace[k] & 15) - 8);
}

HWY_INLINE void matchReference(const float* guide, int W, std::uint32_t x, std::uint32_t y, std::uint32_t* out) {
    alignas(64) float window[kWindow][kWindow];
    const float* origin = guide + static_cast<std::ptrdiff_t>(y - 8) * W + (x - 8);
    for (int i = 0; i < kWindow; ++i)
        std::memcpy(window[i], origin + static_cast<std::ptrdiff_t>(i) * W, sizeof window[i]);
    alignas(64) float distance[16][16];
    candidateDistances(window, distance);

    // The 15 nearest candidates, equal distances in visiting order: bands of
    // four rows, columns outer within a band. Kept as an insertion into a
    // sorted list would keep them, which is a stable sort's first 15.
    float bestDistance[kMatchesKept];
    std::uint32_t bestIndex[kMatchesKept];
    int count = 0;
    auto consider = [&](int ox, int oy) {
        const float dist = distance[oy][ox];
        if (count == kMatchesKept && !(bestDistance[kMatchesKept - 1] > dist)) return;
        int place = count;
        while (place > 0 && bestDistance[place - 1] > dist) --place;
        for (int k = std::min(count, kMatchesKept - 1); k > place; --k) {
            bestDistance[k] = bestDistance[k - 1];
            bestIndex[k] = bestIndex[k - 1];
        }
        bestDistance[place] = dist;
        bestIndex[place] = (y + oy - 8) * static_cast<std::uint32_t>(W) + (x + ox - 8);
        if (count < kMatchesKept) ++count;
    };

    // Most candidates are far: a bound on the 15th distance lets the list see
    // only those at or below it. Leaving out candidates that cannot be among
    // the 15 changes neither which 15 are kept nor their order, as long as
    // distances are ordered; a distance that is not a number visits all.
    BoundedCandidates near = nearCandidates(distance);
    if (!near.ordered) {
        for (int band = 0; band < 4; ++band)
            for (int ox = 0; ox < 16; ++ox)
                for (int oy = 4 * band; oy < 4 * band + 4; ++oy) consider(ox, oy);
    } else {
        if (boundedCount(near) > kRankedMost) near = bandCandidates(distance);
        if (boundedCount(near) <= kRankedMost) {
            rankNearest(distance, near, x, y, W, out);
            return;
        }
        for (int band = 0; band < 4; ++band) {
            // Bit 4 × ox + (oy − 4 × band): visiting order.
            for (std::uint64_t bits = near.visitBits[band]; bits != 0; bits &= bits - 1) {
                const int bit = __builtin_ctzll(bits);
                consider(bit >> 2, 4 * band + (bit & 3));
            }
        }
    }
    out[0] = y * static_cast<std::uint32_t>(W) + x;
    for (int k = 0; k < kMatchesKept; ++k) out[1 + k] = bestIndex[k];
}

// ---- Group filtering ----

template <class V>
HWY_INLINE void walshHadamard16(V* v) {
#pragma GCC unroll 16
    for (int h = 1; h < 16; h *= 2) {
#pragma GCC unroll 16
        for (int block = 0; block < 16; block += 2 * h) {
#pragma GCC unroll 16
            for (int m = 0; m < h; ++m) {
                const V a = v[block + m];
                const V b = v[block + h + m];
                v[block + m] = hn::Add(a, b);
                v[block + h + m] = hn::Sub(a, b);
            }
        }
    }
}

// Transforms across the group, hard-thresholds and transforms back, into
// `group`; block g of the group is at block[g]. Answers the coefficients some
// block of the group keeps (bit 8 × v + u); the others are +0 in every block.
HWY_INLINE std::uint64_t filterGroup(const std::uint32_t* match, const float* const* block, const float* threshold,
                                     float factor, float sigma, float* group) {
    const D16 d;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    using V = hn::Vec<D16>;
    const float lambda = factor * sigma * 4.0f * threshold[match[0]];
    const V lambdaSquared = hn::Set(d, lambda * lambda);
    const V sixteenth = hn::Set(d, 1.0f / 16.0f);
    std::uint64_t kept = 0;
    for (int chunk = 0; chunk < 64; chunk += N) {
        V v[16];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) v[g] = hn::LoadU(d, block[g] + chunk);
        walshHadamard16(v);
        auto any = hn::Gt(hn::Mul(v[0], v[0]), lambdaSquared);
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            const auto keep = hn::Gt(hn::Mul(v[g], v[g]), lambdaSquared);
            any = hn::Or(any, keep);
            v[g] = hn::IfThenElseZero(keep, v[g]);
        }
        const std::uint32_t lanes = maskBits(d, any);
        kept |= static_cast<std::uint64_t>(lanes) << chunk;
        if (lanes == 0) {
            // Every input of the second transform is +0, and so is every output.
            for (int g = 0; g < 16; ++g) hn::StoreU(hn::Zero(d), d, group + 64 * g + chunk);
            continue;
        }
        walshHadamard16(v);
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) hn::StoreU(hn::Mul(v[g], sixteenth), d, group + 64 * g + chunk);
    }
    return kept;
}

// ---- Inverse DCT ----

// The inverse of a block in place: along each coefficient row, then along each column.
HWY_INLINE void inverseBlock(float* block) {
    const D8 d;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    constexpr int kParts = 8 / N;
    using V = hn::Vec<D8>;
    V horizontal[8][kParts];
    for (int v = 0; v < 8; ++v)
        for (int p = 0; p < kParts; ++p) {
            V sum = hn::Zero(d);
#pragma GCC unroll 16
            for (int u = 0; u < 8; ++u)
                sum = hn::Add(sum, hn::Mul(hn::Set(d, block[8 * v + u]), hn::LoadU(d, DCTbasis[u] + N * p)));
            horizontal[v][p] = sum;
        }
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < kParts; ++p) {
            V sum = hn::Zero(d);
#pragma GCC unroll 16
            for (int v = 0; v < 8; ++v) sum = hn::Add(sum, hn::Mul(horizontal[v][p], hn::Set(d, DCTbasis[v][i])));
            hn::StoreU(sum, d, block + 8 * i + N * p);
        }
}

// The inverses of the 16 blocks of a group, of which only the coefficients
// marked in `kept` (bit 8 × v + u) can be non-zero. A coefficient that is +0
// adds ±0 to sums that start at +0, and such a sum is never −0, so leaving
// those terms out gives the same floats as inverseBlock. Most of a group's
// coefficients are thresholded away, in the same places for its 16 blocks.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
// Two blocks at once: block 2p in
// the lower half of each vector and block 2p + 1 in the upper, the same sums
// lane for lane. The eight pairs' row transforms run side by side, which
// keeps eight independent chains of additions in flight instead of one.
HWY_INLINE void inverseKeptGroup(float* group, std::uint64_t kept) {
    const hn::Full512<float> d;
    const hn::Full256<float> h;
    using V = hn::Vec<decltype(d)>;
    constexpr int kPairs = 8;
    alignas(64) float horizontal[8][kPairs][16];
    for (int v = 0; v < 8; ++v) {
        const unsigned row = static_cast<unsigned>(kept >> (8 * v)) & 0xFFu;
        if (row == 0) continue;
        V coefficients[kPairs], sum[kPairs];
#pragma GCC unroll 8
        for (int p = 0; p < kPairs; ++p) {
            coefficients[p] = hn::Combine(d, hn::LoadU(h, group + 64 * (2 * p + 1) + 8 * v),
                                          hn::LoadU(h, group + 64 * (2 * p) + 8 * v));
            sum[p] = hn::Zero(d);
        }
        for (unsigned bits = row; bits != 0; bits &= bits - 1) {
            const int u = __builtin_ctz(bits);
            const auto spread = hn::SetTableIndices(d, kPairTables.spread[u]);
            const V basis = hn::Load(d, kPairTables.basis[u]);
#pragma GCC unroll 8
            for (int p = 0; p < kPairs; ++p)
                sum[p] = hn::Add(sum[p], hn::Mul(hn::TableLookupLanes(coefficients[p], spread), basis));
        }
#pragma GCC unroll 8
        for (int p = 0; p < kPairs; ++p) hn::Store(sum[p], d, horizontal[v][p]);
    }
    for (int p = 0; p < kPairs; ++p) {
        V out[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) out[i] = hn::Zero(d);
        for (int v = 0; v < 8; ++v) {
            if (((kept >> (8 * v)) & 0xFFu) == 0) continue;
            const V row = hn::Load(d, horizontal[v][p]);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) out[i] = hn::Add(out[i], hn::Mul(row, hn::Set(d, DCTbasis[v][i])));
        }
        float* first = group + 64 * (2 * p);
        float* second = first + 64;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            hn::StoreU(hn::LowerHalf(h, out[i]), h, first + 8 * i);
            hn::StoreU(hn::UpperHalf(h, out[i]), h, second + 8 * i);
        }
    }
}
#else
// The blocks' row transforms run side by side, which keeps 16
// independent chains of additions in flight instead of one.
HWY_INLINE void inverseKeptGroup(float* group, std::uint64_t kept) {
    const D8 d;
    constexpr int N = static_cast<int>(hn::MaxLanes(d));
    constexpr int kParts = 8 / N;
    using V = hn::Vec<D8>;
    alignas(64) float horizontal[8][16][8];
    for (int v = 0; v < 8; ++v) {
        const unsigned row = static_cast<unsigned>(kept >> (8 * v)) & 0xFFu;
        if (row == 0) continue;
        for (int p = 0; p < kParts; ++p) {
            V sum[16];
#pragma GCC unroll 16
            for (int g = 0; g < 16; ++g) sum[g] = hn::Zero(d);
            for (unsigned bits = row; bits != 0; bits &= bits - 1) {
                const int u = __builtin_ctz(bits);
                const V basis = hn::LoadU(d, DCTbasis[u] + N * p);
#pragma GCC unroll 16
                for (int g = 0; g < 16; ++g)
                    sum[g] = hn::Add(sum[g], hn::Mul(hn::Set(d, group[64 * g + 8 * v + u]), basis));
            }
#pragma GCC unroll 16
            for (int g = 0; g < 16; ++g) hn::StoreU(sum[g], d, horizontal[v][g] + N * p);
        }
    }
    for (int g = 0; g < 16; ++g) {
        for (int p = 0; p < kParts; ++p) {
            V out[8];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) out[i] = hn::Zero(d);
            for (int v = 0; v < 8; ++v) {
                if (((kept >> (8 * v)) & 0xFFu) == 0) continue;
                const V row = hn::LoadU(d, horizontal[v][g] + N * p);
#pragma GCC unroll 8
                for (int i = 0; i < 8; ++i) out[i] = hn::Add(out[i], hn::Mul(row, hn::Set(d, DCTbasis[v][i])));
            }
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) hn::StoreU(out[i], d, group + 64 * g + 8 * i + N * p);
        }
    }
}
#endif

// The inverse of the 16 blocks of a group; `kept` as inverseKeptGroup's.
// With every coefficient kept, this is inverseBlock's sums in its order.
HWY_INLINE void inverseGroup(float* group, std::uint64_t kept) {
    if (__builtin_popcountll(kept) > kDenseInverse) kept = ~std::uint64_t{0};
    inverseKeptGroup(group, kept);
}

}  // namespace

void MatchListRow(const std::uint32_t* columns, std::uint32_t nCol, std::uint32_t y, const float* guide, int W,
                  std::uint32_t* matches) {
    for (std::uint32_t c = 0; c < nCol; ++c) matchReference(guide, W, columns[c], y, matches + 16 * c);
}

void FilterListRow(const std::uint32_t* matches, std::uint32_t nCol, const float* dct, const float* threshold,
                   float factor, float sigma, float* stack) {
    // A plane of coefficients holds patch m at 64 × m.
    for (std::uint32_t c = 0; c < nCol; ++c) {
        const std::uint32_t* match = matches + 16 * c;
        const float* block[16];
        for (int g = 0; g < 16; ++g) block[g] = dct + 64 * static_cast<std::size_t>(match[g]);
        filterGroup(match, block, threshold, factor, sigma, stack + 1024 * static_cast<std::size_t>(c));
    }
}

void InverseBlocks(float* blocks, std::uint32_t count) {
    for (std::uint32_t b = 0; b < count; ++b) inverseBlock(blocks + 64 * static_cast<std::size_t>(b));
}

// The filter and the inverse of each group at once, while its 16 blocks are in cache.
void FilterInverseListRow(const std::uint32_t* matches, std::uint32_t c0, std::uint32_t c1, const float* dct,
                          const CoefficientRing& ring, const float* threshold, float factor, float sigma,
                          float* stack) {
    // Where a group's blocks are in the ring, found once for the prefetch and the filter.
    const float* blocks[2][16];
    auto locate = [&](std::uint32_t c, const float** block) {
        const std::uint32_t* match = matches + 16 * c;
        for (int g = 0; g < 16; ++g) block[g] = dct + 64 * static_cast<std::size_t>(ring.index(match[g]));
    };
    if (c0 < c1) locate(c0, blocks[c0 & 1]);
    for (std::uint32_t c = c0; c < c1; ++c) {
        float* group = stack + 1024 * static_cast<std::size_t>(c);
        // The next group's 16 patches are scattered over the coefficient rows;
        // asking for them now hides most of their wait behind this group's work.
        if (c + 1 < c1) {
            const float** next = blocks[(c + 1) & 1];
            locate(c + 1, next);
            for (int g = 0; g < 16; ++g) {
                const char* block = reinterpret_cast<const char*>(next[g]);
                for (int line = 0; line < 256; line += 64) __builtin_prefetch(block + line);
            }
            // Its threshold too: references are five pixels apart, and a line holds 16 floats.
            __builtin_prefetch(threshold + matches[16 * (c + 1)]);
        }
        inverseGroup(group, filterGroup(matches + 16 * c, blocks[c & 1], threshold, factor, sigma, group));
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vx {

HWY_EXPORT(MatchListRow);
HWY_EXPORT(FilterInverseListRow);
HWY_EXPORT(FilterListRow);
HWY_EXPORT(InverseBlocks);

void matchListRow(const std::uint32_t* columns, std::uint32_t nCol, std::uint32_t y, const float* guide, int W,
                  std::uint32_t* matches) {
    HWY_DYNAMIC_DISPATCH(MatchListRow)(columns, nCol, y, guide, W, matches);
}

void filterInverseListRow(const std::uint32_t* matches, std::uint32_t c0, std::uint32_t c1, const float* dct,
                          const CoefficientRing& ring, const float* threshold, float factor, float sigma,
                          float* stack) {
    HWY_DYNAMIC_DISPATCH(FilterInverseListRow)(matches, c0, c1, dct, ring, threshold, factor, sigma, stack);
}

void filterListRow(const std::uint32_t* matches, std::uint32_t nCol, const float* dct, const float* threshold,
                   float factor, float sigma, float* stack) {
    HWY_DYNAMIC_DISPATCH(FilterListRow)(matches, nCol, dct, threshold, factor, sigma, stack);
}

void inverseBlocks(float* blocks, std::uint32_t count) { HWY_DYNAMIC_DISPATCH(InverseBlocks)(blocks, count); }

}  // namespace vx
#endif  // HWY_ONCE
