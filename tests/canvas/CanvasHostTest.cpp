// The Qt host: the rotated surface's mapping, painting of a fitted picture
// with its shadow and of the preview overlay, colour management of both, and
// wheel input.
#include "CanvasTestSupport.h"
#include "canvas/DisplayTestSupport.h"

#include "ui/canvas/RotatedSurface.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/ColorManagedDisplayLayer.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/PlainDisplayLayer.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace vx::canvas::test {
namespace {

// The logical surface has its origin at the lower left with y up, while the widget has y down, so
// even rotation 0 flips: logical (0, 0) is widget (0, 300). A quarter turn also swaps the logical
// width and height, and -90 must equal 270.
TEST(RotatedSurface, MapsLogicalYUpPointsOntoTheTurnedWidget) {
    RotatedSurface s;
    s.setWidgetSize(QSizeF(400, 300));
    struct Case {
        double rotation;
        QSizeF logical;
        QPointF originOnWidget;  // where the logical lower-left corner lands
    } cases[] = {{0, {400, 300}, {0, 300}},
                 {90, {300, 400}, {400, 300}},
                 {180, {400, 300}, {400, 0}},
                 {270, {300, 400}, {0, 0}},
                 {-90, {300, 400}, {0, 0}}};
    for (const Case& c : cases) {
        s.setRotation(c.rotation);
        EXPECT_EQ(s.logicalSize(), c.logical) << c.rotation;
        EXPECT_EQ(s.widgetFromLogical({0, 0}), c.originOnWidget) << c.rotation;
        const QPointF p(37, 91);
        // The point lies off both axes of symmetry, so a swapped axis or a lost sign in either
        // direction breaks the round trip.
        EXPECT_EQ(s.logicalFromWidget(s.widgetFromLogical(p)), p) << c.rotation;
        // The centre stays the centre.
        EXPECT_EQ(s.widgetFromLogical(QPointF(c.logical.width() / 2, c.logical.height() / 2)), QPointF(200, 150));
    }
    s.setRotation(0);
    // A delta has no origin to subtract: only the y sign changes, and the widget's height must not
    // enter.
    EXPECT_EQ(s.logicalDeltaFromWidgetDelta({5, 5}), QPointF(5, -5));
}

// Hosts a real 400 x 300 widget whose pictures come from the recording delegate, and reads the
// result back as pixels. The delegate is declared before the widget because the canvas keeps a
// pointer to it and must be destroyed first.
class CanvasHostTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        widget = std::make_unique<VXImageViewWidget>();
        widget->resize(400, 300);
        widget->core().setDelegate(&delegate);
        // Exact bytes below: the display's colour management is left out here.
        widget->core().setDisplayLayer(std::make_shared<PlainDisplayLayer>());
        widget->show();
        // Lets pending show and resize events be handled before a test configures the canvas.
        QApplication::processEvents();
    }
    void TearDown() override {
        widget.reset();
        CanvasTest::TearDown();
    }
    // RGB32 reads back with full alpha, so pixels compare directly with qRgb values.
    QImage grab() { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // A plain mean of the channels is enough, as it only compares greys for darkness.
    static int luma(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

    RecordingDelegate delegate;
    std::unique_ptr<VXImageViewWidget> widget;
};

// The fit leaves 30 points free on each side: (400 - 60) / 200 = 1.7 and (300 - 60) / 100 = 2.4,
// and the smaller factor wins.
TEST_F(CanvasHostTest, FittedPictureIsCentredWithAShadowBelowRight) {
    delegate.tile = solidImage(200, 100, 1, 0, 0);
    widget->core().configureForImageSize({200, 100}, nullptr);
    widget->core().fitToContainerAnimated(false);
    // 1.7 x: 340 x 170 points centred in 400 x 300, i.e. x 30..370, y 65..235 from the top.
    const QImage g = grab();
    ASSERT_EQ(g.size(), QSize(400, 300));
    EXPECT_EQ(g.pixel(200, 150), qRgb(255, 0, 0));
    // This pixel and the next lie just inside opposite corners, so a picture shifted or scaled by
    // a few pixels fails.
    EXPECT_EQ(g.pixel(31, 66), qRgb(255, 0, 0));
    EXPECT_EQ(g.pixel(368, 233), qRgb(255, 0, 0));
    // Taken far from the picture and its shadow, as the reference for the comparisons below.
    const int background = luma(g.pixel(5, 5));
    EXPECT_NEAR(background, 38, 1);
    // The shadow falls 4 points right and down: dark just outside the right
    // and bottom edges, nothing above or left of the picture.
    EXPECT_LT(luma(g.pixel(371, 150)), background - 15);
    // The bottom edge is at 235, so 236 is just outside; 26 and 61 below are four pixels before
    // the left and top edges.
    EXPECT_LT(luma(g.pixel(200, 236)), background - 15);
    EXPECT_NEAR(luma(g.pixel(26, 150)), background, 2);
    EXPECT_NEAR(luma(g.pixel(200, 61)), background, 2);

    widget->core().setShadowDisabled(true);
    EXPECT_NEAR(luma(grab().pixel(371, 150)), background, 1);
}

// At 90 degrees the logical x axis points up the widget and the y axis points left. A shadow at
// the lower right for the viewer therefore needs a logical offset that is negative on both axes,
// where an unturned canvas has a positive x.
TEST_F(CanvasHostTest, TurnedCanvasShowsThePictureUprightForTheViewerWithItsShadowStillBelowRight) {
    delegate.tile = solidImage(200, 100, 1, 0, 0);
    // Size and rotation are set before the fit, because the fit works on the logical bounds that
    // both of them decide.
    widget->resize(300, 400);
    widget->setFrameCenterRotation(90);
    widget->core().configureForImageSize({200, 100}, nullptr);
    widget->core().fitToContainerAnimated(false);
    // Logical 400 x 300: the 340 x 170 picture shows as 170 x 340 at x 65..235, y 30..370.
    EXPECT_EQ(widget->core().bounds(), Rect(0, 0, 400, 300));
    const QImage g = grab();
    ASSERT_EQ(g.size(), QSize(300, 400));
    EXPECT_EQ(g.pixel(150, 200), qRgb(255, 0, 0));
    EXPECT_EQ(g.pixel(66, 31), qRgb(255, 0, 0));
    EXPECT_EQ(g.pixel(233, 368), qRgb(255, 0, 0));
    const int background = luma(g.pixel(5, 5));
    EXPECT_LT(luma(g.pixel(236, 200)), background - 15);
    EXPECT_LT(luma(g.pixel(150, 371)), background - 15);
    EXPECT_NEAR(luma(g.pixel(61, 200)), background, 2);
    EXPECT_NEAR(luma(g.pixel(150, 26)), background, 2);
}

// At scale 1 the 1600 x 1200 image is larger than the canvas, so the visible region is the whole
// 400 x 300 widget. Blue for the picture and green for the preview tell which one was drawn.
TEST_F(CanvasHostTest, ZoomedPictureShowsThePreviewOverTheVisibleRegion) {
    delegate.tile = solidImage(64, 48, 0, 0, 1);
    widget->core().configureForImageSize({1600, 1200}, nullptr);
    widget->core().setScale(1);
    widget->core().requestPreview();
    MainQueue::advance(1);
    ASSERT_FALSE(delegate.requests.empty());
    // The delegate keeps the completion of each request; calling the latest delivers the preview
    // at once, on this thread.
    delegate.requests.back()(solidImage(400, 300, 0, 1, 0));
    ASSERT_FALSE(widget->core().previewLayerHidden());
    const QImage g = grab();
    EXPECT_EQ(g.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(g.pixel(390, 290), qRgb(0, 255, 0));
}

// On a display unlike the working space, the picture under the overlay and
// the overlay itself show one working-space colour alike, so the photo keeps
// its colours when the preview appears; both differ from the unmanaged bytes.
TEST_F(CanvasHostTest, PictureAndPreviewOverlayShowOneColourAlikeOnAManagedDisplay) {
    auto& mapping = vx::ui::DisplayColorMapping::shared();
    mapping.setDisplayProfileOverride(std::make_shared<const Bytes>(vx::test::testDisplayProfile()));
    // The mapping is shared by the whole process. The guard drops the override even when an ASSERT
    // returns early, so that later tests do not inherit this profile.
    struct ResetProfile {
        ~ResetProfile() { vx::ui::DisplayColorMapping::shared().setDisplayProfileOverride(nullptr); }
    } resetProfile;
    // The fixture's widget was given a plain display layer, so a new one is made that keeps the
    // layer it chooses itself.
    widget = std::make_unique<VXImageViewWidget>();
    widget->resize(400, 300);
    widget->core().setDelegate(&delegate);
    widget->show();
    QApplication::processEvents();
    ASSERT_TRUE(dynamic_cast<ColorManagedDisplayLayer*>(widget->core().displayLayer().get()));

    // The working-space colour as plain bytes: 0.8, 0.4 and 0.2 times 255.
    const QRgb unmanaged = qRgb(204, 102, 51);
    std::uint8_t managed[4];
    // The expected colour comes from the same cube the mapping offers the display, so this checks
    // that both layers go through it, not the profile arithmetic.
    mapping.cube()->sample(204, 102, 51, managed);
    const auto near = [](QRgb shown, const std::uint8_t* expected) {
        return std::abs(qRed(shown) - expected[0]) <= 1 && std::abs(qGreen(shown) - expected[1]) <= 1 &&
               std::abs(qBlue(shown) - expected[2]) <= 1;
    };
    // One channel must differ by more than 3, well beyond the single step that near allows for
    // rounding.
    const auto apart = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 3;
    };

    delegate.tile = solidImage(64, 48, 0.8f, 0.4f, 0.2f);
    widget->core().configureForImageSize({1600, 1200}, nullptr);
    widget->core().setScale(1);
    ASSERT_TRUE(widget->core().previewLayerHidden());
    const QRgb picture = grab().pixel(200, 150);
    EXPECT_TRUE(near(picture, managed)) << std::hex << picture;
    EXPECT_TRUE(apart(picture, unmanaged)) << std::hex << picture;

    widget->core().requestPreview();
    MainQueue::advance(1);
    ASSERT_FALSE(delegate.requests.empty());
    // The left half as the picture, the right half another colour, so the overlay is seen drawn.
    auto preview = solidImage(400, 300, 0.8f, 0.4f, 0.2f);
    // Zeroing this sample turns the right half from 204, 102, 51 into 0, 102, 51, the colour
    // sampled for it below.
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x) preview->data()[(y * 400 + x) * 4 + 1] = 0;
    delegate.requests.back()(preview);
    ASSERT_FALSE(widget->core().previewLayerHidden());
    const QImage g = grab();
    EXPECT_TRUE(near(g.pixel(100, 150), managed)) << std::hex << g.pixel(100, 150);
    EXPECT_TRUE(apart(g.pixel(300, 150), picture)) << std::hex << g.pixel(300, 150);
    std::uint8_t right[4];
    mapping.cube()->sample(0, 102, 51, right);
    EXPECT_TRUE(near(g.pixel(300, 150), right)) << std::hex << g.pixel(300, 150);
}

