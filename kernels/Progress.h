#pragma once
// How a kernel advances the render's progress counter while it works; safe
// from any number of worker threads at once.

#include <cstdint>

void on_progress_step(std::int64_t amount);
