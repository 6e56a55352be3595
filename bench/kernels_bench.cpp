// Filter kernels on a 24-megapixel image (6000 × 4000). The box blur's time
// should not depend on its radius; the rest are the costs the live effects pay.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "kernels/BilateralGrid.h"
#include "kernels/Blur.h"
#include "kernels/ContrastFilters.h"
#include "kernels/EdgeMask.h"
#include "kernels/FlatAreaMask.h"
#include "kernels/FpbdDenoise.h"
#include "kernels/GradientMap.h"
#include "kernels/GuidedFilter.h"
#include "kernels/HistogramEqualisation.h"
#include "kernels/MedianFilter.h"
#include "kernels/ToneFilters.h"
#include "kernels/TruncatedBilateralFilter.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

// The fixed seed gives the same 96 million floats (384 MB) in every run. They are built on first
// use, which the benchmarks reach before their timed loops, and the const reference keeps a
// benchmark from altering what the next one reads.
const std::vector<float>& sourceImage() {
    static const std::vector<float> image = [] {
        std::vector<float> v(kPixels * 4);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(0.0f, 1.0f);
        for (float& f : v) f = dist(rng);
        return v;
    }();
    return image;
}

// Takes the first quarter of the interleaved floats as a plane, not one channel of the picture:
// its first row holds all four channels of 1500 pixels. That is fine here because all the values
// are drawn from the same distribution.
const std::vector<float>& sourcePlane() {
    static const std::vector<float> plane(sourceImage().begin(), sourceImage().begin() + kPixels);
    return plane;
}

