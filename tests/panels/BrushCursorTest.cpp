// The brush cursor's pixels (rings, the centre mark and its orientation, the
// softness ring), the turned image cursors, and the popover background's
// composed picture with its tongues.

#include "app/VXDropView.h"
#include "ui/panels/BrushCursor.h"
#include "ui/toolkit/SkinProvider.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <numbers>

using namespace vx::ui;

namespace {

// Bright and nearly opaque: a white mark over the faint fill.
bool isWhiteMark(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 150 && c.red() > 200 && c.green() > 200 && c.blue() > 200;
}
// Dark and nearly opaque: a black mark.
bool isBlackMark(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 150 && c.red() < 100;
}
bool isYellowish(const QColor& c) { return c.alpha() > 60 && c.red() > 200 && c.green() > 200 && c.blue() < 170; }

}  // namespace

TEST(BrushCursor, TheCentreMarkNeedsMoreThanTwentyPointsAndFollowsTheEraseFlag) {
    // (x, y) in the image's rows top-down; the marks are laid out with y up, so
    // for an even diameter the plus sits one row higher than a naive drawing.
    struct Probe {
        int x, y;
        bool white, black;
    };
    struct Case {
        double d;
        bool erase;
        std::vector<Probe> probes;
    } cases[] = {
        // 20: no mark anywhere near the centre.
        {20, false, {{10, 10, false, false}, {10, 8, false, false}, {9, 10, false, false}}},
        // 21, m = 10: vertical black (10, 8..12), horizontal black (8..12, 10).
        {21, false, {{10, 8, false, true}, {10, 12, false, true}, {8, 10, false, true}, {9, 7, true, false}}},
        // Erasing: only the horizontal bars.
        {21, true, {{10, 8, false, false}, {9, 7, false, false}, {8, 10, false, true}, {7, 9, true, false}}},
        // 22, m = 11: the white vertical bar covers rows 7..13, not 8..14.
        {22, false, {{11, 7, true, false}, {11, 14, false, false}, {11, 8, false, true}, {11, 13, false, false}}},
    };
    for (const Case& c : cases) {
        const QImage image = BrushCursor::brushCursorImage(c.d, 50, c.erase, false);
        ASSERT_EQ(image.size(), QSize(int(c.d), int(c.d)));
        for (const Probe& p : c.probes) {
            EXPECT_EQ(isWhiteMark(image, p.x, p.y), p.white) << "d " << c.d << " erase " << c.erase << " at " << p.x << "," << p.y;
            EXPECT_EQ(isBlackMark(image, p.x, p.y), p.black) << "d " << c.d << " erase " << c.erase << " at " << p.x << "," << p.y;
        }
    }
    // Rings: white outside, black inside, a faint fill in between them and the centre.
    const QImage ring = BrushCursor::brushCursorImage(40, 0, false, false);
    EXPECT_TRUE(isWhiteMark(ring, 1, 20));
    EXPECT_TRUE(isBlackMark(ring, 2, 20) || isBlackMark(ring, 3, 20));
    EXPECT_NEAR(ring.pixelColor(20, 28).alphaF(), 0.15, 0.02);
    EXPECT_EQ(ring.pixelColor(0, 0).alpha(), 0) << "outside the circle";
}

TEST(BrushCursor, TheSoftnessRingShrinksToHalfTheDiameter) {
    // Softness 100, diameter 100: a ring of 48 at (26, 26), so its left edge
    // crosses the middle row at x 26 and nothing yellow lies inside it.
    const QImage soft = BrushCursor::brushCursorImage(100, 100, false, false);
    EXPECT_TRUE(isYellowish(soft.pixelColor(26, 50)) || isYellowish(soft.pixelColor(25, 50)));
    EXPECT_TRUE(isYellowish(soft.pixelColor(74, 50)) || isYellowish(soft.pixelColor(73, 50)));
    EXPECT_FALSE(isYellowish(soft.pixelColor(30, 50)));
    EXPECT_FALSE(isYellowish(soft.pixelColor(22, 50)));
    // Softness 0: the ring lies on the outer ring, so the inside has no yellow.
    const QImage hard = BrushCursor::brushCursorImage(100, 0, false, false);
    EXPECT_FALSE(isYellowish(hard.pixelColor(26, 50)));
    EXPECT_NE(hard, soft);
    // No room (k - 2 <= 0): no ring; diameter 4 at softness 100 gives k = 2.
    EXPECT_EQ(BrushCursor::brushCursorImage(4, 100, false, false), BrushCursor::brushCursorImage(4, 200, false, false));
    EXPECT_NE(BrushCursor::brushCursorImage(4, 0, false, false), BrushCursor::brushCursorImage(4, 100, false, false));
    // Nothing to draw for a diameter that is not a positive number.
    EXPECT_TRUE(BrushCursor::brushCursorImage(0, 50, false, false).isNull());
    EXPECT_TRUE(BrushCursor::brushCursorImage(std::nan(""), 50, false, false).isNull());
}

