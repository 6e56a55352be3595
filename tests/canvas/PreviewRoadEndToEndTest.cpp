// The preview road through the photo area's widgets with the real layer stack
// and effect catalogue, on the virtual clock: a photograph opened, panned and
// zoomed shows its rendered region; a parameter change brings one new preview.

#include "canvas/CanvasTestSupport.h"
#include "canvas/PixelGridSupport.h"
#include "effects/VXEffectCatalogue.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "platform/DispatchQueue.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/UserDefaults.h"
#include "support/WaitLimit.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/overlays/VXSplitCompareView.h"
#include "ui/canvas/overlays/VXZoomViewController.h"
#include "ui/toolkit/VXView.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vx::canvas::test {
namespace {

float maxDifference(const VXImage& a, const VXImage& b) {
    if (a.size() != b.size()) return 1e9f;
    float d = 0;
    const std::size_t n = a.imageWidth() * a.imageHeight() * 4;
    for (std::size_t i = 0; i < n; ++i) d = std::max(d, std::fabs(a.data()[i] - b.data()[i]));
    return d;
}

class PreviewRoadEndToEndTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
        VXEffectCatalogue::registerClasses();
        VXLayerCoordinator::reset();
        engine = VXLayerController::create();
        Error error;
        auto photo = VXImage::initWithURL(QUENARA_TESTDATA "/coffee.png", &error);
        ASSERT_TRUE(photo) << error.localizedDescription();
        engine->setImage(photo);
        VXLayerCoordinator::activateLayer(engine->layers().back());
        settle();
        view = std::make_unique<VXPreviewView>();
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
        view->controller().setPreviewShownHandler([this] { ++shown; });
    }
    void TearDown() override {
        view.reset();
        settle();
        VXLayerCoordinator::reset();
        engine.reset();
        CanvasTest::TearDown();
    }
    // Until no render runs and nothing is due on the main queue.
    void settle() {
        do {
            VXLayerController::imageProcessingQueue()->sync([] {});
            MainQueue::runUntilIdle();
        } while (engine && (engine->isServingRequest() || engine->waitingRequestCount() > 0));
        QApplication::processEvents();
    }

    std::shared_ptr<VXLayerController> engine;
    std::unique_ptr<VXPreviewView> view;
    int shown = 0;
};

TEST_F(PreviewRoadEndToEndTest, PannedAndZoomedRegionIsRenderedAndAParameterChangeArrivesOnce) {
    auto& controller = view->controller();
    auto& canvas = controller.mainImageView();
    controller.setLayerController(engine);
    settle();
    EXPECT_FALSE(controller.canvasesHidden());

    controller.setZoom(200);
    settle();
    MainQueue::advance(0.3);  // the zoom's animation
    canvas.moveRegionBy({60, -40});
    settle();
    EXPECT_FALSE(canvas.previewImage()) << "nothing before the canvas has rested for 1.0 s";
    MainQueue::advance(1.0);
    settle();

    ASSERT_TRUE(canvas.previewImage());
    EXPECT_FALSE(canvas.previewLayerHidden());
    const Rect region = canvas.visibleRegion();
    EXPECT_EQ(engine->cropRect(), region);
    const double scale = canvas.currentScale() * canvas.contentsScale();
    const Size fit{region.width() * scale, region.height() * scale};
    EXPECT_EQ(engine->fitSize(), fit);
    // At the defaults every effect passes the photograph through: the preview
    // is the cut of the region the canvas shows.
    auto cut = engine->previewTileForRect(region, fit, false);
    ASSERT_TRUE(cut);
    EXPECT_LT(maxDifference(*canvas.previewImage(), *cut), 0.02f);
    EXPECT_GE(shown, 1);

    const auto before = canvas.previewImage();
    const int shownBefore = shown;
    engine->layers().back()->groups()[1]->parameters()[0]->setValue(100);  // structure amount
    settle();
    MainQueue::advance(0.1);  // the engine's coalesced state notification
    settle();
    MainQueue::advance(2.0);
    settle();
    EXPECT_EQ(shown, shownBefore + 1) << "the new preview arrives once";
    ASSERT_TRUE(canvas.previewImage());
    EXPECT_NE(canvas.previewImage(), before);
    EXPECT_GT(maxDifference(*canvas.previewImage(), *before), 0.005f);
    EXPECT_EQ(engine->cropRect(), region) << "a state render keeps the region";
}

