// Full-size times of the catalogue's effects on a 24 MP photograph (6000 ×
// 4000, or the size given as arguments: effects_bench [width height]), each
// at its defaults and at a strong setting, run in place as the full-size
// render runs them, and the whole standard chain (processImageNoCache of a
// standard layer) at its defaults and with every built effect strong. Prints
// seconds per run (best of three) and the peak resident memory.

#include "BenchMemory.h"

#include "effects/VXEffectCatalogue.h"
#include "effects/VXSmoothAreaEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXPreprocessor.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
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
    };
    std::printf("%-20s %12s %12s\n", "effect", "default s", "strong s");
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
        std::printf("%-20s %12.3f %12.3f\n", row.effect, t[0], t[1]);
    }

    // What the chain costs besides its effects: the copy it starts from.
    std::printf("copy of the photograph %9.3f s\n", seconds([&] { source->copyWithZone(); }));
    for (int strong = 0; strong < 2; ++strong) {
        auto layer = VXLayer::corvaneLayer();
        if (strong)
            for (const auto& g : layer->groups())
                for (const auto& e : g->effects())
                    for (const auto& row : rows) apply(*e, row.strong);
        runSynchronouslyOnImageProcessingQueue(
            [&] { layer->setInputImage(source, below, {double(w), double(h)}, vx::Rect(0, 0, double(w), double(h))); });
        const double t = seconds([&] { runSynchronouslyOnImageProcessingQueue([&] { layer->processImageNoCache(); }); });
        std::printf("standard chain, %-8s %9.3f s\n", strong ? "strong" : "default", t);
    }
    std::printf("peak resident memory: %.0f MB\n", peakResidentMB());
    return 0;
}
