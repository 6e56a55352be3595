#include "kernels/HistogramEqualisation.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Zuiderveld's equalisation written out plainly: each pixel blends the mappings
// of the region centres around it by its distance from them.
template <class Pixel>
std::vector<Pixel> referenceEqualise(const std::vector<Pixel>& image, int w, int h, int minimum, int maximum, int rx,
                                     int ry, int bins, std::uint64_t clipCount, bool floatWeights) {
    const int sx = w / rx, sy = h / ry;
    const int binSize = (maximum - minimum) / bins + 1;
    auto binOf = [&](int value) { return (std::clamp(value, minimum, maximum) - minimum) / binSize; };
    std::vector<std::vector<std::uint64_t>> maps(std::size_t(rx) * ry);
    for (int j = 0; j < ry; ++j)
        for (int i = 0; i < rx; ++i) {
            std::vector<std::uint64_t> hist(std::size_t(bins), 0);
            for (int y = j * sy; y < (j + 1) * sy; ++y)
                for (int x = i * sx; x < (i + 1) * sx; ++x) ++hist[std::size_t(binOf(image[std::size_t(y) * w + x]))];
            ZRFX_ClipHistogram(hist.data(), std::uint32_t(bins), clipCount);
            std::uint64_t sum = 0;
            const float scale = float(maximum - minimum) / float(sx * sy);
            for (auto& v : hist) {
                sum += v;
                v = std::min<std::uint64_t>(maximum, std::uint64_t(float(sum) * scale + float(minimum)));
            }
            maps[std::size_t(j) * rx + i] = hist;
        }
    // Left or upper region and offset from its centre; outside the outer centres both sides are that region.
    auto neighbours = [](int p, int size, int regions, int& lower, int& upper, int& offset, int& span) {
        const int half = size / 2;
        if (p < half) {
            lower = upper = 0, offset = p, span = half;
        } else if (p >= half + (regions - 1) * size) {
            lower = upper = regions - 1, offset = p - (half + (regions - 1) * size), span = size - half;
        } else {
            lower = (p - half) / size, upper = lower + 1, offset = (p - half) % size, span = size;
        }
    };
    std::vector<Pixel> out(image.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int top, bottom, v, spanY, left, right, u, spanX;
            neighbours(y, sy, ry, top, bottom, v, spanY);
            neighbours(x, sx, rx, left, right, u, spanX);
            const std::size_t b = std::size_t(binOf(image[std::size_t(y) * w + x]));
            const std::uint64_t LU = maps[std::size_t(top) * rx + left][b], RU = maps[std::size_t(top) * rx + right][b];
            const std::uint64_t LB = maps[std::size_t(bottom) * rx + left][b], RB = maps[std::size_t(bottom) * rx + right][b];
            const std::uint64_t U = std::uint64_t(u), V = std::uint64_t(v), X = std::uint64_t(spanX), Y = std::uint64_t(spanY);
            const std::uint64_t sum = (Y - V) * ((X - U) * LU + U * RU) + V * ((X - U) * LB + U * RB);
            out[std::size_t(y) * w + x] =
                Pixel(floatWeights ? std::uint64_t(float(sum) * (1.0f / float(X * Y))) : sum / (X * Y));
        }
    return out;
}

template <class Pixel>
std::vector<Pixel> texturedImage(int w, int h, int lo, int hi, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Pixel> v(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A dark-to-bright ramp with noise, so regions differ and clipping bites.
            const double ramp = double(x + 2 * y) / double(w + 2 * h);
            const int noise = int(rng() % 9) - 4;
            v[std::size_t(y) * w + x] = Pixel(std::clamp(lo + int(ramp * 0.6 * (hi - lo)) + noise * (hi - lo) / 64, lo, hi));
        }
    return v;
}

TEST(Clahe, StatusCodesInTheirOrder) {
    std::vector<std::uint16_t> image(64 * 64, 100);
    const auto copy = image;
    struct Case {
        unsigned w, h, minimum, maximum, rx, ry;
        float clip;
        int status;
    } cases[] = {
        {64, 64, 0, 4095, 17, 4, 2, -1}, {64, 64, 0, 4095, 4, 17, 2, -2}, {64, 64, 0, 4095, 3, 4, 2, -3},
        {64, 63, 0, 4095, 4, 4, 2, -4},  {64, 64, 0, 4096, 4, 4, 2, -5},  {64, 64, 9, 9, 4, 4, 2, -6},
        {64, 64, 0, 4095, 1, 4, 2, -7},  {64, 64, 0, 4095, 0, 4, 2, -7},  {64, 64, 0, 4095, 4, 0, 2, -7},
        {64, 64, 0, 4095, 4, 4, 1.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLAHE(image.data(), c.w, c.h, std::uint16_t(c.minimum), std::uint16_t(c.maximum), c.rx, c.ry, 256, c.clip),
                  c.status)
            << c.rx << "x" << c.ry << " " << c.w << "x" << c.h;
        EXPECT_EQ(image, copy);
    }
}

