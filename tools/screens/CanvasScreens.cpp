// Screens of the canvas: a photo fitted to the view with its shadow, and the
// same photo zoomed in and panned, with the rendered preview over the visible
// region (the edge of the preview is marked so that it can be told apart);
// crop mode with each kind of guides, and the turned crop cursors.
#include "tools/screens/ScreenRegistry.h"

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "tools/screens/ScreenImages.h"
#include "ui/canvas/CanvasCursors.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXImageViewWidget.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using vx::Point;
using vx::Rect;
using vx::Size;
using vx::canvas::VXImageView;
using vx::canvas::VXImageViewWidget;
using vx::screens::ScreenRegistry;

namespace {

// Stands in for the preview controller: the whole photo as the picture, and
// the visible region resampled to the overlay's device size as the preview.
class ScreenDelegate final : public vx::canvas::VXImageViewDelegate {
public:
    explicit ScreenDelegate(QImage photo) : photo_(std::move(photo)), image_(vx::screens::vxImageFromQImage(photo_)) {}

    void imageViewDidUpdateRegionScale(VXImageView*, Rect, double) override {}
    void imageViewGenerateNewPreview(VXImageView* view, PreviewApply apply) override {
        const Rect r = view->visibleRegion();
        const Size s = view->visibleSize();
        const double cs = view->contentsScale();
        // Image coordinates are y up; the photo's rows run down.
        const QRectF source(r.x(), photo_.height() - r.y() - r.height(), r.width(), r.height());
        QImage cut = photo_.copy(source.toAlignedRect())
                         .scaled(int(std::lround(s.width * cs)), int(std::lround(s.height * cs)),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter p(&cut);
        p.setPen(QPen(QColor(255, 197, 73), 3));
        p.drawRect(QRectF(cut.rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        p.end();
        apply(vx::screens::vxImageFromQImage(cut));
    }
    void imageViewDidReceiveRightClickInsidePreview(VXImageView*, const vx::canvas::CanvasPointerEvent&, bool) override {}
    void imageViewDidDrawAtRelatedPointPressure(VXImageView*, Point, double) override {}
    void imageViewDidBeginDrawing(VXImageView*) override {}
    void imageViewDidEndDrawing(VXImageView*) override {}
    void imageViewDidActionClickAtPointContextInfo(VXImageView*, Point, const std::shared_ptr<void>&) override {}
    void imageViewDidModifyCropDescription(VXImageView*, const std::shared_ptr<VXCropDescription>&) override {}
    std::shared_ptr<VXImage> imageViewTileForRectSizeOriginalSource(VXImageView*, Rect, Size, bool) override {
        return image_;
    }
    std::shared_ptr<VXImage> originalPreviewImageForImageView(VXImageView*) override { return nullptr; }
    vx::canvas::CanvasCursor cursorForDrawingInImageView(VXImageView*) override { return {}; }
    double brushRadiusForDrawingInImageView(VXImageView*) override { return 0; }
    bool canSchedulePreviewRequestForImageView(VXImageView*) override { return previews; }

    Size size() const { return {double(photo_.width()), double(photo_.height())}; }
    // Whether previews are rendered (the fitted screen shows the picture alone).
    bool previews = true;

private:
    QImage photo_;
    std::shared_ptr<VXImage> image_;
};

class CanvasScreen final : public QWidget {
public:
    CanvasScreen() : delegate_(vx::screens::screenPhoto()) {
        resize(720, 520);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        canvas_ = new VXImageViewWidget(this);
        layout->addWidget(canvas_);
        canvas_->core().setDelegate(&delegate_);
        // The host hears of its size only once shown; the screen sets the state first.
        canvas_->core().setBounds({0, 0, double(width()), double(height())});
    }
    VXImageView& core() { return canvas_->core(); }
    ScreenDelegate& delegate() { return delegate_; }

private:
    ScreenDelegate delegate_;
    VXImageViewWidget* canvas_;
};

std::unique_ptr<QWidget> fittedScreen() {
    auto screen = std::make_unique<CanvasScreen>();
    auto& core = screen->core();
    screen->delegate().previews = false;
    core.configureForImageSize(screen->delegate().size(), nullptr);
    core.fitToContainerAnimated(false);
    return screen;
}

std::unique_ptr<QWidget> zoomedScreen() {
    auto screen = std::make_unique<CanvasScreen>();
    auto& core = screen->core();
    const Size size = screen->delegate().size();
    core.configureForImageSize(size, nullptr);
    core.setScale(1.6);
    // Pan to the lower-right so that the image's corner (and its shadow) shows.
    core.moveRegionBy({-size.width, size.height});
    core.schedulePreviewRequest();
    return screen;
}

// Crop mode: the original turned a little under an upright frame, one
// handle hovered (orange, frame lit) on the thirds screen.
std::unique_ptr<QWidget> cropScreen(int guides, bool hover) {
    auto screen = std::make_unique<CanvasScreen>();
    auto& core = screen->core();
    const Size size = screen->delegate().size();
    core.configureForImageSize(size, nullptr);
    core.configureForOriginalImageSize(size);
    auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(size));
    d->setCropRect({size.width * 0.2, size.height * 0.2, size.width * 0.55, size.height * 0.5});
    d->setRotation(0.12);
    d->setGuidesType(guides);
    core.setCropDescription(d);
    core.setMode(1);
    if (hover) {
        const Rect C = core.cropRectInViewCoordinates();
        core.mouseMoved({C.minX(), C.maxY()});
    }
    return screen;
}

// The crop cursors at each angle the frame asks for, and the rotation cursor.
class CursorSheet final : public QWidget {
public:
    CursorSheet() { resize(300, 70); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(38, 38, 38));
        const double pi = std::numbers::pi;
        const double angles[] = {0, pi / 2, pi / 4, -pi / 4};
        double x = 10;
        for (double a : angles) {
            const QPixmap image = vx::canvas::CanvasCursors::turnedImage("leftright_cursor", a, devicePixelRatioF());
            p.fillRect(QRectF(x, 10, 50, 50), QColor(120, 120, 120));
            p.drawPixmap(QPointF(x + 25 - image.deviceIndependentSize().width() / 2,
                                 35 - image.deviceIndependentSize().height() / 2),
                         image);
            x += 56;
        }
        const QPixmap rotate = vx::canvas::CanvasCursors::turnedImage("gr_rotate_icon", 0, devicePixelRatioF());
        p.fillRect(QRectF(x, 10, 50, 50), QColor(120, 120, 120));
        p.drawPixmap(QPointF(x + 25 - rotate.deviceIndependentSize().width() / 2,
                             35 - rotate.deviceIndependentSize().height() / 2),
                     rotate);
    }
};

ScreenRegistry::Add cropThirds("canvas-crop-thirds", [] { return cropScreen(0, true); });
ScreenRegistry::Add cropGolden("canvas-crop-golden", [] { return cropScreen(1, false); });
ScreenRegistry::Add cropCursors("canvas-crop-cursors", [] { return std::make_unique<CursorSheet>(); });
ScreenRegistry::Add fitted("canvas-fitted", [] { return fittedScreen(); });
ScreenRegistry::Add zoomed("canvas-zoomed-preview", [] { return zoomedScreen(); });

}  // namespace
