// The figures of one photograph through the real road, as the editor meets
// them: loading, the first 1920 x 1080 preview, a 50-step slider drag on the
// active layer's luminance noise reduction (release to the new preview), the
// full-size render with the default chain, the export bitmap, face detection
// and peak memory. One line per figure.
//
//   render_bench [--threads N] [--buffer-pool-mb N] [--vector-target avx2] IMAGE
//   render_bench [--threads N] [--vector-target avx2] --proposed-preset IMAGE
//   render_bench --scaling [--vector-target avx2] [--proposed-preset] IMAGE
//
// --threads caps the row loops at N threads (1 against all cores gives the
// scaling). --scaling runs the road twice, each in a process of its own, at
// two threads and at every core, and prints the processor time (user and
// system) and wall time of each and the growth of the processor time between
// them: with every core busy a render should cost little more than with two.
// --vector-target avx2 keeps the kernels chosen at run time to AVX2 on a
// processor with AVX-512, to measure what a machine without it runs. --buffer-pool-mb sets how much freed working
// memory is kept for reuse (0: none). --proposed-preset runs only what the batch runs: the load, the full-size render
// with the preset the editor proposes for the photo's ISO speed, the whole-image cut and the export bitmap, so that its
// peak memory is the batch's without the file writing. write_bench_images makes 24 MP JPEG and DNG inputs. The
// machine's load average is printed first: figures from a busy machine are inflated.

#include "BenchMemory.h"
#include "platform/HugePageMalloc.h"

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "engine/VXSliderInterface.h"
#include "platform/BufferPool.h"
#include "platform/FaceDetector.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <hwy/targets.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tbb/global_control.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void figure(const char* name, double ms, const std::string& note = {}) {
    std::printf("%-44s %9.0f ms%s%s\n", name, ms, note.empty() ? "" : "  ", note.c_str());
    std::fflush(stdout);
}

