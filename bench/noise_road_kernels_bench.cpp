// The kernels a noise slider's preview pays for outside the block matching,
// on a crop of a photograph the size of a 1080p preview: the colour effect's
// edge map and chroma denoiser, and the coarse effect's base (the guided
// filter and five small box blurs). Timed per stage, and their results kept
// or compared to the bit.
//
//   noise_road_kernels_bench --photo PATH [--size W H] [--threads N] [--repeat R] [--smooth S]
//                            [--dump FILE | --check FILE]
//
// The crop is taken from the middle of the photograph, whose noise it keeps.
// --dump writes every stage's output to FILE; --check compares them with such
// a file and fails on the first difference. Times are medians of R runs after
// one untimed run.

#include <OpenImageIO/imageio.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernels/Blur.h"
#include "kernels/FpbdDenoise.h"
#include "kernels/GradientMap.h"
#include "kernels/GuidedFilter.h"

namespace {

bool loadCrop(const std::string& path, int width, int height, std::vector<float>& argb) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) return false;
    const OIIO::ImageSpec& spec = in->spec();
    const int channels = spec.nchannels;
    std::vector<float> pixels(std::size_t(spec.width) * spec.height * channels);
    if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, pixels.data())) return false;
    if (spec.width < width || spec.height < height) return false;
    const int x0 = (spec.width - width) / 2, y0 = (spec.height - height) / 2;
    argb.assign(std::size_t(width) * height * 4, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                argb[(std::size_t(y) * width + x) * 4 + 1 + c] =
                    pixels[(std::size_t(y0 + y) * spec.width + x0 + x) * channels + std::min(c, channels - 1)];
    return true;
}

struct Stage {
    const char* name;
    std::function<void()> run;
    const std::vector<float>* output;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string photo, dump, check;
    int width = 1530, height = 1020, threads = 0, repeat = 7;
    float smooth = 0.5f;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--photo" && i + 1 < argc)
            photo = argv[++i];
        else if (a == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (a == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--smooth" && i + 1 < argc)
            smooth = float(std::atof(argv[++i]));
        else if (a == "--dump" && i + 1 < argc)
            dump = argv[++i];
        else if (a == "--check" && i + 1 < argc)
            check = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s --photo PATH [--size W H] [--threads N] [--repeat R] [--smooth S] "
                         "[--dump FILE | --check FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    std::vector<float> source;
    if (photo.empty() || !loadCrop(photo, width, height, source)) {
        std::fprintf(stderr, "cannot read a %d x %d crop of '%s'\n", width, height, photo.c_str());
        return 1;
    }
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);

    const std::size_t n = std::size_t(width) * height;
    std::vector<float> edges(n), chroma(n * 4), base(n * 4), scratch(n * 4);
    const std::vector<Stage> stages = {
        {"edge map", [&] { ZRFX_GradientMapARGBtoF(source.data(), edges.data(), width, height, 8); }, &edges},
        {"chroma denoiser",
         [&] {
             fpbd_denoise_color_only(source.data(), source.data(), chroma.data(), width, height, 0.75f, smooth, 0.f,
                                     0.01f, 0.28f, 0.5f, 0.3f);
         },
         &chroma},
        {"coarse base",
         [&] {
             guided_filter_argb(source.data(), base.data(), width, height, 10.f, 0.14f, scratch.data());
             for (int pass = 0; pass < 5; ++pass) ZRFX_FastBlurARGBFFFF(base.data(), base.data(), width, height, 1);
         },
         &base},
    };

    std::FILE* dumpFile = dump.empty() ? nullptr : std::fopen(dump.c_str(), "wb");
    std::FILE* checkFile = check.empty() ? nullptr : std::fopen(check.c_str(), "rb");
    if ((!dump.empty() && !dumpFile) || (!check.empty() && !checkFile)) {
        std::fprintf(stderr, "cannot open the dump file\n");
        return 1;
    }
    std::printf("%d x %d crop, %d threads, median of %d\n", width, height,
                threads > 0 ? threads : tbb::info::default_concurrency(), repeat);
    int failures = 0;
    for (const Stage& stage : stages) {
        stage.run();
        const std::vector<float>& out = *stage.output;
        if (dumpFile) std::fwrite(out.data(), sizeof(float), out.size(), dumpFile);
        if (checkFile) {
            std::vector<float> expected(out.size());
            if (std::fread(expected.data(), sizeof(float), expected.size(), checkFile) != expected.size() ||
                std::memcmp(expected.data(), out.data(), out.size() * sizeof(float)) != 0) {
                std::printf("%s: DIFFERS from %s\n", stage.name, check.c_str());
                ++failures;
            }
        }
        std::vector<double> ms;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            stage.run();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("%-16s %8.2f ms (min %.2f)\n", stage.name, median(ms), *std::min_element(ms.begin(), ms.end()));
    }
    if (dumpFile) std::fclose(dumpFile);
    if (checkFile) std::fclose(checkFile);
    if (checkFile && failures == 0) std::printf("all stages equal %s to the bit\n", check.c_str());
    return failures ? 1 : 0;
}
