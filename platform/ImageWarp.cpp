/*
 * Moves and resamples images of four floats a pixel, stored without padding between rows. Mirrors
 * and quarter turns copy whole pixels and so keep the values exactly. Scaling prepares Lanczos
 * weights for both axes once, then filters bands of rows, first across and then down; free
 * rotation works out cubic weights for each destination pixel it covers. Work is split by
 * destination row or band, so no two tasks write the same memory. The caller provides dst at its
 * full size and apart from src, since source pixels are still being read while others are written.
 */
#include "platform/ImageWarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vx {

namespace {

// Offsets below count floats, not bytes. The four lanes are treated alike, with no special role
// for alpha.
constexpr std::size_t kLanes = 4;

// There is no bounds check: callers keep x below w and y below h.
inline const float* pixel(const float* buf, std::size_t w, std::size_t x, std::size_t y) {
    return buf + (y * w + x) * kLanes;
}

inline void copyPixel(const float* from, float* to) { std::memcpy(to, from, kLanes * sizeof(float)); }

}  // namespace

void mirrorLeftRightARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst) {
    // With a width of 4, output column 0 takes source column 3. Writing into src itself would
    // overwrite pixels that the right half still needs.
    parallelRows(h, [&](std::size_t y) {
        float* out = dst + y * w * kLanes;
        for (std::size_t x = 0; x < w; ++x) copyPixel(pixel(src, w, w - 1 - x, y), out + x * kLanes);
    });
}

void mirrorTopBottomARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst) {
    parallelRows(h, [&](std::size_t y) {
        std::memcpy(dst + y * w * kLanes, pixel(src, w, 0, h - 1 - y), w * kLanes * sizeof(float));
    });
}

void rotate180ARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst) {
    // Reversing columns and rows in one pass equals the two mirrors done one after the other.
    parallelRows(h, [&](std::size_t y) {
        float* out = dst + y * w * kLanes;
        for (std::size_t x = 0; x < w; ++x) copyPixel(pixel(src, w, w - 1 - x, h - 1 - y), out + x * kLanes);
    });
}

// Output row r of a clockwise rotation is source column r read bottom to top.
void rotate90ClockwiseARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst) {
    // The output is h wide and w high, so its rows are h pixels apart. For a 3 x 2 source, output
    // row 0 holds source (0, 1) and then (0, 0), written as column, row.
    parallelRows(w, [&](std::size_t r) {
        float* out = dst + r * h * kLanes;
        for (std::size_t c = 0; c < h; ++c) copyPixel(pixel(src, w, r, h - 1 - c), out + c * kLanes);
    });
}

// Output row r of a counter-clockwise rotation is source column w-1-r read top to bottom.
void rotate90CounterClockwiseARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst) {
    // For a 3 x 2 source, output row 0 holds source (2, 0) and then (2, 1), written as column,
    // row.
    parallelRows(w, [&](std::size_t r) {
        float* out = dst + r * h * kLanes;
        for (std::size_t c = 0; c < h; ++c) copyPixel(pixel(src, w, w - 1 - r, c), out + c * kLanes);
    });
}

