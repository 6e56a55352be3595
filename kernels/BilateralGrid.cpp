/*
 * Smooths grey planes through a coarse 3D grid over position and value, and builds stacks of
 * progressively smoother planes from colour images. A grid lives through a fixed sequence: init
 * sizes and zeroes it, splat adds the plane, blur turns the counts into a derivative along value,
 * and slice reads that back per pixel to shift its value. Splat and slice place a pixel through
 * the same gridPoint and forEachCorner, so they agree on cells and weights. Blur overwrites the
 * counts, so each plane needs a fresh grid. The split functions feed each level from the one
 * below.
 */
#include "kernels/BilateralGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kernels/GuidedFilter.h"
#include "kernels/TruncatedBilateralFilter.h"
#include "platform/Parallel.h"

namespace {

// Cells along one axis for roundf(quotient): 5 below 4, quotient + 1 up to limit − 1, else limit.
// Along x and y the quotient is also held to the plane's side (pixels), so a
// sigma below one pixel (or 0) gives one cell a pixel rather than empty cells.
int axisCells(float quotient, int limit, int pixels = 1 << 30) {
    if (!(quotient >= 0.0f)) return 5;  // negative or not a number
    // The limits apply before the conversion to int, so an infinite quotient (sigma 0) never
    // reaches it. A width of 1000 with sigma 50 gives 20, hence 21 cells; a quotient of 2 gives
    // the minimum of 5.
    const float x = std::round(std::fmin(std::fmin(quotient, float(pixels)), float(limit)));
    if (x < 4.0f) return 5;
    if (x <= float(limit - 1)) return int(x) + 1;
    return limit;
}

struct GridPoint {
    int xi, yi, zi;
    float fx, fy, fz;
    float L;
};

float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN reads as 0

// Splits a pixel's position into a base cell and the fractions towards the next one. Expects the
// spacings init stored in the grid, not the sigmas its caller passed.
GridPoint gridPoint(const dt_bilateral_t* b, int i, int j, float value) {
    GridPoint p;
    p.L = clampUnit(value);
    const float gx = std::clamp(float(i) * (1.0f / b->sigma_s), 0.0f, float(b->size_x - 1));
    const float gy = std::clamp(float(j) * (1.0f / b->sigma_s), 0.0f, float(b->size_y - 1));
    const float gz = std::clamp(p.L * (1.0f / b->sigma_r), 0.0f, float(b->size_z - 1));
    // The base cell stops at size − 2 so that its upper neighbour always exists. With 11 value
    // cells, a value of 1 lands at 10, giving zi = 9 and fz = 1, so the full weight goes to cell
    // 10.
    p.xi = std::min(int(std::floor(gx)), b->size_x - 2);
    p.yi = std::min(int(std::floor(gy)), b->size_y - 2);
    p.zi = std::min(int(std::floor(gz)), b->size_z - 2);
    p.fx = gx - float(p.xi);
    p.fy = gy - float(p.yi);
    p.fz = gz - float(p.zi);
    return p;
}

// Neighbours are 1 apart along x, size_x along y and size_x·size_y along z; the strides in
// dt_bilateral_blur must match this layout.
std::size_t cellIndex(const dt_bilateral_t* b, int x, int y, int z) {
    return std::size_t(x) + std::size_t(b->size_x) * (std::size_t(y) + std::size_t(b->size_y) * std::size_t(z));
}

// Calls fn with the index and trilinear weight of the eight cells around a point; the weights add
// up to 1. The bits of c choose the upper or lower side: c = 5 takes upper x, lower y and upper z.
template <class Fn>
void forEachCorner(const dt_bilateral_t* b, const GridPoint& p, Fn&& fn) {
    for (int c = 0; c < 8; ++c) {
        const int a = c & 1, bb = (c >> 1) & 1, cc = (c >> 2) & 1;
        const float w = (a ? p.fx : 1.0f - p.fx) * (bb ? p.fy : 1.0f - p.fy) * (cc ? p.fz : 1.0f - p.fz);
        fn(cellIndex(b, p.xi + a, p.yi + bb, p.zi + cc), w);
    }
}

// (1, 4, 6, 4, 1)/16 along a line of n cells `stride` apart; cells outside count as 0.
void blurLine(float* line, int n, std::size_t stride, std::vector<float>& scratch) {
    // The line is overwritten in place, so the sums read from a copy. Weights are not renormalised
    // at the ends: a line of ones becomes 0.6875 in its first cell.
    scratch.resize(std::size_t(n));
    for (int k = 0; k < n; ++k) scratch[std::size_t(k)] = line[std::size_t(k) * stride];
    auto at = [&](int k) { return k >= 0 && k < n ? scratch[std::size_t(k)] : 0.0f; };
    for (int k = 0; k < n; ++k)
        line[std::size_t(k) * stride] =
            0.0625f * at(k - 2) + 0.25f * at(k - 1) + 0.375f * at(k) + 0.25f * at(k + 1) + 0.0625f * at(k + 2);
}

// 0.25·(b[k+1] − b[k−1]) + 0.125·(b[k+2] − b[k−2]) along the value axis.
void derivativeLine(float* line, int n, std::size_t stride, std::vector<float>& scratch) {
    // Needs the copy for the same reason as blurLine. Away from the ends, a line rising by 1 a
    // cell yields 0.25·2 + 0.125·4 = 1.
    scratch.resize(std::size_t(n));
    for (int k = 0; k < n; ++k) scratch[std::size_t(k)] = line[std::size_t(k) * stride];
    auto at = [&](int k) { return k >= 0 && k < n ? scratch[std::size_t(k)] : 0.0f; };
    for (int k = 0; k < n; ++k)
        line[std::size_t(k) * stride] = 0.25f * (at(k + 1) - at(k - 1)) + 0.125f * (at(k + 2) - at(k - 2));
}

template <bool ToOutput>
void sliceRows(const dt_bilateral_t* b, const float* in, float* out, float detail) {
    // A negative detail makes this factor positive, which moves values towards the locally common
    // ones; a positive detail moves them away. With sigma_r 0.1, detail −1 and a flat area adding
    // 100 to one value cell, the cell below it holds a derivative of 25, so a pixel there rises by
    // 0.004·25 = 0.1, exactly one cell.
    const float norm = b->sigma_r * detail * -0.04f;
    vx::parallelRows(std::size_t(b->height), [&](std::size_t j) {
        for (int i = 0; i < b->width; ++i) {
            const std::size_t index = j * std::size_t(b->width) + std::size_t(i);
            const GridPoint p = gridPoint(b, i, int(j), in[index]);
            float g = 0.0f;
            forEachCorner(b, p, [&](std::size_t cell, float w) { g += w * b->buf[cell]; });
            const float base = ToOutput ? out[index] : p.L;
            out[index] = std::max(0.0f, base + norm * g);
        }
    });
}

}  // namespace

