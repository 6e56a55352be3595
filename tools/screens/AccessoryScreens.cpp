// Screens of the canvas accessories: the before-and-after curtain over a
// photo, the linear-gradient handle tilted over it, and the zoom navigator
// with its thumbnail, region frame, slider and close button.
#include "tools/screens/ScreenRegistry.h"

#include "platform/IccProfileFactory.h"

#include "tools/screens/ScreenImages.h"
#include "ui/canvas/overlays/VXGradientControlView.h"
#include "ui/canvas/overlays/VXSplitCompareView.h"
#include "ui/canvas/overlays/VXZoomView.h"
#include "ui/canvas/overlays/VXZoomViewController.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <lcms2.h>

#include <cmath>

using vx::Rect;
using vx::screens::ScreenRegistry;

namespace {

// A plain dark backdrop with a photo fitted into a given rectangle (y down).
class PhotoView : public QWidget {
public:
    PhotoView(QImage photo, QRectF place) : photo_(std::move(photo)), place_(place) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(38, 38, 40));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(place_, photo_);
    }

private:
    QImage photo_;
    QRectF place_;
};

// The photo's fitted rectangle in a view of the given size (y down), and the same in y up.
QRectF fitted(const QImage& photo, QSize view, double margin) {
    QSizeF s = QSizeF(photo.size()).scaled(QSizeF(view) - QSizeF(2 * margin, 2 * margin), Qt::KeepAspectRatio);
    return QRectF(std::floor((view.width() - s.width()) / 2), std::floor((view.height() - s.height()) / 2),
                  std::floor(s.width()), std::floor(s.height()));
}

// The "after" picture: the photo with its noise smoothed away stands in as a
// warmer, softer rendering, so the two sides of the curtain can be told apart.
QImage afterPicture(const QImage& photo) {
    QImage after = photo.scaled(photo.width() / 4, photo.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&after);
    p.fillRect(after.rect(), QColor(255, 170, 60, 50));
    return after;
}

std::unique_ptr<QWidget> curtainScreen() {
    const QImage photo = vx::screens::screenPhoto();
    const QSize size(640, 440);
    const QRectF place = fitted(photo, size, 20);
    auto view = std::make_unique<vx::canvas::VXSplitCompareView>();
    view->resize(size);
    view->setBackgroundView(new PhotoView(afterPicture(photo), place));
    view->setCompareView(new PhotoView(photo, place));
    view->setBoundingRect(Rect(place.x(), size.height() - place.bottom(), place.width(), place.height()));
    view->setSplitFactor(0.4);
    return view;
}

std::unique_ptr<QWidget> gradientScreen() {
    const QImage photo = vx::screens::screenPhoto();
    const QSize size(640, 440);
    const QRectF place = fitted(photo, size, 20);
    auto backdrop = std::make_unique<PhotoView>(photo, place);
    backdrop->resize(size);
    auto* handle = new vx::canvas::VXGradientControlView(backdrop.get());
    handle->setGeometry(place.toRect());
    handle->setTilt(0.35);
    handle->setRelativeOrigin({0.45, 0.55});
    handle->setRelativeHeight(0.18);
    return backdrop;
}

// Thumbnails arrive in the working space: the sRGB photo is taken there first,
// so that the navigator shows it in its own colours.
QImage inWorkingSpace(const QImage& srgb) {
    QImage out = srgb.convertToFormat(QImage::Format_RGB32);
    const vx::Bytes working = vx::IccProfileFactory::workingSpace();
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(working.data(), cmsUInt32Number(working.size()));
    if (from && to) {
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        if (t) {
            for (int y = 0; y < out.height(); ++y) cmsDoTransform(t, out.scanLine(y), out.scanLine(y), cmsUInt32Number(out.width()));
            cmsDeleteTransform(t);
        }
    }
    if (from) cmsCloseProfile(from);
    if (to) cmsCloseProfile(to);
    return out;
}

std::unique_ptr<QWidget> navigatorScreen() {
    const QImage photo = vx::screens::screenPhoto();
    const QSize size(300, 240);
    auto backdrop = std::make_unique<PhotoView>(photo, QRectF(QPointF(0, 0), QSizeF(size)));
    backdrop->resize(size);
    // The panel lives on for the screen's lifetime as a child of the backdrop.
    auto* controller = new vx::canvas::VXZoomViewController;
    controller->setParent(backdrop.get());
    controller->setMinScaleMaxScaleCurrentScale(0.05, 3, 1.5);
    controller->setPreviewImage(inWorkingSpace(photo.scaled(360, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
                                {double(photo.width()), double(photo.height())});
    // A region of a third of the photo, right of the centre and above it.
    const double w = photo.width(), h = photo.height();
    controller->setVisibleRegion(Rect(w * 0.45, h * 0.4, w / 3, h / 3));
    QWidget* panel = controller->view();
    panel->setParent(backdrop.get());
    panel->move(50, 30);
    return backdrop;
}

ScreenRegistry::Add curtain("canvas-curtain", [] { return curtainScreen(); });
ScreenRegistry::Add gradient("canvas-gradient-handle", [] { return gradientScreen(); });
ScreenRegistry::Add navigator("canvas-navigator", [] { return navigatorScreen(); });

}  // namespace
