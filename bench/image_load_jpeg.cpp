// Loading a 24-megapixel JPEG into a VXImage: decode, colour conversion into
// the working space, float conversion and orientation (code 6).

#include "engine/VXImage.h"

#include "BenchImages.h"
#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <vector>

namespace {

// The process id in the name keeps two runs at the same time from sharing a file. The JPEG is
// written once, on the first call, and so outside the timed loop.
std::string fixture() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("quenara-bench-24mp-" + std::to_string(::getpid()) + ".jpg"))
                                  .string();
        writeBenchJpeg24MP(p);
        return p;
    }();
    return path;
}

}  // namespace

static void BM_LoadJPEG24MP(benchmark::State& state) {
    const std::string path = fixture();
    for (auto _ : state) {
        auto image = VXImage::imageWithURL(path);
        if (!image) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image);
    }
    state.counters["peak_MB"] = peakResidentMB();
    std::filesystem::remove(path);
}
// The fixed count makes the library call the function once instead of searching for a count. That
// matters because the fixture is written once and removed when that call ends.
BENCHMARK(BM_LoadJPEG24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
