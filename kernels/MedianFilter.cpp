/*
 * Finds square-window medians by counting instead of sorting: column histograms slide down the
 * image, a window histogram slides along the row, and the median is read off a running sum.
 * Histograms have two levels, coarse by the high four bits of a value and fine by the low four,
 * and a fine part is brought up to date only when the median falls into it. The image is cut into
 * overlapping vertical stripes and into row bands. Each stripe and band pair is one task with its
 * own histograms and its own part of the output.
 */
#include "kernels/MedianFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Parallel.h"

namespace {

constexpr unsigned long kHistogramBytes = 544;  // 16 coarse + 256 fine 16-bit counts
// Each band first counts 2r + 1 rows afresh, so shorter bands give more tasks but repeat more of
// that work.
constexpr int kBandRows = 64;

using Count = std::uint16_t;

struct Stripe {
    int start, columns;
    bool padLeft, padRight;
};

// With r = 127 a window holds 255² = 65025 samples, which a 16-bit count still takes; r = 128
// would give 66049 and wrap.
int clampRadius(int r, int width, int height) {
    return std::max(0, std::min({r, (width - 1) / 2, (height - 1) / 2, 127}));
}

// Neighbouring stripes overlap by 2r columns, as r columns at an inner edge serve only as context.
// For width 1000, r 10 and 524288 bytes, 963 histograms fit, which makes 2 stripes of 510 columns
// starting at 0 and 490; the first writes columns 0 to 499, the second 500 to 999.
std::vector<Stripe> stripePlan(int width, int r, unsigned long memsize) {
    unsigned long histograms = memsize / kHistogramBytes;
    // Keeps the unsigned subtraction below from reaching zero or wrapping.
    if (histograms <= static_cast<unsigned long>(2 * r)) histograms = static_cast<unsigned long>(2 * r + 2);
    const int stripes = int(std::ceil(double(width - 2 * r) / double(histograms - static_cast<unsigned long>(2 * r))));
    const int stripeSize = int(std::ceil(double(width + stripes * 2 * r - 2 * r) / double(stripes)));
    std::vector<Stripe> plan;
    for (int i = 0; i < width; i += stripeSize - 2 * r) {
        int columns = stripeSize;
        // A remainder too narrow for a full window of 2r + 1 columns joins this stripe.
        if (i + stripeSize - 2 * r >= width || width - (i + stripeSize - 2 * r) < 2 * r + 1) columns = width - i;
        plan.push_back({i, columns, i == 0, columns == width - i});
        if (columns == width - i) break;
    }
    return plan;
}

inline void add16(Count* y, const Count* x) {
    for (int k = 0; k < 16; ++k) y[k] = Count(y[k] + x[k]);
}
inline void sub16(Count* y, const Count* x) {
    for (int k = 0; k < 16; ++k) y[k] = Count(y[k] - x[k]);
}
inline void muladd16(Count* y, const Count* x, int times) {
    for (int k = 0; k < 16; ++k) y[k] = Count(y[k] + times * x[k]);
}

// One stripe of n columns over rows rowBegin..rowEnd − 1 of an image m rows high.
void medianStripe(const unsigned char* src, unsigned char* dst, int n, int m, int srcStep, int dstStep, int r, int cn,
                  bool padLeft, bool padRight, int rowBegin, int rowEnd) {
    std::vector<Count> coarse(std::size_t(n) * std::size_t(cn) * 16, 0);
    std::vector<Count> fine(std::size_t(n) * std::size_t(cn) * 256, 0);
    auto coarseOf = [&](int c, int j) { return &coarse[16 * (std::size_t(n) * std::size_t(c) + std::size_t(j))]; };
    auto fineOf = [&](int c, int k, int j) {
        return &fine[16 * (std::size_t(n) * (16 * std::size_t(c) + std::size_t(k)) + std::size_t(j))];
    };
    auto row = [&](int y) { return src + std::ptrdiff_t(std::clamp(y, 0, m - 1)) * srcStep; };
    // Adds or removes one image row in the column histograms. Rows outside the image are clamped,
    // so a border row is counted several times and later removed as often.
    auto addRow = [&](int y, int delta) {
        const unsigned char* p = row(y);
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < cn; ++c) {
                const unsigned v = p[cn * j + c];
                Count& cc = coarseOf(c, j)[v >> 4];
                Count& ff = fineOf(c, int(v >> 4), j)[v & 0xF];
                cc = Count(cc + delta);
                ff = Count(ff + delta);
            }
    };
    // The window of the row before rowBegin: rows rowBegin − r − 1 .. rowBegin + r − 1.
    for (int y = rowBegin - r - 1; y <= rowBegin + r - 1; ++y) addRow(y, 1);

