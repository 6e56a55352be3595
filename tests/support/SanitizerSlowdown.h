#pragma once
// How many times longer a test waits before it gives up in a sanitizer build.
// Sanitized programs (the decoder helpers too) run several times slower, and a
// busy machine slows them further; a wait's limit only stops a hung test, so
// a generous one costs nothing when the test passes.

namespace vx::test {

#if defined(__SANITIZE_THREAD__)
// Every access checked, and row loops run on one thread: a full-size render
// takes minutes there.
inline constexpr int kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace vx::test
