#pragma once
// Hue weights of the smart brush: a centre hue becomes a table of 360
// weights, one per whole degree, by which a brush stamp multiplies its
// falloff. Hues fall into nine named classes; every class whose detection
// range holds the centre hue writes its remap vector over its target range.
//
// A hue range (start, end) is in whole degrees 0..359 and wraps through 0
// when start > end. The class list is built once (initializeSmartBrush) and
// then only read; build and updates run on the image-processing queue.
// ZRPixelF2H is pure and may be called from any thread.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

inline constexpr std::size_t kSmartBrushTableSize = 360;
using SmartBrushTable = std::span<float, kSmartBrushTableSize>;
using HueRange = std::pair<float, float>;

struct HLSColor {
    std::string name;
    HueRange detectionRange;
    HueRange targetRange;
    std::vector<float> remapVector;
};

// The classes in use, in the order they are applied (later ones overwrite
// earlier ones); empty until initializeSmartBrush.
const std::vector<HLSColor>& colors();

// Rebuilds colors() from the constant tables and lists the class names on
// standard output.
void initializeSmartBrush();

// For every hue, in order, every class holding it writes its weights into the
// table. The caller zeroes the table first.
void updateSmartBrush(SmartBrushTable table, std::span<const float> hues);

// Both ends included; hues outside [0, 360) are in no range.
bool inRange360(float hue, float start, float end);

// Writes the vector stretched linearly over the range into the table; the
// segments between neighbouring values each end on their second value.
void setRemapFunction(SmartBrushTable table, const std::vector<float>& remapVector, HueRange range);

// Length of the range in whole degrees, counting both ends.
float getLength360(HueRange range);

// Pairs consecutive values; an odd count drops the last one.
std::vector<HueRange> cstyleVectorPairFF(const float* values, std::size_t count);

// Reads vectors each preceded by a separator (a value outside (0, 1]) up to
// the end marker 32767 or the end of the values.
std::vector<std::vector<float>> cstyleVectorVectorF(const float* values, std::size_t count);

// Self-check: the vector (1.0, 0.8) over the wrapping range 325 -> 320; when
// verbose, prints every non-zero entry. Answers 0.
int testRemap(bool verbose);

// Hue in degrees of one pixel given as alpha, red, green, blue.
float ZRPixelF2H(const float* argb);

// The table entry of a hue: its whole degrees, with 360 (what rounding can
// make of a hue just below it) the same as 0 and anything not a hue at 0.
std::size_t smartBrushWeightIndex(float hue);