// At 100 % the rendered preview replaces the photo's picture on the same
// pixels: at the defaults it is the photo itself, so the canvas looks the
// same before and after it comes, whether the photo lies inside the canvas
// (the overlay's frame placed it) or past its edges (the region's first whole
// pixel placed it), at a position half a point or a trackpad's fraction of a
// point off the pixels.
TEST_F(PreviewRoadEndToEndTest, AtActualSizeThePreviewReplacesThePictureWithoutMovingIt) {
    struct Case {
        const char* name;
        QSize size;
        Point pan;
    };
    const Case cases[] = {
        {"the photo inside an odd canvas", {801, 601}, {}},
        {"the photo past the edges of an odd canvas", {401, 301}, {}},
        {"the photo past the edges, panned by fractions of a point", {400, 300}, {0.3, 0.7}},
    };
    auto& controller = view->controller();
    auto& canvas = controller.mainImageView();
    controller.setLayerController(engine);
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->resize(c.size);
        settle();
        controller.fitToScreen();
        settle();
        MainQueue::advance(2.0);
        settle();
        controller.actualSize();
        settle();
        MainQueue::advance(0.3);  // the zoom's animation
        settle();
        if (c.pan.x != 0 || c.pan.y != 0) canvas.scrollWheel(c.pan);
        settle();
        for (const auto deadline = vx::test::waitDeadline();
             canvas.picturesPending() && std::chrono::steady_clock::now() < deadline;) {
            QTest::qWait(2);
            MainQueue::runUntilIdle();
        }
        ASSERT_FALSE(canvas.picturesPending());
        ASSERT_TRUE(canvas.previewLayerHidden()) << "nothing before the canvas has rested for 1.0 s";
        ASSERT_DOUBLE_EQ(canvas.currentScale() * canvas.contentsScale(), 1);
        const QImage picture = view->mainCanvas().grab().toImage().convertToFormat(QImage::Format_RGB32);
        MainQueue::advance(1.0);
        settle();
        ASSERT_FALSE(canvas.previewLayerHidden());
        const QImage withPreview = view->mainCanvas().grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), withPreview.size());
        // Inside the photo: the shadows around it differ between the two layers.
        const Rect f = canvas.croppedImageLayer()->frame();
        const QRect photo = view->mainCanvas()
                                .surface()
                                .logicalToWidget()
                                .mapRect(QRectF(f.x(), f.y(), f.width(), f.height()))
                                .toAlignedRect()
                                .adjusted(1, 1, -1, -1)
                                .intersected(picture.rect());
        QPoint at;
        EXPECT_LE(worstDifference(picture, withPreview, photo, &at), 2) << "at " << at.x() << "," << at.y();
    }
}

TEST_F(PreviewRoadEndToEndTest, ClosingTheDocumentWhileARenderRunsDrawsNothing) {
    auto& controller = view->controller();
    controller.setLayerController(engine);
    settle();
    MainQueue::advance(1.0);  // the region request goes out...
    ASSERT_TRUE(engine->isServingRequest() || controller.mainImageView().previewImage());
    controller.setLayerController(nullptr);  // ...and the document closes
    settle();
    EXPECT_FALSE(controller.mainImageView().previewImage());
    EXPECT_TRUE(controller.canvasesHidden());

    // The photo area goes away while a render of a document runs.
    controller.setLayerController(engine);
    settle();
    MainQueue::advance(1.0);
    view.reset();
    settle();
}