// Call this after the timed loop, once the iterations are done. kIsRate divides the total by the
// elapsed time, which is wall time under UseRealTime: 10 iterations in 2 seconds give 240 / 2 =
// 120 Mpix/s.
void setRate(benchmark::State& state) {
    state.counters["Mpix/s"] =
        benchmark::Counter(double(kPixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_FastBlurARGB(benchmark::State& state) {
    const auto& src = sourceImage();
    // Allocated and zeroed before the loop, so the timing holds the filter and not the first touch
    // of 384 MB.
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        ZRFX_FastBlurARGBFFFF(dst.data(), src.data(), kWidth, kHeight, std::int32_t(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
// UseRealTime matters for kernels that spread over threads: the default CPU time covers the main
// thread only and would miss the workers' share.
BENCHMARK(BM_FastBlurARGB)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Handles a quarter of the floats of the ARGB version, yet setRate counts the same 24 million
// pixels. Compare the two rates per pixel, not per float.
void BM_FastBlurPlanar(benchmark::State& state) {
    const auto& src = sourcePlane();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        ZRFX_FastBlurPlanarF(dst.data(), src.data(), kWidth, kHeight, std::int32_t(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_FastBlurPlanar)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlurPlanar(benchmark::State& state) {
    const auto& src = sourcePlane();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        ZRFX_GaussianBlurF(dst.data(), src.data(), kWidth, kHeight, float(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
// With a fixed count the library doesn't first run the kernel to find how many iterations it
// needs, which keeps a slow kernel's total time bounded.
BENCHMARK(BM_GaussianBlurPlanar)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GuidedFilterARGB(benchmark::State& state) {
    const auto& src = sourceImage();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        guided_filter_argb(src.data(), dst.data(), kWidth, kHeight, float(state.range(0)), 0.14f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_GuidedFilterARGB)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GuidedFilterGray(benchmark::State& state) {
    const auto& src = sourcePlane();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        guided_filter_gray(src.data(), dst.data(), kWidth, kHeight, float(state.range(0)), 0.05f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_GuidedFilterGray)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EdgesMaskPlanar(benchmark::State& state) {
    const auto& src = sourcePlane();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        // The source comes first here, while the blurs above take the destination first. As src is
        // const, swapping the two doesn't compile.
        ZRFX_MakeEdgesMaskPlanarF(src.data(), dst.data(), kWidth, kHeight, 0.5f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_EdgesMaskPlanar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GradientMap(benchmark::State& state) {
    const auto& src = sourceImage();
    // One float per pixel, not src.size(): the map reads four channels and writes a single value.
    std::vector<float> dst(kPixels);
    for (auto _ : state) {
        ZRFX_GradientMapARGBtoF(src.data(), dst.data(), kWidth, kHeight, std::int32_t(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_GradientMap)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// The colour-noise effect's live call; the argument is the thread count.
void BM_FpbdColourOnly(benchmark::State& state) {
    // The limit holds while this object lives, so it must be declared before the kernel runs and
    // stay in scope to the end of the loop. It lapses on return and leaves the later benchmarks at
    // their own parallelism.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const auto& src = sourceImage();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        fpbd_denoise_color_only(src.data(), src.data(), dst.data(), kWidth, kHeight, 0.75f, 0.0f, 0.0f, 0.01f, 0.28f,
                                0.6f, 0.3f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
// Comparing the three wall times shows how the kernel scales with threads. Each is a single run,
// so small differences between them mean little.
BENCHMARK(BM_FpbdColourOnly)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The smooth-area effect's call on a picture of flat bands with noise.
void BM_SmoothGroup(benchmark::State& state) {
    std::vector<float> src(kPixels * 4);
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    for (std::size_t p = 0; p < kPixels; ++p) {
        // Integer division by 400 rows makes ten bands from 0 to 0.9: row 850 falls in band 2 and
        // gets 0.2.
        const float base = float((p / kWidth) / 400) * 0.1f;
        src[4 * p] = 1.0f;
        // Three pixels in every 97 stand out by 0.5, the rest get faint noise. As 6000 leaves 83
        // over 97, the specks move 14 columns to the right on each row instead of forming vertical
        // stripes. The chained assignment draws the noise once per pixel, so the picture stays
        // grey; in the last band the specks reach 1.4, above 1.
        src[4 * p + 1] = src[4 * p + 2] = src[4 * p + 3] = base + ((p % 97) < 3 ? 0.5f : noise(rng));
    }
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        // The last argument comes to 0.0005, the same as the standard deviation of the noise.
        smoothGroup(src.data(), dst.data(), kWidth, kHeight, 2000, 2000, 0.5f * 0.001f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_SmoothGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The filters that only dormant effects call, each once per iteration.
namespace {

const std::vector<std::uint8_t>& sourceBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> v(sourceImage().size());
        // The conversion truncates: 0.5 becomes 127, and only an exact 1.0 could give 255.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint8_t(sourceImage()[i] * 255.0f);
        return v;
    }();
    return bytes;
}

// Built like sourcePlane, from the first kPixels bytes whatever their channel. The first call also
// builds the byte image and, through it, the float image.
const std::vector<std::uint8_t>& sourceGreyBytes() {
    static const std::vector<std::uint8_t> grey(sourceBytes().begin(), sourceBytes().begin() + kPixels);
    return grey;
}

// One ARGB-to-ARGB filter call per iteration.
template <class Fn>
void runArgb(benchmark::State& state, Fn&& fn) {
    const auto& src = sourceImage();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        // fn takes the destination first. Filters that want the source first, such as
        // ZRFX_SmartContrast, have the order turned round in their lambda.
        fn(dst.data(), src.data());
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}

// The counterpart of runArgb for filters that read and write one float per pixel. A filter that
// changes the channel count fits neither helper, so BM_Grayscale has its own loop.
template <class Fn>
void runPlane(benchmark::State& state, Fn&& fn) {
    const auto& src = sourcePlane();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        fn(dst.data(), src.data());
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}

void BM_SmartContrast(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_SmartContrast(s, d, kWidth, kHeight, 0.6f, 1.0f); });
}
void BM_UnsharpMask(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_UnsharpMaskF(d, s, kWidth, kHeight, 9, 1.0f); });
}
// Passes the same settings as BM_UnsharpMask, so the two times compare directly. The data handed
// over is float here too.
void BM_UnsharpMask8Bit(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_UnsharpMaskF_2(d, s, kWidth, kHeight, 9, 1.0f); });
}
void BM_Clarity(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_ClarityF(d, s, kWidth, kHeight, 0.8f); });
}
void BM_DetailEnhancement(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) {
        ZRFX_DetailEnhancement(d, s, kWidth, kHeight, true, 0.5f, 0.2f, 0.5f, 0.4f, 0.1f, 0.5f, 0.3f, 0.1f, 0.5f, 4.0f,
                               1.0f);
    });
}
void BM_LightenShadows(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_LightenShadowsF(d, s, kWidth, kHeight, 0.6f, 1.0f); });
}
void BM_DarkenHighlights(benchmark::State& state) {
    // The same image fills both source arguments.
    runArgb(state, [](float* d, const float* s) { ZRFX_DarkenHighlightsF(d, s, s, kWidth, kHeight, -0.6f, 1.0f); });
}
void BM_Vignette(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_VignetteF(d, s, kWidth, kHeight, 0.8f, 0.0f, 0.3f, 0.5f); });
}
void BM_FocusMask(benchmark::State& state) {
    runArgb(state, [](float* d, const float* s) { ZRFX_FocusMask(d, s, kWidth, kHeight, 0.0f, 0.02f, 0.5f); });
}
void BM_Binarization(benchmark::State& state) {
    runPlane(state, [](float* d, const float* s) { ZRFX_Binarization(d, s, kWidth, kHeight, false, 0.5f); });
}
void BM_Grayscale(benchmark::State& state) {
    const auto& src = sourceImage();
    std::vector<float> dst(kPixels);
    for (auto _ : state) {
        rgbaToGrayscale(dst.data(), src.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
void BM_BilateralGridGray(benchmark::State& state) {
    runPlane(state, [](float* d, const float* s) { dt_bilateral_gray(s, d, kWidth, kHeight, 16.0f, 0.1f); });
}
void BM_TruncatedBilateral(benchmark::State& state) {
    runPlane(state, [](float* d, const float* s) { truncated_kernel_bf_gray(s, d, kWidth, kHeight, 16.0f, 0.1f); });
}
void BM_DetailSplit8Bit(benchmark::State& state) {
    const float spatial[4] = {1, 8, 12, 32}, range[4] = {1, 0.1f, 0.1f, 0.1f};
    for (auto _ : state) {
        // The slots start as null in every iteration and are released with std::free below, so
        // what the call stores there must come from malloc or its kin. A slot left null does no
        // harm, as freeing null does nothing. The release is part of the measured time.
        float* levels[4] = {nullptr, nullptr, nullptr, nullptr};
        split_color_image_to_gray_details(sourceBytes().data(), levels, spatial, range, 4, kWidth, kHeight,
                                          int(state.range(0)));
        for (float* level : levels) std::free(level);
    }
    setRate(state);
}
void BM_MedianGrey(benchmark::State& state) {
    const auto& src = sourceGreyBytes();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        ZRFX_MedianFilter8(dst.data(), src.data(), kWidth, kHeight, std::int32_t(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
void BM_MedianARGB(benchmark::State& state) {
    const auto& src = sourceBytes();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        ZRFX_MedianFilterARGB8(dst.data(), src.data(), kWidth, kHeight, std::int32_t(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
void BM_HistEq(benchmark::State& state) {
    std::vector<std::uint8_t> image;
    for (auto _ : state) {
        state.PauseTiming();
        // The equalisation overwrites its input, so each iteration needs a fresh copy; without it
        // the second would work on an already equalised picture. The copy is made with the timer
        // paused, and the vector reuses its memory after the first time.
        image = sourceGreyBytes();
        state.ResumeTiming();
        ZRFX_HistEq(image.data(), kWidth, kHeight, 0, 255, 8, 8, 256, 3.0f);
        benchmark::DoNotOptimize(image.data());
    }
    setRate(state);
}
void BM_Clahe(benchmark::State& state) {
    std::vector<std::uint16_t> wide(kPixels), image;
    // Spreads the bytes over the 0 to 4095 range passed to CLAHE: 255 × 16 = 4080 stays inside it.
    // The values are multiples of 16, so at most 256 different levels occur.
    for (std::size_t i = 0; i < kPixels; ++i) wide[i] = std::uint16_t(sourceGreyBytes()[i] * 16);
    for (auto _ : state) {
        state.PauseTiming();
        // CLAHE also works in place, so wide stays untouched and is copied back before each run.
        image = wide;
        state.ResumeTiming();
        CLAHE(image.data(), kWidth, kHeight, 0, 4095, 8, 8, 256, 3.0f);
        benchmark::DoNotOptimize(image.data());
    }
    setRate(state);
}

// Expands without a closing semicolon so that a use can chain more settings, as the
// ->Arg(2)->Arg(20) below does. A benchmark that reads state.range(0) must be given an Arg.
#define FILTER_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)
FILTER_BENCH(BM_SmartContrast);
FILTER_BENCH(BM_UnsharpMask);
FILTER_BENCH(BM_UnsharpMask8Bit);
FILTER_BENCH(BM_Clarity);
FILTER_BENCH(BM_DetailEnhancement);
FILTER_BENCH(BM_LightenShadows);
FILTER_BENCH(BM_DarkenHighlights);
FILTER_BENCH(BM_Vignette);
FILTER_BENCH(BM_FocusMask);
FILTER_BENCH(BM_Binarization);
FILTER_BENCH(BM_Grayscale);
FILTER_BENCH(BM_BilateralGridGray);
FILTER_BENCH(BM_TruncatedBilateral);
// The argument goes straight into the last parameter of split_color_image_to_gray_details, so both
// of its settings are timed.
FILTER_BENCH(BM_DetailSplit8Bit)->Arg(0)->Arg(1);
FILTER_BENCH(BM_MedianGrey)->Arg(2)->Arg(20);
FILTER_BENCH(BM_MedianARGB)->Arg(2)->Arg(20);
FILTER_BENCH(BM_HistEq);
FILTER_BENCH(BM_Clahe);

}  // namespace

BENCHMARK_MAIN();
