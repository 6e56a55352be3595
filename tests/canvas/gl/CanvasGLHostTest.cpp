// The canvas host on GL: the preview overlay is drawn by the GL renderer
// inside the painter's frame, over the whole-image picture, and shows what
// the software host shows.
#include "canvas/CanvasTestSupport.h"
#include "canvas/DisplayTestSupport.h"
#include "canvas/PixelGridSupport.h"
#include "canvas/PreviewLandingChecks.h"
#include "canvas/PreviewLandingSupport.h"
#include "support/WaitLimit.h"

#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/CanvasGLSurface.h"
#include "ui/canvas/display/ColorManagedDisplayLayer.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/canvas/overlays/SplitCompareCore.h"
#include "ui/canvas/overlays/VXSplitCompareView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vx::canvas::test {
namespace {

using Kind = vx::ui::DisplayRendererChoice::Kind;

bool glRequired() {
    const char* v = std::getenv("REQUIRE_GL");
    return v && std::strcmp(v, "1") == 0;
}

// Until the widget has the size it was given and the canvas has taken it.
void settleSize(QWidget& widget, QSize size) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.size() == size; }, vx::test::kWaitLimitMs));
    QApplication::processEvents();
    MainQueue::runUntilIdle();
}

// Frames until the full level of the canvas's picture is on the GPU.
void waitForUpload(VXImageViewWidget& widget) {
    auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface());
    const auto picture = widget.core().croppedImageLayer()->contents();
    ASSERT_TRUE(picture);
    if (!surface) return;
    ASSERT_TRUE(surface->textures());
    const auto uploadDeadline = vx::test::waitDeadline();
    while (std::chrono::steady_clock::now() < uploadDeadline && !surface->textures()->isUploaded(picture.get(), 0)) {
        surface->update();
        QTest::qWait(5);
    }
    EXPECT_TRUE(surface->textures()->isUploaded(picture.get(), 0));
}

// Frames until the level of the canvas's picture shown at its display scale is on the GPU.
void waitForShownLevel(VXImageViewWidget& widget) {
    auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface());
    const auto picture = widget.core().croppedImageLayer()->contents();
    ASSERT_TRUE(picture);
    if (!surface) return;
    ASSERT_TRUE(surface->textures());
    const Rect b = widget.core().croppedImageLayer()->bounds();
    const double scale = widget.core().currentScale() * widget.core().contentsScale();
    const QImage& level = picture->levelForSize(b.width() * scale * 0.999, b.height() * scale * 0.999);
    const std::size_t index = std::size_t(&level - picture->levels().data());
    const auto uploadDeadline = vx::test::waitDeadline();
    while (std::chrono::steady_clock::now() < uploadDeadline && !surface->textures()->isUploaded(picture.get(), index)) {
        surface->update();
        QTest::qWait(5);
    }
    EXPECT_TRUE(surface->textures()->isUploaded(picture.get(), index));
}

// Where the top-left corner of the canvas's photo lies, in device pixels.
QPointF photoCorner(const VXImageViewWidget& widget) {
    const Rect f = widget.core().croppedImageLayer()->frame();
    return widget.surface().logicalToWidget().mapRect(QRectF(f.x(), f.y(), f.width(), f.height())).topLeft() *
           widget.devicePixelRatioF();
}

class CanvasGLHostTest : public CanvasTest {
protected:
    void TearDown() override {
        vx::ui::DisplayColorMapping::shared().setDisplayProfileOverride(nullptr);
        CanvasTest::TearDown();
    }

