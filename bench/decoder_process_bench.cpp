// Loading outside images through the decoder process beside the same work on
// this process's own decoders: a 24-megapixel JPEG (orientation 6) and a
// 24-megapixel synthetic DNG. Target: out of process under 10 % slower.

#include "BenchImages.h"
#include "engine/VXImage.h"
#include "engine/VXImageTestAccess.h"
#include "platform/ImageDecoder.h"
#include "support/DngWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Times the loading of the same two files along two roads: VXImage::imageWithURL, and loadHere,
// which makes the decoder and conversion calls in this process. jpeg() and dng() write their file
// to the temporary folder on the first call and return the same path from then on, so both roads
// read identical bytes. run picks the road by a flag, and main removes the files once the
// benchmarks are done. The process id in the names keeps concurrent runs apart.
std::string tempPath(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("quenara-bench-decoder-" + std::to_string(::getpid()) + "." + extension))
        .string();
}

const std::string& jpeg() {
    static const std::string path = [] {
        const std::string p = tempPath("jpg");
        writeBenchJpeg24MP(p);
        return p;
    }();
    return path;
}

const std::string& dng() {
    static const std::string path = [] {
        const std::string p = tempPath("dng");
        vx::test::LinearImage image;
        image.width = 6000;
        image.height = 4000;
        image.rgb.resize(std::size_t(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                float* q = image.pixel(x, y);
                // Tiles 7 pixels wide and 5 high alternate between 0 and 0.08: x = 7, y = 0 gives
                // (1 + 0) % 2 = 1, so 0.08; x = 7, y = 5 gives 2 % 2 = 0.
                const float texture = ((x / 7 + y / 5) % 2) * 0.08f;
                q[0] = 0.15f + 0.6f * float(x) / image.width + texture;
                q[1] = 0.2f + 0.5f * float(y) / image.height + texture;
                q[2] = 0.1f + 0.2f * (1.0f + std::sin(float(x + y) * 0.002f)) + texture;
            }
        vx::test::DngSpec spec;
        spec.blackLevel = 512;
        spec.whiteLevel = 16383;
        spec.noise = vx::test::SensorNoise{2.0, 4.0, 7};
        if (!vx::test::writeDng(p, image, spec).ok()) std::fprintf(stderr, "cannot write %s\n", p.c_str());
        return p;
    }();
    return path;
}

vx::Bitmap::Data mallocBytes(std::size_t n) { return vx::Bitmap::Data(static_cast<std::uint8_t*>(std::malloc(n))); }

// What loading did before the decoder process: the same decoder calls and
// conversions on this process.
std::shared_ptr<VXImage> loadHere(const std::string& path, bool raw) {
    auto decoder = vx::ImageDecoder::openURL(path);
    if (!decoder) return nullptr;
    const vx::Dictionary properties = (*decoder)->properties();
    auto image = std::make_shared<VXImage>();
    // For a RAW file the decoder opened above supplies only the pixel size; loadRawHere then works
    // from the path.
    if (raw) {
        const vx::Value* w = properties.find("PixelWidth");
        const vx::Value* h = properties.find("PixelHeight");
        if (!VXImageTestAccess::loadRawHere(*image, path, {w->toDouble(), h->toDouble()})) return nullptr;
        return image;
    }
    auto bitmap = (*decoder)->decode(0, mallocBytes);
    // A file without an Orientation entry passes 0 to extractBitmap.
    const vx::Value* o = properties.find("Orientation");
    if (!bitmap || !image->extractBitmap(*bitmap, o ? int(o->toInt64()) : 0)) return nullptr;
    return image;
}

// raw matters only in process, as imageWithURL gets nothing but the path. The image dies at the
// end of each pass, so releasing it is timed on both roads.
void run(benchmark::State& state, const std::string& path, bool raw, bool outOfProcess) {
    for (auto _ : state) {
        auto image = outOfProcess ? VXImage::imageWithURL(path) : loadHere(path, raw);
        if (!image) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image);
    }
}

}  // namespace

// jpeg() is evaluated before run starts its loop, so writing the file is not timed.
static void BM_JPEG24MP_InProcess(benchmark::State& s) { run(s, jpeg(), false, false); }
static void BM_JPEG24MP_OutOfProcess(benchmark::State& s) { run(s, jpeg(), false, true); }
static void BM_DNG24MP_InProcess(benchmark::State& s) { run(s, dng(), true, false); }
static void BM_DNG24MP_OutOfProcess(benchmark::State& s) { run(s, dng(), true, true); }
// Alternated, so that a busy machine slows both roads alike.
BENCHMARK(BM_JPEG24MP_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(2);
// Real time is needed here: work done in the decoder process does not count towards this process's
// CPU time.
BENCHMARK(BM_JPEG24MP_OutOfProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(2);
BENCHMARK(BM_DNG24MP_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_DNG24MP_OutOfProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Must follow the benchmarks: the paths are static, so a removed file would not be written
    // again.
    std::filesystem::remove(jpeg());
    std::filesystem::remove(dng());
    return 0;
}
