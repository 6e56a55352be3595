// Export of one photograph: the full-size render (once; a second export of
// the unchanged edit reuses it) and the file written in each format, through
// the same writer the Export command uses. Prints seconds per step.
//
//   export_bench PHOTO [RUNS]
//
// A 24 MP photograph for it, from the shared test photos:
//   oiiotool ../shared/testdata/astronaut.png --resize 6000x4000 -o /tmp/photo24.jpg
#include "app/VXDocument.h"
#include "app/export/VXExportImageCache.h"
#include "app/export/VXImageFileWriter.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/qt/QtMainQueueDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Keeps the Qt event loop turning on the calling thread, in passes of at most about 5 ms, so that
// callbacks delivered through it can set what done() looks at. Gives up after ten minutes.
template <class Done>
bool pumpUntil(Done done) {
    QDeadlineTimer deadline(600000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked afresh instead of reporting the deadline, so work that finished in the very last pass
    // still counts as done.
    return done();
}

// One row of the results table. The depth goes both to the render and to the file's properties, so
// the two steps agree.
struct Format {
    const char* label;
    const char* type;
    const char* file;
    int depth;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PHOTO [RUNS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    // Declared after the application, so it is destroyed before it.
    vx::QtMainQueueDriver driver;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Text that is not a number gives 0 from atoi, which is raised to 1; without the argument
    // there are 3 runs.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir out;

    auto document = VXDocument::create();
    document->setURL(argv[1]);
    bool loaded = false;
    document->load([&](std::shared_ptr<VXImage> image) { loaded = image != nullptr; });
    if (!pumpUntil([&] { return loaded; })) {
        std::fprintf(stderr, "%s cannot be opened\n", argv[1]);
        return 1;
    }
    auto image = document->layerController()->image();
    // For 6000 x 4000 the product is 24,000,000, printed as 24.0 MP.
    std::printf("%llu x %llu (%.1f MP)\n", (unsigned long long)image->imageWidth(),
                (unsigned long long)image->imageHeight(), double(image->imageWidth() * image->imageHeight()) / 1e6);

    const Format formats[] = {
        {"TIFF 16-bit LZW", "public.tiff", "photo.tif", 16},
        {"JPEG 8-bit q85", "public.jpeg", "photo.jpg", 8},
    };
    std::printf("format            run  render s  write s  total s\n");
    for (const Format& f : formats) {
        for (int run = 0; run < runs; ++run) {
            // Every run starts from an edit that has not been rendered.
            document->exportImageCache().invalidate();
            // Depth and colour space are set before the clock starts, so the render figure leaves
            // them out.
            image->setExportDepth(f.depth);
            image->setColorSpaceType(VXExportColorSpace::SRGB);
            QElapsedTimer clock;
            clock.start();
            // Empty means no answer yet, while a failed render is an answer holding an error. The
            // wait below tests the first and `!*answer` the second.
            std::optional<vx::Result<VXExportImageCache::Image>> answer;
            document->generateImageForExport([&](vx::Result<VXExportImageCache::Image> r) { answer = std::move(r); });
            if (!pumpUntil([&] { return answer.has_value(); }) || !*answer) {
                std::fprintf(stderr, "render failed\n");
                return 1;
            }
            const double render = double(clock.nsecsElapsed()) / 1e9;
            vx::Dictionary properties = image->imageProperties() ? *image->imageProperties() : vx::Dictionary();
            // Must match the q85 in the JPEG label. It is set for the TIFF as well.
            properties.set(vx::kImageDestinationLossyCompressionQuality, vx::Value(0.85));
            properties.set(vx::kImagePropertyDepth, vx::Value(std::int64_t(f.depth)));
            clock.restart();
            // The three stars open the optional, then the result, then the image it holds.
            vx::Status written =
                VXImageFileWriter::write(***answer, out.filePath(f.file).toStdString(), f.type, &properties);
            const double write = double(clock.nsecsElapsed()) / 1e9;
            if (!written) {
                std::fprintf(stderr, "%s\n", written.error().localizedDescription().c_str());
                return 1;
            }
            // The total is the sum of the two timed steps; preparing the properties between them
            // is in neither.
            std::printf("%-16s  %3d  %8.2f  %7.2f  %7.2f\n", f.label, run + 1, render, write, render + write);
        }
    }
    document->close();
    return 0;
}