TEST_F(PreviewRoadEndToEndTest, CurtainTakesBothCanvasesAndHandsThemBack) {
    auto& controller = view->controller();
    controller.setLayerController(engine);
    settle();
    QWidget* mainContainer = view->mainCanvas().parentWidget();
    QWidget* compareContainer = view->compareCanvas().parentWidget();

    controller.setMode(VXPreviewController::kCurtain);
    QApplication::processEvents();
    auto& curtain = view->splitCompareView();
    EXPECT_TRUE(curtain.isVisible());
    EXPECT_EQ(curtain.backgroundView(), mainContainer);
    EXPECT_EQ(curtain.compareView(), compareContainer);
    EXPECT_EQ(curtain.boundingRect(), controller.mainImageView().frameForOverlayer());
    EXPECT_EQ(view->compareCanvas().size(), view->mainCanvas().size());

    controller.setMode(VXPreviewController::kSideBySide);
    QApplication::processEvents();
    EXPECT_FALSE(curtain.isVisible());
    EXPECT_EQ(mainContainer->parentWidget(), view.get());
    EXPECT_EQ(compareContainer->parentWidget(), view.get());
    EXPECT_TRUE(mainContainer->isVisible() && compareContainer->isVisible());
    EXPECT_EQ(compareContainer->geometry(), QRect(0, 0, 398, 600));
    EXPECT_EQ(mainContainer->geometry(), QRect(402, 0, 398, 600));
    EXPECT_EQ(view->mainCanvas().size(), QSize(398, 600));

    controller.setMode(VXPreviewController::kSingle);
    QApplication::processEvents();
    EXPECT_FALSE(compareContainer->isVisible());
    EXPECT_EQ(mainContainer->geometry(), QRect(0, 0, 800, 600));
}

// Input through the window, as the platform delivers it: the widget under the
// pointer is found by the toolkit, not chosen by the test.
TEST_F(PreviewRoadEndToEndTest, InCurtainViewTheCanvasAnswersTheMouseOffTheLine) {
    auto& controller = view->controller();
    auto& canvas = controller.mainImageView();
    controller.setLayerController(engine);
    settle();
    controller.setMode(VXPreviewController::kCurtain);
    controller.setZoom(200);
    settle();
    MainQueue::advance(0.3);
    settle();
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    auto& curtain = view->splitCompareView();
    const QPoint line = curtain.mapTo(view.get(), curtain.separatorView()->geometry().center());
    const double factor = curtain.splitFactor();

    // A drag on either side of the line pans the picture and leaves the line.
    for (const QPoint from : {line + QPoint(150, 0), line - QPoint(150, 0)}) {
        const Rect before = canvas.visibleRegion();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, from + QPoint(-60, 40));
        QTest::mouseMove(window, from + QPoint(-120, 80));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(-120, 80));
        settle();
        EXPECT_NE(canvas.visibleRegion(), before) << "from x " << from.x();
        EXPECT_EQ(curtain.splitFactor(), factor);
    }

    // A right click reaches the canvas's background click.
    int rightClicks = 0;
    controller.setBackgroundClickCallback([&](const CanvasPointerEvent&, bool) { ++rightClicks; });
    QTest::mouseClick(window, Qt::RightButton, {}, line + QPoint(150, 0));
    EXPECT_EQ(rightClicks, 1);

    // A double click zooms to fit, as in single view.
    ASSERT_FALSE(canvas.isFit());
    QTest::mouseDClick(window, Qt::LeftButton, {}, line + QPoint(150, 0));
    MainQueue::advance(0.5);
    settle();
    EXPECT_TRUE(canvas.isFit());

    // The line itself still follows a drag.
    QTest::mousePress(window, Qt::LeftButton, {}, line);
    QTest::mouseMove(window, line + QPoint(50, 0));
    QTest::mouseMove(window, line + QPoint(100, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, line + QPoint(100, 0));
    EXPECT_GT(curtain.splitFactor(), factor);
}

TEST_F(PreviewRoadEndToEndTest, NavigatorShowsAtItsPlaceAndFollowsTheCanvas) {
    auto& controller = view->controller();
    controller.setLayerController(engine);
    settle();
    controller.toggleZoomPreviewEnabled(true);
    QApplication::processEvents();
    QWidget* navigator = view->zoomViewController().view();
    EXPECT_TRUE(navigator->isVisible());
    // (80, 540 - 180) from the bottom left, in Qt's rows from the top.
    EXPECT_EQ(navigator->geometry(), QRect(80, 600 - 360 - 180, 200, 180));
    controller.setZoom(150);
    MainQueue::advance(0.5);
    EXPECT_DOUBLE_EQ(view->zoomViewController().scale(), 150) << "the navigator keeps percent";
    controller.toggleZoomPreviewEnabled(false);
    EXPECT_FALSE(navigator->isVisible());
}

}  // namespace
}  // namespace vx::canvas::test
