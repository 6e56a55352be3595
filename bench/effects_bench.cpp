// Full-size times of the catalogue's effects on a 24 MP photograph (6000 ×
// 4000, or the size given as arguments: effects_bench [width height]), each
// at its defaults and at a strong setting, run in place as the full-size
// render runs them; then the whole chains (processImageNoCache of a layer):
// the standard layer on the photograph and the RAW layer on a camera RAW
// file of the same size (a synthetic DNG with sensor noise), each at the
// settings of a new layer and with its noise reduction on. Prints seconds
// per run (best of three for an effect, one render for a chain), the peak
// resident memory, and for the RAW layer
// the demosaics one render runs. Each chain runs in a process of its own
// (effects_bench --chain NAME [width height]), so its peak memory is its own.

#include "BenchMemory.h"

#include "effects/Demosaic.h"
#include "support/DngWriter.h"

#include "effects/VXEffectCatalogue.h"
#include "effects/VXSmoothAreaEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXPreprocessor.h"
#include "platform/Parallel.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<VXImage> photograph(std::uint64_t w, std::uint64_t h) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        std::uint32_t state = std::uint32_t(y) * 2654435761u + 1u;
        for (std::uint64_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const float n = float(state >> 8) / float(1u << 24) - 0.5f;
            const float u = float(x) / float(w), v = float(y) / float(h);
            const bool disc = (u - 0.6f) * (u - 0.6f) + (v - 0.45f) * (v - 0.45f) < 0.06f;
            const float base = disc ? 0.8f : 0.15f + 0.5f * (0.6f * u + 0.4f * v);
            float* px = p + 4 * (y * w + x);
            px[0] = 1;
            px[1] = base + 0.04f * n + 0.04f;
            px[2] = base + 0.04f * n;
            px[3] = base + 0.04f * n - 0.03f;
        }
    });
    return image;
}

double seconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

using Settings = std::map<std::string, float>;

void apply(VXEffect& effect, const Settings& settings) {
    for (const auto& [id, value] : settings)
        if (auto p = effect.parameterWithIdentifier(id)) p->setValue(value);
}

// The noise reduction a user would set on a noisy photograph; identifiers
// that a layer does not have are left out by apply().
const Settings kNoiseReduction = {
    {"VXRawDenoiseColorEffect_AmountColor", 55}, {"VXRawDenoiseColorEffect_Smooth", 20},
    {"VXRawDenoiseEffect_AmountLuma", 35},       {"VXDenoiseEffect_Amount", 50},
    {"VXDenoiseCoarseEffect_Amount", 30},        {"VXSmoothAreaEffect_Amount", 20},
};

// A smooth colour field with fine texture, linear, as a camera would see it.
vx::test::LinearImage rawScene(int w, int h) {
    vx::test::LinearImage image;
    image.width = w;
    image.height = h;
    image.rgb.resize(std::size_t(w) * h * 3);
    vx::parallelRows(std::size_t(h), [&](std::size_t y) {
        for (int x = 0; x < w; ++x) {
            float* p = image.pixel(x, int(y));
            const float texture = ((x / 7 + int(y) / 5) % 2) * 0.08f;
            p[0] = 0.15f + 0.6f * float(x) / float(w) + texture;
            p[1] = 0.2f + 0.5f * float(y) / float(h) + texture;
            p[2] = 0.1f + 0.2f * (1.0f + std::sin(float(x + int(y)) * 0.002f)) + texture;
        }
    });
    return image;
}

std::shared_ptr<VXImage> rawPhotograph(std::uint64_t w, std::uint64_t h) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quenara-effects-bench-" + std::to_string(::getpid()) + ".dng"))
            .string();
    vx::test::DngSpec spec;
    spec.blackLevel = 512;
    spec.whiteLevel = 16383;
    spec.noise = vx::test::SensorNoise{4.0, 6.0, 7};
    if (!vx::test::writeDng(path, rawScene(int(w), int(h)), spec).ok()) return nullptr;
    auto image = VXImage::imageWithURL(path);
    std::filesystem::remove(path);
    if (image) image->convertToExportMode();
    return image;
}

