/*
 * Evens out the contrast of a grey image in place, region by region. CLAHE (16-bit) and
 * ZRFX_HistEq (8-bit) check their arguments, turn the clip limit into a count and build a table
 * from grey value to bin; equalise does the rest for both. It first counts, clips and maps each
 * region's histogram into one shared array, then rewrites the image row by row from those
 * mappings. The counting has to be over before the first pixel is rewritten, because both steps
 * use the same image.
 */
#include "kernels/HistogramEqualisation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/Parallel.h"

namespace {

// With this limit clip changes nothing: no count exceeds it, so excess and increment are both 0.
constexpr std::uint64_t kNoClipping = std::numeric_limits<std::uint64_t>::max();

// One row or column of interpolation cells: its extent in pixels and the two
// regions it lies between (the same one twice at the borders).
struct CellSpan {
    std::uint32_t first, size, lower, upper;
};

// regions + 1 cells: half a region at each border (the last one taking the odd
// pixel), whole regions between.
std::vector<CellSpan> cellSpans(std::uint32_t regions, std::uint32_t regionSize) {
    // Example: 4 regions of 5 pixels give cells of 2, 5, 5, 5 and 3 pixels starting at 0, 2, 7, 12
    // and 17. The sizes add up to regions × regionSize, so the cells leave no gap.
    std::vector<CellSpan> spans;
    std::uint32_t position = 0;
    for (std::uint32_t k = 0; k <= regions; ++k) {
        CellSpan s;
        s.first = position;
        if (k == 0) s = {position, regionSize / 2, 0, 0};
        else if (k == regions) s = {position, regions * regionSize - position, regions - 1, regions - 1};
        else s = {position, regionSize, k - 1, k};
        spans.push_back(s);
        position += s.size;
    }
    return spans;
}

// The bin of every possible sample value: values below minimum take minimum's
// bin, values above maximum maximum's, so no sample reads outside the table.
template <class Entry>
std::vector<Entry> binTable(std::size_t values, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t binSize) {
    std::vector<Entry> table(values, 0);
    for (std::size_t g = 0; g < values; ++g) {
        const std::uint32_t v = std::clamp<std::uint32_t>(std::uint32_t(g), minimum, maximum);
        table[g] = Entry((v - minimum) / binSize);
    }
    return table;
}

// Adds to whatever histogram holds, so the caller clears it first. rowStride counts pixels, not
// bytes.
template <class Pixel, class Entry>
void countRegion(const Pixel* region, std::size_t rowStride, std::uint32_t sizeX, std::uint32_t sizeY,
                 std::uint64_t* histogram, const Entry* table) {
    for (std::uint32_t y = 0; y < sizeY; ++y) {
        const Pixel* row = region + y * rowStride;
        for (std::uint32_t x = 0; x < sizeX; ++x) ++histogram[table[row[x]]];
    }
}

// Cuts the counts to limit and hands the surplus back in two stages: an increment shared by all
// bins with room, then single counts for what is left. bins must not be 0.
void clip(std::uint64_t* histogram, std::uint32_t bins, std::uint64_t limit) {
    std::uint64_t excess = 0;
    for (std::uint32_t i = 0; i < bins; ++i)
        if (histogram[i] > limit) excess += histogram[i] - limit;
    const std::uint64_t increment = excess / bins;
    // Unsigned, as the counts are: when the increment exceeds the limit every
    // unclipped bin simply takes the increment.
    const std::uint64_t upper = limit - increment;
    // A bin takes at most increment off excess, and bins × increment is no more than excess, so
    // the unsigned excess cannot wrap below 0.
    for (std::uint32_t i = 0; i < bins; ++i) {
        if (histogram[i] > limit) {
            histogram[i] = limit;
        } else if (histogram[i] > upper) {
            excess -= histogram[i] - upper;
            histogram[i] = limit;
        } else {
            excess -= increment;
            histogram[i] += increment;
        }
    }
    while (excess > 0) {
        const std::uint64_t before = excess;
        for (std::uint32_t start = 0; start < bins && excess > 0; ++start) {
            // Scatters a small rest over the histogram: with 128 bins and 3 left the step is 42,
            // so bins 0, 42 and 84 get one each if they are below the limit. When excess is larger
            // than bins the quotient is 0, and a step of 0 could stay on one bin for ever.
            const std::uint64_t step = std::max<std::uint64_t>(1, bins / excess);
            for (std::uint64_t i = start; i < bins && excess > 0; i += step)
                if (histogram[i] < limit) {
                    ++histogram[i];
                    --excess;
                }
        }
        if (excess == before) break;  // every bin is at the limit: the rest is dropped
    }
}

// Overwrites the counts with grey values: entry i becomes minimum plus the range times the share
// of pixels in bins 0 to i. With minimum 10, maximum 210 and 100 pixels, counts of 10, 40, 30 and
// 20 become 30, 110, 170 and 210.
void mapCumulative(std::uint64_t* histogram, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t bins,
                   std::uint64_t pixelCount) {
    if (pixelCount == 0) return;
    const float scale = float(maximum - minimum) / float(pixelCount);
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < bins; ++i) {
        sum += histogram[i];
        const float value = float(sum) * scale + float(minimum);
        histogram[i] = value >= float(maximum) ? maximum : std::uint64_t(value);
    }
}

