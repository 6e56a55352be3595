/*
 * Smooths noise by filtering groups of similar 8 × 8 colour blocks together. For each pixel,
 * denoiseInBands measures the blocks at fixed offsets around it, lets selectGroup pick the
 * nearest, transforms them within each block and then across the group, zeroes small coefficients
 * and transforms back. The results are added, weighted by similarity, into one accumulator for the
 * whole image. dst is written only in the last loop, after all blocks have been read, so it may be
 * the same buffer as src.
 */
#include "kernels/JointBlockDenoise.h"

#include "kernels/DctTransforms.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kN = 16;             // largest group
constexpr std::size_t kCap = 256;  // candidate list capacity
// Stored channel after channel: the sample of channel c, row r, column k is at c × 64 + r × 8 + k.
constexpr int kBlockFloats = 192;  // three 8 × 8 blocks
// 0 is left out, so a block is never its own candidate. The offsets allow at most 6 × 6 = 36
// candidates, well under kCap.
constexpr int kOffsets[6] = {-8, -5, -2, 1, 4, 7};

void copyColour(const float* src, float* dst, std::size_t count) {
    if (src == dst) return;
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 1; c < 4; ++c) dst[4 * i + c] = src[4 * i + c];
}

}  // namespace

// count must be a power of two. Nothing is scaled, so running it twice multiplies the input by
// count: 1, 2, 3, 4 becomes 10, −2, −4, 0 and then 4, 8, 12, 16. The caller divides that factor
// out.
void fwht_non_seq_non_norm(float* v, int count) {
    for (int h = 1; h < count; h *= 2)
        for (int b = 0; b < count; b += 2 * h)
            for (int j = b; j < b + h; ++j) {
                const float a = v[j], c = v[j + h];
                v[j] = a + c;
                // Equals a − c in exact arithmetic but can round differently: in single precision
                // a = 1 and c = 2²⁴ give −16777216 here, while a − c gives −16777215. Shortening
                // it would change results.
                v[j + h] = (a + c) - c - c;
            }
}

// The table's rows are orthonormal, so the inverse is the transposed table, and flag −1 just swaps
// the two indices. The sums go through a local array, which allows source and destination to be
// the same; DCT2D16x16 relies on that.
void DCT1D16(const float* source, float* destination, int flag) {
    static const auto table = [] {
        std::vector<float> B(256);
        for (int k = 0; k < 16; ++k)
            for (int n = 0; n < 16; ++n)
                B[std::size_t(k * 16 + n)] = float((k == 0 ? 0.25 : std::sqrt(2.0 / 16.0)) *
                                                   std::cos(M_PI * (2 * n + 1) * k / 32.0));
        return B;
    }();
    if (flag != 1 && flag != -1) {
        std::printf("Error: DCT1D flag should be 1 (forward) or -1 (inverse). \n");
        return;
    }
    float out[16];
    for (int i = 0; i < 16; ++i) {
        float sum = 0;
        for (int j = 0; j < 16; ++j)
            sum += flag == 1 ? source[j] * table[std::size_t(i * 16 + j)] : source[j] * table[std::size_t(j * 16 + i)];
        out[i] = sum;
    }
    std::copy(out, out + 16, destination);
}

void DCT2D16x16(float* block, int flag) {
    float tmp[256], t[256];
    for (int r = 0; r < 16; ++r) {
        // Filled beforehand because DCT1D16 writes nothing for a bad flag; the block then comes
        // out unchanged.
        std::copy(block + 16 * r, block + 16 * r + 16, tmp + 16 * r);
        DCT1D16(block + 16 * r, tmp + 16 * r, flag);
    }
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) t[c * 16 + r] = tmp[r * 16 + c];
    for (int r = 0; r < 16; ++r) DCT1D16(t + 16 * r, t + 16 * r, flag);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) block[c * 16 + r] = t[r * 16 + c];
}