dt_bilateral_t* dt_bilateral_init(int width, int height, float sigma_s, float sigma_r) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* b = new (std::nothrow) dt_bilateral_t{};
    if (!b) return nullptr;
    b->size_x = axisCells(float(width) / sigma_s, 901, width);
    b->size_y = axisCells(float(height) / sigma_s, 901, height);
    b->size_z = axisCells(1.0f / sigma_r, 51);
    b->width = width;
    b->height = height;
    // The spacing is recomputed from the rounded cell counts, and the larger of the two axes wins
    // so that both fit. A 1000 × 100 plane with sigma 50 gets 21 × 5 cells and max(25, 50) = 50.
    // At least 5 cells an axis keeps the divisors above zero.
    b->sigma_s = std::max(float(height) / float(b->size_y - 1), float(width) / float(b->size_x - 1));
    b->sigma_r = 1.0f / float(b->size_z - 1);
    const std::size_t cells = std::size_t(b->size_x) * std::size_t(b->size_y) * std::size_t(b->size_z);
    // aligned_alloc wants a size that is a multiple of the alignment: 125 cells take 500 bytes,
    // rounded up to 512.
    b->buf = static_cast<float*>(std::aligned_alloc(16, ((cells * sizeof(float) + 15) / 16) * 16));
    if (!b->buf) {
        delete b;
        return nullptr;
    }
    std::memset(b->buf, 0, cells * sizeof(float));
    return b;
}