// The four weights add up to subX × subY, which is divided out at the end. In a 4 × 4 cell at u =
// 1, v = 0 with lu 100 and ru 200 the sum is 4 × (3 × 100 + 200) = 2000, and 2000 / 16 = 125.
// FloatWeights may round differently from the integer division.
template <bool FloatWeights>
std::uint64_t blend(const std::uint64_t* lu, const std::uint64_t* ru, const std::uint64_t* lb, const std::uint64_t* rb,
                    std::uint32_t bin, std::uint64_t u, std::uint64_t v, std::uint64_t subX, std::uint64_t subY) {
    const std::uint64_t sum =
        (subY - v) * ((subX - u) * lu[bin] + u * ru[bin]) + v * ((subX - u) * lb[bin] + u * rb[bin]);
    if constexpr (FloatWeights) return std::uint64_t(float(sum) * (1.0f / float(subX * subY)));
    else return sum / (subX * subY);
}

// Rows run from firstRow up to but not including endRow, while v keeps counting from the top of
// the cell, so working row by row gives the same values as one call. The old pixel picks the bin
// and is then overwritten; a second run would map the result again.
template <bool FloatWeights, class Pixel, class Entry>
void interpolateCell(Pixel* cell, std::size_t rowStride, const std::uint64_t* lu, const std::uint64_t* ru,
                     const std::uint64_t* lb, const std::uint64_t* rb, std::uint32_t subX, std::uint32_t subY,
                     std::uint32_t firstRow, std::uint32_t endRow, const Entry* table) {
    // A region one pixel wide has a first cell of width 1 / 2 = 0.
    if (subX == 0 || subY == 0) return;
    for (std::uint32_t v = firstRow; v < endRow; ++v) {
        Pixel* row = cell + v * rowStride;
        for (std::uint32_t u = 0; u < subX; ++u)
            row[u] = Pixel(blend<FloatWeights>(lu, ru, lb, rb, table[row[u]], u, v, subX, subY));
    }
}

// Both entries fill this by position, so the order of the fields matters.
struct Equalisation {
    std::uint32_t width, height, minimum, maximum, regionsX, regionsY, bins;
    std::uint64_t clipCount;
};

