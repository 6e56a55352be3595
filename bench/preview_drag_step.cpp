// How far the photo steps on the screen after a drag made with the pointer,
// when the button is let go and when the preview arrives, and how the
// preview of a photo inside the canvas keeps the picture's scale and edges,
// on the software and (with an X display) the GL canvas; and where each
// canvas puts the photo in a window whose bar puts the canvas a fraction of a
// device pixel down. Device pixels, x right, y down, at the scale factor of
// the environment:
//   QT_SCALE_FACTOR=1.25 xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/preview_drag_step
#include "tests/canvas/PreviewLandingSupport.h"

#include <QApplication>

#include <cstdio>

using namespace vx::canvas;
using namespace vx::canvas::test;
using Kind = vx::ui::DisplayRendererChoice::Kind;

namespace {

const char* name(Kind kind) { return kind == Kind::GL ? "GL" : "software"; }

// Each row compares pairs of shots from one drag: during the drag against after the release, then
// after the release against the arrived preview. Both should be near zero when nothing jumps. The
// last pair of figures is absolute, so it also shows an error that was there throughout and never
// appeared as a step.
void dragSteps(Kind kind) {
    const LandingCase cases[] = {
        {"50 %", {401, 301}, 0.5, {}},
        {"70 %", {401, 301}, 0.7, {}},
        {"142.9 %", {401, 301}, 1.429, {}},
        {"200 %", {401, 301}, 2, {}},
    };
    // Drags of a few lengths and directions, each point by point.
    struct Path {
        // Pointer movement in points, not device pixels.
        QPoint step;
        int steps;
    };
    // The whole travel is step times count: -42,30, then 20,-15, then -9,-9 points. At a scale
    // factor of 1.25 the last is -11.25 device pixels each way, so a drag can end between whole
    // pixels.
    const Path paths[] = {{{-7, 5}, 6}, {{4, -3}, 5}, {{-1, -1}, 9}};
    for (const LandingCase& c : cases)
        for (const Path& path : paths) {
            // The photo is made for the zoom of its case, so that the waves keep the same length
            // on the display in every row and the shifts can be compared.
            const auto drag = dragAndLand(kind, c, wavePhoto(2000, 1500, c.zoom), path.step, path.steps);
            if (!drag) {
                std::printf("  %-8s %-8s no canvas of this kind\n", name(kind), c.name);
                continue;
            }
            const QPointF release = waveShift(drag->during, drag->released, drag->area);
            const QPointF arrive = waveShift(drag->released, drag->preview, drag->area);
            // The truth is handed in as well as subtracted, because a repeating wave alone cannot
            // tell two positions a whole wave apart.
            const QPointF onScreen = waveOrigin(drag->preview, drag->area, drag->truth.onPixels) - drag->truth.onPixels;
            std::printf(
                "  %-8s %-8s drag %+d,%+d x%d  let go %+5.2f %+5.2f   preview arrives %+5.2f %+5.2f   preview off "
                "the truth %+5.2f %+5.2f%s\n",
                name(kind), c.name, path.step.x(), path.step.y(), path.steps, release.x(), release.y(), arrive.x(),
                arrive.y(), onScreen.x(), onScreen.y(), drag->zoomAfter != drag->zoomBefore ? "  (zoom changed)" : "");
        }
}

// Checks extent and scale separately. The first and last photo pixels found in each shot are set
// beside the computed truth, and the shift is measured near both side edges. A misplaced preview
// shifts alike at both ends, while a wrongly scaled one gives two different figures.
void insideCanvas(Kind kind) {
    struct Case {
        LandingCase landing;
        QSize photo;
    };
    const double dpr = qApp->devicePixelRatio();
    // The sizes are chosen by what they leave over: 1201x801 at 0.5 covers 600.5x400.5 pixels, and
    // 301x199 at 0.9967 about 300.0x198.3, so edges fall inside a pixel.
    const Case cases[] = {
        {{"1201x801 at 50 %", {1001, 701}, 0.5, {}}, {1201, 801}},
        {{"1701x1282 fitted", {1001, 701}, 0, {}, 0, true}, {1701, 1282}},
        {{"301x199 at 99.67 %", {801, 601}, 0.9967, {}}, {301, 199}},
    };
    for (const Case& c : cases) {
        // A fitted case carries zoom 0, and the photo must exist before the canvas can fit it, so
        // its waves are made for an estimate. The canvas height alone allows at most 701/1282,
        // about 0.55, times the scale factor.
        const double zoom = c.landing.fit ? 0.5 * dpr : c.landing.zoom;
        const auto shots = shootLanding(kind, c.landing, wavePhoto(c.photo.width(), c.photo.height(), zoom));
        if (!shots) {
            std::printf("  %-8s %-20s no preview\n", name(kind), c.landing.name);
            continue;
        }
        const QRect picture = photoPixels(shots->picture, shots->picture.rect());
        const QRect preview = photoPixels(shots->preview, shots->preview.rect());
        const QRect truth = coveredPixels(shots->truth.onPixels, QSizeF(c.photo) * shots->displayScale);
        const int third = picture.width() / 3;
        // Stays a few pixels inside the photo so that edge pixels mixed with the background do not
        // disturb the phase. For a picture 600 pixels wide, each area is 196 wide, starting 4
        // pixels from the left edge or ending 5 columns before the last.
        auto shiftNear = [&](bool right) {
            const QRect area(right ? picture.right() - third : picture.left() + 4, picture.top() + 4, third - 4,
                             picture.height() - 8);
            return waveShift(shots->picture, shots->preview, area);
        };
        const QPointF left = shiftNear(false), right = shiftNear(true);
        std::printf(
            "  %-8s %-20s columns %d-%d rows %d-%d; preview columns %d-%d rows %d-%d; truth columns %d-%d rows "
            "%d-%d; preview against picture near the left edge %+5.2f, near the right %+5.2f\n",
            name(kind), c.landing.name, picture.left(), picture.right(), picture.top(), picture.bottom(),
            preview.left(), preview.right(), preview.top(), preview.bottom(), truth.left(), truth.right(), truth.top(),
            truth.bottom(), left.x(), right.x());
    }
}

// The photo's left and top edges in the window, against the truth, in a
// window that puts the canvas at (3, 37) points.
std::optional<QPointF> inWindowOffTruth(Kind kind, double zoom, QSize photoSize, bool preview) {
    const auto photo = wavePhoto(photoSize.width(), photoSize.height(), zoom);
    // Declared before the window and so destroyed after it: the early returns leave the core still
    // holding this delegate.
    LandingDelegate delegate(photo);
    QWidget window;
    // At a scale factor of 1.25 this origin is (3.75, 46.25) device pixels, a fraction on both
    // axes.
    const QPoint at(3, 37);
    window.resize(409, 347);
    auto* canvas = new VXImageViewWidget(&window, kind);
    canvas->setGeometry(QRect(at, QSize(401, 301)));
    canvas->core().setDelegate(&delegate);
    canvas->core().setShadowDisabled(true);
    window.show();
    processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    // Asked only once the window is exposed, since a GL canvas may have fallen back to software.
    // The caller then leaves the entry out of its row.
    if ((kind == Kind::GL) != canvas->usesGL()) return std::nullopt;
    VXImageView& core = canvas->core();
    core.configureForImageSize({double(photoSize.width()), double(photoSize.height())}, nullptr);
    core.setScale(zoom);
    core.scrollWheel({0.3, 0.7});
    vx::MainQueue::runUntilIdle();
    processEventsUntil([&] { return !core.picturesPending(); });
    QWidget* painted = canvas->glSurface() ? canvas->glSurface() : canvas;
    // On GL the picture's texture has to be uploaded before the shot means anything, so the
    // surface is repainted until the texture is reported ready.
    if (auto* surface = dynamic_cast<CanvasGLSurface*>(canvas->glSurface()))
        if (const auto picture = core.croppedImageLayer()->contents())
            processEventsUntil([&] {
                surface->update();
                return surface->textures() && surface->textures()->isUploaded(picture.get(), 0);
            });
    PaintCounter counter(painted);
    // The count is taken before the repaint is asked for, so the shot waits for a paint that is
    // newer than the current state.
    int before = counter.paints();
    painted->update();
    QImage shot = screenShot(window, [&] { return counter.paints() > before; });
    const TruePlacement truth = truePlacement(*canvas, at);
    if (preview) {
        // Emptied so that the last entry can only be a request made from here on. Advancing the
        // virtual clock by a second lets a delayed request fire without real waiting.
        delegate.requests.clear();
        core.requestPreview();
        vx::MainQueue::advance(1.0);
        if (delegate.requests.empty()) return std::nullopt;
        before = counter.paints();
        // Answers as the engine would, with the visible region cut from the same photo, so any
        // offset comes from placement and not from different content.
        delegate.requests.back()(
            photo->VXImageFromRectConstrainedToSizeHighQuality(core.visibleRegion(), core.previewFitSize(), true));
        shot = screenShot(window, [&] { return counter.paints() > before; });
    }
    core.setDelegate(nullptr);
    const double dpr = window.devicePixelRatioF();
    // Rounded outwards, then trimmed by two pixels to drop the partly covered border. At 1.25 the
    // canvas spans x 3.75 to 505 and y 46.25 to 422.5, which becomes 3 to 505 and 46 to 423, then
    // 5 to 503 and 48 to 421.
    const QRect pixels = QRectF(QPointF(at) * dpr, QSizeF(401, 301) * dpr).toAlignedRect().adjusted(2, 2, -2, -2);
    // The zoom counts device pixels per photo pixel, so the scale factor does not enter here.
    const QRect covered = coveredPixels(truth.onPixels, QSizeF(photoSize) * zoom).intersected(pixels);
    return waveOrigin(shot, covered.adjusted(4, 4, -4, -4), truth.onPixels) - truth.onPixels;
}

// At 70 % the photo covers 1120x840 pixels and runs past a canvas of about 501x376 (scale factor
// 1.25); at 100 % the small one lies wholly inside.
void inWindow(bool gl) {
    for (const double zoom : {0.7, 1.0}) {
        const QSize photo = zoom < 1 ? QSize(1600, 1200) : QSize(301, 199);
        std::printf("  %5.1f %%", zoom * 100);
        for (const Kind kind : {Kind::Software, Kind::GL}) {
            if (kind == Kind::GL && !gl) continue;
            for (const bool preview : {false, true}) {
                const auto off = inWindowOffTruth(kind, zoom, photo, preview);
                if (off)
                    std::printf("   %s %s %+5.2f %+5.2f", name(kind), preview ? "preview" : "picture", off->x(),
                                off->y());
            }
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Must be on before any canvas is measured, because the preview request is brought about by
    // advancing this clock.
    vx::MainQueue::setVirtualClock(true);
    const bool gl = vx::ui::DisplayRendererChoice::glAvailable();
    std::printf("scale factor %.2f\n", qApp->devicePixelRatio());
    std::printf("steps after a real drag (device pixels, x right, y down):\n");
    dragSteps(Kind::Software);
    if (gl) dragSteps(Kind::GL);
    std::printf("photos inside the canvas:\n");
    insideCanvas(Kind::Software);
    if (gl) insideCanvas(Kind::GL);
    std::printf("the photo in a window, canvas at (3, 37) points, off where zoom and pan put it:\n");
    inWindow(gl);
    vx::MainQueue::setVirtualClock(false);
    return 0;
}