namespace vx::fbm3d {

// out needs room for 36 records. Their distances are set later by the caller.
std::size_t candidates(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, dist_t* out) {
    std::size_t n = 0;
    for (const int dy : kOffsets)
        for (const int dx : kOffsets) {
            const std::int32_t cx = x + dx, cy = y + dy;
            if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
            out[n++] = {cx, cy, 0.f};
        }
    return n;
}

// The next power of two, as the transform across the group needs: 5 records give 8, and 9 or more
// give 16.
int groupSize(std::size_t records) {
    const std::size_t m = std::min<std::size_t>(records, kN);
    int nn = 2;
    while (std::size_t(nn) < m) nn *= 2;
    return nn;
}

int selectGroup(dist_t* records, std::size_t& count) {
    // Expects at least one record and room for 16. Missing places are filled with copies of the
    // first candidate, not the nearest: a corner pixel of a large image has 9 candidates, so 7
    // copies are added.
    if (count < 2) records[count++] = records[0];
    const int nn = groupSize(count);
    assert(nn <= kN && "NN <= N");
    while (count < std::size_t(nn)) records[count++] = records[0];
    auto less = [](const dist_t& a, const dist_t& b) { return a.distance < b.distance; };
    // The first nn records form a heap with the farthest in front. A nearer record from the rest
    // replaces that one, and the final sort leaves the group ordered nearest first.
    std::make_heap(records, records + nn, less);
    for (std::size_t i = std::size_t(nn); i < count; ++i)
        if (records[i].distance < records[0].distance) {
            std::pop_heap(records, records + nn, less);
            records[nn - 1] = records[i];
            std::push_heap(records, records + nn, less);
        }
    std::sort_heap(records, records + nn, less);
    return nn;
}

}  // namespace vx::fbm3d

void fbm3d_denoise(const float* src, float* dst, std::int32_t width, std::int32_t height, float threshold) {
    std::cout << "fbm3d:[" << width << "x" << height << "] amount:" << threshold << std::endl;
    // Width is raised to at least 1 because the division below comes before denoiseInBands rejects
    // empty images.
    const std::size_t rowBytes = std::size_t(std::max(width, 1)) * kBlockFloats * sizeof(float);
    vx::fbm3d::denoiseInBands(src, dst, width, height, threshold,
                              std::max<std::size_t>(16, vx::fbm3d::kBlockStoreBudget / rowBytes));
}

