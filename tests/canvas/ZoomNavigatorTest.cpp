// The floating zoom navigator: the scale range, the fitted thumbnail, the
// region drag and its limits, orientation, close, and the drawn region frame.
#include "canvas/DisplayTestSupport.h"
#include "platform/MainQueue.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/overlays/VXZoomView.h"
#include "ui/canvas/overlays/VXZoomViewController.h"
#include "ui/canvas/overlays/VXZoomViewControllerDelegate.h"
#include "ui/canvas/overlays/ZoomViewCore.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "widgets/WidgetPixels.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using vx::MainQueue;
using vx::Point;
using vx::Rect;
using vx::Size;
using vx::canvas::VXZoomViewController;
using vx::canvas::ZoomViewCore;
using vx::test::WidgetPixels;

namespace {

// The two lists grow together, one entry per callback, so the same index in both belongs to the
// same report. The flag is sampled inside the callback, because the drag may be over by the time a
// test looks.
struct Moves {
    std::vector<Point> offsets;
    std::vector<bool> draggingWhenReported;
};

// A 300x200 thumbnail of a 3000x2000 photo in a 180x106 view: the
// thumbnail is fitted to (10, 0, 159, 106) and a photo pixel is 0.053 pt.
struct Navigator {
    ZoomViewCore core;
    Moves moves;
    // A first image sets the region to the whole photo, so setRealRegion has to follow setImage.
    // The callback captures this, so a Navigator must stay where it was built: a copy's callback
    // would still fill the first one's moves.
    Navigator() {
        core.setBounds({180, 106});
        core.setImage({300, 200}, {3000, 2000});
        core.setRealRegion(Rect(0, 0, 1000, 1000));
        core.setCallback([this](double dx, double dy) {
            moves.offsets.push_back({dx, dy});
            moves.draggingWhenReported.push_back(core.isDragging());
        });
    }
};

// The height limits the fit: 106 / 200 = 0.53 makes the thumbnail 159 pt wide, and the left margin
// (180 - 159) / 2 = 10.5 becomes 10. A photo pixel is then 159 / 3000 = 0.053 pt, so a region of
// 1000 pixels is 53 pt wide.
TEST(ZoomNavigatorTest, ThumbnailAndRegionAreFittedToTheView) {
    Navigator n;
    EXPECT_EQ(n.core.imageRect(), Rect(10, 0, 159, 106));
    EXPECT_DOUBLE_EQ(n.core.scale(), 0.053);
    // scaledRegion is measured from the thumbnail's origin; regionFrame adds that origin, (10, 0),
    // to give view coordinates.
    const Rect s = n.core.scaledRegion();
    EXPECT_DOUBLE_EQ(s.width(), 53);
    EXPECT_EQ(n.core.regionFrame(), Rect(10, 0, 53, 53));

    // A first image sets the region to the whole photo; a zero size keeps the photo size.
    ZoomViewCore fresh;
    fresh.setImage({30, 20}, {600, 400});
    EXPECT_EQ(fresh.realRegion(), Rect(0, 0, 600, 400));
    fresh.setImage({60, 40}, {});
    EXPECT_EQ(fresh.originalSize(), (Size{600, 400}));
    EXPECT_TRUE(fresh.hasImage());
}

TEST(ZoomNavigatorTest, DragStopsAtTheThumbnailEdgeAndReportsTheLimitedMove) {
    Navigator n;
    n.core.mouseDown({20, 20});  // inside the region: offset (-10, -20) from it... to its origin
    // Ten points to the right are 10 / 0.053, about 188.7 photo pixels. The region's x grows by
    // that much, while the report carries the opposite sign.
    n.core.mouseDragged({30, 20});
    ASSERT_EQ(n.moves.offsets.size(), 1u);
    EXPECT_NEAR(n.moves.offsets[0].x, -10 / 0.053, 1e-9);
    EXPECT_EQ(n.moves.offsets[0].y, 0);

    // Taking this region in the middle of a drag would pull it from under the pointer and upset
    // the next reported move.
    n.core.setRealRegion(Rect(5, 5, 10, 10));
    EXPECT_NEAR(n.core.realRegion().x(), 10 / 0.053, 1e-9) << "the canvas's echo is ignored during a drag";

    // The region is 53 pt wide and its right edge stops at 160, so its left edge stops at 107. It
    // already stood at 10, so only the remaining 97 pt, about 1830 photo pixels, are reported:
    // each report counts from the one before.
    n.core.mouseDragged({500, 20});
    // The right edge of the thumbnail: 180 - 2 * 10 = 160 pt from the image's origin.
    const Rect r = n.core.scaledRegion();
    EXPECT_NEAR(r.x() + r.width(), 160, 1e-9);
    EXPECT_NEAR(n.moves.offsets[1].x, -(107 - 10) / 0.053, 1e-9);
    n.core.mouseDragged({-500, -500});
    EXPECT_NEAR(n.core.scaledRegion().x(), 0, 1e-12);
    EXPECT_NEAR(n.core.scaledRegion().y(), 0, 1e-12);

    // Releasing sends a closing move of zero, after the dragging flag is cleared. An owner that
    // checks isDragging in the callback can so tell the end of a drag from a step within it.
    n.core.mouseUp();
    EXPECT_EQ(n.moves.offsets.back(), (Point{0, 0}));
    EXPECT_FALSE(n.moves.draggingWhenReported.back()) << "the owner asks for a preview";
    EXPECT_EQ(n.core.dragOffset(), (Point{0, 0}));
}

TEST(ZoomNavigatorTest, PressOutsideTheRegionDoesNotMoveIt) {
    Navigator n;
    // The region's frame ends at x 63 and y 53, so this press misses it. No drag begins, and the
    // release sends no closing move either.
    n.core.mouseDown({120, 90});
    n.core.mouseDragged({150, 60});
    n.core.mouseUp();
    EXPECT_TRUE(n.moves.offsets.empty());

    // A click on the region without a drag leaves nothing behind for the next press.
    n.core.mouseDown({20, 20});
    // The closing move is sent only when the region was really dragged. The grab point must be
    // forgotten here too, or the press outside that follows would carry the region along.
    n.core.mouseUp();
    n.core.mouseDown({120, 90});
    n.core.mouseDragged({150, 60});
    EXPECT_TRUE(n.moves.offsets.empty());
    EXPECT_EQ(n.core.realRegion(), Rect(0, 0, 1000, 1000));
}

// Without a size there is no usable scale, and dividing a pointer move by zero would give
// infinities or NaN. The region then keeps the value it was given, its scaled form is empty and
// dragging does nothing.
TEST(ZoomNavigatorTest, PhotoOrViewWithoutSizeHasNoRegionToDrag) {
    struct Case {
        const char* name;
        Size bounds, original;
    } cases[] = {{"zero photo size", {180, 106}, {}}, {"zero bounds", {}, {3000, 2000}}, {"zero height", {180, 0}, {3000, 2000}}};
    for (const auto& c : cases) {
        ZoomViewCore core;
        int reports = 0;
        core.setCallback([&](double, double) { ++reports; });
        core.setBounds(c.bounds);
        core.setImage({300, 200}, c.original);
        core.setRealRegion(Rect(10, 10, 100, 100));
        EXPECT_EQ(core.scaledRegion(), Rect()) << c.name;
        core.mouseDown({0.5, 0.5});
        core.mouseDragged({40, 40});
        core.mouseUp();
        EXPECT_EQ(reports, 0) << c.name;
        EXPECT_EQ(core.realRegion(), Rect(10, 10, 100, 100)) << c.name;
        // Only finite numbers are asked for; where the frame lies without a scale is left open.
        const Rect f = core.regionFrame();
        EXPECT_TRUE(std::isfinite(f.x()) && std::isfinite(f.width())) << c.name;
    }
}

// Keeps the controller's reports in order. Scales arrive here as factors such as 1.5, not in the
// percent that the controller and its slider use.
class Delegate : public vx::canvas::VXZoomViewControllerDelegate {
public:
    std::vector<Point> moves;
    std::vector<double> scales;
    void zoomViewControllerDidMoveRegionBy(VXZoomViewController*, Point offset) override { moves.push_back(offset); }
    void zoomViewControllerDidChangeScale(VXZoomViewController*, double scale) override { scales.push_back(scale); }
};

class ZoomControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::setVirtualClock(true);
        // The queue is shared by all tests in the process, so work left by an earlier one is run
        // off before the delegate is attached.
        MainQueue::runUntilIdle();
        controller.setDelegate(&delegate);
    }
    VXZoomViewController controller;
    Delegate delegate;
};

