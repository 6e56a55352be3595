/*
 * Reads the monotonic clock for timestamps and subtracts two wall-clock readings for stopwatch
 * intervals, which a system clock change in between can make negative.
 */
#include "kernels/Timing.h"

double getTimeMS() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return double(ns.count()) / 1e6;
}

void ZR_Timer::startTimer() { start_ = std::chrono::system_clock::now(); }

void ZR_Timer::stopTimer() { end_ = std::chrono::system_clock::now(); }

double ZR_Timer::timeElapsedInSeconds() const {
    if (!start_ || !end_) return 0.0;
    return std::chrono::duration<double>(*end_ - *start_).count();
}
