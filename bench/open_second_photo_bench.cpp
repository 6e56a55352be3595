// Opening a photograph in the main window, first into the empty window and
// then while another one is shown, as File > Open does: how long the main
// thread is held at most from the open (for the first photo, from the
// process's start) until the photograph's first preview,
// split at the document's binding to the window and at its load completion,
// and for six seconds after it (the renders and thumbnails that follow),
// whether the "Processing..." sheet is up from the binding on, and when the
// photo is on the canvas. A timer of 1 ms on the main thread measures the
// holds: the longest gap between two of its ticks.
//
//   open_second_photo_bench [--stacks MS] FIRST SECOND [RUNS]
//
// Offscreen by default, where the canvas paints with the software renderer;
// with QT_QPA_PLATFORM=xcb on an X display (xvfb-run will do) the window is
// shown and the canvas paints on GL, as on a desktop, or with the software
// renderer when QUENARA_DISPLAY_RENDERER=software. The first line says which
// canvas was measured.
//
// Run 0 opens FIRST into the empty window; the runs after it open SECOND over
// FIRST, then FIRST over SECOND, and so on. Two 24 MP photos come from
// `write_bench_images jpeg|dng PATH`, or from a picture made noisy and large:
//   oiiotool coffee.png --resize 6000x4000 --noise:type=gaussian:stddev=0.04 -o photo.jpg
// The window holds the main thread for 100 ms at most in any phase; the
// figure to watch is the largest "held" of the runs. A machine whose other
// work stretches a hold shows it best: beside eight busy loops,
//   for i in $(seq 8); do nice -n 10 sh -c 'while :; do :; done' & done
//
// --stacks MS: whenever the main thread has not ticked for MS milliseconds, a
// watchdog thread has it write its stack to stderr (every MS while the hold
// lasts), as addresses in each module; `addr2line -Cfpe MODULE OFFSET` names them.
#include "OffscreenWindowProgram.h"
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "engine/PreviewEngine.h"
#include "engine/VXLayerController.h"
#include "platform/HugePageMalloc.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/display/CanvasGLSurface.h"
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace {

enum Phase { kBeforeBinding, kUntilLoaded, kUntilPreview, kAfterPreview, kPhases };
const char* const kPhaseNames[kPhases] = {"open to binding", "binding to load", "load to preview",
                                          "the settling after it"};
// How long the window is watched after the first preview, while the renders
// and thumbnails that follow it arrive.
constexpr int kSettleMs = 6000;

// The main thread's stack at a long hold, written from a signal handler:
// backtrace() is warmed up before the handler is installed, and
// backtrace_symbols_fd() writes without allocating.
void writeMainStack(int) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    static const char end[] = "--\n";
    (void)!::write(STDERR_FILENO, end, sizeof end - 1);
}

