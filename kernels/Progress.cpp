/*
 * Passes a kernel's progress amount on to the platform's counter unchanged.
 */
#include "kernels/Progress.h"

#include "platform/ProgressCounters.h"

void on_progress_step(std::int64_t amount) { VXProgressUpdate(amount); }
