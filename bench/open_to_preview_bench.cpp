// Opening a photograph in the main window to its first preview on the canvas:
// the file is decoded, the proposed preset applied, and the curtain at 200 %
// renders. Offscreen; prints milliseconds per run: until the photo is on the
// canvas (its quick stand-in or the photo itself) and until the first
// processed preview.
//
//   open_to_preview_bench [--buffer-pool-mb N] PHOTO [RUNS]
//
// --buffer-pool-mb sets how much freed working memory is kept for reuse (0: none).
#include "OffscreenWindowProgram.h"
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "engine/PreviewEngine.h"
#include "platform/BufferPool.h"
#include "platform/HugePageMalloc.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The program's own launcher asks for huge pages; measure the same way.
    vx::restartWithHugePageMalloc(argv);
    if (argc > 2 && std::string(argv[1]) == "--buffer-pool-mb") {
        vx::BufferPool::shared().setCapacity(std::size_t(std::atoll(argv[2])) << 20);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PHOTO [RUNS]\n", argv[0]);
        return 2;
    }
    OffscreenWindowProgram program(argc, argv);
    const std::string photo = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::vector<double> times, visibleTimes;
    for (int run = 0; run < runs; ++run) {
        VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
            return std::make_unique<VXMainWindowController>(&controller);
        });
        controller.setNoWindowHandler([] {});
        std::shared_ptr<VXDocument> document;
        bool shown = false;
        double visibleAt = -1;
        QElapsedTimer clock;
        clock.start();
        controller.openDocumentWithContentsOfURL(photo, true, [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) {
            document = d;
        });
        // The window is bound a moment after the document opens.
        bool watching = false;
        QDeadlineTimer deadline(120000);
        while (!shown && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            auto* window = document ? dynamic_cast<VXMainWindowController*>(document->windowController()) : nullptr;
            if (window && !watching) {
                window->previewView()->controller().setPreviewShownHandler([&] { shown = true; });
                watching = true;
            }
            // The canvas draws the engine's whole picture as soon as one is bound.
            if (window && visibleAt < 0) {
                const auto& engine = window->previewView()->controller().layerController();
                if (engine && engine->image()) visibleAt = double(clock.nsecsElapsed()) / 1e6;
            }
        }
        if (!shown) {
            std::fprintf(stderr, "no preview within 120 s\n");
            return 1;
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        visibleTimes.push_back(visibleAt);
        std::printf("run %d: open to photo visible %.0f ms, to first preview %.0f ms\n", run + 1, visibleAt,
                    times.back());
        if (auto* window = dynamic_cast<VXMainWindowController*>(document->windowController()))
            window->previewView()->controller().setPreviewShownHandler({});
        controller.closeDocument(document);
        document.reset();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::sort(times.begin(), times.end());
    std::sort(visibleTimes.begin(), visibleTimes.end());
    std::printf("median: photo visible %.0f ms, first preview %.0f ms over %d runs\n",
                visibleTimes[visibleTimes.size() / 2], times[times.size() / 2], runs);
    return 0;
}
