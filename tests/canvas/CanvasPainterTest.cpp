// The painter's placing of the photo on the device's pixels, as the software
// host paints it: at 100 % the picture's pixels are the device's whatever the
// view's size, pixel ratio, pan and quarter turn, and the preview overlay that
// replaces the picture starts on the same pixel.
#include "CanvasTestSupport.h"
#include "DisplayTestSupport.h"
#include "PixelGridSupport.h"

#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/RotatedSurface.h"

#include <QPainter>

#include <cmath>

namespace vx::canvas::test {
namespace {

class CanvasPainterTest : public CanvasTest {};

// The canvas as its host paints it, on an image of `points` at `ratio`.
QImage paintCanvas(const VXImageView& view, QSizeF points, double ratio, int rotation) {
    QImage frame(int(std::lround(points.width() * ratio)), int(std::lround(points.height() * ratio)),
                 QImage::Format_RGB32);
    frame.setDevicePixelRatio(ratio);
    QPainter painter(&frame);
    painter.fillRect(QRectF(QPointF(0, 0), points), QColor(38, 38, 38));
    RotatedSurface surface;
    surface.setWidgetSize(points);
    surface.setRotation(rotation);
    CanvasPainter::paint(painter, *view.rootLayer(), surface.logicalToWidget(), MainQueue::now(),
                         view.previewLayer().get(), view.displayLayer().get());
    return frame;
}

TEST_F(CanvasPainterTest, AtActualSizeThePhotoLiesOnWholeDevicePixels) {
    struct Case {
        const char* name;
        double ratio;
        QSizeF points;
        Size photo;
        int rotation;
        Point pan;
    };
    // Odd sizes put the centred photo's corner half a point off the grid.
    const Case cases[] = {
        {"inside an odd view", 1, {301, 201}, {120, 90}, 0, {}},
        {"inside an odd view at a pixel ratio of 2", 2, {151, 101}, {120, 90}, 0, {}},
        {"over an odd view, panned by fractions of a point", 1, {301, 201}, {600, 400}, 0, {0.3, 0.7}},
        {"over an odd view at a pixel ratio of 2, panned", 2, {151, 101}, {600, 400}, 0, {0.3, 0.7}},
        {"over an odd view at a pixel ratio of 1.5, panned", 1.5, {202, 134}, {600, 400}, 0, {0.3, 0.7}},
        {"turned a quarter, panned", 1, {301, 201}, {600, 400}, 90, {0.3, 0.7}},
        {"turned three quarters, panned", 1, {301, 201}, {600, 400}, 270, {0.3, 0.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        const int w = int(c.photo.width), h = int(c.photo.height);
        delegate.tile = vx::test::imageWithBytes(w, h, vx::test::testPixels(w, h, 85));
        RotatedSurface surface;
        surface.setWidgetSize(c.points);
        surface.setRotation(c.rotation);
        const QSizeF logical = surface.logicalSize();
        auto view = makeCanvas(delegate, {0, 0, logical.width(), logical.height()}, c.photo, c.ratio);
        view->setFrameCenterRotation(c.rotation);
        view->setShadowDisabled(true);
        view->setScale(1);
        if (c.pan.x != 0 || c.pan.y != 0) view->scrollWheel(c.pan);
        MainQueue::runUntilIdle();
        ASSERT_DOUBLE_EQ(displayScale(*view), 1);
        const auto contents = view->croppedImageLayer()->contents();
        ASSERT_TRUE(contents);
        // The picture as the turned view shows it (a turn counter-clockwise on the screen).
        const QImage picture = contents->image().transformed(QTransform().rotate(-c.rotation));

        const QImage frame = paintCanvas(*view, c.points, c.ratio, c.rotation);
        const Rect f = view->croppedImageLayer()->frame();
        const QRectF onDevice = (surface.logicalToWidget() * QTransform::fromScale(c.ratio, c.ratio))
                                    .mapRect(QRectF(f.x(), f.y(), f.width(), f.height()));
        const QRect shown = onDevice.toAlignedRect().intersected(frame.rect());
        const auto shift = pictureShift(frame, picture, onDevice.topLeft(), shown.center());
        ASSERT_TRUE(shift) << "the photo shows at no whole-pixel place near " << onDevice.x() << "," << onDevice.y();
        QPoint at;
        const QRect covered = QRect(*shift, picture.size()).intersected(frame.rect());
        EXPECT_LE(worstAgainstPicture(frame, picture, *shift, covered, {}, &at), 1) << "at " << at.x() << "," << at.y();

        // A preview of the whole photo, which a photo inside the view gets,
        // replaces the picture on the same pixels: nothing jumps.
        if (c.photo.width * c.photo.height > 120 * 90 || c.ratio != std::round(c.ratio)) continue;
        view->setPreviewImage(delegate.tile);
        ASSERT_FALSE(view->previewLayerHidden());
        const QImage withPreview = paintCanvas(*view, c.points, c.ratio, c.rotation);
        EXPECT_LE(worstDifference(frame, withPreview, frame.rect(), &at), 1)
            << "the preview differs at " << at.x() << "," << at.y();
    }
}

// At other zooms the software canvas filters the picture as a bilinear
// filter computed exactly does (and as the GL canvas's texture unit does),
// from the level of the picture's pyramid it chose, the corner of the preview
// that will replace it (the pixel anchor) on a whole device pixel.
TEST_F(CanvasPainterTest, AtOtherZoomsThePictureIsFilteredAsAnExactBilinearFilterWould) {
    struct Case {
        const char* name;
        double scale;
        double ratio;
        int rotation;
    };
    const Case cases[] = {
        {"reduced to 0.7", 0.7, 1, 0},
        {"reduced to 0.35, from the half level", 0.35, 1, 0},
        {"enlarged to 1.43 at a pixel ratio of 2", 1.43, 2, 0},
        {"enlarged to 2.9, turned a quarter", 2.9, 1, 90},
    };
    constexpr int kWidth = 600, kHeight = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        delegate.tile = vx::test::imageWithBytes(kWidth, kHeight, vx::test::testPixels(kWidth, kHeight, 86));
        const QSizeF points(151, 101);
        RotatedSurface surface;
        surface.setWidgetSize(points);
        surface.setRotation(c.rotation);
        const QSizeF logical = surface.logicalSize();
        auto view = makeCanvas(delegate, {0, 0, logical.width(), logical.height()}, {kWidth, kHeight}, c.ratio);
        view->setFrameCenterRotation(c.rotation);
        view->setShadowDisabled(true);
        view->setScale(c.scale);
        view->scrollWheel({0.3, 0.7});
        MainQueue::runUntilIdle();
        ASSERT_NEAR(displayScale(*view), c.scale, 1e-12);
        const auto contents = view->croppedImageLayer()->contents();
        ASSERT_TRUE(contents);
        const QImage& level = contents->levelForSize(kWidth * c.scale * 0.999, kHeight * c.scale * 0.999);

        const QImage frame = paintCanvas(*view, points, c.ratio, c.rotation);
        const Rect f = view->croppedImageLayer()->frame();
        // The anchor on one of the device pixels around where the layer puts it.
        const Point anchor = view->previewCut().origin;
        const double s = view->currentScale();
        const QPointF placed(f.x() + anchor.x * s, f.y() + anchor.y * s);
        int best = 256;
        QPoint at;
        for (int j = -1; j <= 2; ++j)
            for (int i = -1; i <= 2; ++i) {
                const QPointF corner((std::floor(placed.x() * c.ratio) + i) / c.ratio - anchor.x * s,
                                     (std::floor(placed.y() * c.ratio) + j) / c.ratio - anchor.y * s);
                const QTransform levelToDevice =
                    QTransform(f.width() / level.width(), 0, 0, -f.height() / level.height(), corner.x(),
                               corner.y() + f.height()) *
                    surface.logicalToWidget() * QTransform::fromScale(c.ratio, c.ratio);
                const QImage expected = exactBilinear(level, levelToDevice, frame.size());
                // Away from the photo's edges, where the coverage of a pixel decides.
                const QRect inside = levelToDevice.mapRect(QRectF(level.rect())).toAlignedRect().adjusted(1, 1, -1, -1);
                QPoint worstAt;
                const int worst = worstDifference(frame, expected, inside.intersected(frame.rect()), &worstAt);
                if (worst < best) best = worst, at = worstAt;
            }
        EXPECT_LE(best, 1) << "at " << at.x() << "," << at.y();
    }
}

}  // namespace
}  // namespace vx::canvas::test