    // The canvas zoomed to 100 % with a preview whose left half is the
    // picture's colour and whose right half is another; grabbed.
    QImage paint(Kind kind, bool* usedGL) {
        RecordingDelegate delegate;
        VXImageViewWidget widget(nullptr, kind);
        widget.resize(400, 300);
        widget.core().setDelegate(&delegate);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, vx::test::kWaitLimitMs));
        EXPECT_EQ(widget.usesGL(), kind == Kind::GL);
        delegate.tile = solidImage(64, 48, 0.8f, 0.4f, 0.2f);
        widget.core().configureForImageSize({1600, 1200}, nullptr);
        widget.core().setScale(1);
        widget.core().requestPreview();
        MainQueue::advance(1);
        EXPECT_FALSE(delegate.requests.empty());
        if (delegate.requests.empty()) return {};
        auto preview = solidImage(400, 300, 0.8f, 0.4f, 0.2f);
        for (int y = 0; y < 300; ++y)
            for (int x = 200; x < 400; ++x) preview->data()[(y * 400 + x) * 4 + 1] = 0;
        delegate.requests.back()(preview);
        EXPECT_FALSE(widget.core().previewLayerHidden());
        // The GL surface's own frame: its painter is on the GL context.
        auto* surface = qobject_cast<QOpenGLWidget*>(widget.glSurface());
        const QImage shot = (surface ? surface->grabFramebuffer() : widget.grab().toImage())
                                .convertToFormat(QImage::Format_RGB32);
        auto* layer = dynamic_cast<ColorManagedDisplayLayer*>(widget.core().displayLayer().get());
        *usedGL = layer && layer->lastPaintUsedGL();
        widget.core().setDelegate(nullptr);
        return shot;
    }
};

TEST_F(CanvasGLHostTest, PreviewDrawnByGLMatchesTheSoftwareHost) {
    const bool gl = vx::ui::DisplayRendererChoice::glAvailable();
    if (!gl) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    vx::ui::DisplayColorMapping::shared().setDisplayProfileOverride(
        std::make_shared<const Bytes>(vx::test::testDisplayProfile()));

    bool glUsed = false, softwareUsedGL = true;
    const QImage onGL = paint(Kind::GL, &glUsed);
    const QImage onSoftware = paint(Kind::Software, &softwareUsedGL);
    ASSERT_FALSE(onGL.isNull());
    ASSERT_FALSE(onSoftware.isNull());
    EXPECT_TRUE(glUsed) << "the overlay went through the GL renderer";
    EXPECT_FALSE(softwareUsedGL);

    // The picture under the overlay and both halves of the overlay; the GL
    // renderer and the software renderer sample the cube alike to within 1.
    for (const QPoint p : {QPoint(100, 150), QPoint(300, 150), QPoint(10, 10), QPoint(390, 290)}) {
        const QRgb a = onGL.pixel(p), b = onSoftware.pixel(p);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)), 1) << p.x() << "," << p.y() << std::hex << " " << a << " " << b;
        EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 1) << p.x() << "," << p.y() << std::hex << " " << a << " " << b;
        EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 1) << p.x() << "," << p.y() << std::hex << " " << a << " " << b;
    }
    EXPECT_NE(onGL.pixel(100, 150), onGL.pixel(300, 150)) << "the overlay's right half is seen";
}