// The common road once the arguments are checked: per-region mappings, then rows.
template <bool FloatWeights, class Pixel, class Entry>
int equalise(Pixel* image, const Equalisation& e, const std::vector<Entry>& table) {
    const std::uint32_t sizeX = e.width / e.regionsX, sizeY = e.height / e.regionsY;
    // Width and height are multiples of the region counts here, so a size of 0 means an empty
    // image.
    if (sizeX == 0 || sizeY == 0) return 0;  // no pixels
    const std::size_t mapSize = std::size_t(e.regionsX) * e.regionsY * e.bins;
    std::unique_ptr<std::uint64_t[]> maps(new (std::nothrow) std::uint64_t[mapSize]);
    if (!maps) return -8;
    const std::uint64_t pixelCount = std::uint64_t(sizeX) * sizeY;
    // A region reads the image and writes only its own slice of maps, which it clears first, so
    // the tasks need no lock.
    vx::parallelRows(std::size_t(e.regionsX) * e.regionsY, [&](std::size_t region) {
        const std::size_t rx = region % e.regionsX, ry = region / e.regionsX;
        std::uint64_t* histogram = maps.get() + region * e.bins;
        std::fill(histogram, histogram + e.bins, 0);
        countRegion(image + ry * sizeY * std::size_t(e.width) + rx * sizeX, e.width, sizeX, sizeY, histogram,
                    table.data());
        clip(histogram, e.bins, e.clipCount);
        mapCumulative(histogram, e.minimum, e.maximum, e.bins, pixelCount);
    });
    const auto rows = cellSpans(e.regionsY, sizeY), columns = cellSpans(e.regionsX, sizeX);
    auto map = [&](std::uint32_t x, std::uint32_t y) { return maps.get() + (std::size_t(y) * e.regionsX + x) * e.bins; };
    std::vector<std::uint32_t> cellOfRow(e.height);
    for (std::uint32_t k = 0; k < rows.size(); ++k)
        for (std::uint32_t y = rows[k].first; y < rows[k].first + rows[k].size; ++y) cellOfRow[y] = k;
    // A task writes image row y alone. Taking v off y gives the cell's top row, from which
    // interpolateCell steps down v rows again.
    vx::parallelRows(e.height, [&](std::size_t y) {
        const CellSpan& cy = rows[cellOfRow[y]];
        const std::uint32_t v = std::uint32_t(y) - cy.first;
        for (const CellSpan& cx : columns)
            interpolateCell<FloatWeights>(image + (y - v) * e.width + cx.first, e.width, map(cx.lower, cy.lower),
                                          map(cx.upper, cy.lower), map(cx.lower, cy.upper), map(cx.upper, cy.upper),
                                          cx.size, cy.size, v, v + 1, table.data());
    });
    return 0;
}

}  // namespace

extern "C" int CLAHE(std::uint16_t* image, unsigned width, unsigned height, std::uint16_t minimum,
                     std::uint16_t maximum, unsigned regions_x, unsigned regions_y, unsigned bins, float clip_limit) {
    if (regions_x == 0 || regions_y == 0) return -7;
    if (regions_x > 16) return -1;
    if (regions_y > 16) return -2;
    if (width % regions_x) return -3;
    if (height % regions_y) return -4;
    if (maximum > 4095) return -5;
    if (minimum >= maximum) return -6;
    // A single region is refused only here, so 1 by 20 regions answer −2, not −7.
    if (regions_x < 2 || regions_y < 2) return -7;
    if (clip_limit == 1.0f) return 0;
    if (bins == 0) bins = 128;
    Equalisation e{width, height, minimum, maximum, regions_x, regions_y, bins, kNoClipping};
    const std::uint64_t sizeX = width / regions_x, sizeY = height / regions_y;
    if (clip_limit > 0.0f) {
        // A 64 × 64 region with 128 bins averages 32 pixels a bin, so a limit of 4 gives 128.
        const float count = float(sizeX * sizeY) * clip_limit / float(bins);
        // Converting a float of 2⁶⁴ or more to a 64-bit integer is undefined, hence the cut-off
        // just below it.
        e.clipCount = count >= 1.8e19f ? kNoClipping : std::max<std::uint64_t>(1, std::uint64_t(count));
    }
    // The added 1 keeps the last bin in range: 0 to 4095 in 128 bins gives 4095 / 128 + 1 = 32,
    // and 4095 / 32 = 127.
    const std::uint32_t binSize = std::uint16_t(1 + (maximum - minimum) / bins);
    const auto table = binTable<std::uint16_t>(65536, minimum, maximum, binSize);
    return equalise<false>(image, e, table);
}

