/*
 * Turns constant hue tables into a list of colour classes and writes their weights into 360-entry
 * tables. initializeSmartBrush parses the constants into one shared list; until it has run,
 * updateSmartBrush finds no class and writes nothing. An update tests each hue against the
 * detection ranges and has setRemapFunction stretch the matching class's vector over its target
 * range. The list has no lock, so a rebuild must not overlap an update.
 */
#include "engine/SmartBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>

namespace {

constexpr float kEndMarker = 32767;

constexpr float kDetectionRanges[18] = {330, 30, 359, 1, 23, 45, 45, 90, 113, 170,
                                        170, 190, 190, 240, 240, 285, 285, 330};
// Pairs follow the order of kClassNames. Only Green differs from the detection table: hue 113 is
// the first to select it, yet its weights start at 90.
constexpr float kTargetRanges[18] = {330, 30, 359, 1, 23, 45, 45, 90, 90, 170,
                                     170, 190, 190, 240, 240, 285, 285, 330};
// Each -1 opens a vector: nine values for Red, then a single 1 for each of the other eight
// classes. There must be a vector for every name, because initializeSmartBrush indexes them
// together.
constexpr float kRemapVectors[] = {-1, 0.05f, 0.1f, 0.4f, 0.8f, 1.0f, 0.8f, 0.4f, 0.1f, 0.05f,
                                   -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, kEndMarker};
constexpr const char* kClassNames[9] = {"Red", "White", "Orange", "Yellow", "Green",
                                        "Auqa", "Blue", "Purple", "Magenta"};
constexpr const char* kNamesInUse[] = {"Blank", "Red", "White", "Orange", "Yellow",
                                       "Green", "Auqa", "Blue", "Purple", "Magenta"};

std::vector<HLSColor>& colorList() {
    static std::vector<HLSColor> list;
    return list;
}

// Checks the interval only, so 12.5 passes too; NaN fails.
bool isWholeDegree(float value) { return value >= 0 && value < 360; }

}  // namespace

const std::vector<HLSColor>& colors() { return colorList(); }

std::vector<HueRange> cstyleVectorPairFF(const float* values, std::size_t count) {
    if (count % 2 != 0) std::cerr << "}{yuhR" << std::endl;
    std::vector<HueRange> pairs;
    for (std::size_t i = 0; i + 1 < count; i += 2) pairs.emplace_back(values[i], values[i + 1]);
    return pairs;
}

// Zero counts as a separator, so a vector cannot contain a weight of 0. Values ahead of the first
// separator are dropped, and two separators in a row leave an empty vector, which setRemapFunction
// ignores.
std::vector<std::vector<float>> cstyleVectorVectorF(const float* values, std::size_t count) {
    std::vector<std::vector<float>> vectors;
    for (std::size_t i = 0; i < count && values[i] != kEndMarker; ++i) {
        const float v = values[i];
        if (v > 0 && v <= 1) {
            if (!vectors.empty()) vectors.back().push_back(v);
        } else {
            vectors.emplace_back();
        }
    }
    return vectors;
}

void initializeSmartBrush() {
    std::vector<HLSColor>& list = colorList();
    // Without this a second call would list every class twice.
    list.clear();
    auto wholeDegrees = [](std::vector<HueRange> pairs) {
        for (HueRange& p : pairs) p = {std::trunc(p.first), std::trunc(p.second)};
        return pairs;
    };
    const std::vector<HueRange> detection = wholeDegrees(cstyleVectorPairFF(kDetectionRanges, 18));
    const std::vector<HueRange> target = wholeDegrees(cstyleVectorPairFF(kTargetRanges, 18));
    const std::vector<std::vector<float>> vectors =
        cstyleVectorVectorF(kRemapVectors, std::size(kRemapVectors));

    for (std::size_t j = 0; j < 9; ++j) {
        const std::string name = kClassNames[j];
        const bool inUse = std::find(std::begin(kNamesInUse), std::end(kNamesInUse), name) != std::end(kNamesInUse);
        if (inUse) list.push_back({name, detection[j], target[j], vectors[j]});
    }

    std::cout << "Smart brush used colors: ";
    for (const HLSColor& c : list) std::cout << c.name << " ";
    std::cout << std::endl;
}