void dt_bilateral_splat(dt_bilateral_t* b, const float* in) {
    // A cell covers about sigma_s × sigma_s pixels, so dividing by that area makes a full cell
    // column total about 100 whatever the spacing.
    const float contribution = 100.0f / (b->sigma_s * b->sigma_s);
    for (int j = 0; j < b->height; ++j)
        for (int i = 0; i < b->width; ++i) {
            const GridPoint p = gridPoint(b, i, j, in[std::size_t(j) * std::size_t(b->width) + std::size_t(i)]);
            forEachCorner(b, p, [&](std::size_t cell, float w) { b->buf[cell] += contribution * w; });
        }
}

void dt_bilateral_blur(dt_bilateral_t* b) {
    const int sx = b->size_x, sy = b->size_y, sz = b->size_z;
    // Value slices do not overlap, so they can run at once; each task has its own scratch.
    vx::parallelRows(std::size_t(sz), [&](std::size_t z) {
        std::vector<float> scratch;
        for (int y = 0; y < sy; ++y) blurLine(b->buf + cellIndex(b, 0, y, int(z)), sx, 1, scratch);
    });
    vx::parallelRows(std::size_t(sz), [&](std::size_t z) {
        std::vector<float> scratch;
        for (int x = 0; x < sx; ++x) blurLine(b->buf + cellIndex(b, x, 0, int(z)), sy, std::size_t(sx), scratch);
    });
    // Lines along the value axis cross every slice, so this pass is divided by x and runs after
    // both smoothing passes.
    vx::parallelRows(std::size_t(sx), [&](std::size_t x) {
        std::vector<float> scratch;
        for (int y = 0; y < sy; ++y)
            derivativeLine(b->buf + cellIndex(b, int(x), y, 0), sz, std::size_t(sx) * std::size_t(sy), scratch);
    });
}

void dt_bilateral_slice(const dt_bilateral_t* b, const float* in, float* out, float detail) {
    sliceRows<false>(b, in, out, detail);
}

void dt_bilateral_slice_to_output(const dt_bilateral_t* b, const float* in, float* out, float detail) {
    sliceRows<true>(b, in, out, detail);
}

void dt_bilateral_free(dt_bilateral_t* b) {
    if (!b) return;
    std::free(b->buf);
    delete b;
}

std::size_t dt_bilateral_memory_use(int width, int height, float sigma_s, float sigma_r) {
    const std::size_t x = std::size_t(axisCells(float(width) / sigma_s, 901, width));
    const std::size_t y = std::size_t(axisCells(float(height) / sigma_s, 901, height));
    const std::size_t z = std::size_t(axisCells(100.0f / sigma_r, 51));
    return x * y * z * sizeof(float);
}

std::size_t dt_bilateral_singlebuffer_size(int width, int height, float sigma_s, float sigma_r) {
    return dt_bilateral_memory_use(width, height, sigma_s, sigma_r);
}

