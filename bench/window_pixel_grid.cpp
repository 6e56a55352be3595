// The main window's GL canvas against its software painting, in windows
// 1280 wide and 800, 801 and 802 high (made at that size, and 802 reached by
// resizing a window of 800 or 801 at 100 %, as a desktop does): a noisy photo
// is opened, its first preview awaited, then the actual-size command brings
// it to 100 %, and in the second before the next preview covers it the
// canvas's GL frame and a software painting of the same canvas are taken.
// Prints the largest and the mean difference over the photo (levels of 255,
// any channel) and the share of its pixels more than 4 levels apart; then,
// once the preview has come, the whole-pixel shift that best lines it up
// with the picture it replaced (0,0 when nothing jumped).
//
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/window_pixel_grid PICTURE
//
// PICTURE (any picture Qt reads) is enlarged to 3000 x 2000, given noise and
// saved as a JPEG, which the window opens.
#include "OffscreenWindowProgram.h"
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "platform/MainQueue.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/display/CanvasGLSurface.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename Condition>
bool waitFor(Condition condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool writeNoisyPhoto(const char* source, const QString& path) {
    QImage image(QString::fromLocal8Bit(source));
    if (image.isNull()) return false;
    image =
        image.convertToFormat(QImage::Format_RGB32).scaled(3000, 2000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::mt19937 rng(83);
    std::normal_distribution<float> noise(0, 12);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            auto add = [&](int v) { return std::clamp(int(std::lround(v + noise(rng))), 0, 255); };
            row[x] = qRgb(add(qRed(row[x])), add(qGreen(row[x])), add(qBlue(row[x])));
        }
    }
    return image.save(path, "JPEG", 92);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
        return 2;
    }
    // A real display: the canvas paints with GL there.
    if (std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    OffscreenWindowProgram program(argc, argv);
    QTemporaryDir folder;
    const QString photo = folder.filePath("noisy.jpg");
    if (!writeNoisyPhoto(argv[1], photo)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    struct Run {
        int height;
        int resizedTo;
    };
    for (const Run run : {Run{800, 0}, Run{801, 0}, Run{802, 0}, Run{800, 802}, Run{801, 802}}) {
        const int height = run.height;
        // The window is made at its height before it is shown.
        VXDocumentController controller([&controller, height]() -> std::unique_ptr<VXDocumentWindowController> {
            auto made = std::make_unique<VXMainWindowController>(&controller);
            made->window()->resize(1280, height);
            return made;
        });
        controller.setNoWindowHandler([] {});
        std::shared_ptr<VXDocument> document;
        controller.openDocumentWithContentsOfURL(
            photo.toStdString(), true, [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        VXMainWindowController* window = nullptr;
        int previews = 0;
        const bool bound = waitFor(
            [&] {
                window = document ? dynamic_cast<VXMainWindowController*>(document->windowController()) : nullptr;
                return window != nullptr;
            },
            60000);
        if (!bound) {
            std::fprintf(stderr, "no window within 60 s\n");
            return 1;
        }
        auto& preview = window->previewView()->controller();
        preview.setPreviewShownHandler([&] { ++previews; });
        if (!waitFor([&] { return previews > 0; }, 120000)) {
            std::fprintf(stderr, "no preview within 120 s\n");
            return 1;
        }
        // The whole-photo picture, built off the main thread, may come after the first preview.
        const auto& core = window->previewView()->mainCanvas().core();
        waitFor([&] { return !core.picturesPending() && core.croppedImageLayer()->contents(); }, 60000);
        const int before = previews;
        preview.actualSize();
        // Past the zoom's animation, inside the second before the next preview is asked for.
        runEventsFor(300);
        vx::canvas::VXImageViewWidget& canvas = window->previewView()->mainCanvas();
        if (run.resizedTo) {
            QWindow* handle = canvas.window()->windowHandle();
            handle->resize(1280, run.resizedTo);
            if (!waitFor([&] { return canvas.window()->height() == run.resizedTo; }, 3000))
                std::fprintf(stderr, "the window did not take the height %d\n", run.resizedTo);
            runEventsFor(100);
        }
        auto* surface = dynamic_cast<vx::canvas::CanvasGLSurface*>(canvas.glSurface());
        const auto picture = canvas.core().croppedImageLayer()->contents();
        if (!surface || !surface->textures() || !picture) {
            std::fprintf(stderr, "the canvas does not paint with GL (%d, %d, visible %d) or shows no picture (%d)\n",
                         surface != nullptr, surface && surface->textures(), canvas.isVisible(), picture != nullptr);
            return 1;
        }
        waitFor([&] { return surface->textures()->isUploaded(picture.get(), 0); }, 600);
        const bool uploaded = surface->textures()->isUploaded(picture.get(), 0);
        const QImage gl = surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // The software canvas's painting of the same layers (a grab of the
        // widget would copy the GL frame).
        QImage software(gl.size(), QImage::Format_RGB32);
        {
            QPainter painter(&software);
            painter.fillRect(software.rect(), QColor(38, 38, 38));
            vx::canvas::CanvasPainter::paint(painter, *canvas.core().rootLayer(), canvas.surface().logicalToWidget(),
                                             vx::MainQueue::now(), canvas.core().previewLayer().get(),
                                             canvas.core().displayLayer().get());
        }
        const bool pictureShown = canvas.core().previewLayerHidden() && previews == before;
        const vx::Rect f = canvas.core().croppedImageLayer()->frame();
        const QRectF r = canvas.surface().logicalToWidget().mapRect(QRectF(f.x(), f.y(), f.width(), f.height()));
        const QRect area = QRect(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                                 QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1))
                               .intersected(gl.rect());
        int worst = 0;
        double sum = 0;
        long over = 0, count = 0;
        for (int y = area.top(); gl.size() == software.size() && y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb a = gl.pixel(x, y), b = software.pixel(x, y);
                const int d[3] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))};
                const int m = std::max({d[0], d[1], d[2]});
                worst = std::max(worst, m);
                sum += (d[0] + d[1] + d[2]) / 3.0;
                over += m > 4;
                ++count;
            }
        std::printf(
            "window %dx%d%s, canvas %dx%d at %.0f %%, photo corner %.3f,%.3f: largest %3d  mean %6.3f  "
            "over 4: %6.2f %%%s%s\n",
            canvas.window()->width(), canvas.window()->height(),
            run.resizedTo ? (" (resized from " + std::to_string(height) + ")").c_str() : "", canvas.width(),
            canvas.height(), canvas.core().currentScale() * canvas.core().contentsScale() * 100, f.x(), f.y(), worst,
            count ? sum / double(count) : 0.0, count ? 100.0 * double(over) / double(count) : 0.0,
            uploaded ? "" : "  (level not uploaded)", pictureShown ? "" : "  (a preview covered the photo)");
        // When the preview comes it replaces the picture: the shift that best
        // lines the two frames up (a smoothed preview still lines up best where
        // its pixels lie on the picture's).
        if (waitFor([&] { return previews > before; }, 60000)) {
            runEventsFor(200);
            const QImage covered = surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            QPoint best;
            double bestMean = 1e9;
            const QRect middle = area.adjusted(8, 8, -8, -8);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    double total = 0;
                    long n = 0;
                    for (int y = middle.top(); y <= middle.bottom(); y += 2)
                        for (int x = middle.left(); x <= middle.right(); x += 2) {
                            const QRgb a = covered.pixel(x, y), b = gl.pixel(x - dx, y - dy);
                            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                     std::abs(qBlue(a) - qBlue(b));
                            ++n;
                        }
                    if (total / double(n) < bestMean) bestMean = total / double(n), best = QPoint(dx, dy);
                }
            std::printf("    the preview lines up with the picture moved by %d,%d pixels\n", best.x(), best.y());
        }
        preview.setPreviewShownHandler({});
        controller.closeDocument(document);
        document.reset();
        runEventsFor(200);
    }
    return 0;
}