TEST(BrushCursor, AdjustArrowsReplaceTheMarkAndTheHotSpotIsTheCentre) {
    const QImage arrows = BrushCursor::brushCursorImage(60, 0, false, true);
    const QImage plus = BrushCursor::brushCursorImage(60, 0, false, false);
    EXPECT_NE(arrows, plus);
    // The arrows run sideways past the plus's reach.
    EXPECT_TRUE(arrows.pixelColor(22, 30).alpha() > 150 || arrows.pixelColor(22, 29).alpha() > 150);
    EXPECT_LT(plus.pixelColor(22, 30).alpha(), 60);
    for (double d : {20.0, 21.0, 61.0}) {
        const QCursor c = BrushCursor::brushCursorWithDiameter(d, 10, false, false);
        EXPECT_EQ(c.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.hotSpot(), QPoint(int(d / 2), int(d / 2)));
    }
}

TEST(BrushCursor, ImageCursorsTurnAboutTheirCentre) {
    auto skins = SkinProvider::shared();
    ASSERT_TRUE(skins);
    const QImage source = skins->image("gr_rotate_icon", 1.0);
    ASSERT_FALSE(source.isNull());
    const QImage still = BrushCursor::rotatedImage("gr_rotate_icon", 0);
    EXPECT_EQ(still.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
    // A half turn maps (x, y) to (w - 1 - x, h - 1 - y).
    const QImage half = BrushCursor::rotatedImage("gr_rotate_icon", std::numbers::pi);
    ASSERT_EQ(half.size(), source.size());
    int mismatches = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (std::abs(half.pixelColor(source.width() - 1 - x, source.height() - 1 - y).alpha() -
                         source.pixelColor(x, y).alpha()) > 40)
                ++mismatches;
    EXPECT_LT(mismatches, source.width()) << "only edge pixels may differ by smoothing";

    const QCursor c = BrushCursor::rotationCursor(0.3);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(source.width() / 2, source.height() / 2));
    EXPECT_EQ(BrushCursor::leftRightCursor(0).shape(), Qt::BitmapCursor);
    EXPECT_EQ(BrushCursor::cursorWithImageName("no_such_image", 1).shape(), Qt::ArrowCursor);
}

TEST(DropView, TonguesSitWhereTheFlagSays) {
    VXDropView fresh;
    EXPECT_EQ(fresh.backgroundImageName(), "drop_1_back");
    EXPECT_EQ(fresh.backgroundImageName(), "drop_1_back");

    // 200 x 100: caps 12, tongues 24, stretch columns floor((200 - 72 - 24) / 2) = 52;
    // the tongue columns' centres are at x 24, 100 and 176. A tongue fills the
    // clear margin above (or below) the panel's edge.
    auto covered = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() > 100; };
    struct Case {
        std::uint64_t flag;
        bool topLeft, topCentre, topRight, bottomLeft, bottomCentre, bottomRight;
    } cases[] = {
        {0, false, false, false, false, false, false},
        {1, false, true, false, false, false, false},
        {6, true, false, false, false, true, false},
        {8 | 32, false, false, true, false, false, true},
        {16, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        const QImage image = VXDropView::composedImage(QSizeF(200, 100), c.flag, "drop_1_back");
        ASSERT_EQ(image.size(), QSize(200, 100));
        EXPECT_EQ(covered(image, 24, 6), c.topLeft) << c.flag;
        EXPECT_EQ(covered(image, 100, 6), c.topCentre) << c.flag;
        EXPECT_EQ(covered(image, 176, 6), c.topRight) << c.flag;
        EXPECT_EQ(covered(image, 24, 93), c.bottomLeft) << c.flag;
        EXPECT_EQ(covered(image, 100, 93), c.bottomCentre) << c.flag;
        EXPECT_EQ(covered(image, 176, 93), c.bottomRight) << c.flag;
        EXPECT_TRUE(covered(image, 60, 50)) << "the panel's body";
        EXPECT_TRUE(covered(image, 100, 20)) << "the top edge runs across";
    }
    // 64: built 100 wide and 200 high with a top tongue, turned to point right.
    const QImage right = VXDropView::composedImage(QSizeF(200, 100), VXDropView::kTongueOnRightCenter, "drop_1_back");
    ASSERT_EQ(right.size(), QSize(200, 100));
    EXPECT_TRUE(covered(right, 193, 50));
    EXPECT_FALSE(covered(right, 193, 20));
    EXPECT_FALSE(covered(right, 3, 50)) << "the clear margin is now on the left";
    EXPECT_TRUE(covered(right, 100, 50));
}