extern "C" {

void dt_bilateral_gray(const float* in, float* out, int width, int height, float sigma_s, float sigma_r) {
    if (width <= 0 || height <= 0) return;
    dt_bilateral_t* b = dt_bilateral_init(width, height, sigma_s, sigma_r);
    if (!b) {
        // memcpy must not be given overlapping buffers, hence the check for in-place use.
        if (out != in) std::memcpy(out, in, std::size_t(width) * std::size_t(height) * sizeof(float));
        return;
    }
    dt_bilateral_splat(b, in);
    dt_bilateral_blur(b);
    dt_bilateral_slice(b, in, out, -1.0f);
    dt_bilateral_free(b);
}

// A level 0 supplied by the caller is used as it is and the pixels are not read. Entry 0 of
// spatial and range is unused. When an allocation fails, the function returns with the remaining
// levels untouched, so null entries may be left.
void split_color_image_to_gray_details(const std::uint8_t* pixels, float** details, const float* spatial,
                                       const float* range, int count, int width, int height, int flag) {
    if (count <= 0 || width <= 0 || height <= 0) return;
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    if (!details[0]) {
        details[0] = static_cast<float*>(std::malloc(pixelCount * sizeof(float)));
        if (!details[0]) return;
        float* level = details[0];
        const std::size_t bandRows = std::size_t(height) / 16;
        vx::parallelRows(16, [&](std::size_t band) {
            const std::size_t first = band * bandRows * std::size_t(width);
            // The last band also takes the rows left over: with 100 rows, bands 0 to 14 take 6
            // each and band 15 takes 10. Below 16 rows it does all the work.
            const std::size_t end = band == 15 ? pixelCount : (band + 1) * bandRows * std::size_t(width);
            for (std::size_t i = first; i < end; ++i) {
                const std::uint8_t* p = pixels + i * 4;
                level[i] = (0.299f * float(p[1]) + 0.587f * float(p[2]) + 0.114f * float(p[3])) * 0.003921569f;
            }
        });
    }
    for (int k = 1; k < count; ++k) {
        if (!details[k]) details[k] = static_cast<float*>(std::malloc(pixelCount * sizeof(float)));
        if (!details[k]) return;
        if (flag) dt_bilateral_gray(details[k - 1], details[k], width, height, spatial[k], range[k]);
        else truncated_kernel_bf_gray(details[k - 1], details[k], width, height, spatial[k], range[k]);
    }
}

void split_color_image_to_gray_details_f(const float* pixels, float** details, const float* spatial,
                                         const float* range, int count, int width, int height) {
    if (count <= 0 || width <= 0 || height <= 0) return;
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    if (!details[0]) {
        details[0] = static_cast<float*>(std::malloc(pixelCount * sizeof(float)));
        if (!details[0]) return;
        float* level = details[0];
        vx::parallelRows(std::size_t(height), [&](std::size_t y) {
            for (std::size_t i = y * std::size_t(width); i < (y + 1) * std::size_t(width); ++i) {
                const float* p = pixels + i * 4;
                level[i] = 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3];
            }
        });
    }
    for (int k = 1; k < count; ++k) {
        // A level already present is kept even if the one below it was just computed; pass null to
        // have it rebuilt.
        if (details[k]) continue;
        details[k] = static_cast<float*>(std::malloc(pixelCount * sizeof(float)));
        if (!details[k]) return;
        std::printf("spatial: %f range: %f\n", double(spatial[k]), double(range[k]));
        guided_filter_gray(details[k - 1], details[k], std::uint64_t(width), std::uint64_t(height), spatial[k] * 2.5f,
                           range[k] * 0.5f);
    }
}

void filter_histogram(int* values, int count, float fraction) {
    if (count <= 0) return;
    const float reach = std::ceil(fraction * float(count));
    // A window needs at least one element: smaller fractions count as one.
    const int c = reach >= 1.0f ? int(std::fmin(reach, float(count))) : 1;
    // Medians come from this copy, since values already holds results for earlier elements. With
    // count 10 and c = 2, element 5 sorts elements 3 to 6 and takes the third smallest, while
    // element 0 takes the larger of the first two.
    const std::vector<int> original(values, values + count);
    std::vector<int> window;
    for (int i = 0; i < count; ++i) {
        const int first = std::max(0, i - c), end = std::min(i + c, count);
        window.assign(original.begin() + first, original.begin() + end);
        std::sort(window.begin(), window.end());
        values[i] = window[window.size() / 2];
    }
}

}  // extern "C"

void ZR_MultiplyVectorF(float* values, std::size_t count, float factor) {
    std::size_t i = 0;
    // Written as i + 4 <= count because count − 4 would wrap around for counts below 4. Ten values
    // go as two groups of four, then two singly.
    for (; i + 4 <= count; i += 4) {
        values[i] *= factor;
        values[i + 1] *= factor;
        values[i + 2] *= factor;
        values[i + 3] *= factor;
    }
    for (; i < count; ++i) values[i] *= factor;
}
