#pragma once
// How long a test waits for what it waits for. Every wait ends on its event;
// the limit only stops a test whose event is lost, so it is far above the
// normal time (milliseconds to a few seconds): a machine running two other
// suites beside this one makes a helper's start or a small photo's load take
// tens of seconds. Sanitized builds run several times slower again.

#include "support/SanitizerSlowdown.h"

#include <chrono>
#include <thread>

namespace vx::test {

using namespace std::chrono_literals;

// The limit of a wait for one event, as tests give it (the sanitizer's
// slowdown is applied where the wait begins).
inline constexpr std::chrono::milliseconds kWaitLimit = 120s;
inline constexpr int kWaitLimitMs = int(kWaitLimit.count());

// When a wait of that limit begun now gives up.
inline std::chrono::steady_clock::time_point waitDeadline(std::chrono::milliseconds limit = kWaitLimit) {
    return std::chrono::steady_clock::now() + limit * kSanitizerSlowdown;
}

// Polls done() (which another thread or process makes true) until it holds or
// the limit passes; whether it holds.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = kWaitLimit, std::chrono::milliseconds poll = 5ms) {
    const auto deadline = waitDeadline(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace vx::test