TEST(Clahe, MatchesThePlainReference) {
    struct Case {
        int w, h, rx, ry, bins, minimum, maximum;
        float clip;
    } cases[] = {
        {64, 64, 4, 4, 256, 0, 4095, 2.0f},  // 16 × 16 regions, clip count 2, 8 × 8 corner cells
        {60, 42, 3, 2, 0, 100, 3000, 3.5f},  // bins 0 means 128
        {66, 50, 6, 5, 64, 0, 4095, 0.0f},   // odd region sides, no clipping
        {32, 32, 2, 2, 4096, 0, 4095, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.rx << "x" << c.ry << " bins " << c.bins);
        auto image = texturedImage<std::uint16_t>(c.w, c.h, c.minimum, c.maximum, 5);
        const int bins = c.bins == 0 ? 128 : c.bins;
        const std::uint64_t area = std::uint64_t(c.w / c.rx) * std::uint64_t(c.h / c.ry);
        const std::uint64_t clipCount =
            c.clip > 0 ? std::max<std::uint64_t>(1, std::uint64_t(float(area) * c.clip / float(bins))) : ~0ull;
        const auto expected = referenceEqualise(image, c.w, c.h, c.minimum, c.maximum, c.rx, c.ry, bins, clipCount, false);
        ASSERT_EQ(CLAHE(image.data(), c.w, c.h, c.minimum, c.maximum, c.rx, c.ry, c.bins, c.clip), 0);
        EXPECT_EQ(image, expected);
    }
}

TEST(Clahe, ValuesOutsideTheRangeAreMappedAsTheNearestEnd) {
    std::vector<std::uint16_t> image(32 * 32, 2000);
    image[5] = 65535;  // beyond the 12-bit table
    image[6] = 3;      // below the minimum
    ASSERT_EQ(CLAHE(image.data(), 32, 32, 1000, 3000, 2, 2, 0, 2.0f), 0);
    for (std::uint16_t v : image) EXPECT_LE(v, 3000);
}

TEST(HistogramClip, SpreadsTheExcessAndDropsWhatFitsNowhere) {
    // 13 over the limit of 4: 3 to each low bin, bins within 3 of the limit filled
    // to it, then one at a time into bins still below; what fits nowhere is dropped.
    std::vector<std::uint64_t> h = {17, 0, 1, 2};
    ZRFX_ClipHistogram(h.data(), 4, 4);
    EXPECT_EQ(h, (std::vector<std::uint64_t>{4, 4, 4, 4}));
    std::vector<std::uint64_t> full = {5, 5, 5, 5};
    ZRFX_ClipHistogram(full.data(), 4, 2);
    EXPECT_EQ(full, (std::vector<std::uint64_t>{2, 2, 2, 2}));
    std::vector<std::uint64_t> spread = {40, 0, 0, 0, 0, 0, 0, 0};
    ZRFX_ClipHistogram(spread.data(), 8, 10);
    std::uint64_t total = 0;
    for (auto v : spread) {
        total += v;
        EXPECT_LE(v, 10u);
    }
    EXPECT_EQ(total, 40u);
}