std::int32_t ZRFX_HistEq(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::int32_t minimum,
                         std::int32_t maximum, std::uint32_t regionsX, std::uint32_t regionsY, std::uint32_t bins,
                         float clipLimit) {
    if (clipLimit >= 0.99f && clipLimit <= 1.01f) return 0;
    if (regionsX == 0 || regionsY == 0) return -7;
    if (regionsX > 640) return -1;
    if (regionsY > 640) return -2;
    if (width % regionsX) return -3;
    if (height % regionsY) return -4;
    if (maximum > 255) return -5;
    if (minimum >= maximum) return -6;
    if (regionsX < 2 || regionsY < 2) return -7;
    if (bins == 0) bins = 128;
    minimum = std::max(minimum, 0);
    Equalisation e{width, height, std::uint32_t(minimum), std::uint32_t(maximum), regionsX, regionsY, bins, kNoClipping};
    const std::uint64_t sizeX = width / regionsX, sizeY = height / regionsY;
    // A limit of 0 ends as a clip count of 1 here, whereas CLAHE takes 0 as no clipping.
    const float count = float(sizeX * sizeY) * clipLimit / float(bins);
    // A negative or undefined limit means no clipping.
    if (count >= 0.0f && count < 1.8e19f) e.clipCount = std::max<std::uint64_t>(1, std::uint64_t(count));
    std::vector<std::uint8_t> table(256);
    ZRFX_MakeLut(table.data(), e.minimum, e.maximum, bins);
    for (std::uint32_t g = 0; g < e.minimum; ++g) table[g] = table[e.minimum];
    for (std::uint32_t g = e.maximum + 1; g < 256; ++g) table[g] = table[e.maximum];
    return equalise<true>(image, e, table);
}

void ZRFX_MakeHistogram(const std::uint8_t* region, std::uint32_t rowStride, std::uint32_t sizeX, std::uint32_t sizeY,
                        std::uint64_t* histogram, const std::uint8_t* table) {
    countRegion(region, rowStride, sizeX, sizeY, histogram, table);
}

void ZRFX_ClipHistogram(std::uint64_t* histogram, std::uint32_t bins, std::uint64_t clipCount) {
    // clip divides by bins.
    if (bins > 0) clip(histogram, bins, clipCount);
}

void ZRFX_MapHistogram(std::uint64_t* histogram, std::int32_t minimum, std::int32_t maximum, std::uint32_t bins,
                       std::uint64_t pixelCount) {
    if (minimum < 0 || maximum < minimum) return;
    mapCumulative(histogram, std::uint32_t(minimum), std::uint32_t(maximum), bins, pixelCount);
}

// Entries outside minimum to maximum are left alone. Top bins may stay unused: 10 to 20 in 5 bins
// gives a bin size of 10 / 5 + 1 = 3 and a highest bin of 10 / 3 = 3.
void ZRFX_MakeLut(std::uint8_t* table, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t bins) {
    if (bins == 0 || maximum < minimum || maximum > 255) return;
    // Kept wider than a byte: (255 − 0) / 1 + 1 would wrap to a bin size of 0.
    const std::uint32_t binSize = (maximum - minimum) / bins + 1;
    for (std::uint32_t i = 0; i <= maximum - minimum; ++i) table[minimum + i] = std::uint8_t(i / binSize);
}

void ZRFX_Interpolate(std::uint8_t* subImage, std::uint32_t rowStride, const std::uint64_t* mapLU,
                      const std::uint64_t* mapRU, const std::uint64_t* mapLB, const std::uint64_t* mapRB,
                      std::uint32_t sizeX, std::uint32_t sizeY, const std::uint8_t* table) {
    interpolateCell<true>(subImage, rowStride, mapLU, mapRU, mapLB, mapRB, sizeX, sizeY, 0, sizeY, table);
}
