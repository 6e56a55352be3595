// The preset grid's thumbnails: 40 presets rendered by the engine on a 24 MP
// photograph (6000 × 4000), offscreen, from handing the grid the layer stack
// to the last thumbnail shown. A 1 ms timer on the main thread measures the
// longest time the event loop was held. Targets: the main thread never held
// longer than 50 ms. Prints the figures; never gates anything.
//
//   preset_grid_bench [presets] [width height]

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/FaceDetector.h"
#include "platform/MainQueue.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "ui/panels/presets/VXPresetCellController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Finding no faces at once keeps the cost of a real detector out of the figures.
class NoFaces final : public vx::FaceDetector {
public:
    std::vector<vx::Rect> detectFaces(const float*, std::size_t, std::size_t) override { return {}; }
};

// The seed is fixed, so every run renders the same pixels. The 32-bit product wraps by design; its
// upper 24 bits become a fraction in [0, 1), then noise between -0.04 and 0.04. The same noise
// goes to all three colour channels, which stay between 0.16 and 0.84, so nothing clips.
std::shared_ptr<VXImage> photograph(std::uint64_t w, std::uint64_t h) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    std::uint32_t seed = 12345;
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x, p += 4) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 8) / float(1u << 24) * 0.08f - 0.04f;
            p[0] = 1;
            p[1] = 0.2f + 0.6f * float(x) / float(w) + noise;
            p[2] = 0.3f + 0.4f * float(y) / float(h) + noise;
            p[3] = 0.45f + noise;
        }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vx::QtMainQueueDriver driver;
    const int count = argc > 1 ? std::atoi(argv[1]) : 40;
    // The size is taken only when both width and height are given; a width alone leaves 6000 ×
    // 4000.
    const std::uint64_t width = argc > 3 ? std::strtoull(argv[2], nullptr, 10) : 6000;
    const std::uint64_t height = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 4000;
    registerEngineClasses();
    VXEffectCatalogue::registerClasses();

    auto controller = VXLayerController::create();
    controller->setFaceDetector(std::make_shared<NoFaces>());
    controller->setImage(photograph(width, height));
    auto layer = controller->layers().front();
    VXLayerCoordinator::activateLayer(layer);
    // Whatever setting the picture and activating the layer queued is finished before the
    // parameters are looked up.
    vx::MainQueue::runUntilIdle();

    // Presets of distinct looks: the structure and noise amounts stepped.
    std::shared_ptr<VXParameter> structure, denoise;
    // Either pointer stays null if no parameter has its identifier; the loop below then leaves
    // that amount alone.
    for (const auto& g : layer->groups())
        for (const auto& p : g->parameters()) {
            if (p->identifier() == "VXStructureEffect_LStructureAmountGlobal") structure = p;
            if (p->identifier() == "VXDenoiseEffect_Amount") denoise = p;
        }
    std::vector<std::shared_ptr<VXPreset>> presets;
    for (int i = 0; i < count; ++i) {
        // Integer steps from 0 to 100: with 40 presets, i = 1 gives 100 / 39 = 2 and i = 39 gives
        // 100. The max() avoids dividing by zero for a single preset.
        if (structure) structure->setValue(float(i * 100 / std::max(1, count - 1)));
        // 37 and 100 share no factor, so the first 100 presets all get different amounts: 0, 37,
        // 74, 11 and so on.
        if (denoise) denoise->setValue(float((i * 37) % 100));
        VXPreset copy;
        // Has to follow the two setValue() calls, since the preset is made from the amounts they
        // have just set.
        copy.setParameters(VXLayerCoordinator::preparePresetParameters());
        presets.push_back(std::make_shared<VXPreset>("Preset " + std::to_string(i + 1), *copy.parameters()));
    }
    // Puts the layer back to its defaults, so the grid does not start from the last preset's
    // amounts.
    for (const auto& g : layer->groups())
        for (const auto& p : g->parameters()) p->reset();
    vx::MainQueue::runUntilIdle();

    std::string temp = (std::filesystem::temp_directory_path() / "quenara-grid-bench-XXXXXX").string();
    // mkdtemp() replaces the X's in the string itself, which is why temp is not const. Each run
    // gets its own directory.
    const std::filesystem::path root = ::mkdtemp(temp.data());
    VXPresetManager manager((root / "shipped").string(), (root / "user").string());
    vx::ui::VXPresetCollectionController grid(&manager);
    grid.resize(1200, vx::ui::VXPresetCollectionController::kStripHeight);
    grid.show();
    // The cells are set up and shown before the clock starts; only the work that follows from
    // handing over the layer stack is measured.
    grid.setVisiblePresets(presets);
    QApplication::processEvents();

    // The event loop's longest hold, seen from a 1 ms timer.
    QElapsedTimer clock;
    // Both are in milliseconds and shared with the timer's lambda by reference. A late tick shows
    // as a large gap: ticks at 10 and 45 make a hold of 35.
    qint64 lastTick = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    // True for an empty grid too, so a count of 0 ends the wait at once.
    auto allShown = [&] {
        for (auto* item : grid.items())
            if (item->thumbnail().isNull()) return false;
        return true;
    };

    clock.start();
    ticker.start();
    QElapsedTimer call;
    call.start();
    grid.setLayerController(controller);
    grid.refreshThumbnails();
    const qint64 startCall = call.elapsed();
    // Restarts the gap after the two calls, whose time is reported on its own line. Otherwise the
    // first tick would count them as a hold: after a 30 ms call, a tick at 32 now gives 2.
    lastTick = clock.elapsed();
    while (!allShown() && clock.elapsed() < 600000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Counted from before the two calls, so their time is included in the total.
    const qint64 total = clock.elapsed();
    ticker.stop();

    std::printf("preset grid: %d thumbnails of %dx%d px on a %llux%llu photograph\n", count,
                vx::ui::VXPresetCellController::previewSizeForScale(1).width(),
                vx::ui::VXPresetCellController::previewSizeForScale(1).height(), (unsigned long long)width,
                (unsigned long long)height);
    std::printf("  time to the last thumbnail: %lld ms (%s)\n", (long long)total, allShown() ? "all shown" : "TIMED OUT");
    std::printf("  setLayerController + refreshThumbnails on the main thread: %lld ms\n", (long long)startCall);
    std::printf("  longest main-thread hold while rendering: %lld ms (target: at most 50 ms)\n", (long long)longest);
    std::printf("  renders asked of the engine: %d\n", grid.rendersRequested());
    std::error_code ec;
    // With the error code given, a failed removal does not throw, and the result is ignored
    // because the figures are already printed.
    std::filesystem::remove_all(root, ec);
    return 0;
}