// A whole-photo picture far larger than the view, drawn at one device pixel
// per picture pixel (the full level, then a reduced one): the GL host draws
// it from textures uploaded off the main thread (or in bands, or in tiles
// below the texture limit) and shows what the software host shows.
TEST_F(CanvasGLHostTest, LargePictureUploadedOffTheMainThreadMatchesTheSoftwareHost) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    constexpr int kWidth = 2400, kHeight = 1600;
    const auto photo = vx::test::imageWithBytes(kWidth, kHeight, vx::test::testPixels(kWidth, kHeight));
    struct Case {
        const char* name;
        double scale;
        std::size_t level;
        int tileLimit;
        bool worker;
    };
    const Case cases[] = {
        {"full level on a worker", 1, 0, 0, true},
        {"full level in tiles of 1024, in bands", 1, 0, 1024, false},
        {"an eighth on a worker", 0.125, 3, 0, true},
    };
    auto grab = [&](Kind kind, const Case& c) {
        RecordingDelegate delegate;
        delegate.tile = photo;
        CanvasTextures::setWorkerEnabled(c.worker);
        VXImageViewWidget widget(nullptr, kind);
        widget.resize(400, 300);
        widget.core().setDelegate(&delegate);
        // The shadows are the painter's on both hosts, and outside what is compared.
        widget.core().setShadowDisabled(true);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, vx::test::kWaitLimitMs));
        auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface());
        if (surface && surface->textures()) {
            EXPECT_EQ(surface->textures()->uploadsOffMainThread(), c.worker);
            surface->textures()->setMaxTextureSizeLimit(c.tileLimit);
        }
        widget.core().configureForImageSize({kWidth, kHeight}, nullptr);
        widget.core().setScale(c.scale);
        const auto picture = widget.core().croppedImageLayer()->contents();
        EXPECT_TRUE(picture);
        if (surface && picture) {
            EXPECT_TRUE(surface->textures());
            // Frames until the level shown is on the GPU (the worker, or a band a frame).
            const auto uploadDeadline = vx::test::waitDeadline();
            while (std::chrono::steady_clock::now() < uploadDeadline &&
                   !surface->textures()->isUploaded(picture.get(), c.level)) {
                surface->update();
                QTest::qWait(5);
            }
            EXPECT_TRUE(surface->textures()->isUploaded(picture.get(), c.level));
        }
        const QImage shot =
            (surface ? surface->grabFramebuffer() : widget.grab().toImage()).convertToFormat(QImage::Format_RGB32);
        widget.core().setDelegate(nullptr);
        CanvasTextures::setWorkerEnabled(true);
        return shot;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage onGL = grab(Kind::GL, c);
        const QImage onSoftware = grab(Kind::Software, c);
        ASSERT_EQ(onGL.size(), onSoftware.size());
        int worst = 0;
        QPoint at;
        for (int y = 0; y < onGL.height(); ++y)
            for (int x = 0; x < onGL.width(); ++x) {
                const QRgb a = onGL.pixel(x, y), b = onSoftware.pixel(x, y);
                const int d = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (d > worst) worst = d, at = QPoint(x, y);
            }
        EXPECT_LE(worst, 1) << "at " << at.x() << "," << at.y();
        // The picture covers the view at full size and shows its own pixels, not a smooth stand-in.
        if (c.level == 0) EXPECT_NE(onGL.pixel(200, 150), onGL.pixel(201, 150));
    }

    // Magnified, the filtering across the seams of small tiles reads the
    // neighbouring tile's pixels, as within one texture: no seam shows.
    const QImage seams = grab(Kind::GL, {"tiles of 100", 2.5, 0, 100, true});
    const QImage whole = grab(Kind::GL, {"one tile", 2.5, 0, 0, true});
    ASSERT_EQ(seams.size(), whole.size());
    int worst = 0;
    for (int y = 0; y < seams.height(); ++y)
        for (int x = 0; x < seams.width(); ++x) {
            const QRgb a = seams.pixel(x, y), b = whole.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
}

