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
#include <QWindow>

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
// harmonic, which any symmetric filter keeps.
inline QPointF waveShift(const QImage& a, const QImage& b, const QRect& area) {
    const double k = 2 * std::numbers::pi / kWavePeriod;
    auto phase = [&](const QImage& shot, bool alongX) {
        double mean = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                mean += alongX ? qRed(shot.pixel(x, y)) : qGreen(shot.pixel(x, y));
        mean /= std::max(1.0, double(area.width()) * area.height());
        std::complex<double> sum;
        const int extent = alongX ? area.width() : area.height();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const double v = (alongX ? qRed(shot.pixel(x, y)) : qGreen(shot.pixel(x, y))) - mean;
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
};

struct LandingShots {
    QImage picture, preview;
    // The overlay's pixels, less a border of 4 (the shots are in device pixels).
    QRect area;
    bool previewUsedGL = false;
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
    core.setScale(c.zoom);
    if (c.pan.x != 0 || c.pan.y != 0) core.scrollWheel(c.pan);
    MainQueue::runUntilIdle();
    processEventsUntil([&] { return !core.picturesPending(); });
    if (auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface()); surface && surface->textures()) {
        // The level shown, on the GPU.
        if (const auto picture = core.croppedImageLayer()->contents()) {
            const QImage& level =
                picture->levelForSize(photo->imageWidth() * c.zoom * 0.999, photo->imageHeight() * c.zoom * 0.999);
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
    shots.picture = grabCanvas(widget);
    if (delegate.requests.empty()) {
        core.setDelegate(nullptr);
        return std::nullopt;
    }
    const double cs = core.contentsScale();
    const Size fit{core.visibleSize().width * cs, core.visibleSize().height * cs};
    delegate.requests.back()(photo->VXImageFromRectConstrainedToSizeHighQuality(core.visibleRegion(), fit, true));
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

}  // namespace vx::canvas::test
