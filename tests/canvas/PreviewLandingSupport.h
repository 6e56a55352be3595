#pragma once
// The canvas shown with its whole-photo picture and again once the preview of
// the same photo, cut as the engine cuts it, replaces the picture; and how far
// apart two shots show a photo of waves. Shared by the software and the GL
// canvas tests and by bench/preview_shift.

#include "engine/VXImage.h"
#include "platform/MainQueue.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXImageViewDelegate.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/CanvasGLSurface.h"
#include "ui/canvas/display/ColorManagedDisplayLayer.h"
#include "ui/canvas/display/DisplayRendererChoice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace vx::canvas::test {

// One period of the waves, in display pixels: long enough that every filter
// of the canvas keeps their phase, short enough for many periods in a view.
constexpr double kWavePeriod = 24;

// A photo whose red runs in a wave along x and whose green runs in one along
// y, one period every kWavePeriod display pixels at `displayScale`.
inline std::shared_ptr<VXImage> wavePhoto(int width, int height, double displayScale) {
    const double k = 2 * std::numbers::pi * displayScale / kWavePeriod;
    auto image = std::make_shared<VXImage>(width, height);
    float* p = image->data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = 1;
            p[1] = float(0.5 + 0.35 * std::cos(k * (x + 0.5)));
            p[2] = float(0.5 + 0.35 * std::cos(k * (y + 0.5)));
            p[3] = 0.5f;
        }
    return image;
}

// How far `b` shows the waves moved from where `a` shows them over `area`,
// in pixels (x right, y down): the difference of the phases of their first
// harmonic, which any symmetric filter keeps. On a canvas turned a quarter
// (`turned`) the photo's x runs along the screen's y.
inline QPointF waveShift(const QImage& a, const QImage& b, const QRect& area, bool turned = false) {
    const double k = 2 * std::numbers::pi / kWavePeriod;
    auto value = [&](const QImage& shot, int x, int y, bool alongX) {
        return alongX != turned ? qRed(shot.pixel(x, y)) : qGreen(shot.pixel(x, y));
    };
    auto phase = [&](const QImage& shot, bool alongX) {
        double mean = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) mean += value(shot, x, y, alongX);
        mean /= std::max(1.0, double(area.width()) * area.height());
        std::complex<double> sum;
        const int extent = alongX ? area.width() : area.height();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const double v = value(shot, x, y, alongX) - mean;
                const int along = alongX ? x - area.left() : y - area.top();
                // A Hann window: the area's edges do not leak into the phase.
                const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (along + 0.5) / extent);
                sum += w * v * std::polar(1.0, -k * along);
            }
        return std::arg(sum);
    };
    auto shift = [&](bool alongX) {
        double d = phase(a, alongX) - phase(b, alongX);
        while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
        while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
        return d / k;
    };
    return {shift(true), shift(false)};
}

// A delegate that answers every picture with `photo` and keeps the preview requests.
class LandingDelegate : public VXImageViewDelegate {
public:
    explicit LandingDelegate(std::shared_ptr<VXImage> photo) : photo(std::move(photo)) {}
    void imageViewDidUpdateRegionScale(VXImageView*, Rect, double) override {}
    void imageViewGenerateNewPreview(VXImageView*, PreviewApply apply) override { requests.push_back(apply); }
    void imageViewDidReceiveRightClickInsidePreview(VXImageView*, const CanvasPointerEvent&, bool) override {}
    void imageViewDidDrawAtRelatedPointPressure(VXImageView*, Point, double) override {}
    void imageViewDidBeginDrawing(VXImageView*) override {}
    void imageViewDidEndDrawing(VXImageView*) override {}
    void imageViewDidActionClickAtPointContextInfo(VXImageView*, Point, const std::shared_ptr<void>&) override {}
    void imageViewDidModifyCropDescription(VXImageView*, const std::shared_ptr<VXCropDescription>&) override {}
    std::shared_ptr<VXImage> imageViewTileForRectSizeOriginalSource(VXImageView*, Rect, Size, bool) override {
        return photo;
    }
    std::shared_ptr<VXImage> originalPreviewImageForImageView(VXImageView*) override { return nullptr; }
    CanvasCursor cursorForDrawingInImageView(VXImageView*) override { return {}; }
    double brushRadiusForDrawingInImageView(VXImageView*) override { return 10; }
    bool canSchedulePreviewRequestForImageView(VXImageView*) override { return true; }

    std::shared_ptr<VXImage> photo;
    std::vector<PreviewApply> requests;
};