// At 100 % every pixel of the photo is one pixel of the screen whatever the
// window's size: the GL canvas shows exactly what the software canvas shows,
// and both show the picture's own pixels moved by whole pixels (a one-pixel
// line stays one line, not two half-strength ones). Odd sizes put the
// photo's centre, fractional pans and resizes its corner, between pixels.
TEST_F(CanvasGLHostTest, AtActualSizeThePhotoLiesOnWholePixelsInWindowsOfAnySize) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    // Noise: every pixel differs from its neighbours.
    constexpr int kWidth = 1200, kHeight = 900;
    const auto photo = vx::test::imageWithBytes(kWidth, kHeight, vx::test::testPixels(kWidth, kHeight, 83));
    struct Case {
        const char* name;
        QSize size;
        QSize resizedTo;
        Point pan;
    };
    const Case cases[] = {
        {"odd height", {400, 301}, {}, {}},
        {"odd width", {401, 300}, {}, {}},
        {"odd width and height, panned by fractions of a point", {401, 301}, {}, {0.3, 0.7}},
        {"resized from even to odd", {400, 300}, {403, 301}, {}},
        {"panned, then resized from odd to even", {401, 301}, {404, 306}, {0.3, 0.7}},
    };
    auto grab = [&](Kind kind, const Case& c, QImage* picture, QPointF* corner) {
        RecordingDelegate delegate;
        delegate.tile = photo;
        VXImageViewWidget widget(nullptr, kind);
        widget.resize(c.size);
        widget.core().setDelegate(&delegate);
        widget.core().setShadowDisabled(true);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, vx::test::kWaitLimitMs));
        EXPECT_EQ(widget.usesGL(), kind == Kind::GL);
        widget.core().configureForImageSize({kWidth, kHeight}, nullptr);
        widget.core().setScale(1);
        if (c.pan.x != 0 || c.pan.y != 0) widget.core().scrollWheel(c.pan);
        if (!c.resizedTo.isEmpty()) {
            widget.resize(c.resizedTo);
            settleSize(widget, c.resizedTo);
        }
        MainQueue::runUntilIdle();
        waitForUpload(widget);
        auto* surface = qobject_cast<QOpenGLWidget*>(widget.glSurface());
        const QImage shot =
            (surface ? surface->grabFramebuffer() : widget.grab().toImage()).convertToFormat(QImage::Format_RGB32);
        if (const auto contents = widget.core().croppedImageLayer()->contents()) *picture = contents->image();
        *corner = photoCorner(widget);
        widget.core().setDelegate(nullptr);
        return shot;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture;
        QPointF corner;
        const QImage onGL = grab(Kind::GL, c, &picture, &corner);
        const QImage onSoftware = grab(Kind::Software, c, &picture, &corner);
        ASSERT_EQ(onGL.size(), onSoftware.size());
        ASSERT_EQ(picture.size(), QSize(kWidth, kHeight)) << "the picture is the photo at full size";
        // The photo covers the canvas.
        const QRect all = onGL.rect();
        QPoint at;
        EXPECT_LE(worstDifference(onGL, onSoftware, all, &at), 1)
            << "GL against software at " << at.x() << "," << at.y();
        const auto shift = pictureShift(onGL, picture, corner, all.center());
        EXPECT_TRUE(shift) << "the GL canvas shows the picture at no whole-pixel place near " << corner.x() << ","
                           << corner.y();
        if (!shift) continue;
        // Within a point of where the layer puts it.
        const double point = std::max(1.0, qApp->devicePixelRatio());
        EXPECT_LE(std::abs(shift->x() - corner.x()), point);
        EXPECT_LE(std::abs(shift->y() - corner.y()), point);
        EXPECT_LE(worstAgainstPicture(onGL, picture, *shift, all, {}, &at), 1) << "at " << at.x() << "," << at.y();
    }
}

// At other zooms the two canvases filter the picture alike: within 4 levels
// on a photo of noise, where every pixel differs from its neighbours.
TEST_F(CanvasGLHostTest, AtOtherZoomsTheGLAndSoftwareCanvasesAgree) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    constexpr int kWidth = 1200, kHeight = 900;
    const auto photo = vx::test::imageWithBytes(kWidth, kHeight, vx::test::testPixels(kWidth, kHeight, 87));
    auto grab = [&](Kind kind, double scale) {
        RecordingDelegate delegate;
        delegate.tile = photo;
        VXImageViewWidget widget(nullptr, kind);
        widget.resize(401, 301);
        widget.core().setDelegate(&delegate);
        widget.core().setShadowDisabled(true);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, vx::test::kWaitLimitMs));
        widget.core().configureForImageSize({kWidth, kHeight}, nullptr);
        widget.core().setScale(scale);
        widget.core().scrollWheel({0.3, 0.7});
        MainQueue::runUntilIdle();
        auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface());
        const auto picture = widget.core().croppedImageLayer()->contents();
        EXPECT_TRUE(picture);
        if (surface && picture) {
            // The level shown, on the GPU.
            const QImage& level = picture->levelForSize(kWidth * scale * 0.999, kHeight * scale * 0.999);
            const std::size_t index = std::size_t(&level - picture->levels().data());
            const auto uploadDeadline = vx::test::waitDeadline();
            while (std::chrono::steady_clock::now() < uploadDeadline &&
                   !surface->textures()->isUploaded(picture.get(), index)) {
                surface->update();
                QTest::qWait(5);
            }
            EXPECT_TRUE(surface->textures()->isUploaded(picture.get(), index));
        }
        const QImage shot =
            (surface ? surface->grabFramebuffer() : widget.grab().toImage()).convertToFormat(QImage::Format_RGB32);
        widget.core().setDelegate(nullptr);
        return shot;
    };
    // The picture's full level reduced and enlarged, and its half level reduced.
    for (const double scale : {0.7, 1.43, 2.9, 0.35}) {
        SCOPED_TRACE(scale);
        const QImage onGL = grab(Kind::GL, scale);
        const QImage onSoftware = grab(Kind::Software, scale);
        ASSERT_EQ(onGL.size(), onSoftware.size());
        // The photo covers the canvas at every one of these scales.
        QPoint at;
        EXPECT_LE(worstDifference(onGL, onSoftware, onGL.rect(), &at), 4) << "at " << at.x() << "," << at.y();
    }
}

