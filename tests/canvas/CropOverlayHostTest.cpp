// The crop overlay as painted by the Qt host: the dimming around the frame,
// the frame's two lines, the guides and a handle, and a drag through real
// mouse events.
#include "CanvasTestSupport.h"

#include "engine/VXCropDescription.h"
#include "ui/canvas/CanvasCursors.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/PlainDisplayLayer.h"
#include "widgets/WidgetTestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace vx::canvas::test {
namespace {

class CropOverlayHostTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        widget = std::make_unique<VXImageViewWidget>();
        widget->resize(400, 300);
        widget->core().setDelegate(&delegate);
        widget->core().setDisplayLayer(std::make_shared<PlainDisplayLayer>());
        widget->show();
        QApplication::processEvents();
        delegate.tile = solidImage(200, 100, 1, 0, 0);
        vx::test::WidgetTestEnvironment::skins()->setImage("leftright_cursor", {20, 12}, Qt::black);
    }
    void TearDown() override {
        widget.reset();
        CanvasTest::TearDown();
    }
    // A 200 x 100 red original with a 100 x 50 crop in its middle, in crop mode:
    // f = 1.7, the frame runs from x 115 to 285 and y 107 to 192 (y up).
    void enterCrop(int guides) {
        auto& core = widget->core();
        core.configureForImageSize({200, 100}, nullptr);
        core.configureForOriginalImageSize({200, 100});
        auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({200, 100}));
        d->setCropRect({50, 25, 100, 50});
        d->setGuidesType(guides);
        core.setCropDescription(d);
        core.setMode(1);
    }
    QImage grab() { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The pixel of the y-up point (x, y) of the view.
    static QRgb pixel(const QImage& g, int x, int y) { return g.pixel(x, g.height() - 1 - y); }
    static bool near(QRgb a, QRgb b, int tolerance = 2) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    }
    static std::string str(QRgb c) {
        return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
    }

    RecordingDelegate delegate;
    std::unique_ptr<VXImageViewWidget> widget;
};

TEST_F(CropOverlayHostTest, DimsOutsideTheFrameAndDrawsFrameGuidesAndHandles) {
    enterCrop(0);
    const Rect C = widget->core().cropRectInViewCoordinates();
    ASSERT_EQ(std::round(C.minX()), 115);
    ASSERT_EQ(std::round(C.minY()), 107);
    ASSERT_EQ(std::round(C.maxX()), 285);
    ASSERT_EQ(std::round(C.maxY()), 192);
    const QImage g = grab();
    // Inside the frame the picture shows as it is; outside it is dimmed by 75 %.
    EXPECT_EQ(pixel(g, 150, 130), qRgb(255, 0, 0));
    EXPECT_TRUE(near(pixel(g, 60, 150), qRgb(64, 0, 0))) << str(pixel(g, 60, 150));
    EXPECT_TRUE(near(pixel(g, 5, 5), qRgb(10, 10, 10))) << str(pixel(g, 5, 5));
    // The frame: a light grey line with a black one inside it.
    EXPECT_EQ(pixel(g, 200, 107), qRgb(170, 170, 170));
    EXPECT_EQ(pixel(g, 200, 108), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(g, 115, 150), qRgb(170, 170, 170));
    EXPECT_EQ(pixel(g, 116, 150), qRgb(0, 0, 0));
    // The bottom handle below the frame, grey while nothing is hovered.
    EXPECT_EQ(pixel(g, 200, 104), qRgb(128, 128, 128));

    // Guides: the frame colour at 75 % over the picture, at thirds.
    auto guideColumns = [&](const QImage& image) {
        std::vector<int> columns;
        for (int x = 118; x < 283; ++x)
            if (near(pixel(image, x, 130), qRgb(191, 128, 128))) columns.push_back(x);
        return columns;
    };
    const auto thirds = guideColumns(g);
    ASSERT_EQ(thirds.size(), 2u);
    EXPECT_NEAR(thirds[0], 115 + 170 / 3.0, 1);
    EXPECT_NEAR(thirds[1], 115 + 170 * 2 / 3.0, 1);
    // Dark companions either side of a guide.
    EXPECT_TRUE(near(pixel(g, thirds[0] - 1, 130), qRgb(115, 0, 0))) << str(pixel(g, thirds[0] - 1, 130));
    EXPECT_TRUE(near(pixel(g, thirds[0] + 1, 130), qRgb(115, 0, 0))) << str(pixel(g, thirds[0] + 1, 130));

    widget->core().setMode(0);
    enterCrop(1);
    const auto golden = guideColumns(grab());
    ASSERT_EQ(golden.size(), 2u);
    EXPECT_NEAR(golden[0], 115 + 170 * 0.375, 1);
    EXPECT_NEAR(golden[1], 115 + 170 * 0.625, 1);
}

TEST_F(CropOverlayHostTest, HoveredHandleIsOrangeAndADragResizesTheCrop) {
    enterCrop(0);
    // Hover the bottom edge's middle: (200, 107) y up is widget (200, 192).
    QTest::mouseMove(widget.get(), QPoint(200, 192));
    QApplication::processEvents();
    ASSERT_EQ(widget->core().cropActiveSide(), 8);
    const QImage g = grab();
    EXPECT_EQ(pixel(g, 200, 104), qRgb(255, 128, 0));
    EXPECT_EQ(pixel(g, 200, 107), qRgb(255, 255, 255)) << "the frame lights up";
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);

    // Dragging the bottom edge 10 points down grows the crop by 2 x 10 / 1.7 pixels.
    const double before = widget->core().cropDescription()->cropRect().height();
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(200, 192));
    QTest::mouseMove(widget.get(), QPoint(200, 202));
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, QPoint(200, 202));
    ASSERT_EQ(delegate.crops.size(), 1u);
    EXPECT_NEAR(delegate.crops[0]->cropRect().height(), before + 20 / 1.7, 1);
    EXPECT_FALSE(widget->core().isDragging());
}

TEST(CanvasCursors, TurnedCursorImagesComeFromTheSkins) {
    vx::test::WidgetTestEnvironment::skins()->setImage("leftright_cursor", {20, 12}, Qt::black);
    // A quarter turn exchanges the image's width and height.
    const QPixmap flat = CanvasCursors::turnedImage("leftright_cursor", 0, 1);
    const QPixmap upright = CanvasCursors::turnedImage("leftright_cursor", 1.5707963267948966, 1);
    ASSERT_FALSE(flat.isNull());
    EXPECT_EQ(upright.width(), flat.height());
    EXPECT_EQ(upright.height(), flat.width());
    EXPECT_EQ(CanvasCursors::cursorFor({"openHand", {}}).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(CanvasCursors::cursorFor({}).shape(), Qt::ArrowCursor);
    EXPECT_EQ(CanvasCursors::leftRightCursor(0.7).shape(), Qt::BitmapCursor);
    EXPECT_EQ(CanvasCursors::cursorFor({"no_such_image", {}}).shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace vx::canvas::test
