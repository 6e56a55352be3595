/*
 * Counts the colour values of a float image into bins and paints those counts as a bitmap. compute
 * checks the buffer, has countRows tally blocks of rows and adds the partial tallies together.
 * render then scales each channel by the limit from peaks and fills the bitmap column by column.
 * The histogram carries the image size along with the counts because peaks derives its cap from
 * the number of pixels.
 */
#include "ui/canvas/bars/VXHistogramModel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>

namespace vx::ui {

namespace {

using Bins3 = std::array<std::array<std::uint64_t, 256>, 3>;

// The bin without branches: both tests are written so that NaN picks the
// second operand (0), which is how the compiler's min and max instructions
// order them.
inline int fastBin(float v) {
    // Gives the same bin as binForValue, so the two must change together: 0.5 goes to 128 and 1.0
    // to 255. The test against 0 must come first; with the tests swapped, NaN would become 255
    // instead of 0.
    float t = v * 256.0f;
    t = t > 0.0f ? t : 0.0f;
    t = t < 255.0f ? t : 255.0f;
    return int(t);
}

// Adds the rows from y0 up to, but not including, y1 to whatever out already holds, so the caller
// supplies zeroed or partly filled totals.
void countRows(const float* argb, std::uint64_t width, std::uint64_t bytesPerRow, std::uint64_t y0, std::uint64_t y1,
               Bins3& out) {
    // Four interleaved copies of 32-bit counters: neighbouring pixels of a
    // photograph fall into the same bins, and one counter per pixel would make
    // every increment wait for the one before. They stay in the first-level
    // cache and are added into the 64-bit totals before they could overflow.
    constexpr int kCopies = 4;
    std::array<std::array<std::array<std::uint32_t, 256>, 3>, kCopies> local{};
    // A counter grows by at most one per pixel, so flushing after about 2^30 pixels keeps it well
    // inside 32 bits. At a width of 6000 that is every 178956 rows; very wide images flush after
    // each row.
    const std::uint64_t rowsPerFlush = std::max<std::uint64_t>(1, (std::uint64_t(1) << 30) / std::max<std::uint64_t>(1, width));
    // Clearing each copy after adding it keeps the next flush from counting the same pixels again.
    auto flush = [&] {
        for (auto& copy : local) {
            for (int c = 0; c < 3; ++c)
                for (int b = 0; b < 256; ++b) out[c][b] += copy[c][b];
            copy = {};
        }
    };
    std::uint64_t sinceFlush = 0;
    for (std::uint64_t y = y0; y < y1; ++y) {
        // Each row start is computed from bytesPerRow in bytes, so padding at the end of a row is
        // skipped.
        const float* p = reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(argb) + y * bytesPerRow);
        std::uint64_t x = 0;
        for (; x + kCopies <= width; x += kCopies, p += 4 * kCopies)
            for (int k = 0; k < kCopies; ++k) {
                const float* q = p + 4 * k;
                ++local[k][0][fastBin(q[1])];
                ++local[k][1][fastBin(q[2])];
                ++local[k][2][fastBin(q[3])];
            }
        // The up to three pixels left over go to copy 0, as flush sums the copies anyway. A width
        // of 10 takes pixels 0 to 7 above and 8 and 9 here.
        for (; x < width; ++x, p += 4) {
            ++local[0][0][fastBin(p[1])];
            ++local[0][1][fastBin(p[2])];
            ++local[0][2][fastBin(p[3])];
        }
        if (++sinceFlush >= rowsPerFlush) {
            flush();
            sinceFlush = 0;
        }
    }
    // Adds the rows counted since the last periodic flush; for usual image sizes this is the only
    // flush.
    flush();
}

}  // namespace

VXHistogramModel::Histogram VXHistogramModel::compute(const float* argb, std::uint64_t width, std::uint64_t height,
                                                      std::uint64_t bytesPerRow) {
    Histogram h;
    // A pixel is four floats, hence 16 bytes. The histogram returned here has zero size, so its
    // peaks are 0 and render draws no bars.
    if (!argb || width == 0 || height == 0 || bytesPerRow < width * 16) return h;
    h.width = width;
    h.height = height;
    Bins3 total{};
#ifdef QUENARA_SERIAL_ROWS
    countRows(argb, width, bytesPerRow, 0, height, total);
#else
    // Blocks of about a quarter of a megapixel keep the reduction cheap.
    const std::uint64_t grain = std::max<std::uint64_t>(1, (std::uint64_t(1) << 18) / width);
    // A worker may pass the same accumulator through several blocks, which works because countRows
    // adds to it. Integer sums do not depend on order, so the result is the same however the rows
    // are split.
    total = tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, height, grain), Bins3{},
        [&](const tbb::blocked_range<std::uint64_t>& r, Bins3 acc) {
            countRows(argb, width, bytesPerRow, r.begin(), r.end(), acc);
            return acc;
        },
        [](Bins3 a, const Bins3& b) {
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 256; ++i) a[c][i] += b[c][i];
            return a;
        });