// The preview replaces the picture on the same pixels on the GL canvas too,
// and both land where the software canvas shows them: the overlay drawn by
// the GL renderer picks the texels the software renderer picks, at every
// zoom and at the scale factor the run is given (ctest runs this at 1, 1.25,
// 1.5, 1.75 and 2, where the view's edges and its odd heights fall between
// device pixels).
TEST_F(CanvasGLHostTest, ThePreviewLandsOnThePictureWhereTheSoftwareCanvasShowsIt) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    const LandingCase cases[] = {
        {"35 %, past the edges", {401, 301}, 0.35, {0.3, 0.7}}, {"50 %, past the edges", {401, 301}, 0.5, {0.3, 0.7}},
        {"70 %, past the edges", {401, 301}, 0.7, {0.3, 0.7}},  {"200 %, past the edges", {401, 301}, 2, {0.3, 0.7}},
        {"50 %, inside an odd canvas", {1001, 701}, 0.5, {}},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto photo = wavePhoto(1600, 1200, c.zoom);
        const auto onGL = shootLanding(Kind::GL, c, photo);
        const auto onSoftware = shootLanding(Kind::Software, c, photo);
        ASSERT_TRUE(onGL && onSoftware) << "a preview was asked for on both canvases";
        EXPECT_TRUE(onGL->previewUsedGL) << "the overlay went through the GL renderer";
        ASSERT_EQ(onGL->preview.size(), onSoftware->preview.size());
        ASSERT_EQ(onGL->area, onSoftware->area);
        const QRect& area = onGL->area;
        ASSERT_GT(area.width(), 100);
        ASSERT_GT(area.height(), 100);
        const QPointF landing = waveShift(onGL->picture, onGL->preview, area);
        EXPECT_LE(std::abs(landing.x()), 0.05) << "the GL preview against the GL picture, across";
        EXPECT_LE(std::abs(landing.y()), 0.05) << "the GL preview against the GL picture, down";
        const QPointF pictures = waveShift(onSoftware->picture, onGL->picture, area);
        EXPECT_LE(std::abs(pictures.x()), 0.05) << "the GL picture against the software one, across";
        EXPECT_LE(std::abs(pictures.y()), 0.05) << "the GL picture against the software one, down";
        // The same texels through the same cube: within a level everywhere.
        QPoint at;
        EXPECT_LE(worstDifference(onGL->preview, onSoftware->preview, area, &at), 1)
            << "the GL preview against the software one at " << at.x() << "," << at.y();
    }
}

// After a real drag the GL canvas too keeps the photo where the last move
// put it, on the screen, when the button is let go and when the preview comes.
TEST_F(CanvasGLHostTest, ThePreviewLandsOnThePictureAfterARealDrag) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    expectDragLands(Kind::GL);
}