double childrenPeakMB() {
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// Main-queue turns until the condition holds; delayed blocks fire in real time.
template <class Condition>
void pumpUntil(Condition done) {
    while (!done()) {
        VXLayerController::imageProcessingQueue()->sync([] {});
        if (!vx::MainQueue::runOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void servePreview(VXLayerController& controller) {
    bool answered = false;
    controller.getOutputImages([&](std::shared_ptr<VXImage>, std::shared_ptr<VXImage>) { answered = true; });
    pumpUntil([&] { return answered; });
}

class BenchSlider : public VXSliderInterface {
public:
    explicit BenchSlider(std::shared_ptr<VXParameter> parameter) : parameter_(std::move(parameter)) {}
    std::shared_ptr<VXParameter> representedParameter() const override { return parameter_; }

private:
    std::shared_ptr<VXParameter> parameter_;
};

bool contains(std::string text, std::string part) {
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    std::transform(part.begin(), part.end(), part.begin(), ::tolower);
    return text.find(part) != std::string::npos;
}

// The noise-reduction group's luminance slider: the fine noise reduction's
// amount (standard or RAW layer), else a slider named for luminance, else the
// group's first slider.
std::shared_ptr<VXParameter> luminanceNoiseReduction(const VXLayer& layer) {
    std::shared_ptr<VXParameter> named, first;
    for (const auto& group : layer.groups()) {
        if (!contains(group->className(), "Denoise")) continue;
        for (const auto& p : group->parameters()) {
            if (!p->canBeAddedToPreset() || p->maxValue() <= p->minValue()) continue;
            const std::string& id = p->identifier();
            if (id.rfind("VXDenoiseEffect_", 0) == 0 || id.rfind("VXRawDenoiseEffect_", 0) == 0) return p;
            if (!named && contains(id, "lum")) named = p;
            if (!first) first = p;
        }
    }
    return named ? named : first;
}

std::vector<float> rgbaOf(const VXImage& image) {
    const std::size_t n = image.imageWidth() * image.imageHeight();
    std::vector<float> rgba(n * 4);
    const float* argb = image.data();
    for (std::size_t i = 0; i < n; ++i) {
        rgba[4 * i] = argb[4 * i + 1];
        rgba[4 * i + 1] = argb[4 * i + 2];
        rgba[4 * i + 2] = argb[4 * i + 3];
        rgba[4 * i + 3] = argb[4 * i];
    }
    return rgba;
}

// The batch's road without the writer: load, proposed preset, full-size
// render, whole-image cut, export bitmap.
int proposedPresetRoad(const std::string& path) {
    auto t = Clock::now();
    vx::Error error;
    auto image = VXImage::imageWithURL(path, &error);
    if (!image) {
        std::fprintf(stderr, "render_bench: %s: %s\n", path.c_str(), error.localizedDescription().c_str());
        return 1;
    }
    figure("load", msSince(t),
           std::to_string(image->imageWidth()) + " x " + std::to_string(image->imageHeight()) +
               (image->isRawImage() ? " RAW" : ""));
    const auto start = Clock::now();
    auto controller = VXLayerController::create();
    controller->setShouldPostNotifications(false);
    controller->setFindsFaces(false);
    controller->setImage(image);
    auto preset = VXPresetManager::sharedManager().defaultPresetForImage(*image);
    if (preset) controller->layers().front()->activateParameters(preset->parameters().get());
    vx::MainQueue::runUntilIdle();
    const std::int64_t depth = image->exportDepth();
    const vx::Size size = image->size();
    image.reset();
    std::shared_ptr<VXImage> full;
    t = Clock::now();
    if (!controller->getFullsizeOutputImage(full, &error)) {
        std::fprintf(stderr, "render_bench: full-size render: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    figure("full-size render, proposed preset", msSince(t), preset ? preset->name() : std::string("no preset"));
    controller.reset();
    vx::MainQueue::runUntilIdle();
    t = Clock::now();
    full->convertToPreviewMode();
    auto cut = VXImage::VXImageFromRectTakingImage(std::move(full), vx::Rect(0, 0, size.width, size.height), size,
                                                   true, true);
    cut->setColorSpaceType(VXExportColorSpace::SRGB);
    cut->setExportDepth(depth);
    auto bitmap = cut->exportBitmap();
    figure("cut and export bitmap (sRGB)", msSince(t), std::to_string(depth) + " bits");
    figure("render to bitmap", msSince(start));
    bitmap.reset();
    cut.reset();
    std::printf("%-44s %9.0f MB  (decoder process %.0f MB)\n", "peak memory", peakResidentMB(), childrenPeakMB());
    return 0;
}

// The processor's model name, for the figures' heading.
std::string processorName() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown processor";
}

// The widest instruction set the run-time chosen kernels use here.
const char* vectorTarget() {
    const std::int64_t targets = hwy::SupportedTargets();
    if (targets & HWY_AVX3) return "AVX-512";
    if (targets & HWY_AVX2) return "AVX2";
    if (targets & HWY_SSE4) return "SSE4";
    return "baseline";
}

struct RunCost {
    bool ok = false;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double peakMB = 0;
};

// This program again with `args`, its output passed through; the child's
// processor time, wall time and peak memory (the decoder helper's excluded:
// it is a grandchild that its parent reaps).
RunCost runChild(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = Clock::now();
    pid_t pid = 0;
    RunCost cost;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return cost;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                      1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    cost.peakMB = double(usage.ru_maxrss) / 1024.0;
    return cost;
}

// The road at two threads and at every core, one process each.
int scaling(const std::vector<std::string>& args) {
    const int cores = int(std::max(2u, std::thread::hardware_concurrency()));
    std::printf("%-44s %s, %d cores, %s\n", "processor", processorName().c_str(), cores, vectorTarget());
    RunCost costs[2];
    const int threads[2] = {2, cores};
    for (int k = 0; k < 2; ++k) {
        std::vector<std::string> child{args.front(), "--threads", std::to_string(threads[k])};
        child.insert(child.end(), args.begin() + 1, args.end());
        costs[k] = runChild(child);
        if (!costs[k].ok) {
            std::fprintf(stderr, "render_bench: the run at %d threads failed\n", threads[k]);
            return 1;
        }
    }
    for (int k = 0; k < 2; ++k)
        std::printf("%-44s %9.2f CPU-s %8.2f s wall %7.0f MB peak\n",
                    ("processor time, " + std::to_string(threads[k]) + " threads").c_str(), costs[k].cpuSeconds,
                    costs[k].wallSeconds, costs[k].peakMB);
    std::printf("%-44s %9.2fx processor time, %.2fx faster  (load average %s)\n",
                ("growth, 2 to " + std::to_string(cores) + " threads").c_str(),
                costs[1].cpuSeconds / costs[0].cpuSeconds, costs[0].wallSeconds / costs[1].wallSeconds,
                loadAverage().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own launcher asks for huge pages; measure the same way.
    vx::restartWithHugePageMalloc(argv);
    int threads = 0;
    bool proposed = false, scale = false;
    std::string path, target;
    // What a --scaling run hands to each of its runs.
    std::vector<std::string> passOn{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--scaling" && arg != "--threads") passOn.push_back(arg);
        if (arg == "--scaling") {
            scale = true;
        } else if (arg == "--vector-target" && i + 1 < argc) {
            target = argv[++i];
            passOn.push_back(target);
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (arg == "--buffer-pool-mb" && i + 1 < argc) {
            vx::BufferPool::shared().setCapacity(std::size_t(std::atoll(argv[++i])) << 20);
            passOn.push_back(argv[i]);
        } else if (arg == "--proposed-preset") {
            proposed = true;
        } else if (path.empty() && arg.rfind("--", 0) != 0) {
            path = arg;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty() || threads < 0 || !(target.empty() || target == "avx2")) {
        std::fprintf(stderr,
                     "usage: render_bench [--threads N | --scaling] [--buffer-pool-mb N] [--vector-target avx2] "
                     "[--proposed-preset] IMAGE\n");
        return 2;
    }
    if (target == "avx2") hwy::DisableTargets(HWY_AVX3 | HWY_AVX3_DL);
    if (scale) return scaling(passOn);
    std::unique_ptr<tbb::global_control> cap;
    if (threads > 0)
        cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    VXEffectCatalogue::registerClasses();
    std::printf("%-44s %9u threads (row loops %s), %s, load average %s\n", "machine",
                std::thread::hardware_concurrency(), threads > 0 ? std::to_string(threads).c_str() : "all",
                vectorTarget(), loadAverage().c_str());
    if (proposed) return proposedPresetRoad(path);

    auto t = Clock::now();
    const auto opening = t;
    vx::Error error;
    auto image = VXImage::imageWithURL(path, &error);
    if (!image) {
        std::fprintf(stderr, "render_bench: %s: %s\n", path.c_str(), error.localizedDescription().c_str());
        return 1;
    }
    const double loadMs = msSince(opening);
    figure("load", loadMs,
           std::to_string(image->imageWidth()) + " x " + std::to_string(image->imageHeight()) +
               (image->isRawImage() ? " RAW" : ""));

    // Face detection on the 500-pixel thumbnail, measured before any render
    // so that its first use (the detector is built then) shows on its own.
    {
        auto reduced = image->VXImageConstrainedToSize({500, 500});
        const auto rgba = rgbaOf(*reduced);
        auto detector = vx::FaceDetector::defaultDetector();
        auto t = Clock::now();
        detector->detectFaces(rgba.data(), reduced->imageWidth(), reduced->imageHeight());
        figure("face detection, first use (500 px)", msSince(t));
        t = Clock::now();
        const auto faces = detector->detectFaces(rgba.data(), reduced->imageWidth(), reduced->imageHeight());
        figure("face detection, per image or crop (500 px)", msSince(t), std::to_string(faces.size()) + " faces");
    }

    t = Clock::now();
    auto controller = VXLayerController::create();
    controller->setImage(image);
    const auto installed = Clock::now();
    VXLayerCoordinator::activateLayer(controller->layers().front());
    vx::MainQueue::runUntilIdle();
    const double installMs = msSince(t);
    figure("install (crop, thumbnail)", installMs);

    t = Clock::now();
    controller->setProcessRect(vx::Rect(0, 0, double(image->imageWidth()), double(image->imageHeight())),
                               vx::Size(1920, 1080));
    servePreview(*controller);
    const double previewMs = msSince(t);
    figure("first preview 1920 x 1080", previewMs);
    // The face figures above are measured apart and left out here.
    figure("open to first preview", loadMs + installMs + previewMs);
    VXLayerController::faceDetectionQueue()->sync([] {});
    figure("face point ready after install (off thread)",
           std::chrono::duration<double, std::milli>(Clock::now() - installed).count());

    auto parameter = luminanceNoiseReduction(*controller->layers().front());
    if (parameter) {
        BenchSlider slider(parameter);
        int changes = 0;
        vx::ObserverToken observation(vx::NotificationCenter::defaultCenter().addObserver(
            VXLayerControllerDidChangeStateNotification, controller.get(), [&](const vx::Notification&) { ++changes; }));
        slider.postStateChange(VXSliderGestureState::Pressed);
        const float lo = parameter->minValue(), hi = parameter->maxValue();
        for (int step = 0; step < 50; ++step) {
            parameter->setValue(lo + (hi - lo) * float(step + 1) / 50.f);
            slider.postStateChange(step == 0 ? VXSliderGestureState::ChangeBegins
                                             : VXSliderGestureState::ChangeContinues);
            vx::MainQueue::runUntilIdle();
        }
        const int before = changes;
        t = Clock::now();
        slider.postStateChange(VXSliderGestureState::Ended);
        pumpUntil([&] { return changes > before; });
        const double coalesced = msSince(t);
        const auto render = Clock::now();
        servePreview(*controller);
        const double rendered = msSince(render);
        figure("slider drag, release to new preview", msSince(t),
               "50 steps on " + parameter->identifier() + "; change coalescing " + std::to_string(int(coalesced)) +
                   " ms, render " + std::to_string(int(rendered)) + " ms");
    } else {
        std::printf("%-44s no noise-reduction slider on the layer\n", "slider drag");
    }

    // The default chain is a new layer's: the dragged slider goes back first.
    if (parameter) parameter->setValue(parameter->defaultValue());
    vx::MainQueue::runUntilIdle();
    t = Clock::now();
    std::shared_ptr<VXImage> full;
    if (!controller->getFullsizeOutputImage(full, &error)) {
        std::fprintf(stderr, "render_bench: full-size render: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    figure("full-size render, default chain", msSince(t));
    std::printf("%-44s %9.0f MB\n", "peak memory, default chain", peakResidentMB());
    if (parameter) {
        full.reset();
        parameter->setValue(parameter->minValue() + 0.5f * (parameter->maxValue() - parameter->minValue()));
        vx::MainQueue::runUntilIdle();
        t = Clock::now();
        if (!controller->getFullsizeOutputImage(full, &error)) return 1;
        figure("full-size render, that slider at half", msSince(t), parameter->identifier());
    }
    t = Clock::now();
    full->convertToPreviewMode();
    full->setColorSpaceType(VXExportColorSpace::SRGB);
    full->setExportDepth(8);
    auto bitmap = full->exportBitmap();
    figure("export bitmap (sRGB, 8 bits)", msSince(t));
    bitmap.reset();
    full.reset();
    vx::MainQueue::runUntilIdle();

    std::printf("%-44s %9.0f MB  (decoder process %.0f MB)\n", "peak memory", peakResidentMB(), childrenPeakMB());
    return 0;
}