void vx::fbm3d::denoiseInBands(const float* src, float* dst, std::int32_t width, std::int32_t height,
                               float threshold, std::size_t bandRows) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    const std::size_t W = std::size_t(width), H = std::size_t(height), n = W * H;
    // From 3 pixels up, each position has a neighbour at +1 or −2 inside the image, so there is
    // always a candidate. At width 2, x = 1 would have none.
    if (width < 3 || height < 3) {
        copyColour(src, dst, n);
        return;
    }
    // Bands of reference rows share one block store covering the rows their
    // candidates reach (8 above, 7 below), so the result does not depend on
    // the band height.
    const std::size_t band = std::max<std::size_t>(1, bandRows);
    std::vector<float> accumulator, store;
    try {
        accumulator.assign(n * 4, 0.f);
        store.resize(std::min(H, band + 15) * W * kBlockFloats);
    } catch (const std::bad_alloc&) {
        copyColour(src, dst, n);
        return;
    }
    auto clampX = [&](std::int64_t v) { return std::size_t(std::clamp<std::int64_t>(v, 0, width - 1)); };
    auto clampY = [&](std::int64_t v) { return std::size_t(std::clamp<std::int64_t>(v, 0, height - 1)); };

    dist_t records[kCap];
    std::vector<float> group(std::size_t(kN) * kBlockFloats);
    for (std::size_t y0 = 0; y0 < H; y0 += band) {
        const std::size_t y1 = std::min(H, y0 + band);
        // At most band + 15 rows, the size store was given. Rows shared by two bands are built
        // again for each.
        const std::size_t s0 = y0 >= 8 ? y0 - 8 : 0, s1 = std::min(H, y1 + 7);
        for (std::size_t sy = s0; sy < s1; ++sy)
            for (std::size_t sx = 0; sx < W; ++sx) {
                float* block = store.data() + ((sy - s0) * W + sx) * kBlockFloats;
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 8; ++r)
                        for (int k = 0; k < 8; ++k) {
                            // A block spans 4 pixels before its centre to 3 after; beyond the
                            // border the edge pixel repeats.
                            const std::size_t px = clampY(std::int64_t(sy) - 4 + r) * W + clampX(std::int64_t(sx) - 4 + k);
                            block[c * 64 + r * 8 + k] = src[4 * px + 1 + std::size_t(c)];
                        }
            }
        auto blockAt = [&](std::int32_t x, std::int32_t y) {
            return store.data() + ((std::size_t(y) - s0) * W + std::size_t(x)) * kBlockFloats;
        };
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = 0; x < W; ++x) {
                std::size_t count = vx::fbm3d::candidates(std::int32_t(x), std::int32_t(y), width, height, records);
                assert(count < kCap && "distsSize < distsCap");
                const float* reference = blockAt(std::int32_t(x), std::int32_t(y));
                for (std::size_t i = 0; i < count; ++i) {
                    const float* b = blockAt(records[i].x, records[i].y);
                    float sum = 0;
                    for (int k = 0; k < 64; ++k) {
                        const float dr = b[k] - reference[k], dg = b[64 + k] - reference[64 + k],
                                    db = b[128 + k] - reference[128 + k];
                        sum += dr * dr + dg * dg + db * db;
                    }
                    // The factor is 1 / 64, giving a mean per pixel summed over three colours. A
                    // difference of 0.1 in every sample gives 0.03 and so a weight of 0.97 below.
                    records[i].distance = sum * 0.015625f;
                }
                if (count == 0) continue;
                const int nn = vx::fbm3d::selectGroup(records, count);
                // Works on copies, since the stored blocks serve other reference pixels too.
                for (int g = 0; g < nn; ++g) {
                    std::copy_n(blockAt(records[g].x, records[g].y), kBlockFloats,
                                group.data() + std::size_t(g) * kBlockFloats);
                    for (int c = 0; c < 3; ++c) DCT2D8x8(group.data() + std::size_t(g) * kBlockFloats + c * 64, 1);
                }
                float vec[kN];
                const float inverse = 1.f / float(nn);
                for (int pos = 0; pos < kBlockFloats; ++pos) {
                    for (int g = 0; g < nn; ++g) vec[g] = group[std::size_t(g) * kBlockFloats + std::size_t(pos)];
                    fwht_non_seq_non_norm(vec, nn);
                    // The coefficients are still unscaled, so the threshold bites differently by
                    // group size: 16 equal values of 0.1 give one coefficient of 1.6 and zeros
                    // elsewhere. That first coefficient can be zeroed as well.
                    for (int g = 0; g < nn; ++g)
                        if (std::fabs(vec[g]) < threshold) vec[g] = 0.f;
                    fwht_non_seq_non_norm(vec, nn);
                    for (int g = 0; g < nn; ++g) group[std::size_t(g) * kBlockFloats + std::size_t(pos)] = vec[g] * inverse;
                }
                for (int g = 0; g < nn; ++g) {
                    float* member = group.data() + std::size_t(g) * kBlockFloats;
                    for (int c = 0; c < 3; ++c) DCT2D8x8(member + c * 64, -1);
                    // A distance of 1 or more would give a weight of 0 or below.
                    const float w = std::max(0.f, 1.f - records[g].distance);
                    if (w == 0.f) continue;
                    for (int r = 0; r < 8; ++r) {
                        const std::int64_t py = std::int64_t(records[g].y) - 4 + r;
                        // Samples outside the image were only repeated edge pixels and have no
                        // place in the accumulator.
                        if (py < 0 || py >= height) continue;
                        for (int k = 0; k < 8; ++k) {
                            const std::int64_t px = std::int64_t(records[g].x) - 4 + k;
                            if (px < 0 || px >= width) continue;
                            float* acc = accumulator.data() + 4 * (std::size_t(py) * W + std::size_t(px));
                            acc[0] += member[r * 8 + k] * w;
                            acc[1] += member[64 + r * 8 + k] * w;
                            acc[2] += member[128 + r * 8 + k] * w;
                            acc[3] += w;
                        }
                    }
                }
            }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float* acc = accumulator.data() + 4 * i;
        // The weight sum is 0 where no group gave the pixel a positive weight; it then keeps its
        // source colour.
        if (acc[3] > 0.f) {
            dst[4 * i + 1] = acc[0] / acc[3];
            dst[4 * i + 2] = acc[1] / acc[3];
            dst[4 * i + 3] = acc[2] / acc[3];
        } else {
            copyColour(src + 4 * i, dst + 4 * i, 1);
        }
    }
}
