/*
 * Turns Bayer mosaics into planar RGB, row by row in parallel. The bilinear path goes through
 * bilinearRow alone. The Hamilton-Adams path starts from that result, replaces green at inner red
 * and blue sites using directionalGreen, stores mosaic minus green, and lets differenceRow rebuild
 * red and blue from it. Layout decides which colour a site carries and which neighbours exist, so
 * both paths and CfaFlatten agree on the pattern. The state kept between calls is a per-thread
 * allocation budget and a process-wide count of completed runs.
 */
#include "effects/Demosaic.h"

#include "platform/Parallel.h"

#include <sys/time.h>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Negative means no limit, zero refuses every request, and a positive value counts down by one per
// request. Being per thread, a budget set in one thread leaves the others alone.
thread_local long mallocBudget = -1;
// Relaxed order is enough, as the number stands alone and no other data is published through it.
std::atomic<std::uint64_t> hamiltonAdamsRuns{0};

// The values double as plane numbers in a planar image; CfaFlatten multiplies them by the plane
// size, so they must keep this order.
enum Colour { kRed = 0, kGreen = 1, kBlue = 2 };

// redX and redY must be 0 or 1, because they are compared with single parity bits. layoutOf sees
// to that.
struct Layout {
    int width;
    int height;
    int redX;
    int redY;

    Colour colourAt(int x, int y) const {
        // Past this test the parities of x and y either both match the red site or both differ, so
        // x alone decides. With red at (1, 0), site (0, 0) is green, (1, 0) red and (0, 1) blue.
        if (((x + y + redX + redY) & 1) != 0) return kGreen;
        return (x & 1) == redX ? kRed : kBlue;
    }
    // A row that holds red sites (its green sites have red left and right).
    bool isRedRow(int y) const { return (y & 1) == redY; }
    // True when all eight neighbours exist, which lets the row routines index them without bounds
    // checks.
    bool isInterior(int x, int y) const { return x >= 1 && y >= 1 && x < width - 1 && y < height - 1; }
    // The casts come before the multiplication so that large images do not overflow int.
    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
    std::size_t planeSize() const { return std::size_t(width) * std::size_t(height); }
};

