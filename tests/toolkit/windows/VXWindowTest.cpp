// The window's title band: geometry in and out of full screen, setters that
// change nothing, the sheet rectangle, the delegate proxy and the double click.

#include "ui/toolkit/backdrops/VXBlockView.h"
#include "ui/toolkit/windows/VXTitlebarView.h"
#include "ui/toolkit/windows/VXWindow.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

#include <cmath>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

TEST(VXWindow, BandAndButtonsOfAFreshWindowAndInFullScreen) {
    VXWindow window;
    window.resize(800, 600);
    window.show();  // a hidden widget hears of its resizes only when shown
    EXPECT_EQ(window.titleBarHeight(), 65);
    EXPECT_EQ(window.bandFrame(), QRectF(0, 535, 800, 65));
    const QRectF close = window.buttonFrame(VXWindow::CloseButton);
    EXPECT_EQ(close.x(), 7);
    EXPECT_EQ(close.y() + close.height(), 600 - 3);
    EXPECT_EQ(window.buttonFrame(VXWindow::MiniaturizeButton).x(), 7 + VXWindow::kButtonSeparation);
    EXPECT_EQ(window.buttonFrame(VXWindow::ZoomButton).x(), 7 + 2 * VXWindow::kButtonSeparation);
    const QRectF full = window.buttonFrame(VXWindow::FullScreenButton);
    EXPECT_EQ(800 - (full.x() + full.width()), 7);
    // The duplicate title stays empty at the band's origin.
    EXPECT_EQ(window.duplicateTitleName()->geometry(), QRect(0, 0, 20, 20));
    EXPECT_TRUE(window.duplicateTitleName()->text().isEmpty());

    QWidget* content = new QWidget;
    window.setContentView(content);
    EXPECT_EQ(content->geometry(), QRect(0, 65, 800, 535));

    window.setTitleBarHeight(70);
    window.windowWillEnterFullScreen();
    EXPECT_EQ(window.titleBarHeight(), 42);
    EXPECT_EQ(window.buttonFrame(VXWindow::CloseButton), close.translated(0, 0)) << "traffic lights stay";
    EXPECT_EQ(content->height(), 600 - 42);
    window.windowWillExitFullScreen();
    EXPECT_EQ(window.titleBarHeight(), 70) << "the last height set comes back";

    window.setHideTitleBarInFullScreen(false);
    window.windowWillEnterFullScreen();
    EXPECT_EQ(window.titleBarHeight(), 70);

    // Centred buttons sit in the middle of the band, on whole points.
    window.setCenterTrafficLightButtons(true);
    const QRectF centred = window.buttonFrame(VXWindow::CloseButton);
    EXPECT_EQ(centred.y(), std::round(530 + 35 - centred.height() / 2));
}

TEST(VXWindow, EqualValuesDoNotLayOutAgain) {
    VXWindow window;
    window.resize(400, 300);
    window.show();
    const int layouts = window.layoutCount();
    window.setTitleBarHeight(65);
    window.setTrafficLightButtonsLeftMargin(7);
    window.setFullScreenButtonRightMargin(7);
    window.setCenterTrafficLightButtons(false);
    window.setCenterFullScreenButton(false);
    EXPECT_EQ(window.layoutCount(), layouts);
    window.setTrafficLightButtonsLeftMargin(9);
    EXPECT_EQ(window.layoutCount(), layouts + 1);
    EXPECT_EQ(window.buttonFrame(VXWindow::CloseButton).x(), 9);

    // A new title-bar view fills the band and takes the duplicate title along; null or the same changes nothing.
    auto* fresh = new VXTitlebarView;
    window.setTitleBarView(fresh);
    window.setTitleBarView(fresh);
    window.setTitleBarView(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.titleBarView(), fresh);
    EXPECT_EQ(fresh->geometry(), window.titleBarContainer()->rect());
    EXPECT_EQ(window.duplicateTitleName()->parentWidget(), fresh);
}

struct RecordingDelegate final : VXWindowDelegate {
    int resized = 0, sheets = 0;
    void windowDidResize(VXWindow*) override { ++resized; }
    QRectF windowWillPositionSheet(VXWindow*, QRectF) override {
        ++sheets;
        return {};
    }
};