namespace {

// The formula is 0/0 at t = 0, where the limit is 1. It gives about 0.608 at 0.5, and 0 up to
// rounding at the other whole numbers, so an unscaled shift by whole pixels keeps practically one
// tap.
double lanczos3(double t) {
    t = std::fabs(t);
    if (t < 1e-12) return 1.0;
    if (t >= 3.0) return 0.0;
    const double pt = M_PI * t;
    return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

// Filter taps of one output sample along one axis: a run of source indices
// (edge-extended) and normalised weights.
struct Taps {
    std::vector<int> first;      // first source index of each output sample (may be outside the source)
    std::vector<int> count;      // taps per output sample
    // The weights of sample i start at i * maxTaps; those past count[i] stay 0.
    std::vector<float> weights;  // maxTaps weights per output sample
    int maxTaps = 0;
};

// centre(i): the source coordinate (pixel centres at index + 0.5) that output sample i sees.
template <class Centre>
Taps makeTaps(std::size_t outCount, double scale, Centre centre) {
    Taps taps;
    // Widening lets a reduction average over the source pixels it would otherwise skip, which
    // holds back aliasing. A scale of 0.5 gives a stretch of 2, a support of 6 and room for 13
    // taps; a scale of 1 or more gives a support of 3 and 7 taps.
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;  // widen the kernel when reducing
    const double support = 3.0 * stretch;
    taps.maxTaps = int(std::ceil(support * 2.0)) + 1;
    taps.first.resize(outCount);
    taps.count.resize(outCount);
    taps.weights.assign(outCount * std::size_t(taps.maxTaps), 0.0f);
    std::vector<double> w(std::size_t(taps.maxTaps));
    for (std::size_t i = 0; i < outCount; ++i) {
        const double c = centre(i) - 0.5;  // in index space
        int lo = int(std::ceil(c - support));
        int hi = int(std::floor(c + support));
        // The span cannot exceed maxTaps except through rounding; the cut keeps the writes to w
        // and to the weights of this sample within their room.
        if (hi - lo + 1 > taps.maxTaps) hi = lo + taps.maxTaps - 1;
        double sum = 0;
        int n = 0;
        for (int k = lo; k <= hi; ++k, ++n) {
            w[std::size_t(n)] = lanczos3((double(k) - c) / stretch);
            sum += w[std::size_t(n)];
        }
        taps.first[i] = lo;
        taps.count[i] = n;
        // Dividing by the sum makes the weights add up to 1, so an even area keeps its value
        // wherever the centre falls between pixels.
        for (int k = 0; k < n; ++k)
            taps.weights[i * std::size_t(taps.maxTaps) + std::size_t(k)] = float(sum != 0 ? w[std::size_t(k)] / sum : 0);
    }
    return taps;
}

// Repeats the edge pixel: with n = 10, index -2 becomes 0 and 12 becomes 9. It needs n above 0.
inline int clampIndex(int i, std::size_t n) { return i < 0 ? 0 : i >= int(n) ? int(n) - 1 : i; }

}  // namespace

void scaleWarpARGBFFFF(const float* src, std::size_t sw, std::size_t sh, float* dst, std::size_t dw, std::size_t dh,
                       double scaleX, double scaleY, double translateX, double translateY, RowPriority priority) {
    // An empty image or a scale that is not positive leaves dst untouched; the divisions and the
    // index clamping below rely on this.
    if (!sw || !sh || !dw || !dh || scaleX <= 0 || scaleY <= 0) return;
    // Destination pixel (i, r) counted top-down has its centre at
    // (i + 0.5, dh − r − 0.5) in the y-up frame; it sees source point
    // ((u − tx) / sx, (v − ty) / sy), i.e. top-down row sh − Y.
    const Taps hx = makeTaps(dw, scaleX, [&](std::size_t i) { return (double(i) + 0.5 - translateX) / scaleX; });
    // With sh = 4, dh = 2, a scale of 0.5 and no shift, output row 0 sees 4 - 1.5 / 0.5 = 1,
    // midway between source rows 0 and 1.
    const Taps vy = makeTaps(dh, scaleY, [&](std::size_t r) {
        return double(sh) - (double(dh) - double(r) - 0.5 - translateY) / scaleY;
    });

    // Bands of output rows: each band filters the source rows it needs
    // horizontally once, then combines them vertically.
    const std::size_t bandRows = 16;
    // Rounded up: 40 rows make three bands, the last with 8 rows.
    const std::size_t bands = (dh + bandRows - 1) / bandRows;
    parallelRows(bands, [&](std::size_t band) {
        const std::size_t r0 = band * bandRows, r1 = std::min(dh, r0 + bandRows);
        // Finds the span of source rows that the taps of this band reach, which may run past the
        // image.
        int lo = vy.first[r0], hi = lo;
        for (std::size_t r = r0; r < r1; ++r) {
            lo = std::min(lo, vy.first[r]);
            hi = std::max(hi, vy.first[r] + vy.count[r] - 1);
        }
        // Taps outside the image use an edge row, so the clamped span covers them too and holds at
        // least one row.
        const int srcLo = clampIndex(lo, sh), srcHi = clampIndex(hi, sh);
        const std::size_t rows = std::size_t(srcHi - srcLo + 1);
        // The buffer belongs to the band, so tasks share nothing they write. The price is that
        // source rows near a band border are filtered by both neighbours.
        std::vector<float> horizontal(rows * dw * kLanes);
        for (std::size_t k = 0; k < rows; ++k) {
            const float* in = src + (std::size_t(srcLo) + k) * sw * kLanes;
            float* out = horizontal.data() + k * dw * kLanes;
            for (std::size_t i = 0; i < dw; ++i) {
                const float* wt = hx.weights.data() + i * std::size_t(hx.maxTaps);
                float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
                const int first = hx.first[i], n = hx.count[i];
                // When the whole run lies inside the row, the indices need no clamping. Both
                // branches give the same sum; the other repeats the edge pixels.
                if (first >= 0 && first + n <= int(sw)) {
                    const float* p = in + std::size_t(first) * kLanes;
                    for (int t = 0; t < n; ++t, p += kLanes) {
                        a0 += wt[t] * p[0];
                        a1 += wt[t] * p[1];
                        a2 += wt[t] * p[2];
                        a3 += wt[t] * p[3];
                    }
                } else {
                    for (int t = 0; t < n; ++t) {
                        const float* p = in + std::size_t(clampIndex(first + t, sw)) * kLanes;
                        a0 += wt[t] * p[0];
                        a1 += wt[t] * p[1];
                        a2 += wt[t] * p[2];
                        a3 += wt[t] * p[3];
                    }
                }
                out[i * kLanes + 0] = a0;
                out[i * kLanes + 1] = a1;
                out[i * kLanes + 2] = a2;
                out[i * kLanes + 3] = a3;
            }
        }
        const std::size_t rowFloats = dw * kLanes;
        for (std::size_t r = r0; r < r1; ++r) {
            float* out = dst + r * rowFloats;
            // The taps are added up in place, so the row must start at 0 whatever dst held before.
            std::fill(out, out + rowFloats, 0.0f);
            const float* wt = vy.weights.data() + r * std::size_t(vy.maxTaps);
            for (int t = 0; t < vy.count[r]; ++t) {
                // The index is clamped in the source first and then made relative to the buffer.
                // It stays inside because the span above took in the taps of each row in the band.
                const int row = clampIndex(vy.first[r] + t, sh) - srcLo;
                const float* in = horizontal.data() + std::size_t(row) * rowFloats;
                const float weight = wt[t];
                // The sums are not clamped: Lanczos has negative weights, so values next to a
                // sharp edge can leave the range of the source.
                for (std::size_t f = 0; f < rowFloats; ++f) out[f] += weight * in[f];
            }
        }
    }, priority);
}

namespace {

// Catmull-Rom weights: exact at whole-pixel offsets, so an unrotated redraw copies.
inline void cubicWeights(double t, float w[4]) {
    // t is the fraction past the second of four neighbours, from 0 to below 1, and the weights add
    // up to 1. At t = 0 they are 0, 1, 0, 0; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    const double t2 = t * t, t3 = t2 * t;
    w[0] = float(-0.5 * t3 + t2 - 0.5 * t);
    w[1] = float(1.5 * t3 - 2.5 * t2 + 1.0);
    w[2] = float(-1.5 * t3 + 2.0 * t2 + 0.5 * t);
    w[3] = float(0.5 * t3 - 0.5 * t2);
}

}  // namespace

void rotateWarpARGBFFFF(const float* src, std::size_t sw, std::size_t sh, float* dst, std::size_t dw, std::size_t dh,
                        double angle, double csx, double csy, double cdx, double cdy) {
    // The angle is in radians and turns counter-clockwise with y up. The source point (csx, csy)
    // lands on the destination point (cdx, cdy), both measured from the bottom left.
    const double cs = std::cos(angle), sn = std::sin(angle);
    parallelRows(dh, [&](std::size_t r) {
        float* out = dst + r * dw * kLanes;
        const double v = double(dh) - double(r) - 0.5;
        for (std::size_t i = 0; i < dw; ++i) {
            const double u = double(i) + 0.5;
            // Inverse rotation: destination point back to the source frame.
            const double du = u - cdx, dv = v - cdy;
            // At a quarter turn, the destination point one above the centre (du = 0, dv = 1) reads
            // the source one to the right of its centre.
            const double X = cs * du + sn * dv + csx;
            const double Y = -sn * du + cs * dv + csy;
            // Source index space, top-down rows.
            const double fx = X - 0.5, fy = double(sh) - Y - 0.5;
            float* o = out + i * kLanes;
            // Clears the pixel both for the sums below and for points that fall outside the
            // source.
            o[0] = o[1] = o[2] = o[3] = 0;
            // Points more than about a pixel outside stay 0. The test also keeps the conversions
            // to int below within range.
            if (fx < -1.0 || fy < -1.0 || fx > double(sw) || fy > double(sh)) continue;
            const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
            float wx[4], wy[4];
            cubicWeights(fx - ix, wx);
            cubicWeights(fy - iy, wy);
            for (int m = 0; m < 4; ++m) {
                const int yy = iy - 1 + m;
                // Neighbours outside the source are left out and the remaining weights are not
                // rescaled, so the border blends towards 0, unlike scaling, which repeats the
                // edge. Rows of weight 0 are skipped because they add nothing.
                if (yy < 0 || yy >= int(sh) || wy[m] == 0.0f) continue;
                for (int n = 0; n < 4; ++n) {
                    const int xx = ix - 1 + n;
                    if (xx < 0 || xx >= int(sw)) continue;
                    const float wgt = wy[m] * wx[n];
                    const float* p = pixel(src, sw, std::size_t(xx), std::size_t(yy));
                    o[0] += wgt * p[0];
                    o[1] += wgt * p[1];
                    o[2] += wgt * p[2];
                    o[3] += wgt * p[3];
                }
            }
        }
    });
}

}  // namespace vx
