#pragma once
// Millisecond timestamps and a stopwatch for timing lines in the log.

#include <chrono>
#include <optional>

// Time since an arbitrary fixed point (the monotonic clock), in milliseconds.
double getTimeMS();

// Start and end are wall-clock dates; before both are set every elapsed time is 0.
class ZR_Timer {
public:
    void startTimer();
    void stopTimer();
    double timeElapsedInSeconds() const;
    double timeElapsedInMilliseconds() const { return timeElapsedInSeconds() * 1000.0; }
    double timeElapsedInMinutes() const { return timeElapsedInSeconds() / 60.0; }

private:
    std::optional<std::chrono::system_clock::time_point> start_;
    std::optional<std::chrono::system_clock::time_point> end_;
};
