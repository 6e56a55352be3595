// Time from a parameter change to the new preview on screen, for a 24 MP
// photograph (the coffee test photo upscaled 10×) through the real effect
// catalogue and the photo area's widgets (offscreen), at fit and at 100 %.
// On the real clock: the engine's 0.1 s coalescing of state changes is part
// of the figure, as it is for a user releasing a slider.
//
//   preview_road_bench [iterations] [view width] [view height] [group] [parameter]
//   preview_road_bench --photo PATH [--proposed-preset] [same positional arguments]
//
// --photo renders a photograph file instead of the upscaled test photo;
// --proposed-preset first applies the preset the editor proposes for its ISO
// speed, as a freshly opened photo has it, so that the changed slider sits
// in a stack whose noise reduction is on. --no-buffer-pool keeps no freed
// block for reuse (every working buffer is mapped afresh), for comparison;
// --buffer-pool-mb N sets the pool's capacity.

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/BufferPool.h"
#include "platform/HugePageMalloc.h"
#include "platform/MainQueue.h"
#include "tools/screens/ScreenImages.h"
#include "ui/canvas/VXPreviewView.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<VXImage> photo24MP() {
    QImage q;
#ifdef QUENARA_TESTDATA
    q.load(QStringLiteral(QUENARA_TESTDATA "/coffee.png"));
#endif
    if (q.isNull()) {
        q = QImage(600, 400, QImage::Format_RGB32);
        q.fill(QColor(120, 90, 60));
    }
    q = q.convertToFormat(QImage::Format_RGB32).scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return vx::screens::vxImageFromQImage(q);
}

// Pumps the main queue and the event loop until done() or the timeout.
template <class F>
bool pumpUntil(F done, double timeoutSeconds = 60) {
    const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        if (!vx::MainQueue::runOnce()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        QApplication::processEvents();
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own launcher asks for huge pages; measure the same way.
    vx::restartWithHugePageMalloc(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string photoPath;
    bool proposedPreset = false;
    {
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--photo" && i + 1 < argc) photoPath = argv[++i];
            else if (arg == "--proposed-preset") proposedPreset = true;
            else if (arg == "--no-buffer-pool") vx::BufferPool::shared().setCapacity(0);
            else if (arg == "--buffer-pool-mb" && i + 1 < argc)
                vx::BufferPool::shared().setCapacity(std::size_t(std::atoll(argv[++i])) << 20);
            else argv[kept++] = argv[i];
        }
        argc = kept;
    }
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1600;
    const int height = argc > 3 ? std::atoi(argv[3]) : 1000;

    VXEffectCatalogue::registerClasses();
    auto engine = VXLayerController::create();
    std::shared_ptr<VXImage> photo;
    if (photoPath.empty()) {
        photo = photo24MP();
    } else {
        vx::Error error;
        photo = VXImage::imageWithURL(photoPath, &error);
        if (!photo) {
            std::fprintf(stderr, "%s: %s\n", photoPath.c_str(), error.localizedDescription().c_str());
            return 1;
        }
    }
    const auto photoSize = photo->size();
    engine->setImage(photo);
    VXLayerCoordinator::activateLayer(engine->layers().back());
    if (proposedPreset) {
        auto preset = VXPresetManager::sharedManager().defaultPresetForImage(*photo);
        if (preset) {
            runSynchronouslyOnImageProcessingQueue(
                [&] { engine->layers().front()->activateParameters(preset->parameters().get()); });
            std::printf("proposed preset %s\n", preset->name().c_str());
        }
    }
    photo.reset();
    // The group and parameter to change: the structure amount unless named
    // ("preview_road_bench 7 1600 1000 <group index> <parameter index>").
    const std::size_t groupIndex = argc > 4 ? std::size_t(std::atoi(argv[4])) : 1;
    const std::size_t parameterIndex = argc > 5 ? std::size_t(std::atoi(argv[5])) : 0;
    for (std::size_t g = 0; g < engine->layers().back()->groups().size(); ++g) {
        const auto& group = engine->layers().back()->groups()[g];
        std::printf("group %zu %s:", g, group->identifier().c_str());
        for (const auto& p : group->parameters()) std::printf(" [%s]", p->name().c_str());
        std::printf("\n");
    }
    auto parameter = engine->layers().back()->groups().at(groupIndex)->parameters().at(parameterIndex);
    std::printf("changing %s of %s\n", parameter->name().c_str(),
                engine->layers().back()->groups()[groupIndex]->identifier().c_str());

    vx::canvas::VXPreviewView view;
    view.resize(width, height);
    view.show();
    QApplication::processEvents();
    auto& controller = view.controller();
    int shown = 0;
    controller.setPreviewShownHandler([&] { ++shown; });
    controller.setLayerController(engine);
    auto& canvas = controller.mainImageView();

    int changes = 0;
    auto measure = [&](const char* label) {
        // The region preview first, so that only the change is timed.
        canvas.schedulePreviewRequest();
        if (!pumpUntil([&] { return canvas.previewImage() && !engine->isServingRequest(); })) {
            std::printf("%s: no region preview\n", label);
            return;
        }
        std::vector<double> ms, answered;
        for (int i = 0; i < iterations; ++i) {
            const int before = shown;
            const auto t0 = Clock::now();
            parameter->setValue(++changes % 2 ? 40 : 80);
            if (!pumpUntil([&] { return shown > before; })) {
                std::printf("%s: no preview after the change\n", label);
                return;
            }
            answered.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            (void)view.grab();  // painted through the display layer
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            pumpUntil([&] { return !engine->isServingRequest(); });
        }
        const vx::Rect r = canvas.visibleRegion();
        std::printf("%-5s region %.0f x %.0f px, fit %.0f x %.0f: on screen median %.1f ms (min %.1f, max %.1f), "
                    "answered median %.1f ms (n=%d)\n",
                    label, r.width(), r.height(), engine->fitSize().width, engine->fitSize().height, median(ms),
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                    median(answered), iterations);
    };

    std::printf("photo %.0f x %.0f, view %d x %d, %u hardware threads\n", photoSize.width, photoSize.height, width, height,
                std::thread::hardware_concurrency());
    controller.fitToScreen();
    pumpUntil([] { return false; }, 0.5);
    measure("fit");
    controller.setZoom(100);
    pumpUntil([] { return false; }, 0.5);
    measure("100%");
    controller.setLayerController(nullptr);
    pumpUntil([&] { return !engine->isServingRequest(); });
    return 0;
}