TEST(VXWindow, TheProxyPassesMessagesOnButPlacesSheetsItself) {
    VXWindow window;
    window.resize(640, 480);
    window.show();
    RecordingDelegate delegate;
    window.setDelegate(&delegate);
    EXPECT_EQ(window.delegate(), &delegate);
    window.resize(700, 500);
    EXPECT_EQ(delegate.resized, 1);
    EXPECT_EQ(window.sheetRect({100, 20, 300, 200}), QRectF(100, 500 - 65, 300, 200));
    EXPECT_EQ(delegate.sheets, 0);
    window.setDelegate(nullptr);
    window.resize(720, 500);  // no delegate: dropped quietly
}

TEST(VXTitlebarView, OnlyADoubleClickMinimisesAndOnlyWhenTheSettingIsOn) {
    VXWindow window;
    window.resize(400, 300);
    window.show();
    auto* band = static_cast<VXTitlebarView*>(window.titleBarView());
    bool setting = false;
    VXTitlebarView::setMiniaturizeSettingReader([&] { return setting; });
    EXPECT_FALSE(band->mouseUpWithClickCount(2));
    setting = true;
    EXPECT_FALSE(band->mouseUpWithClickCount(1));
    EXPECT_FALSE(band->mouseUpWithClickCount(3));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(band->mouseUpWithClickCount(2));
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    VXTitlebarView::setMiniaturizeSettingReader(nullptr);
}

// Setting the kept drawing or the duplicate title changes nothing on the
// spot; a band left without a duplicate title makes a fresh empty one at its
// next layout.
TEST(VXWindow, DrawingBlockAndDuplicateTitleAreOnlyStored) {
    VXWindow window;
    window.resize(400, 300);
    const int layouts = window.layoutCount();
    int calls = 0;
    window.setTitleBarDrawingBlock([&](QPainter&, const QRectF&) { ++calls; });
    EXPECT_TRUE(window.titleBarDrawingBlock());
    QLabel own;
    window.setDuplicateTitleName(&own);
    EXPECT_EQ(window.duplicateTitleName(), &own);
    EXPECT_EQ(window.layoutCount(), layouts);
    window.titleBarView()->grab();
    EXPECT_EQ(calls, 0) << "the band never calls the kept drawing";

    window.setDuplicateTitleName(nullptr);
    window.setTitleBarHeight(60);  // a layout
    QLabel* fresh = window.duplicateTitleName();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, &own);
    EXPECT_EQ(fresh->parentWidget(), window.titleBarView());
    EXPECT_EQ(fresh->geometry(), QRect(0, 0, 20, 20));
    EXPECT_TRUE(fresh->text().isEmpty());
}

// The grain is screened over what is below at the opacity, tiles from the
// origin every 124 device pixels, and keeps one grain pixel per device pixel
// on a screen of scale 2.
TEST(VXTitlebarView, NoiseIsScreenedTiledAndOneGrainPixelPerDevicePixel) {
    const QImage& grain = VXTitlebarView::noiseImage();
    ASSERT_EQ(grain.size(), QSize(124, 124));
    ASSERT_EQ(grain.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(&grain, &VXTitlebarView::noiseImage()) << "one image for the process";
    int distinct = 0;
    for (int x = 1; x < 124; ++x) distinct += grain.pixelColor(x, 0) != grain.pixelColor(x - 1, 0);
    EXPECT_GT(distinct, 100) << "grain, not a flat grey";

    for (const double scale : {1.0, 2.0}) {
        VXTitlebarView band;
        band.resize(150, 70);
        QImage canvas(QSize(150, 70) * scale, QImage::Format_RGB32);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(QColor(40, 40, 40));
        {
            QPainter painter(&canvas);
            band.drawNoiseWithOpacity(painter, 0.5);
        }
        for (const QPoint p : {QPoint(0, 0), QPoint(7, 3), QPoint(123, 60), QPoint(124, 0), QPoint(130, 65)}) {
            const int g = qGray(grain.pixel(p.x() % 124, p.y() % 124));
            // Screen: 1 - (1 - a)(1 - b), mixed in at half strength.
            const double screened = 255 - (255 - 40) * (255 - g) / 255.0;
            const int expected = int(std::lround(40 + (screened - 40) * 0.5));
            EXPECT_NEAR(qRed(canvas.pixel(p)), expected, 2) << "scale " << scale << " at " << p.x() << "," << p.y();
        }
    }
}

TEST(VXBlockView, FillsItsBoundsRedOverTheBaseDrawing) {
    VXBlockView block;
    block.setBackgroundColor(QColor(0, 0, 255));
    block.resize(30, 20);
    const QImage shot = block.grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 10), QPoint(29, 19)}) EXPECT_EQ(shot.pixelColor(p), QColor(Qt::red));
}

}  // namespace
