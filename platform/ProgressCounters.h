#pragma once
// Process-wide render progress: numeric code on any thread advances it with
// one atomic add; the bar is refreshed only when more than 1 % of the whole
// has accumulated since the last refresh.

#include <cstdint>

void VXProgressReset();
void VXProgressSetMax(std::int64_t maximum);
void VXProgressUpdate(std::int64_t amount);
std::int64_t VXProgressGet();
std::int64_t VXProgressGetMax();

namespace vx {

// Called (on the advancing thread) whenever an advance decides the bar needs a
// refresh; the engine installs one that refreshes the bar on the main queue.
using ProgressRefreshHandler = void (*)();
void setProgressRefreshHandler(ProgressRefreshHandler handler);

// current / maximum, or 0 while no maximum is set.
double progressFraction();

}  // namespace vx