// A display profile change (also a move to another screen) converts the
// whole-image picture again: it was converted once for the old profile.
TEST_F(CanvasHostTest, PictureIsConvertedAgainWhenTheDisplayProfileChanges) {
    auto& mapping = vx::ui::DisplayColorMapping::shared();
    struct ResetProfile {
        ~ResetProfile() { vx::ui::DisplayColorMapping::shared().setDisplayProfileOverride(nullptr); }
    } resetProfile;
    mapping.setDisplayProfileOverride(std::make_shared<const Bytes>(vx::test::testDisplayProfile(1.8)));
    widget = std::make_unique<VXImageViewWidget>();
    widget->resize(400, 300);
    widget->core().setDelegate(&delegate);
    widget->show();
    QApplication::processEvents();

    delegate.tile = solidImage(64, 48, 0.6f, 0.6f, 0.6f);
    widget->core().configureForImageSize({1600, 1200}, nullptr);
    widget->core().setScale(1);
    // Only the growth from here counts, since configuring has already asked for pictures.
    const std::size_t asked = delegate.tiles.size();
    const QRgb before = grab().pixel(200, 150);

    // The change must reach a widget that already exists, and the new request must have been made
    // by the time this call returns, exactly once.
    mapping.setDisplayProfileOverride(std::make_shared<const Bytes>(vx::test::testDisplayProfile(2.6)));
    EXPECT_EQ(delegate.tiles.size(), asked + 1) << "the picture is asked for again";
    const QRgb after = grab().pixel(200, 150);
    std::uint8_t expected[4];
    // 0.6 * 255 = 153. The cube is fetched again after the change, since it has to be the one for
    // the new profile.
    mapping.cube()->sample(153, 153, 153, expected);
    EXPECT_NEAR(qRed(after), expected[0], 1) << std::hex << after;
    EXPECT_NEAR(qGreen(after), expected[1], 1) << std::hex << after;
    EXPECT_NEAR(qBlue(after), expected[2], 1) << std::hex << after;
    // A difference above 6 cannot come from rounding, so the old conversion is really gone.
    EXPECT_GT(std::abs(qGreen(after) - qGreen(before)), 6)
        << std::hex << before << " " << after;
}

// The image is far larger than the canvas, which leaves it room to move. Logical y points up, so
// moving down means a smaller y, and a purely vertical turn must leave x exactly as it was.
TEST_F(CanvasHostTest, WheelTurnedAwayFromTheUserMovesTheImageDown) {
    delegate.tile = solidImage(8, 8, 1, 1, 1);
    widget->core().configureForImageSize({4000, 4000}, nullptr);
    widget->core().setScale(1);
    const Point before = widget->core().croppedImageLayer()->position();
    // An angle delta of 120 is one notch of an ordinary wheel; the pixel delta is empty, as such
    // wheels report none.
    QWheelEvent wheel(QPointF(200, 150), QPointF(200, 150), QPoint(0, 0), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent handles the event before it returns and does not take ownership, so the event can
    // live on the stack and the position can be read at once.
    QApplication::sendEvent(widget.get(), &wheel);
    const Point after = widget->core().croppedImageLayer()->position();
    EXPECT_DOUBLE_EQ(after.x, before.x);
    EXPECT_LT(after.y, before.y);
}

}  // namespace
}  // namespace vx::canvas::test
