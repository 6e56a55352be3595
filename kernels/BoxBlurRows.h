#pragma once
// The row loops of the box blur that touch every float of a band: laying
// down and sliding the running column sums. Each is built
// for several instruction sets and the widest the processor has is chosen at
// the first call. A lane is one float of the row and every build does the
// same operations on it in the same order (no fused multiply-add), so the
// results agree to the bit whichever runs.

#include <cstddef>

namespace vx {

// sums[i] += times × v(row[i]) for i < count, v squaring the value when squares is set.
void boxSumsAddRow(float* sums, const float* row, float times, std::size_t count, bool squares);

// copy[i] = sums[i], then, when add is given, sums[i] = (sums[i] + v(add[i])) − v(sub[i]).
// nextAdd and nextSub, when given, are the rows the following call will read
// (count floats each): they are asked for from memory along the way.
void boxSumsCopyAndSlide(float* copy, float* sums, const float* add, const float* sub, std::size_t count, bool squares,
                         const float* nextAdd = nullptr, const float* nextSub = nullptr);

}  // namespace vx
