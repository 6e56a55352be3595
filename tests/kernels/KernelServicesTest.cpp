/*
 * Checks the small services around the kernels: a shared progress counter, processor feature
 * detection and timing. Feature decoding is run first against a scripted cpuid function, which
 * allows combinations the host may not have, and on x86-64 the detected flags are then compared
 * with those the Linux kernel lists. The progress counter and the fake processor's registers are
 * static or global state, so each test that uses them sets them before reading a result.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernels/Progress.h"
#include "kernels/SimdDetect.h"
#include "kernels/Timing.h"
#include "platform/ProgressCounters.h"

namespace {

// Four threads add 3 a thousand times each, so 12000 is reached only if no update is lost. The
// negative step then brings the counter back to zero.
TEST(ProgressStep, AdvancesTheCounterByExactlyTheAmountFromManyThreads) {
    VXProgressReset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) on_progress_step(3);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(VXProgressGet(), 12000);
    on_progress_step(-12000);
    EXPECT_EQ(VXProgressGet(), 0);
}

// A processor that answers only what the test sets.
struct FakeProcessor {
    // The decoder receives a plain function pointer with no object behind it, so the answers have
    // to live in static members.
    static inline std::int32_t highestBasic = 0;
    static inline std::uint32_t highestExtended = 0;
    static inline std::int32_t leaf1[4] = {};
    static inline std::int32_t leafExtended[4] = {};
    static void cpuid(std::int32_t r[4], std::int32_t leaf) {
        // A leaf that is not scripted reads as all zeros.
        r[0] = r[1] = r[2] = r[3] = 0;
        if (leaf == 0) r[0] = highestBasic;
        else if (std::uint32_t(leaf) == 0x80000000u) r[0] = std::int32_t(highestExtended);
        else if (leaf == 1) std::copy_n(leaf1, 4, r);
        else if (std::uint32_t(leaf) == 0x80000001u) std::copy_n(leafExtended, 4, r);
    }
};

TEST(SimdDetect, DecodesTheFeatureBitsAndSkipsMissingLeaves) {
    enum { EAX, EBX, ECX, EDX };
    FakeProcessor::highestBasic = 1;
    FakeProcessor::highestExtended = 0x80000000u;  // no extended feature leaf
    std::fill_n(FakeProcessor::leaf1, 4, 0);
    // EDX bits 23 and 26 are MMX and SSE2, ECX bits 20 and 28 are SSE4.2 and AVX. SSE and SSE4.1
    // stay clear to show that no feature is inferred from a later one.
    FakeProcessor::leaf1[EDX] = (1 << 23) | (1 << 26);
    FakeProcessor::leaf1[ECX] = (1 << 20) | (1 << 28);
    // All bits are set in a leaf that is reported as absent: reading it anyway would make the sum
    // below 4 instead of 0.
    std::fill_n(FakeProcessor::leafExtended, 4, -1);
    simd::Features f = simd::decodeFeatures(&FakeProcessor::cpuid);
    EXPECT_EQ(f.MMX, 1);
    EXPECT_EQ(f.SSE, 0);
    EXPECT_EQ(f.SSE2, 1);
    EXPECT_EQ(f.SSE41, 0);
    EXPECT_EQ(f.SSE42, 1);
    EXPECT_EQ(f.SSE41_or_42, 1);
    EXPECT_EQ(f.AVX, 1);
    EXPECT_EQ(f.x64 + f.SSE4a + f.FMA4 + f.XOP, 0);

    FakeProcessor::highestExtended = 0x80000001u;
    // EDX bit 29 is long mode; ECX bits 6 and 16 are SSE4a and FMA4, with the XOP bit left clear.
    FakeProcessor::leafExtended[EDX] = 1 << 29;
    FakeProcessor::leafExtended[ECX] = (1 << 6) | (1 << 16);
    f = simd::decodeFeatures(&FakeProcessor::cpuid);
    EXPECT_EQ(f.x64, 1);
    EXPECT_EQ(f.SSE4a, 1);
    EXPECT_EQ(f.XOP, 0);
    EXPECT_EQ(f.FMA4, 1);

    FakeProcessor::highestBasic = 0;  // leaf 1 is not there either
    f = simd::decodeFeatures(&FakeProcessor::cpuid);
    EXPECT_EQ(f.MMX + f.SSE2 + f.SSE42 + f.AVX + f.SSE41_or_42, 0);
}

#if defined(__x86_64__)
TEST(SimdDetect, AgreesWithTheKernelsViewOfThisProcessor) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) {
            // The added space lets the last flag match too, as names are searched with a space on
            // both sides; that keeps "avx" from matching "avx2".
            flags = line + " ";
            break;
        }
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
    auto has = [&](const char* name) { return flags.find(std::string(" ") + name + " ") != std::string::npos ? 1 : 0; };
    simd_detect();
    // SSE2 belongs to the x86-64 baseline, so it is expected without consulting the list.
    EXPECT_EQ(simd::SSE2.load(), 1);
    EXPECT_EQ(simd::x64.load(), has("lm"));
    EXPECT_EQ(simd::SSSE3.load(), has("ssse3"));
    EXPECT_EQ(simd::SSE41.load(), has("sse4_1"));
    EXPECT_EQ(simd::SSE42.load(), has("sse4_2"));
    EXPECT_EQ(simd::AVX.load(), has("avx"));
    EXPECT_EQ(simd::FMA3.load(), has("fma"));
    EXPECT_EQ(simd::SSE41_or_42.load(), simd::SSE41.load() | simd::SSE42.load());
}
#endif

TEST(Timing, StopwatchReadsZeroUntilStoppedAndClockNeverGoesBack) {
    ZR_Timer timer;
    EXPECT_EQ(timer.timeElapsedInSeconds(), 0.0);
    timer.startTimer();
    // A running stopwatch still reads zero; the elapsed time appears only after stopTimer.
    EXPECT_EQ(timer.timeElapsedInMilliseconds(), 0.0);
    timer.stopTimer();
    EXPECT_GE(timer.timeElapsedInSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(timer.timeElapsedInMilliseconds(), timer.timeElapsedInSeconds() * 1000.0);
    EXPECT_DOUBLE_EQ(timer.timeElapsedInMinutes(), timer.timeElapsedInSeconds() / 60.0);

    const double a = getTimeMS();
    // sleep_for waits at least the given time, so 2 ms is a lower bound; an upper one would depend
    // on the scheduler.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(getTimeMS() - a, 2.0);
}

}  // namespace