struct LandingCase {
    const char* name;
    QSize size;
    double zoom;  // display scale
    Point pan;    // points, after the zoom
    int rotation = 0;  // the canvas's quarter turns, in degrees
    bool fit = false;  // fitted to the canvas instead of zoomed
};

// The truth of a canvas's placement: the device position of its photo's
// left and top edges as zoom and pan put them (the image layer's frame
// through the widget's mapping onto the window), and the same moved by less
// than half a pixel so that the corner of the region shown (the point the
// preview is cut from: its corner reduced, the whole pixel below it at full
// size or more) lies on a whole device pixel of the window. Upright canvases
// only.
struct TruePlacement {
    QPointF exact, onPixels;
};
inline TruePlacement truePlacement(const VXImageViewWidget& widget, QPoint inWindow = {}) {
    const VXImageView& core = widget.core();
    const double dpr = widget.devicePixelRatioF();
    const Rect F = core.croppedImageLayer()->frame();
    const Rect B = core.bounds();
    const double s = core.currentScale(), d = s * core.contentsScale();
    const double h = core.croppedImageLayer()->bounds().height();
    // The region's corner in image pixels, from the bottom left.
    double ax = std::max(0.0, B.x() - F.x() / s), ay = std::max(0.0, B.y() - F.y() / s);
    if (d >= 1) ax = std::floor(ax), ay = std::floor(ay);
    const QPointF origin = QPointF(inWindow) * dpr;
    const QPointF topLeft = widget.surface().logicalToWidget().map(QPointF(F.x(), F.y() + F.height())) * dpr + origin;
    // The corner on the device: x from the left edge, y up from the bottom edge.
    const double cx = topLeft.x() + ax * d, cy = topLeft.y() + (h - ay) * d;
    // The nearest; halfway between two, the one farther from the window's corner.
    auto whole = [](double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); };
    return {topLeft, topLeft + QPointF(whole(cx) - cx, whole(cy) - cy)};
}

// The device columns (x) and rows (y) a shot shows the photo of waves on,
// first and one past the last, along the middle row and column of `within`:
// the photo's blue is half, the canvas's background far darker.
inline QRect photoPixels(const QImage& shot, const QRect& within) {
    auto isPhoto = [&](int x, int y) { return qBlue(shot.pixel(x, y)) > 80; };
    const int row = within.center().y(), column = within.center().x();
    int x0 = within.left(), x1 = within.right() + 1, y0 = within.top(), y1 = within.bottom() + 1;
    while (x0 < x1 && !isPhoto(x0, row)) ++x0;
    while (x1 > x0 && !isPhoto(x1 - 1, row)) --x1;
    while (y0 < y1 && !isPhoto(column, y0)) ++y0;
    while (y1 > y0 && !isPhoto(column, y1 - 1)) --y1;
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// The device pixels whose centres the photo covers where its left and top
// edges lie at `corner` (device pixels) and it is `size` device pixels large.
// A centre on the first edge counts, one on the last does not (to a
// millionth of a pixel, the rounding of the ways there).
inline QRect coveredPixels(QPointF corner, QSizeF size) {
    auto first = [](double edge) { return int(std::ceil(edge - 0.5 - 1e-6)); };
    const int x0 = first(corner.x()), x1 = first(corner.x() + size.width());
    const int y0 = first(corner.y()), y1 = first(corner.y() + size.height());
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

struct LandingShots {
    QImage picture, preview;
    // The overlay's pixels, less a border of 4 (the shots are in device pixels).
    QRect area;
    bool previewUsedGL = false;
    // Where zoom and pan put the photo, and the display scale.
    TruePlacement truth;
    double displayScale = 0;
};

// Runs the event loop until `done` or until `limitMs` passed (far above the
// normal time; the caller checks what it waited for).
inline void processEventsUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        MainQueue::runUntilIdle();
    }
}

inline QImage grabCanvas(VXImageViewWidget& widget) {
    auto* surface = qobject_cast<QOpenGLWidget*>(widget.glSurface());
    return (surface ? surface->grabFramebuffer() : widget.grab().toImage()).convertToFormat(QImage::Format_RGB32);
}

