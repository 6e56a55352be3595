/*
 * Turns CPUID register bits into 0/1 feature flags and publishes them as process-wide atomics.
 * decodeFeatures does the decoding through a function pointer and touches no globals; simd_detect
 * passes it the real cpuid, then stores the flags one by one. A reader running during those stores
 * can see some flags new and others still 0.
 */
#include "kernels/SimdDetect.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace simd {

std::atomic<std::int32_t> MMX{0}, SSE{0}, SSE2{0}, SSE3{0}, SSSE3{0}, SSE41{0}, SSE42{0}, AVX{0}, FMA3{0}, x64{0},
    SSE4a{0}, FMA4{0}, XOP{0}, SSE41_or_42{0};

namespace {
// The cast to unsigned makes the shift bring in zeros even when bit 31 of the register is set.
std::int32_t bit(std::int32_t reg, int n) { return (std::uint32_t(reg) >> n) & 1u; }
}  // namespace

Features decodeFeatures(CpuidFunction cpuidFunction) {
    Features f;
    std::int32_t r[4] = {0, 0, 0, 0};
    cpuidFunction(r, 0);
    const std::int32_t highestBasic = r[0];
    cpuidFunction(r, std::int32_t(0x80000000u));
    const std::uint32_t highestExtended = std::uint32_t(r[0]);
    enum { EAX, EBX, ECX, EDX };
    if (highestBasic > 0) {
        cpuidFunction(r, 1);
        f.MMX = bit(r[EDX], 23);
        f.SSE = bit(r[EDX], 25);
        f.SSE2 = bit(r[EDX], 26);
        f.SSE3 = bit(r[ECX], 0);
        f.SSSE3 = bit(r[ECX], 9);
        f.FMA3 = bit(r[ECX], 12);
        f.SSE41 = bit(r[ECX], 19);
        f.SSE42 = bit(r[ECX], 20);
        f.AVX = bit(r[ECX], 28);
    }
    // The comparison is unsigned because extended leaf numbers are negative as std::int32_t. A
    // processor that reports no such leaf keeps these four flags at 0.
    if (highestExtended >= 0x80000001u) {
        cpuidFunction(r, std::int32_t(0x80000001u));
        f.x64 = bit(r[EDX], 29);
        f.SSE4a = bit(r[ECX], 6);
        f.XOP = bit(r[ECX], 11);
        f.FMA4 = bit(r[ECX], 16);
    }
    f.SSE41_or_42 = (f.SSE41 || f.SSE42) ? 1 : 0;
    return f;
}

}  // namespace simd

void cpuid(std::int32_t registers[4], std::int32_t leaf) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Subleaf 0 is passed explicitly, since some leaves take their index from ECX.
    __cpuid_count(unsigned(leaf), 0u, a, b, c, d);
    registers[0] = std::int32_t(a);
    registers[1] = std::int32_t(b);
    registers[2] = std::int32_t(c);
    registers[3] = std::int32_t(d);
#else
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
    (void)leaf;
#endif
}

void simd_detect() {
    const simd::Features f = simd::decodeFeatures(&cpuid);
    simd::MMX = f.MMX;
    simd::SSE = f.SSE;
    simd::SSE2 = f.SSE2;
    simd::SSE3 = f.SSE3;
    simd::SSSE3 = f.SSSE3;
    simd::SSE41 = f.SSE41;
    simd::SSE42 = f.SSE42;
    simd::AVX = f.AVX;
    simd::FMA3 = f.FMA3;
    simd::x64 = f.x64;
    simd::SSE4a = f.SSE4a;
    simd::FMA4 = f.FMA4;
    simd::XOP = f.XOP;
    simd::SSE41_or_42 = f.SSE41_or_42;
}