#endif
    // The tallies hold only the three colours, so they shift by one to fit Channel; the Alpha bins
    // stay zero.
    for (int c = 0; c < 3; ++c) h.bins[c + 1] = total[c];
    return h;
}

std::array<std::uint64_t, 3> VXHistogramModel::peaks(const Histogram& histogram) {
    // The cap keeps one tall spike from flattening the rest: at 1000 x 800 pixels it is 20000, and
    // taller bins run off the top.
    const std::uint64_t cap = histogram.width * histogram.height / 40;
    std::array<std::uint64_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const auto& bins = histogram.bins[c + 1];
        // Bins 0 and 255 are left out because clipped values pile up there. The end of the range
        // is exclusive, so the last bin looked at is 254.
        const std::uint64_t peak = *std::max_element(bins.begin() + 1, bins.begin() + 255);
        out[c] = std::min(peak, cap);
    }
    return out;
}

std::vector<std::uint8_t> VXHistogramModel::render(const Histogram& histogram, int type, int w, int h) {
    // Negative sizes are raised to 0 before the conversion, which would otherwise turn them into
    // huge unsigned values.
    std::vector<std::uint8_t> map(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)) * 4);
    render(histogram, type, w, h, map.data());
    return map;
}

void VXHistogramModel::render(const Histogram& histogram, int type, int w, int h, std::uint8_t* map) {
    if (w <= 0 || h <= 0 || !map) return;
    const auto peak = peaks(histogram);
    const float binsPerPoint = 256.0f / float(w);
    for (int x = 0; x < w; ++x) {
        const int bin = std::min(255, int(float(x) * binsPerPoint));
        // Per channel: rows below top are covered, the row at top is the edge.
        std::int64_t top[3];
        bool present[3];
        for (int c = 0; c < 3; ++c) {
            present[c] = peak[c] != 0;
            // top stays unset for a channel without a peak, so everything below tests present
            // before reading it. This also avoids dividing by zero.
            if (!present[c]) continue;
            // With h = 110 and a peak of 20000, a count of 5000 scales to 27, so the edge is row
            // 83 and rows 84 to 109 are covered. An empty bin puts the edge at h, below the last
            // row; a count scaled above h gives -1, so the whole column is covered without an
            // edge.
            const std::uint64_t scaled = histogram.bins[c + 1][bin] * std::uint64_t(h) / peak[c];
            top[c] = scaled > std::uint64_t(h) ? -1 : std::int64_t(h) - std::int64_t(scaled);
        }
        const float s = shading(x, w);
        for (int y = 0; y < h; ++y) {
            bool covers[3], marks[3];
            for (int c = 0; c < 3; ++c) {
                covers[c] = present[c] && y > top[c];
                marks[c] = present[c] && y == top[c];
            }
            std::uint8_t rgb[3];
            for (int c = 0; c < 3; ++c) rgb[c] = (covers[c] || marks[c]) ? 255 : 0;
            std::uint8_t alpha = 0;
            switch (type) {
            case ColorOverlay: {
                const bool any = covers[0] || covers[1] || covers[2] || marks[0] || marks[1] || marks[2];
                alpha = any ? 255 : 0;
                // An edge of any channel wins over the fills, so outlines stay visible where areas
                // overlap. Where just two channels overlap, their 255s mix, for example red and
                // green to yellow.
                if (marks[0] || marks[1] || marks[2])
                    rgb[0] = rgb[1] = rgb[2] = 30;
                else if (covers[0] && covers[1] && covers[2])
                    rgb[0] = rgb[1] = rgb[2] = 190;
                break;
            }
            case RedOnly:
            case GreenOnly:
            case BlueOnly: {
                // Relies on RedOnly, GreenOnly and BlueOnly being 1, 2 and 3, which gives colour
                // index 0, 1 or 2.
                const int keep = type - 1;
                for (int c = 0; c < 3; ++c)
                    if (c != keep) rgb[c] = 0;
                alpha = (covers[keep] || marks[keep]) ? 255 : 0;
                break;
            }
            // Common, and any type outside the enum, paints only where all three channels reach.
            default: {
                const bool all = (covers[0] || marks[0]) && (covers[1] || marks[1]) && (covers[2] || marks[2]);
                rgb[0] = rgb[1] = rgb[2] = all ? 255 : 0;
                alpha = all ? 255 : 0;
                break;
            }
            }
            std::uint8_t* px = map + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            // Shading scales the colour but not the alpha: 255 becomes 178 in the leftmost column,
            // while the pixel stays fully opaque.
            for (int c = 0; c < 3; ++c) px[c] = std::uint8_t(float(rgb[c]) * s);
            px[3] = alpha;
        }
    }
}

}  // namespace vx::ui
