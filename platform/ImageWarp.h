#pragma once
// Geometry routines on float ARGB buffers (four floats a pixel, rows
// top-down and packed): the rotations and reflections of the orientation
// fix-up, a high-quality scaling warp and a rotated redraw. Rows run in
// parallel; each routine returns when every row is done.

#include "platform/Parallel.h"

#include <cstddef>

namespace vx {

// dst holds w × h pixels (the same size as src).
void mirrorLeftRightARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst);
void mirrorTopBottomARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst);
void rotate180ARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst);
// dst holds h × w pixels (width and height exchanged).
void rotate90ClockwiseARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst);
void rotate90CounterClockwiseARGBFFFF(const float* src, std::size_t w, std::size_t h, float* dst);

// The warp that maps source point (X, Y) to destination point
// (scaleX·X + translateX, scaleY·Y + translateY), both frames with the origin
// at the bottom-left corner and y up. Reductions are prefiltered (Lanczos-3
// widened by the reduction), so fine detail does not alias; pixels outside the
// source repeat the nearest edge pixel. Samples are not clamped.
void scaleWarpARGBFFFF(const float* src, std::size_t srcWidth, std::size_t srcHeight, float* dst,
                       std::size_t dstWidth, std::size_t dstHeight, double scaleX, double scaleY, double translateX,
                       double translateY, RowPriority priority = RowPriority::Default);

// Redraws src into dst so that source point s lands at
// R(angle)·(s − centreSrc) + centreDst (y-up frames, counter-clockwise angle
// in radians), with bicubic interpolation; destination pixels that see no
// source stay zero. All four lanes are interpolated.
void rotateWarpARGBFFFF(const float* src, std::size_t srcWidth, std::size_t srcHeight, float* dst,
                        std::size_t dstWidth, std::size_t dstHeight, double angle, double centreSrcX,
                        double centreSrcY, double centreDstX, double centreDstY);

}  // namespace vx