struct Offset {
    int dx, dy;
};
constexpr Offset kCross[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kRow[] = {{-1, 0}, {1, 0}};
constexpr Offset kColumn[] = {{0, -1}, {0, 1}};
constexpr Offset kDiagonal[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// The mean of the samples at the offsets that lie inside the image, or
// `fallback` when none does. Differences to the first sample are averaged, so
// equal samples give exactly their own value whatever their count.
template <std::size_t N>
float borderMean(const float* plane, const Layout& l, int x, int y, const Offset (&offsets)[N], float fallback) {
    float first = 0.0f, differences = 0.0f;
    int count = 0;
    for (const Offset& o : offsets) {
        const int u = x + o.dx, v = y + o.dy;
        if (u < 0 || v < 0 || u >= l.width || v >= l.height) continue;
        const float s = plane[l.index(u, v)];
        if (count == 0)
            first = s;
        else
            differences += s - first;
        ++count;
    }
    return count == 0 ? fallback : first + differences / float(count);
}

// Means of two and four samples inside the image; sums of equal samples are
// exact because the counts are powers of two.
inline float mean2(float a, float b) { return (a + b) * 0.5f; }
inline float mean4(float a, float b, float c, float d) { return ((a + b) + (c + d)) * 0.25f; }

// Writes one row of all three planes. Interior sites take the fixed-count means; sites on the edge
// go through borderMean, which skips neighbours outside the image.
void bilinearRow(float* red, float* green, float* blue, const float* m, const Layout& l, int y) {
    const std::size_t w = std::size_t(l.width);
    for (int x = 0; x < l.width; ++x) {
        const std::size_t p = l.index(x, y);
        const Colour c = l.colourAt(x, y);
        float r, g, b;
        if (l.isInterior(x, y)) {
            if (c == kGreen) {
                g = m[p];
                const float row = mean2(m[p - 1], m[p + 1]);
                const float column = mean2(m[p - w], m[p + w]);
                // In a red row a green site has red to its left and right and blue above and
                // below; in a blue row the two swap.
                r = l.isRedRow(y) ? row : column;
                b = l.isRedRow(y) ? column : row;
            } else {
                g = mean4(m[p - 1], m[p + 1], m[p - w], m[p + w]);
                const float other = mean4(m[p - w - 1], m[p - w + 1], m[p + w - 1], m[p + w + 1]);
                r = c == kRed ? m[p] : other;
                b = c == kRed ? other : m[p];
            }
        } else if (c == kGreen) {
            g = m[p];
            const float row = borderMean(m, l, x, y, kRow, g);
            const float column = borderMean(m, l, x, y, kColumn, g);
            r = l.isRedRow(y) ? row : column;
            b = l.isRedRow(y) ? column : row;
        } else {
            // Green comes first because it is the fallback for the missing colour below. In a 1 x
            // 1 image neither has neighbours, so all three planes receive the sample.
            g = borderMean(m, l, x, y, kCross, m[p]);
            const float other = borderMean(m, l, x, y, kDiagonal, g);
            r = c == kRed ? m[p] : other;
            b = c == kRed ? other : m[p];
        }
        red[p] = r;
        green[p] = g;
        blue[p] = b;
    }
}

// Red and blue as green plus the interpolated colour difference. With a
// mosaic, the site's own colour is its sample (the same value as green plus
// its difference, without the rounding).
void differenceRow(float* red, const float* green, float* blue, const float* d, const float* mosaic,
                   const Layout& l, int y) {
    const std::size_t w = std::size_t(l.width);
    for (int x = 0; x < l.width; ++x) {
        const std::size_t p = l.index(x, y);
        const Colour c = l.colourAt(x, y);
        const float g = green[p];
        float dr, db;
        if (l.isInterior(x, y)) {
            if (c == kGreen) {
                const float row = mean2(d[p - 1], d[p + 1]);
                const float column = mean2(d[p - w], d[p + w]);
                dr = l.isRedRow(y) ? row : column;
                db = l.isRedRow(y) ? column : row;
            } else {
                const float other = mean4(d[p - w - 1], d[p - w + 1], d[p + w - 1], d[p + w + 1]);
                dr = c == kRed ? d[p] : other;
                db = c == kRed ? other : d[p];
            }
        } else if (c == kGreen) {
            const float row = borderMean(d, l, x, y, kRow, 0.0f);
            const float column = borderMean(d, l, x, y, kColumn, 0.0f);
            dr = l.isRedRow(y) ? row : column;
            db = l.isRedRow(y) ? column : row;
        } else {
            const float other = borderMean(d, l, x, y, kDiagonal, 0.0f);
            dr = c == kRed ? d[p] : other;
            db = c == kRed ? other : d[p];
        }
        // The mosaic is null when called through BilinearDifference, and then every site uses
        // green plus difference.
        red[p] = mosaic && c == kRed ? mosaic[p] : g + dr;
        blue[p] = mosaic && c == kBlue ? mosaic[p] : g + db;
    }
}

// Green at a red or blue site at least two sites away from every edge, along
// the direction with the smaller gradient, or from both when they are close.
// Sums are ordered so that a flat colour field gives back its green exactly.
inline float directionalGreen(const float* m, std::size_t p, std::size_t w) {
    const float c = m[p];
    const float left = m[p - 1], right = m[p + 1], up = m[p - w], down = m[p + w];
    const float left2 = m[p - 2], right2 = m[p + 2], up2 = m[p - 2 * w], down2 = m[p + 2 * w];
    // Each gradient adds the step between the two greens to the curvature of the site's own
    // colour, so an edge or a thin line raises it.
    const float dH = std::fabs(left - right) + std::fabs(2.0f * c - left2 - right2);
    const float dV = std::fabs(up - down) + std::fabs(2.0f * c - up2 - down2);
    // With nearly equal gradients the result is the average of the two one-direction estimates,
    // hence 0.125 in place of 0.25.
    if (std::fabs(dH - dV) < 0.007843138f)
        return ((4.0f * c - ((left2 + right2) + (up2 + down2))) + 2.0f * ((left + right) + (up + down))) * 0.125f;
    // This is the mean of the two greens plus a quarter of the own colour's curvature. With greens
    // of 0.4, c = 0.6 and outer samples of 0.5, it gives (0.2 + 1.6) / 4 = 0.45.
    if (dH < dV) return ((2.0f * c - (left2 + right2)) + 2.0f * (left + right)) * 0.25f;
    return ((2.0f * c - (up2 + down2)) + 2.0f * (up + down)) * 0.25f;
}

bool usable(int width, int height) { return width > 0 && height > 0; }

// Only the parity of the red position counts, so 3 acts as 1 and so does -1.
Layout layoutOf(int width, int height, int redX, int redY) { return {width, height, redX & 1, redY & 1}; }

// Rows can run in parallel because each writes only its own red and blue, while green and the
// differences are just read.
void differenceInto(float* image, const float* diff, const float* mosaic, const Layout& l) {
    const std::size_t n = l.planeSize();
    float* red = image;
    const float* green = image + n;
    float* blue = image + 2 * n;
    vx::parallelRows(std::size_t(l.height),
                     [&](std::size_t y) { differenceRow(red, green, blue, diff, mosaic, l, int(y)); });
}

}  // namespace

void* MallocWithErrorMessage(std::size_t size) {
    void* block = nullptr;
    if (mallocBudget != 0) {
        if (mallocBudget > 0) --mallocBudget;
        // A request for 0 bytes asks for 1, so that null can only mean failure.
        block = std::malloc(size == 0 ? 1 : size);
    }
    if (!block) ErrorMessage("Memory allocation of %zu bytes failed.\n", size);
    return block;
}

void* ReallocWithErrorMessage(void* block, std::size_t size) {
    void* resized = nullptr;
    if (mallocBudget != 0) {
        if (mallocBudget > 0) --mallocBudget;
        // Asking for at least 1 byte also matters to the free below: a realloc to size 0 may
        // release the block itself, and it would then be freed twice.
        resized = std::realloc(block, size == 0 ? 1 : size);
    }
    if (!resized) {
        ErrorMessage("Memory reallocation of %zu bytes failed.\n", size);
        // A failed realloc leaves the old block allocated, and a refused budget never touched it.
        // Either way it is released here, so the caller must drop its pointer.
        std::free(block);
    }
    return resized;
}

unsigned long Clock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    // Seconds and microseconds are joined as milliseconds: 12 s and 345678 us give 12345.
    return static_cast<unsigned long>(now.tv_sec) * 1000ul + static_cast<unsigned long>(now.tv_usec) / 1000ul;
}

void ErrorMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void SetMallocBudgetForCurrentThread(long count) { mallocBudget = count; }

void BilinearDemosaic(float* output, const float* input, int width, int height, int redX, int redY) {
    if (!usable(width, height)) return;
    const Layout l = layoutOf(width, height, redX, redY);
    const std::size_t n = l.planeSize();
    vx::parallelRows(std::size_t(height),
                     [&](std::size_t y) { bilinearRow(output, output + n, output + 2 * n, input, l, int(y)); });
}

void BilinearDifference(float* image, const float* diff, int width, int height, int redX, int redY) {
    if (!usable(width, height)) return;
    differenceInto(image, diff, nullptr, layoutOf(width, height, redX, redY));
}

int HamiltonAdamsDemosaic(float* output, const float* input, int width, int height, int redX, int redY) {
    // An empty image counts as success, but not as a completed run.
    if (!usable(width, height)) return 1;
    const Layout l = layoutOf(width, height, redX, redY);
    const std::size_t n = l.planeSize();
    // Allocating before the first write is what keeps the output untouched on failure.
    auto* diff = static_cast<float*>(MallocWithErrorMessage(n * sizeof(float)));
    if (!diff) return 0;

    // Of this result, green survives at green sites and in the two-site frame; red and blue are
    // written again at the end.
    BilinearDemosaic(output, input, width, height, l.redX, l.redY);
    float* green = output + n;
    const std::size_t w = std::size_t(width);
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        // Adding 2 to y avoids subtracting from the unsigned height, which would wrap round for a
        // height of 1.
        const bool inner = y >= 2 && y + 2 < std::size_t(height);
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t p = y * w + x;
            if (inner && x >= 2 && x + 2 < w && l.colourAt(int(x), int(y)) != kGreen)
                green[p] = directionalGreen(input, p, w);
            // At green sites this is exactly zero, since green is the sample itself there.
            diff[p] = input[p] - green[p];
        }
    });
    // This reads differences from the rows above and below, so the pass before it must have
    // finished every row.
    differenceInto(output, diff, input, l);

    std::free(diff);
    hamiltonAdamsRuns.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

void CfaFlatten(float* mosaic, const float* planar, int width, int height, int redX, int redY) {
    if (!usable(width, height)) return;
    const Layout l = layoutOf(width, height, redX, redY);
    const std::size_t n = l.planeSize();
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t p = l.index(x, int(y));
            // A blue site, for example, reads from offset 2 * n + p.
            mosaic[p] = planar[std::size_t(l.colourAt(x, int(y))) * n + p];
        }
    });
}

std::uint64_t HamiltonAdamsDemosaicRunCount() { return hamiltonAdamsRuns.load(std::memory_order_relaxed); }