// A canvas lies inside its window, below a bar whose height in points puts
// the canvas's top a fraction of a device pixel down at scale factors 1.25,
// 1.5 and 1.75, and the GL canvas's frame is composed on whole device pixels
// of the window: both canvases still show the photo on the rows and columns
// of the window where zoom and pan put it, the picture and the preview alike.
TEST_F(CanvasGLHostTest, AtAnyPlaceInItsWindowEachCanvasShowsThePhotoWhereZoomAndPanPutIt) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    struct Case {
        const char* name;
        double zoom;
        QSize photo;
    };
    const Case cases[] = {
        {"70 %, past the edges", 0.7, {1600, 1200}},
        {"100 %, inside", 1, {301, 199}},
        {"50 %, inside", 0.5, {501, 401}},
    };
    const QPoint canvasAt(3, 37);
    const QSize canvasSize(401, 301);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto photo = wavePhoto(c.photo.width(), c.photo.height(), c.zoom);
        for (const Kind kind : {Kind::GL, Kind::Software}) {
            SCOPED_TRACE(kind == Kind::GL ? "GL" : "software");
            LandingDelegate delegate(photo);
            QWidget window;
            window.resize(canvasAt.x() + canvasSize.width() + 5, canvasAt.y() + canvasSize.height() + 9);
            auto* canvas = new VXImageViewWidget(&window, kind);
            canvas->setGeometry(QRect(canvasAt, canvasSize));
            canvas->core().setDelegate(&delegate);
            canvas->core().setShadowDisabled(true);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vx::test::kWaitLimitMs));
            settleSize(*canvas, canvasSize);
            ASSERT_EQ(canvas->usesGL(), kind == Kind::GL);
            VXImageView& core = canvas->core();
            core.configureForImageSize({double(c.photo.width()), double(c.photo.height())}, nullptr);
            core.setScale(c.zoom);
            core.scrollWheel({0.3, 0.7});
            MainQueue::runUntilIdle();
            processEventsUntil([&] { return !core.picturesPending(); });
            waitForShownLevel(*canvas);
            QWidget* painted = canvas->glSurface() ? canvas->glSurface() : canvas;
            PaintCounter counter(painted);
            int before = counter.paints();
            painted->update();
            const QImage picture = screenShot(window, [&] { return counter.paints() > before; });
            const TruePlacement truth = truePlacement(*canvas, canvasAt);
            delegate.requests.clear();
            core.requestPreview();
            MainQueue::advance(1.0);
            ASSERT_FALSE(delegate.requests.empty());
            before = counter.paints();
            delegate.requests.back()(photo->VXImageFromRectConstrainedToSizeHighQuality(
                core.visibleRegion(), core.previewFitSize(), true));
            const QImage preview = screenShot(window, [&] { return counter.paints() > before; });
            ASSERT_FALSE(core.previewLayerHidden());
            core.setDelegate(nullptr);

            const double dpr = window.devicePixelRatioF();
            const QRect canvasPixels =
                QRectF(QPointF(canvasAt) * dpr, QSizeF(canvasSize) * dpr).toAlignedRect().adjusted(2, 2, -2, -2);
            const QSizeF photoSize = QSizeF(c.photo) * c.zoom;
            const QRect covered = coveredPixels(truth.onPixels, photoSize).intersected(canvasPixels);
            for (const QImage* shot : {&picture, &preview}) {
                SCOPED_TRACE(shot == &picture ? "the picture" : "the preview");
                EXPECT_EQ(photoPixels(*shot, canvasPixels), covered) << "the photo's pixels in the window";
                const QRect area = covered.adjusted(4, 4, -4, -4);
                const QPointF origin = waveOrigin(*shot, area, truth.onPixels);
                EXPECT_NEAR(origin.x(), truth.onPixels.x(), kLandingTolerance) << "the photo's place, across";
                EXPECT_NEAR(origin.y(), truth.onPixels.y(), kLandingTolerance) << "the photo's place, down";
            }
        }
    }
}