void updateSmartBrush(SmartBrushTable table, std::span<const float> hues) {
    for (float hue : hues) {
        // There is no early exit, since classes overlap. Hue 0 first writes Red over 330 to 30,
        // then White replaces the weights at 359, 0 and 1.
        for (const HLSColor& c : colorList()) {
            if (inRange360(hue, c.detectionRange.first, c.detectionRange.second)) {
                setRemapFunction(table, c.remapVector, c.targetRange);
            }
        }
    }
}

bool inRange360(float hue, float start, float end) {
    if (!isWholeDegree(start) || !isWholeDegree(end)) {
        std::cerr << "inRange360 error value! problem in Angle" << start << " " << end << std::endl;
        return false;
    }
    // Written as a negation so that NaN is turned away as well.
    if (!(hue >= 0 && hue < 360)) return false;
    if (start > end) return hue >= start || hue <= end;
    return start <= hue && hue <= end;
}

// The range 330 to 30 gives 360 - 330 + 30 + 1 = 61.
float getLength360(HueRange range) {
    const float start = range.first;
    const float end = range.second;
    if (start == end) return 1;
    if (start > end) return 360 - start + end + 1;
    return end - start + 1;
}

void setRemapFunction(SmartBrushTable table, const std::vector<float>& v, HueRange range) {
    const int start = int(std::trunc(range.first));
    const int end = int(std::trunc(range.second));
    // Only the constant tables reach this; a range outside the table would
    // write outside it.
    if (!isWholeDegree(range.first) || !isWholeDegree(range.second) || v.empty()) return;
    const int m = int(v.size());
    const int n = int(getLength360(range));
    if (m == 1 && n == 1) {
        table[start] = v[0];
        return;
    }
    // Each of the m - 1 segments needs at least one degree; a vector too long for the range leaves
    // the table untouched.
    if (!(m - 1 < n)) {
        std::cout << "setRemapFunction! remapFunction is to length " << m << " (for this case max " << n << ")"
                  << std::endl;
        return;
    }

    std::vector<float> run(n, 0.0f);
    const int segments = m == 1 ? 1 : m - 1;
    for (int i = 0; i < segments; ++i) {
        const float first = v[i];
        const float second = m == 1 ? v[0] : v[i + 1];
        // Integer bounds make the segments meet without gap or overlap. For Red, 61 degrees in 8
        // segments start with 0..6 and 7..14, so an inner value appears twice, at the end of one
        // segment and the start of the next.
        const int lo = i * n / segments;
        const int hi = (i + 1) * n / segments - 1;
        for (int j = lo; j <= hi; ++j) {
            // A segment of one degree would divide by zero, so it takes its first value.
            run[j] = lo == hi ? first : first + float(j - lo) * (second - first) / float(hi - lo);
        }
    }

    if (end < start) {
        // For 330 to 30 the first 30 weights go to 330..359 and the other 31 to 0..30.
        const int head = 360 - start;
        std::copy_n(run.begin(), head, table.begin() + start);
        std::copy_n(run.begin() + head, end + 1, table.begin());
    } else {
        std::copy_n(run.begin(), n, table.begin() + start);
    }
}

int testRemap(bool verbose) {
    float weights[kSmartBrushTableSize] = {};
    // Covers 356 degrees, so only 321 to 324 stay zero.
    setRemapFunction(SmartBrushTable(weights), {1.0f, 0.8f}, {325, 320});
    if (verbose) {
        for (std::size_t i = 0; i < kSmartBrushTableSize; ++i) {
            if (weights[i] != 0) std::cout << std::setw(4) << i << " " << weights[i] << "\n";
        }
        std::cout.flush();
    }
    return 0;
}

float ZRPixelF2H(const float* argb) {
    const float r = argb[1];
    const float g = argb[2];
    const float b = argb[3];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    // A grey has no hue; it gets 0, the same as pure red, and the divisions below are avoided.
    if (delta <= 0) return 0;
    float h;
    if (max == r) {
        h = (g - b) / delta;
        // Red with more blue than green falls below zero: (1, 0, 0.5) gives -0.5, then 5.5, and so
        // 330 degrees.
        if (h < 0) h += 6;
    } else if (max == g) {
        h = (b - r) / delta + 2;
    } else {
        h = (r - g) / delta + 4;
    }
    return h * 60;
}

std::size_t smartBrushWeightIndex(float hue) {
    if (!(hue >= 0) || !std::isfinite(hue)) return 0;
    return std::size_t(std::fmod(hue, 360.0f));
}