// On the main queue's virtual clock: the canvas of `kind` at the case's zoom
// and pan, grabbed with its picture (the level shown on the GPU for GL) and with
// the preview the preview controller would ask for. None when no preview was
// asked for or GL was asked for and not had.
inline std::optional<LandingShots> shootLanding(vx::ui::DisplayRendererChoice::Kind kind, const LandingCase& c,
                                                const std::shared_ptr<VXImage>& photo) {
    using Kind = vx::ui::DisplayRendererChoice::Kind;
    LandingDelegate delegate(photo);
    VXImageViewWidget widget(nullptr, kind);
    widget.resize(c.size);
    widget.core().setDelegate(&delegate);
    widget.core().setShadowDisabled(true);
    widget.setFrameCenterRotation(c.rotation);
    widget.show();
    processEventsUntil(
        [&] { return widget.windowHandle() && widget.windowHandle()->isExposed() && widget.size() == c.size; });
    if (kind == Kind::GL && !widget.usesGL()) return std::nullopt;
    VXImageView& core = widget.core();
    core.configureForImageSize({double(photo->imageWidth()), double(photo->imageHeight())}, nullptr);
    if (c.fit) core.fitToContainerAnimated(false);
    else core.setScale(c.zoom);
    if (c.pan.x != 0 || c.pan.y != 0) core.scrollWheel(c.pan);
    MainQueue::runUntilIdle();
    processEventsUntil([&] { return !core.picturesPending(); });
    if (auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface()); surface && surface->textures()) {
        // The level shown, on the GPU.
        if (const auto picture = core.croppedImageLayer()->contents()) {
            const QImage& level =
                picture->levelForSize(photo->imageWidth() * core.currentScale() * core.contentsScale() * 0.999,
                                      photo->imageHeight() * core.currentScale() * core.contentsScale() * 0.999);
            const std::size_t index = std::size_t(&level - picture->levels().data());
            processEventsUntil([&] {
                surface->update();
                return surface->textures()->isUploaded(picture.get(), index);
            });
        }
    }
    delegate.requests.clear();
    core.requestPreview();
    MainQueue::advance(1.0);
    LandingShots shots;
    shots.truth = truePlacement(widget);
    shots.displayScale = core.currentScale() * core.contentsScale();
    shots.picture = grabCanvas(widget);
    if (delegate.requests.empty()) {
        core.setDelegate(nullptr);
        return std::nullopt;
    }
    delegate.requests.back()(
        photo->VXImageFromRectConstrainedToSizeHighQuality(core.visibleRegion(), core.previewFitSize(), true));
    shots.preview = grabCanvas(widget);
    if (auto* layer = dynamic_cast<ColorManagedDisplayLayer*>(core.displayLayer().get()))
        shots.previewUsedGL = layer->lastPaintUsedGL();
    const Rect f = core.previewLayer()->frame();
    const QRectF r = widget.surface().logicalToWidget().mapRect(QRectF(f.x(), f.y(), f.width(), f.height()));
    const double dpr = widget.devicePixelRatioF();
    shots.area = QRect(QPoint(int(std::ceil(r.left() * dpr)) + 4, int(std::ceil(r.top() * dpr)) + 4),
                       QPoint(int(std::floor(r.right() * dpr)) - 5, int(std::floor(r.bottom() * dpr)) - 5))
                     .intersected(shots.picture.rect());
    core.setDelegate(nullptr);
    return shots;
}

// --- Shots of what the screen shows ----------------------------------------

// Counts the paints of a widget: what the canvas asked for is on screen once
// the widget that draws it (the GL surface, else the canvas) has painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    int paints() const { return paints_; }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    int paints_ = 0;
};

