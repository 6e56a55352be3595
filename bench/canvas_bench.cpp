// Painting the canvas: a 6000 x 4000 photo fitted into a 1600 x 1000 view
// (frame time; the aim is under 16 ms), with the whole-image picture at full
// size (no picture size limit) and at the limited 2449 x 1633; and building
// the picture's pyramid once; one crop-mode drag step of a 6000 x 4000
// original (the crop geometry, then the frame with the original turned and
// the crop overlay; the aim is under 16 ms).
#include "engine/VXCropDescription.h"
#include "platform/MainQueue.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace vx::canvas;

namespace {

// Times software painting of the canvas, a crop drag and the building of a picture with Google
// Benchmark, all on a synthetic photo and without a window. Each benchmark prepares what it needs
// before its loop, so the loop holds the repeated work alone. The main function sets up Qt and the
// virtual clock before the first benchmark runs.
QImage photoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255);
    }
    return image;
}

void paintFit(benchmark::State& state) {
    const int pw = int(state.range(0)), ph = int(state.range(1));
    VXImageView view;
    view.setBounds({0, 0, 1600, 1000});
    // The view is laid out for 6000 x 4000 whichever picture it gets, so the two runs differ in
    // the source picture alone.
    view.configureForImageSize({6000, 4000}, nullptr);
    view.fitToContainerAnimated(false);
    view.croppedImageLayer()->setContents(std::make_shared<CanvasPicture>(photoLike(pw, ph)));
    QImage frame(1600, 1000, QImage::Format_RGB32);
    // Canvas y grows upwards and image rows downwards, so y becomes 1000 - y: the point (0, 0)
    // lands at the bottom left, (0, 1000).
    const QTransform toWidget(1, 0, 0, -1, 0, 1000);
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(38, 38, 38));
        CanvasPainter::paint(painter, *view.rootLayer(), toWidget, vx::MainQueue::now(), view.previewLayer().get(),
                             view.displayLayer().get());
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(paintFit)->Args({6000, 4000})->Args({2449, 1633})->Unit(benchmark::kMillisecond)->UseRealTime();

void cropDragStep(benchmark::State& state) {
    VXImageView view;
    view.setBounds({0, 0, 1600, 1000});
    view.configureForImageSize({6000, 4000}, nullptr);
    view.configureForOriginalImageSize({6000, 4000});
    view.originalImageLayer()->setContents(std::make_shared<CanvasPicture>(photoLike(2449, 1633)));
    auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({6000, 4000}));
    d->setCropRect({1000, 800, 3500, 2400});
    d->setRotation(0.1);
    view.setCropDescription(d);
    view.setMode(1);
    const vx::Rect C = view.cropRectInViewCoordinates();
    const vx::Point corner{C.maxX(), C.maxY()};
    view.mouseMoved(corner);
    // The press comes before the loop and the release after it, so each iteration is a further
    // step of one drag already under way.
    view.mouseDown({corner});
    const bool paint = state.range(0) != 0;
    QImage frame(1600, 1000, QImage::Format_RGB32);
    const QTransform toWidget(1, 0, 0, -1, 0, 1000);
    double step = 0;
    for (auto _ : state) {
        // Offsets run from 1 to 41, then from 0 again, so each event moves the pointer and none
        // takes it further than 41 along an axis.
        step = step > 40 ? 0 : step + 1;
        view.mouseDragged({{corner.x + step, corner.y + step}});
        // With argument 0 the drag alone is timed; the gap to argument 1 is the cost of the frame.
        if (!paint) continue;
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(38, 38, 38));
        CanvasPainter::paint(painter, *view.rootLayer(), toWidget, vx::MainQueue::now(), view.previewLayer().get(),
                             view.displayLayer().get(), [&](const CanvasLayer& layer, CanvasDrawing& drawing) {
                                 if (&layer != view.cropLayer().get()) return false;
                                 view.drawGrid(drawing);
                                 return true;
                             });
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    view.mouseUp({corner});
}
BENCHMARK(cropDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void buildPyramid(benchmark::State& state) {
    const QImage image = photoLike(6000, 4000);
    for (auto _ : state) {
        // A new picture for each iteration, so no levels carry over; its destruction is timed too.
        CanvasPicture picture(image);
        benchmark::DoNotOptimize(picture.levels().size());
    }
}
BENCHMARK(buildPyramid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this has to be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    vx::MainQueue::setVirtualClock(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