// Interrupts the main thread for its stack while its ticks are late.
class HoldWatchdog {
public:
    HoldWatchdog(double limitMs, const QElapsedTimer& clock) : limit_(limitMs), clock_(clock) {
        void* warm[1];
        backtrace(warm, 1);
        std::signal(SIGUSR2, writeMainStack);
        main_ = pthread_self();
        thread_ = std::thread([this] { watch(); });
    }
    ~HoldWatchdog() {
        done_ = true;
        thread_.join();
    }
    void tick(double nowMs) { lastTick_ = nowMs; }
    void arm(bool on) { armed_ = on; }

private:
    void watch() {
        double sampledAt = 0;
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double now = double(clock_.nsecsElapsed()) / 1e6, last = lastTick_;
            if (!armed_ || now - last < limit_ || now - std::max(sampledAt, last) < limit_) continue;
            std::fprintf(stderr, "main thread held %.0f ms so far:\n", now - last);
            sampledAt = now;
            pthread_kill(main_, SIGUSR2);
        }
    }

    const double limit_;
    const QElapsedTimer& clock_;
    pthread_t main_{};
    std::atomic<double> lastTick_{0};
    std::atomic<bool> armed_{false}, done_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    // Before the options are taken off: the program starts again with all of them.
    vx::restartWithHugePageMalloc(argv);
    // The first photo's holds count from here, the process's start, as a
    // person counts them from the launch: the application object, the
    // renderer's choice and the window made for the photo are in them.
    QElapsedTimer clock;
    clock.start();
    const bool help = argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    double stacksAfter = 0;
    if (argc > 2 && std::strcmp(argv[1], "--stacks") == 0) {
        stacksAfter = std::max(1.0, std::atof(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 3 || help) {
        std::fprintf(help ? stdout : stderr,
                     "usage: %s [--stacks MS] FIRST SECOND [RUNS]\n"
                     "Opens FIRST into the empty window, then SECOND over FIRST, FIRST over SECOND, RUNS times\n"
                     "(3), and reports the main thread's longest hold per phase. Offscreen (software canvas)\n"
                     "unless QT_QPA_PLATFORM is set: QT_QPA_PLATFORM=xcb on an X display measures the OpenGL\n"
                     "canvas, or the software one with QUENARA_DISPLAY_RENDERER=software, e.g.\n"
                     "  QT_QPA_PLATFORM=xcb xvfb-run -a -s \"-screen 0 1920x1080x24\" %s a.jpg b.jpg\n"
                     "--stacks MS writes the main thread's stack to stderr at every hold of MS ms.\n"
                     "Photos: write_bench_images jpeg|dng PATH (24 MP).\n",
                     argv[0], argv[0]);
        return help ? 0 : 2;
    }
    OffscreenWindowProgram program(argc, argv);
    // As the application does at its launch.
    vx::ui::DisplayRendererChoice::prepare();
    const std::string photos[2] = {argv[1], argv[2]};
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});

    double lastTick = 0;
    Phase phase = kBeforeBinding;
    double held[kPhases] = {};
    // The main thread's own processor time within each phase's longest hold:
    // far below the hold, the thread waited (for a lock, or for a core on a
    // loaded machine) rather than worked.
    double busy[kPhases] = {};
    double lastBusy = 0;
    auto threadMilliseconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::unique_ptr<HoldWatchdog> watchdog;
    if (stacksAfter > 0) watchdog = std::make_unique<HoldWatchdog>(stacksAfter, clock);
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = threadMilliseconds();
        if (watchdog) watchdog->tick(now);
        if (now - lastTick > held[phase]) {
            held[phase] = now - lastTick;
            busy[phase] = cpu - lastBusy;
        }
        lastTick = now;
        lastBusy = cpu;
    });

    // Opens `path` and runs the loop until its first preview, or for 10
    // minutes: a machine loaded many times over decodes a 24 MP photo in minutes.
    auto open = [&](const std::string& path, bool report, int run) -> bool {
        std::shared_ptr<VXDocument> document;
        bool shown = false, watching = false, sheetAtBinding = false;
        double bound = -1, loaded = -1, visible = -1;
        std::fill(std::begin(held), std::end(held), 0.0);
        phase = kBeforeBinding;
        const double start = double(clock.nsecsElapsed()) / 1e6;
        // The first photo: from the process's start, with all the main thread did since.
        lastTick = run == 0 ? 0 : start;
        lastBusy = run == 0 ? 0 : threadMilliseconds();
        std::fill(std::begin(busy), std::end(busy), 0.0);
        ticks.start();
        if (watchdog) {
            watchdog->tick(start);
            watchdog->arm(true);
        }
        controller.openDocumentWithContentsOfURL(
            path, true, [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        QDeadlineTimer deadline(600000);
        while (!shown && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double now = double(clock.nsecsElapsed()) / 1e6 - start;
            auto* window = document ? dynamic_cast<VXMainWindowController*>(document->windowController()) : nullptr;
            if (!window || window->document() != document) continue;
            if (bound < 0) {
                bound = now;
                sheetAtBinding = vx::ui::VXProgressSheets::isProgressActive(window->window());
                phase = kUntilLoaded;
            }
            if (!watching) {
                window->previewView()->controller().setPreviewShownHandler([&] { shown = true; });
                watching = true;
            }
            const auto& engine = window->previewView()->controller().layerController();
            if (visible < 0 && engine && engine->image()) visible = now;
            // Loaded: the window has completed the load and shows the document's own stack.
            if (loaded < 0 && engine && engine.get() == document->layerController().get()) {
                loaded = now;
                phase = kUntilPreview;
            }
        }
        const double total = double(clock.nsecsElapsed()) / 1e6 - start;
        if (shown) {
            phase = kAfterPreview;
            QDeadlineTimer settled(kSettleMs);
            while (!settled.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ticks.stop();
        if (watchdog) watchdog->arm(false);
        if (!shown) {
            std::fprintf(stderr, "no preview of %s within 10 minutes\n", path.c_str());
            return false;
        }
        if (auto* window = dynamic_cast<VXMainWindowController*>(document->windowController()))
            window->previewView()->controller().setPreviewShownHandler({});
        if (report) {
            std::printf(
                "run %d: bound %.0f ms (sheet %s), photo visible %.0f ms, loaded %.0f ms, first preview %.0f ms\n", run,
                bound, sheetAtBinding ? "up" : "NOT up", visible, loaded, total);
            std::printf("       main thread held at most:");
            for (int p = 0; p < kPhases; ++p)
                std::printf(" %s %.0f ms (busy %.0f)%s", run == 0 && p == 0 ? "start to binding" : kPhaseNames[p],
                            held[p], busy[p], p + 1 < kPhases ? "," : "\n");
            std::fflush(stdout);
        }
        return true;
    };

    if (!open(photos[0], true, 0)) return 1;
    // The first open makes the window as well.
    double first = 0, firstBusy = 0;
    for (int p = 0; p < kPhases; ++p)
        if (held[p] > first) first = held[p], firstBusy = busy[p];
    // Which canvas the figures are of: the GL surface stands only once its context was made.
    if (auto* window = dynamic_cast<VXMainWindowController*>(
            controller.documents().empty() ? nullptr : controller.documents().front()->windowController())) {
        auto& canvas = window->previewView()->mainCanvas();
        auto* surface = dynamic_cast<vx::canvas::CanvasGLSurface*>(canvas.glSurface());
        const bool gl = canvas.usesGL() && surface && !surface->contextFailed();
        std::printf("canvas: %s on the %s platform%s\n", gl ? "OpenGL" : "software",
                    qPrintable(QGuiApplication::platformName()),
                    gl ? (surface->textures() && surface->textures()->uploadsOffMainThread()
                              ? ", pictures uploaded on a worker context"
                              : ", pictures uploaded in bands on the main thread")
                       : "");
    }
    double worst = 0, worstBusy = 0;
    for (int run = 1; run <= runs; ++run) {
        // What the last photo still had queued (thumbnails, renders) settles first.
        for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!open(photos[run % 2], true, run)) return 1;
        for (int p = 0; p < kPhases; ++p)
            if (held[p] > worst) worst = held[p], worstBusy = busy[p];
    }
    std::printf(
        "longest hold of the main thread from the process's start to the first photo shown in the empty "
        "window (run 0): %.0f ms (busy %.0f ms of it)\n",
        first, firstBusy);
    std::printf("longest hold of the main thread over %d runs: %.0f ms (busy %.0f ms of it)\n", runs, worst, worstBusy);
    return 0;
}