    // The median is the first value whose running count exceeds t: for r = 1 there are 9 samples,
    // t is 4, and the fifth smallest is taken.
    const int t = 2 * r * r + 2 * r;
    const int firstColumn = padLeft ? 0 : r, endColumn = padRight ? n : n - r;
    struct Kernel {
        alignas(16) Count coarse[16];
        alignas(16) Count fine[16][16];
    } H;
    // luc[k] is one past the last column counted in H.fine[k], which covers the 2r + 1 columns
    // before it, clamped to the stripe.
    int luc[16];
    for (int i = rowBegin; i < rowEnd; ++i) {
        addRow(i - r - 1, -1);
        addRow(i + r, 1);
        unsigned char* out = dst + std::ptrdiff_t(i) * dstStep;
        for (int c = 0; c < cn; ++c) {
            std::memset(&H, 0, sizeof H);
            for (int& v : luc) v = 0;
            // Leaves the window one column short, since the loop below begins by adding column j +
            // r. At the left border r copies of column 0 stand in for the missing columns.
            if (padLeft) muladd16(H.coarse, coarseOf(c, 0), r);
            for (int j = 0; j < (padLeft ? r : 2 * r); ++j) add16(H.coarse, coarseOf(c, j));
            // Matches luc[k] = 0: a window wholly left of the image is 2r + 1 copies of column 0.
            for (int k = 0; k < 16; ++k) muladd16(H.fine[k], fineOf(c, k, 0), 2 * r + 1);

            for (int j = firstColumn; j < endColumn; ++j) {
                add16(H.coarse, coarseOf(c, std::min(j + r, n - 1)));
                int sum = 0, k = 0;
                for (; k < 16; ++k) {
                    sum += H.coarse[k];
                    if (sum > t) {
                        sum -= H.coarse[k];
                        break;
                    }
                }
                if (k == 16) k = 15;  // cannot happen: the coarse counts sum to (2r + 1)²
                // None of the counted columns is still in the window, so the fine part is built
                // afresh instead of slid.
                if (luc[k] <= j - r) {
                    std::memset(H.fine[k], 0, sizeof H.fine[k]);
                    for (luc[k] = j - r; luc[k] < std::min(j + r + 1, n); ++luc[k]) add16(H.fine[k], fineOf(c, k, luc[k]));
                    if (luc[k] < j + r + 1) {
                        muladd16(H.fine[k], fineOf(c, k, n - 1), j + r + 1 - n);
                        luc[k] = j + r + 1;
                    }
                } else {
                    for (; luc[k] < j + r + 1; ++luc[k]) {
                        sub16(H.fine[k], fineOf(c, k, std::max(luc[k] - 2 * r - 1, 0)));
                        add16(H.fine[k], fineOf(c, k, std::min(luc[k], n - 1)));
                    }
                }
                // The leftmost column leaves only after the coarse sum was taken. sum already
                // excludes bin k, so the fine scan goes on from the samples below it.
                sub16(H.coarse, coarseOf(c, std::max(j - r, 0)));
                int b = 0;
                for (; b < 16; ++b) {
                    sum += H.fine[k][b];
                    if (sum > t) break;
                }
                out[cn * j + c] = (unsigned char)(16 * k + std::min(b, 15));
            }
        }
    }
}

}  // namespace

int ctmfStripeStarts(int width, int r, unsigned long memsize, int* starts, int maxStarts) {
    if (width <= 0) return 0;
    // The height is not known here, so only the width limits the radius; for a low image ctmf may
    // use a smaller one.
    const auto plan = stripePlan(width, std::clamp(r, 0, std::min((width - 1) / 2, 127)), memsize);
    const int count = int(plan.size());
    for (int i = 0; i < std::min(count, maxStarts); ++i) starts[i] = plan[std::size_t(i)].start;
    return count;
}

void ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step, int dst_step, int r,
          int cn, unsigned long memsize) {
    if (width <= 0 || height <= 0) return;
    // A negative step passes and addresses the rows upwards in memory.
    if (!src || !dst || src_step == 0 || dst_step == 0 || cn < 1 || cn > 4) return;
    r = clampRadius(r, width, height);
    if (r == 0) {
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + std::ptrdiff_t(y) * dst_step, src + std::ptrdiff_t(y) * src_step, std::size_t(width) * std::size_t(cn));
        return;
    }
    const auto plan = stripePlan(width, r, memsize);
    const int bands = (height + kBandRows - 1) / kBandRows;
    vx::parallelRows(plan.size() * std::size_t(bands), [&](std::size_t task) {
        const Stripe& s = plan[task % plan.size()];
        const int band = int(task / plan.size());
        medianStripe(src + std::ptrdiff_t(cn) * s.start, dst + std::ptrdiff_t(cn) * s.start, s.columns, height, src_step,
                     dst_step, r, cn, s.padLeft, s.padRight, band * kBandRows, std::min(height, (band + 1) * kBandRows));
    });
}

void ZRFX_MedianFilterARGB8(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height,
                            std::int32_t radius) {
    ctmf(src, dst, width, height, 4 * width, 4 * width, radius, 4, 524288);
}

void ZRFX_MedianFilter8(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height,
                        std::int32_t radius) {
    ctmf(src, dst, width, height, width, width, radius, 1, 524288);
}