TEST_F(ZoomControllerTest, ScaleRangeAndSliderInPercent) {
    // Factors go in and percent comes out: 0.05 becomes 5. The range is set before view() is
    // called, so the slider has to take over the stored values when the view loads.
    controller.setMinScaleMaxScaleCurrentScale(0.05, 3, 0.5);
    EXPECT_EQ(controller.min(), 5);
    EXPECT_EQ(controller.max(), 300);
    EXPECT_EQ(controller.scale(), 50);
    controller.view();
    auto* slider = controller.scaleSlider();
    EXPECT_EQ(slider->minValue(), 5);
    EXPECT_EQ(slider->maxValue(), 300);
    EXPECT_EQ(slider->value(), 50);

    // Setting the slider's value does not reach the controller, whose scale is still 50. Setting
    // 0.5 is therefore no change.
    slider->setValue(120);
    controller.setScale(0.5);
    EXPECT_EQ(slider->value(), 120) << "an unchanged scale leaves the slider alone";
    controller.setScale(2);
    EXPECT_EQ(slider->value(), 200);

    slider->setValue(150);
    // The delegate gets 150 / 100 = 1.5. That this is its only entry also shows that setScale and
    // the range setter report nothing.
    controller.scaleSliderValueDidChange(slider);
    EXPECT_EQ(controller.scale(), 150);
    EXPECT_EQ(delegate.scales, (std::vector<double>{1.5}));
}