// The curtain's two canvases, the after one and the before one seen through
// the clipping window (here from the split line to the right edge, so that
// the before canvas lies to the left of its window), show one photo on the
// same pixels: nothing moves across the split line, on either renderer.
TEST_F(CanvasGLHostTest, TheCurtainsCanvasesShowThePhotoOnTheSamePixels) {
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        if (glRequired()) FAIL() << "no desktop GL context on this display";
        GTEST_SKIP() << "no desktop GL context on this display";
    }
    constexpr int kWidth = 900, kHeight = 700;
    const auto photo = vx::test::imageWithBytes(kWidth, kHeight, vx::test::testPixels(kWidth, kHeight, 84));
    const QSize size(401, 301);
    auto grab = [&](Kind kind, QImage* picture, QPointF* corner, QRect* separator) {
        RecordingDelegate delegate;
        delegate.tile = photo;
        VXSplitCompareView curtain;
        curtain.resize(size);
        auto* after = new VXImageViewWidget(nullptr, kind);
        auto* before = new VXImageViewWidget(nullptr, kind);
        for (VXImageViewWidget* canvas : {after, before}) {
            canvas->core().setDelegate(&delegate);
            canvas->core().setShadowDisabled(true);
        }
        after->core().setSyncView(&before->core());
        curtain.setBackgroundView(after);
        curtain.setCompareView(before);
        curtain.core().setCompareMode(1);
        curtain.setSplitFactor(0.37);
        curtain.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&curtain, vx::test::kWaitLimitMs));
        for (VXImageViewWidget* canvas : {after, before})
            canvas->core().configureForImageSize({kWidth, kHeight}, nullptr);
        // The after canvas leads; the before one follows its place.
        after->core().setScale(1);
        after->core().scrollWheel({0.3, 0.7});
        MainQueue::runUntilIdle();
        EXPECT_EQ(before->core().croppedImageLayer()->position(), after->core().croppedImageLayer()->position());
        EXPECT_LT(before->pos().x(), 0) << "the before canvas starts left of its window";
        for (VXImageViewWidget* canvas : {after, before}) EXPECT_EQ(canvas->usesGL(), kind == Kind::GL);
        for (VXImageViewWidget* canvas : {after, before}) waitForUpload(*canvas);
        // What the window shows (a grab of the widgets would paint the GL
        // canvases with a raster painter), once two looks agree.
        curtain.update();
        QImage shot;
        for (const auto deadline = vx::test::waitDeadline(); std::chrono::steady_clock::now() < deadline;) {
            QTest::qWait(100);
            QImage next = curtain.screen()->grabWindow(curtain.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            if (next == shot) break;
            shot = std::move(next);
        }
        if (const auto contents = after->core().croppedImageLayer()->contents()) *picture = contents->image();
        *corner = photoCorner(*after);
        const Rect s = curtain.core().separatorFrame();
        const double ratio = curtain.devicePixelRatioF();
        *separator = QRectF(s.x(), 0, s.width(), size.height()).toAlignedRect();
        *separator = QRect(separator->topLeft() * ratio, separator->size() * ratio);
        for (VXImageViewWidget* canvas : {after, before}) canvas->core().setDelegate(nullptr);
        return shot;
    };
    QImage picture;
    QPointF corner;
    QRect separator;
    const QImage onGL = grab(Kind::GL, &picture, &corner, &separator);
    const QImage onSoftware = grab(Kind::Software, &picture, &corner, &separator);
    ASSERT_EQ(onGL.size(), onSoftware.size());
    ASSERT_GE(onGL.width(), size.width());
    ASSERT_FALSE(separator.isEmpty());
    for (const auto& [name, shot] : {std::pair{"GL", onGL}, std::pair{"software", onSoftware}}) {
        SCOPED_TRACE(name);
        const auto shift = pictureShift(shot, picture, corner, QPoint(20, shot.height() / 2));
        ASSERT_TRUE(shift) << "the after canvas shows the picture at no whole-pixel place";
        QPoint at;
        EXPECT_LE(worstAgainstPicture(shot, picture, *shift, shot.rect(), separator, &at), 1)
            << "at " << at.x() << "," << at.y();
    }
}

}  // namespace
}  // namespace vx::canvas::test
