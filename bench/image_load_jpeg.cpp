// Loading a 24-megapixel JPEG into a VXImage: decode, colour conversion into
// the working space, float conversion and orientation (code 6).

#include "engine/VXImage.h"

#include "BenchMemory.h"

#include <OpenImageIO/imageio.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

std::string fixture() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("quenara-bench-24mp-" + std::to_string(::getpid()) + ".jpg"))
                                  .string();
        const int w = 6000, h = 4000;
        OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
        spec.attribute("Orientation", 6);
        spec.attribute("CompressionQuality", 90);
        std::vector<unsigned char> px(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(std::size_t(y) * w + x) * 3 + c] = (unsigned char)((x / 3 + y / 5 + c * 40 + ((x * y) & 15)) & 255);
        auto out = OIIO::ImageOutput::create(p);
        out->open(p, spec);
        out->write_image(OIIO::TypeDesc::UINT8, px.data());
        out->close();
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
BENCHMARK(BM_LoadJPEG24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