// The window as the screen shows it, in device pixels, once `painted` (when
// given) holds and the events of the moment have run: what was last painted,
// not a fresh paint of the canvas's state (as a grab of the widget would be).
inline QImage screenShot(QWidget& window, const std::function<bool()>& painted = {}) {
    if (painted) processEventsUntil(painted);
    // The frame painted is flushed to the screen within these turns.
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        MainQueue::runUntilIdle();
    }
    QTest::qWait(20);
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the photo of waves lies in a shot: the device position (x right, y
// down, from the shot's corner) of the photo's left and top edges, as the
// phases of the waves over `area` tell them (within one period of `near`).
inline QPointF waveOrigin(const QImage& shot, const QRect& area, QPointF near) {
    // A shot of the photo as it would be with its edges at `near`.
    QImage ideal(shot.size(), QImage::Format_RGB32);
    const double k = 2 * std::numbers::pi / kWavePeriod;
    for (int y = 0; y < ideal.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(ideal.scanLine(y));
        const int green = int(std::lround(255 * (0.5 + 0.35 * std::cos(k * (y + 0.5 - near.y())))));
        for (int x = 0; x < ideal.width(); ++x)
            row[x] = qRgb(int(std::lround(255 * (0.5 + 0.35 * std::cos(k * (x + 0.5 - near.x()))))), green, 128);
    }
    return near + waveShift(ideal, shot, area);
}

// A drag made as a person makes it: a press at `from` (points in the
// window), moves of `step` points each, a release where the last one ended.
// Each stage's shot of the screen, the truth at the end of the drag, and the
// preview the controller would ask for after the release, applied.
struct DragLanding {
    QImage during, released, preview;
    TruePlacement truth;
    // The overlay's pixels, less a border of 4.
    QRect area;
    double zoomBefore = 0, zoomAfter = 0;
    bool previewShown = false;
};

// The canvas of `kind` at the case's zoom and pan, dragged.
inline std::optional<DragLanding> dragAndLand(vx::ui::DisplayRendererChoice::Kind kind, const LandingCase& c,
                                              const std::shared_ptr<VXImage>& photo, QPoint step, int steps) {
    using Kind = vx::ui::DisplayRendererChoice::Kind;
    LandingDelegate delegate(photo);
    VXImageViewWidget widget(nullptr, kind);
    widget.resize(c.size);
    widget.core().setDelegate(&delegate);
    widget.core().setShadowDisabled(true);
    widget.setFrameCenterRotation(c.rotation);
    widget.show();
    processEventsUntil(
        [&] { return widget.windowHandle() && widget.windowHandle()->isExposed() && widget.size() == c.size; });
    if (kind == Kind::GL && !widget.usesGL()) return std::nullopt;
    VXImageView& core = widget.core();
    core.configureForImageSize({double(photo->imageWidth()), double(photo->imageHeight())}, nullptr);
    core.setScale(c.zoom);
    if (c.pan.x != 0 || c.pan.y != 0) core.scrollWheel(c.pan);
    MainQueue::runUntilIdle();
    processEventsUntil([&] { return !core.picturesPending(); });
    auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface());
    if (surface && surface->textures())
        if (const auto picture = core.croppedImageLayer()->contents()) {
            const QImage& level =
                picture->levelForSize(photo->imageWidth() * core.currentScale() * core.contentsScale() * 0.999,
                                      photo->imageHeight() * core.currentScale() * core.contentsScale() * 0.999);
            const std::size_t index = std::size_t(&level - picture->levels().data());
            processEventsUntil([&] {
                surface->update();
                return surface->textures()->isUploaded(picture.get(), index);
            });
        }
    PaintCounter counter(surface ? static_cast<QWidget*>(surface) : &widget);
    auto answerLatest = [&] {
        if (delegate.requests.empty()) return false;
        const int before = counter.paints();
        delegate.requests.back()(
            photo->VXImageFromRectConstrainedToSizeHighQuality(core.visibleRegion(), core.previewFitSize(), true));
        delegate.requests.clear();
        processEventsUntil([&] { return counter.paints() > before; });
        return true;
    };
    // The preview of the place the drag starts from is shown, as it would be.
    delegate.requests.clear();
    core.requestPreview();
    MainQueue::advance(1.0);
    answerLatest();

    DragLanding out;
    out.zoomBefore = core.currentScale() * core.contentsScale();
    QWindow* window = widget.windowHandle();
    const QPoint from(c.size.width() / 2, c.size.height() / 2);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QPoint at = from;
    for (int i = 0; i < steps; ++i) {
        at += step;
        const int before = counter.paints();
        QTest::mouseMove(window, at);
        processEventsUntil([&] { return counter.paints() > before; });
    }
    out.during = screenShot(widget);
    out.truth = truePlacement(widget);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    out.released = screenShot(widget);
    MainQueue::advance(1.0);
    out.previewShown = answerLatest() && !core.previewLayerHidden();
    out.preview = screenShot(widget);
    out.zoomAfter = core.currentScale() * core.contentsScale();
    const Rect f = core.previewLayer()->frame();
    const QRectF r = widget.surface().logicalToWidget().mapRect(QRectF(f.x(), f.y(), f.width(), f.height()));
    const double dpr = widget.devicePixelRatioF();
    out.area = QRect(QPoint(int(std::ceil(r.left() * dpr)) + 4, int(std::ceil(r.top() * dpr)) + 4),
                     QPoint(int(std::floor(r.right() * dpr)) - 5, int(std::floor(r.bottom() * dpr)) - 5))
                   .intersected(out.preview.rect());
    core.setDelegate(nullptr);
    return out;
}

}  // namespace vx::canvas::test
