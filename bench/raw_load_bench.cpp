// Camera RAW on a 24-megapixel synthetic DNG (6000 × 4000, 14-bit, with
// sensor noise): loading into a VXImage (metadata, decoding and
// demosaicing, float conversion, preview power), and the white-balance
// filter with its tone curve on the loaded image.

#include "engine/VXEVWBFilter.h"
#include "engine/VXImage.h"
#include "support/DngWriter.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Also the basis of the Mpixel/s figure, so the photo and the rate stay in step.
constexpr int kWidth = 6000, kHeight = 4000;

// A smooth colour field with fine texture, so the demosaicing has edges to decide on.
vx::test::LinearImage scene() {
    vx::test::LinearImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.rgb.resize(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float* p = image.pixel(x, y);
            // Tiles 7 pixels wide and 5 high, alternately raised by 0.08: x=7, y=0 gives 1 and is
            // raised, x=7, y=5 gives 2 % 2 = 0 and is not. With it red stays below 0.83, green
            // below 0.78 and blue at or below 0.58, so no channel reaches 1.
            const float texture = ((x / 7 + y / 5) % 2) * 0.08f;
            p[0] = 0.15f + 0.6f * float(x) / kWidth + texture;
            p[1] = 0.2f + 0.5f * float(y) / kHeight + texture;
            p[2] = 0.1f + 0.4f * (1.0f + std::sin(float(x + y) * 0.002f)) * 0.5f + texture;
        }
    return image;
}

// Writes the DNG on the first call and returns the same path afterwards. The process id keeps
// parallel runs apart. A failed write is only printed here; the path is still returned, and the
// benchmarks report the failed load.
const std::string& fixture() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("quenara-bench-24mp-" + std::to_string(::getpid()) + ".dng"))
                                  .string();
        vx::test::DngSpec spec;
        spec.blackLevel = 512;
        // The largest 14-bit value, 2^14 - 1.
        spec.whiteLevel = 16383;
        // Gain, read noise in code values, and a fixed seed, so that each run decodes the same
        // noise.
        spec.noise = vx::test::SensorNoise{2.0, 4.0, 7};
        if (!vx::test::writeDng(p, scene(), spec).ok()) std::fprintf(stderr, "cannot write %s\n", p.c_str());
        return p;
    }();
    return path;
}

// The loaded photo in export mode, as the filter receives it.
std::shared_ptr<VXImage> loadedPhoto() {
    // Loaded once and shared by the filter benchmarks, which write to an output of their own. A
    // failed load is kept as null, so each caller has to check it.
    static const std::shared_ptr<VXImage> image = [] {
        auto loaded = VXImage::imageWithURL(fixture());
        if (loaded) loaded->convertToExportMode();
        return loaded;
    }();
    return image;
}

}  // namespace

static void BM_LoadRawDNG24MP(benchmark::State& state) {
    // Fetched before the loop so that making the file is not timed.
    const std::string& path = fixture();
    for (auto _ : state) {
        // The image is released at the end of each iteration, so freeing it counts in the time
        // too.
        auto image = VXImage::imageWithURL(path);
        if (!image) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image);
    }
    state.counters["peak_MB"] = peakResidentMB();
}
// Wall time, so that work done on other threads is counted as a user would wait for it.
BENCHMARK(BM_LoadRawDNG24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_RawWhiteBalanceAndToneCurve24MP(benchmark::State& state) {
    auto input = loadedPhoto();
    if (!input) return state.SkipWithError("load failed");
    VXImage output(input->imageWidth(), input->imageHeight());
    VXEVWBFilter filter;
    filter.setHistogramImage(input);
    // The temperature is set 800 below the photo's own, so the filter is asked for a real change
    // of balance.
    const CamData cam = input->camData();
    for (auto _ : state) {
        filter.filterRawImage(*input, output, cam.default_temperature - 800, cam.default_green, 1);
        benchmark::DoNotOptimize(output.data());
    }
    // The library divides by the elapsed time: 10 iterations of 24 megapixels in 2 seconds give
    // 120.
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawWhiteBalanceAndToneCurve24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The two halves of the filter on their own.
static void BM_RawWhiteBalanceOnly24MP(benchmark::State& state) {
    auto input = loadedPhoto();
    if (!input) return state.SkipWithError("load failed");
    VXImage output(input->imageWidth(), input->imageHeight());
    VXEVWBFilter filter;
    const CamData cam = input->camData();
    for (auto _ : state) {
        // Same temperature and green as in the combined benchmark, so the two times can be
        // compared.
        filter.processRawImage(*input, output, cam.default_temperature - 800, cam.default_green);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_RawWhiteBalanceOnly24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_RawToneCurveOnly24MP(benchmark::State& state) {
    auto input = loadedPhoto();
    if (!input) return state.SkipWithError("load failed");
    VXImage output(input->imageWidth(), input->imageHeight());
    VXEVWBFilter filter;
    for (auto _ : state) {
        // Works on the loaded photo directly, without white balance before it.
        filter.applyRawGamma(*input, output);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_RawToneCurveOnly24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only after the last benchmark, since the load benchmark reads the file again in each
    // iteration.
    std::filesystem::remove(fixture());
    return 0;
}
