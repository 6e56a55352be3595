#pragma once
// Where a brush stroke on the canvas stands: the canvas reports its begin,
// each point it passes and its end, and whoever paints the mask follows.

#include <cstdint>

namespace vx::canvas {

enum class MaskStrokePhase : std::int8_t { Begin = 0, Point = 1, End = 2 };

}  // namespace vx::canvas