// One chain in this process: "standard" or "raw", at a new layer's settings
// ("default") or with kNoiseReduction ("denoise").
int runChain(const std::string& chain, const std::string& settings, std::uint64_t w, std::uint64_t h) {
    const bool raw = chain == "raw";
    const auto source = raw ? rawPhotograph(w, h) : photograph(w, h);
    if (!source) {
        std::fprintf(stderr, "effects_bench: no RAW photograph\n");
        return 1;
    }
    auto layer = raw ? VXLayer::corvaneRAWLayer() : VXLayer::corvaneLayer();
    if (raw) layer->prepareForCamData(source->camData());
    if (settings == "denoise")
        for (const auto& g : layer->groups())
            for (const auto& e : g->effects()) apply(*e, kNoiseReduction);
    const vx::Size size = source->size();
    runSynchronouslyOnImageProcessingQueue(
        [&] { layer->setInputImage(source, nullptr, size, vx::Rect({0, 0}, size)); });
    // One render: a whole chain at full size takes long enough to time once.
    const std::uint64_t demosaicsBefore = HamiltonAdamsDemosaicRunCount();
    const auto start = std::chrono::steady_clock::now();
    runSynchronouslyOnImageProcessingQueue([&] { layer->processImageNoCache(); });
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double demosaics = double(HamiltonAdamsDemosaicRunCount() - demosaicsBefore);
    std::printf("%-8s chain, %-8s %9.3f s  peak %6.0f MB", raw ? "RAW" : "standard", settings.c_str(), t,
                peakResidentMB());
    if (raw) std::printf("  demosaics per render %.0f", demosaics);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--chain") {
        VXEffectCatalogue::registerClasses();
        const std::uint64_t cw = argc > 5 ? std::strtoull(argv[4], nullptr, 10) : 6000;
        const std::uint64_t ch = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 4000;
        return runChain(argv[2], argv[3], cw, ch);
    }
    const std::uint64_t w = argc > 2 ? std::strtoull(argv[1], nullptr, 10) : 6000;
    const std::uint64_t h = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4000;
    VXEffectCatalogue::registerClasses();
    const auto source = photograph(w, h);
    const auto below = photograph(w, h);
    std::printf("effects_bench: %llu x %llu (%.1f MP), %d threads\n", (unsigned long long)w, (unsigned long long)h,
                double(w * h) / 1e6, vx::rowConcurrency());

    struct Row {
        const char* effect;
        Settings strong;
    };
    const std::vector<Row> rows = {
        {"VXStructureEffect", {{"VXStructureEffect_LStructureAmountGlobal", 90}, {"VXStructureEffect_LStructureR", 100},
                               {"VXStructureEffect_LStructureHP", 50}}},
        {"VXDetailsEffect", {{"VXDetailsEffect_Amount", 80}, {"VXDetailsEffect_HProtect", 40}}},
        {"VXHMSFilterEffect", {{"VXHMSFilterEffect_Shadows", 0}, {"VXHMSFilterEffect_Details", 60}}},
        {"VXSmoothAreaEffect", {{"VXSmoothAreaEffect_Amount", 60}, {"VXSmoothAreaEffect_Strength", 100}}},
        {"VXFinalEffect", {{"VXFinalEffect_amount", 70}}},
        {"VXRawDenoiseColorOrgEffect", {{"VXRawDenoiseColorEffect_AmountColor", 60}, {"VXRawDenoiseColorEffect_Smooth", 60}}},
        {"VXRawDenoiseEffect", {{"VXRawDenoiseEffect_AmountLuma", 60}}},
    };
    std::printf("%-28s %12s %12s\n", "effect", "default s", "strong s");
    for (const auto& row : rows) {
        double t[2];
        for (int strong = 0; strong < 2; ++strong) {
            auto effect = VXEngineClasses::effectWithClassName(row.effect);
            if (strong) apply(*effect, row.strong);
            VXPreprocessor pre;
            pre.setImage(source, below, {double(w), double(h)}, vx::Rect(0, 0, double(w), double(h)), CamData{});
            auto image = source->copyWithZone();
            t[strong] = seconds([&] {
                std::memcpy(image->data(), source->data(), std::size_t(w * h * 16));
                effect->processImage(image, image, nullptr, pre);
            });
        }
        std::printf("%-28s %12.3f %12.3f\n", row.effect, t[0], t[1]);
    }

    // What the chain costs besides its effects: the copy it starts from.
    std::printf("copy of the photograph %9.3f s\n", seconds([&] { source->copyWithZone(); }));
    std::printf("peak resident memory of the table: %.0f MB\n", peakResidentMB());
    std::fflush(stdout);
    // Whole chains, each in a fresh process of its own.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = 0;
    for (const char* chain : {"standard", "raw"})
        for (const char* settings : {"default", "denoise"}) {
            const std::string command = "'" + std::string(self) + "' --chain " + std::string(chain) + " " + settings + " " +
                                        std::to_string(w) + " " + std::to_string(h);
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "%s failed\n", command.c_str());
        }
    return 0;
}
