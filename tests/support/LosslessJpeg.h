#pragma once
// A small lossless JPEG encoder (process 14, SOF3) for the compressed DNG
// fixtures: one component, predictor 1 (the sample to the left; the first
// column from the sample above, the first sample from half the range), one
// Huffman table of every difference category, no restart markers.

#include <cstdint>
#include <vector>

namespace vx::test {

// `samples` holds width × height values of at most `precision` bits (2..16),
// rows top-down. The result is a whole stream, SOI to EOI.
std::vector<std::uint8_t> encodeLosslessJpeg(const std::uint16_t* samples, int width, int height, int precision);

}  // namespace vx::test