TEST_F(ZoomControllerTest, OrientationsExchangeTheThumbnailFrame) {
    controller.view();
    const QRectF start = controller.thumbnailFrame();
    const QRect widget = controller.zoomView()->geometry();
    // Orientations 6 and 8 are both quarter turns, so the sides stay exchanged from one to the
    // other. Swapping them blindly on each call would bring back the starting size.
    controller.setOrientation(6);
    controller.setOrientation(8);
    const QRectF now = controller.thumbnailFrame();
    EXPECT_EQ(now.size(), start.size().transposed()) << "exchanged back and again";
    EXPECT_EQ(now.center(), start.center());
    EXPECT_EQ(controller.zoomView()->frameCenterRotation(), 90);
    EXPECT_EQ(controller.zoomView()->geometry(), widget) << "the turned frame covers the same box";
    // The core fits the thumbnail into the turned frame, so its bounds have the sides exchanged
    // although the widget keeps its geometry.
    EXPECT_EQ(controller.zoomView()->core().bounds(), (Size{start.height(), start.width()}));
    controller.setOrientation(3);
    EXPECT_EQ(controller.thumbnailFrame(), start);
    EXPECT_EQ(controller.zoomView()->frameCenterRotation(), 180);
}

TEST_F(ZoomControllerTest, PreviewImageBeforeTheViewLoadsItAndRegionDragsReachTheDelegate) {
    QImage thumb(300, 200, QImage::Format_RGB32);
    thumb.fill(Qt::darkGray);
    EXPECT_FALSE(controller.isViewLoaded());
    controller.setPreviewImage(thumb, {3000, 2000});
    ASSERT_TRUE(controller.isViewLoaded());
    EXPECT_EQ(controller.zoomView()->image().size(), thumb.size());
    controller.setVisibleRegion(Rect(0, 0, 1000, 1000));
    auto& core = controller.zoomView()->core();
    // The points are taken from the frame because the controller's layout decides where the
    // thumbnail lies. The 10 pt drag gives one move and the release gives the zero move, two in
    // all.
    const Rect frame = core.regionFrame();
    core.mouseDown({frame.x() + 5, frame.y() + 5});
    core.mouseDragged({frame.x() + 15, frame.y() + 5});
    EXPECT_TRUE(controller.isDragging());
    core.mouseUp();
    ASSERT_EQ(delegate.moves.size(), 2u);
    EXPECT_LT(delegate.moves[0].x, 0);
    EXPECT_EQ(delegate.moves[1], (Point{0, 0}));
    controller.clear();
    EXPECT_TRUE(controller.zoomView()->image().isNull());
}