TEST(HistEq, StatusCodesInTheirOrder) {
    std::vector<std::uint8_t> image(640 * 480, 80);
    // A limit of about 1 answers 0 before any check.
    EXPECT_EQ(ZRFX_HistEq(image.data(), 641, 3, 0, 999, 0, 0, 0, 1.0f), 0);
    EXPECT_EQ(ZRFX_HistEq(image.data(), 641, 3, 0, 999, 0, 0, 0, 0.995f), 0);
    struct Case {
        std::uint32_t w, h;
        int minimum, maximum;
        std::uint32_t rx, ry;
        int status;
    } cases[] = {
        {640, 480, 0, 255, 641, 2, -1}, {640, 480, 0, 255, 2, 641, -2}, {640, 480, 0, 255, 3, 2, -3},
        {640, 480, 0, 255, 2, 7, -4},   {640, 480, 0, 256, 2, 2, -5},   {640, 480, 7, 7, 2, 2, -6},
        {640, 480, 0, 255, 1, 2, -7},   {640, 480, 0, 255, 0, 2, -7},   {640, 480, 0, 255, 20, 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRFX_HistEq(image.data(), c.w, c.h, c.minimum, c.maximum, c.rx, c.ry, 0, 2.0f), c.status)
            << c.rx << "x" << c.ry;
}

TEST(HistEq, MatchesThePlainReference) {
    struct Case {
        int w, h, rx, ry, bins, minimum, maximum;
        float clip;
    } cases[] = {
        {64, 48, 4, 3, 256, 0, 255, 2.0f}, {90, 70, 3, 2, 0, 10, 240, 4.0f}, {45, 39, 5, 3, 32, 0, 255, -1.0f},
        {40, 40, 2, 2, 1, 0, 255, 3.0f},  // one bin: the bin size must not wrap to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.rx << "x" << c.ry << " bins " << c.bins);
        auto image = texturedImage<std::uint8_t>(c.w, c.h, c.minimum, c.maximum, 6);
        const int bins = c.bins == 0 ? 128 : c.bins;
        const std::uint64_t area = std::uint64_t(c.w / c.rx) * std::uint64_t(c.h / c.ry);
        const float count = float(area) * c.clip / float(bins);
        const std::uint64_t clipCount = count >= 0 ? std::max<std::uint64_t>(1, std::uint64_t(count)) : ~0ull;
        const auto expected = referenceEqualise(image, c.w, c.h, c.minimum, c.maximum, c.rx, c.ry, bins, clipCount, true);
        ASSERT_EQ(ZRFX_HistEq(image.data(), c.w, c.h, c.minimum, c.maximum, c.rx, c.ry, c.bins, c.clip), 0);
        EXPECT_EQ(image, expected);
    }
}

TEST(HistEq, OddCellsStillMapTheLastRowAndColumn) {
    // Regions of 9 × 7: the half cells are 4 and 3 pixels, so the last cells take 5 and 4.
    std::vector<std::uint8_t> image(27 * 21, 90);
    ASSERT_EQ(ZRFX_HistEq(image.data(), 27, 21, 0, 255, 3, 3, 256, -1.0f), 0);
    // A flat image maps every pixel alike (to the top of the range, less the
    // float truncation of the mapping and of the blend).
    for (std::uint8_t v : image) ASSERT_GE(v, 253);
}

// A smooth pattern with noise: every tile holds a spread of grey levels.
std::vector<std::uint8_t> patternImage(int w, int h) {
    std::vector<std::uint8_t> image(std::size_t(w) * h);
    std::mt19937 rng(8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image[std::size_t(y) * w + x] = std::uint8_t(std::clamp(
                110.0 + 60.0 * std::sin(x / 9.0) * std::cos(y / 7.0) + 40.0 * x / w + double(rng() % 41) - 20.0, 0.0, 255.0));
    return image;
}

struct Difference {
    double mean = 0;
    int largest = 0;
};

template <class A, class B>
Difference compare(const A* ours, const B* theirs, std::size_t count, int oursShift) {
    Difference d;
    for (std::size_t i = 0; i < count; ++i) {
        const int diff = std::abs(int(ours[i] >> oursShift) - int(theirs[i]));
        d.mean += diff;
        d.largest = std::max(d.largest, diff);
    }
    d.mean /= double(count);
    return d;
}

TEST(HistEq, CloseToOpenCVContrastLimitedEqualisation) {
    // OpenCV spreads the clipped excess evenly over all bins (we fill bins below
    // the limit and spread the rest in strided passes), rounds its mapping (we
    // truncate) and weighs by distance to tile centres in floats, so the two
    // differ by a few grey levels at most.
    const int w = 256, h = 192;
    auto image = patternImage(w, h);
    cv::Mat theirs;
    cv::createCLAHE(3.0, cv::Size(4, 4))->apply(cv::Mat(h, w, CV_8UC1, image.data()).clone(), theirs);

    std::vector<std::uint16_t> wide(image.size());
    for (std::size_t i = 0; i < image.size(); ++i) wide[i] = std::uint16_t(image[i] * 16);
    ASSERT_EQ(ZRFX_HistEq(image.data(), w, h, 0, 255, 4, 4, 256, 3.0f), 0);
    const Difference eight = compare(image.data(), theirs.data, image.size(), 0);
    std::printf("HistEq against OpenCV: mean %.3f, largest %d grey levels\n", eight.mean, eight.largest);
    EXPECT_LT(eight.mean, 1.5);
    EXPECT_LE(eight.largest, 8);

    // The 12-bit form with 256 bins of 16 levels equalises the same histogram.
    ASSERT_EQ(CLAHE(wide.data(), w, h, 0, 4095, 4, 4, 256, 3.0f), 0);
    const Difference twelve = compare(wide.data(), theirs.data, wide.size(), 4);
    std::printf("CLAHE (12-bit, / 16) against OpenCV: mean %.3f, largest %d grey levels\n", twelve.mean, twelve.largest);
    EXPECT_LT(twelve.mean, 1.5);
    EXPECT_LE(twelve.largest, 8);
}

}  // namespace
