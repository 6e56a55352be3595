#pragma once
// The processor's SIMD features as process-wide flags (each 0 or 1), all 0
// until simd_detect runs at start-up. They are published for the kernels; the
// kernels vectorise through the compiler and consult none of them.

#include <atomic>
#include <cstdint>

namespace simd {

extern std::atomic<std::int32_t> MMX, SSE, SSE2, SSE3, SSSE3, SSE41, SSE42, AVX, FMA3, x64, SSE4a, FMA4, XOP,
    SSE41_or_42;

// The flags one probe yields, before they are published.
struct Features {
    std::int32_t MMX = 0, SSE = 0, SSE2 = 0, SSE3 = 0, SSSE3 = 0, SSE41 = 0, SSE42 = 0, AVX = 0, FMA3 = 0, x64 = 0,
                 SSE4a = 0, FMA4 = 0, XOP = 0, SSE41_or_42 = 0;
};

// Reads the flags from a CPUID function with cpuid's arguments; tests pass a fake processor.
using CpuidFunction = void (*)(std::int32_t registers[4], std::int32_t leaf);
Features decodeFeatures(CpuidFunction cpuidFunction);

}  // namespace simd

// EAX, EBX, ECX and EDX of the processor's CPUID leaf, in that order (all 0
// where the processor has no CPUID instruction).
void cpuid(std::int32_t registers[4], std::int32_t leaf);

// Probes the processor and publishes the flags.
void simd_detect();