TEST_F(ZoomControllerTest, CloseRunsTheCallbackOnTheNextTurn) {
    int closed = 0;
    controller.view();
    controller.close();  // no callback: nothing
    controller.setCloseCallback([&] { ++closed; });
    controller.setCloseMode(true);
    // The callback is only queued, so it does not run inside close() and the count stays 0 until
    // the queue is run.
    controller.close();
    EXPECT_EQ(closed, 0);
    MainQueue::runUntilIdle();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(controller.closeMode()) << "a panel out of its window shows the plain button";
}

TEST(ZoomViewPixelsTest, RegionFrameIsWhiteOutsideAndGreyInside) {
    vx::canvas::VXZoomView view;
    view.resize(180, 106);
    QImage thumb(300, 200, QImage::Format_RGB32);
    thumb.fill(QColor(0, 0, 0));
    view.setImage(thumb, {3000, 2000});
    view.setRealRegion(Rect(1000, 500, 1000, 1000));  // frame (63, 26.5 -> 26, 53, 53)
    const Rect f = view.core().regionFrame();
    ASSERT_EQ(f, Rect(63, 26, 53, 53));
    // Samples sit in pixel centres: 63.5 is the white line, 64.5 the grey one and 65.5 the picture
    // again, while 62.5 is still thumbnail, which begins at x 10. Here y grows upwards, so the
    // frame's top is at 26 + 53 = 79.
    const QImage shot = WidgetPixels::grab(&view);
    const QColor grey = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
    // The left edge: white, then the grey line inside it, then the thumbnail.
    const double midY = f.y() + f.height() / 2;
    EXPECT_EQ(WidgetPixels::at(shot, {f.x() + 0.5, midY}), QColor(Qt::white));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(shot, {f.x() + 1.5, midY}), grey));
    EXPECT_EQ(WidgetPixels::at(shot, {f.x() + 2.5, midY}), QColor(Qt::black));
    EXPECT_EQ(WidgetPixels::at(shot, {f.x() - 0.5, midY}), QColor(Qt::black));
    // The top edge: white along the frame's top.
    EXPECT_EQ(WidgetPixels::at(shot, {f.x() + 20, f.y() + f.height() - 0.5}), QColor(Qt::white));
    EXPECT_EQ(WidgetPixels::at(shot, {f.x() + 20, f.y() + f.height() + 1.5}), QColor(Qt::black));
}

// The thumbnail is shown in display colours, converted again after a profile change.
TEST(ZoomViewPixelsTest, ThumbnailFollowsTheDisplayProfile) {
    auto& mapping = vx::ui::DisplayColorMapping::shared();
    // The mapping is shared by the process, so the override must go even if the test ends early.
    // Declared before the view, the guard is destroyed after it.
    struct ResetProfile {
        ~ResetProfile() { vx::ui::DisplayColorMapping::shared().setDisplayProfileOverride(nullptr); }
    } resetProfile;
    mapping.setDisplayProfileOverride(std::make_shared<const vx::Bytes>(vx::test::testDisplayProfile(1.8)));
    vx::canvas::VXZoomView view;
    QImage thumb(30, 20, QImage::Format_RGB32);
    // A middle grey can differ between two display profiles, where pure black or white could come
    // out the same from both.
    thumb.fill(QColor(153, 153, 153));
    view.setImage(thumb, {300, 200});
    const QRgb first = view.displayImage().pixel(5, 5);
    mapping.setDisplayProfileOverride(std::make_shared<const vx::Bytes>(vx::test::testDisplayProfile(2.6)));
    // The view is not touched between the two reads, so it has to follow the change by itself. It
    // must convert the kept thumbnail again, not the first result, or two conversions would be
    // stacked.
    const QRgb second = view.displayImage().pixel(5, 5);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, vx::ui::DisplayColorMapping::pictureInDisplaySpace(thumb, *mapping.cube()).pixel(5, 5));
    EXPECT_EQ(view.image().pixel(5, 5), thumb.pixel(5, 5)) << "the working-space thumbnail is kept";
}

}  // namespace
