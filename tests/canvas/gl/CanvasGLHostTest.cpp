// The canvas host on GL: the preview overlay is drawn by the GL renderer
// inside the painter's frame, over the whole-image picture, and shows what
// the software host shows.
#include "canvas/CanvasTestSupport.h"
#include "canvas/DisplayTestSupport.h"

#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/CanvasGLSurface.h"
#include "ui/canvas/display/ColorManagedDisplayLayer.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/DisplayRendererChoice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx::canvas::test {
namespace {

using Kind = vx::ui::DisplayRendererChoice::Kind;

bool glRequired() {
    const char* v = std::getenv("REQUIRE_GL");
    return v && std::strcmp(v, "1") == 0;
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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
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
            for (int frame = 0; frame < 2000 && !surface->textures()->isUploaded(picture.get(), c.level); ++frame) {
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

}  // namespace
}  // namespace vx::canvas::test
