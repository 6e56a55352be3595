// Filter kernels on a 24-megapixel image (6000 × 4000). The box blur's time
// should not depend on its radius; the rest are the costs the live effects pay.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstddef>
#include <random>
#include <vector>

#include "kernels/Blur.h"
#include "kernels/EdgeMask.h"
#include "kernels/FlatAreaMask.h"
#include "kernels/FpbdDenoise.h"
#include "kernels/GradientMap.h"
#include "kernels/GuidedFilter.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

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

const std::vector<float>& sourcePlane() {
    static const std::vector<float> plane(sourceImage().begin(), sourceImage().begin() + kPixels);
    return plane;
}

void setRate(benchmark::State& state) {
    state.counters["Mpix/s"] =
        benchmark::Counter(double(kPixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_FastBlurARGB(benchmark::State& state) {
    const auto& src = sourceImage();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        ZRFX_FastBlurARGBFFFF(dst.data(), src.data(), kWidth, kHeight, std::int32_t(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_FastBlurARGB)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        ZRFX_MakeEdgesMaskPlanarF(src.data(), dst.data(), kWidth, kHeight, 0.5f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_EdgesMaskPlanar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GradientMap(benchmark::State& state) {
    const auto& src = sourceImage();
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
BENCHMARK(BM_FpbdColourOnly)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The smooth-area effect's call on a picture of flat bands with noise.
void BM_SmoothGroup(benchmark::State& state) {
    std::vector<float> src(kPixels * 4);
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    for (std::size_t p = 0; p < kPixels; ++p) {
        const float base = float((p / kWidth) / 400) * 0.1f;
        src[4 * p] = 1.0f;
        src[4 * p + 1] = src[4 * p + 2] = src[4 * p + 3] = base + ((p % 97) < 3 ? 0.5f : noise(rng));
    }
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        smoothGroup(src.data(), dst.data(), kWidth, kHeight, 2000, 2000, 0.5f * 0.001f);
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}
BENCHMARK(BM_SmoothGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
