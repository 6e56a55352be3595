// The brush cursor's pixels (rings, the centre mark and its orientation, the
// softness ring), the turned image cursors, and the popover background's
// composed picture with its tongues.

#include "ui/panels/brush/BrushCursor.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/backdrops/VXDropView.h"
#include "widgets/WidgetTestEnvironment.h"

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
        {22, false, {{11, 7, true, false}, {11, 14, false, false}, {11, 8, false, true}, {11, 13, true, false}}},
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
    auto anyOf = [&](int from, int to, auto test) {
        for (int x = from; x <= to; ++x)
            if (test(ring.pixelColor(x, 20))) return true;
        return false;
    };
    EXPECT_TRUE(anyOf(0, 1, [](QColor c) { return c.alpha() > 90 && c.red() > 200; }));
    EXPECT_TRUE(anyOf(2, 3, [](QColor c) { return c.alpha() > 90 && c.red() < 100; }));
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

TEST(BrushCursor, AtScaleTwoTheRingsLieWhereTheyDoAtScaleOne) {
    // Diameter 100, softness 100: the outer rings at the edge, the softness
    // ring crossing the middle row at 26 and 74 points, the fill between.
    for (double scale : {1.0, 2.0}) {
        const QImage image = BrushCursor::brushCursorImage(100, 100, false, false, scale);
        ASSERT_EQ(image.size(), QSize(int(100 * scale), int(100 * scale))) << scale;
        const int mid = int(50 * scale);
        auto at = [&](double points) { return image.pixelColor(int(points * scale), mid); };
        auto near = [&](double points, auto test) { return test(at(points)) || test(at(points - 1 / scale)); };
        EXPECT_TRUE(near(1, [](QColor c) { return c.alpha() > 90 && c.red() > 200; })) << scale;
        EXPECT_TRUE(near(3, [](QColor c) { return c.alpha() > 90 && c.red() < 100; })) << scale;
        EXPECT_TRUE(near(26, isYellowish) && near(74.5, isYellowish)) << scale;
        EXPECT_FALSE(isYellowish(at(30)) || isYellowish(at(22))) << scale;
        EXPECT_NEAR(at(40).alphaF(), 0.15, 0.02) << scale;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << scale;
        // The rings are round: the same at the four quarter points.
        const int last = image.width() - 1;
        for (int x : {0, 1, 2, 3, 4, 5})
            EXPECT_EQ(image.pixelColor(x, mid), image.pixelColor(mid, x)) << scale << " at " << x;
        EXPECT_EQ(image.pixelColor(2, mid), image.pixelColor(last - 2, mid)) << scale;
    }
}

TEST(BrushCursor, AdjustArrowsReplaceTheMarkAndTheHotSpotIsTheCentre) {
    // A 20 x 12 arrows image lands at (20, 24) with y up: rows 24..35, columns 20..39.
    vx::test::WidgetTestEnvironment::skins()->setImage("leftright_cursor", {20, 12}, Qt::blue);
    const QImage arrows = BrushCursor::brushCursorImage(60, 0, false, true);
    const QImage plus = BrushCursor::brushCursorImage(60, 0, false, false);
    EXPECT_EQ(arrows.pixelColor(20, 24), QColor(Qt::blue));
    EXPECT_EQ(arrows.pixelColor(39, 35), QColor(Qt::blue));
    EXPECT_NE(arrows.pixelColor(19, 24), QColor(Qt::blue));
    EXPECT_NE(arrows.pixelColor(20, 23), QColor(Qt::blue));
    EXPECT_LT(plus.pixelColor(20, 24).alpha(), 60) << "the plus reaches only 3 points from the centre";
    // At 20 points there is no centre mark, arrows or not.
    EXPECT_EQ(BrushCursor::brushCursorImage(20, 0, false, true), BrushCursor::brushCursorImage(20, 0, false, false));
    for (double d : {20.0, 21.0, 61.0}) {
        const QCursor c = BrushCursor::brushCursorWithDiameter(d, 10, false, false);
        EXPECT_EQ(c.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.hotSpot(), QPoint(int(d / 2), int(d / 2)));
    }
}

TEST(BrushCursor, ImageCursorsTurnAboutTheirCentre) {
    // A 20 x 10 bar: unturned it is itself; a quarter turn stands it up in the
    // middle of the same canvas, clipped to its height.
    vx::test::WidgetTestEnvironment::skins()->setImage("gr_rotate_icon", {20, 10}, Qt::red);
    vx::test::WidgetTestEnvironment::skins()->setImage("leftright_cursor", {20, 12}, Qt::red);
    const QImage source = vx::test::WidgetTestEnvironment::skins()->image("gr_rotate_icon", 1.0);
    EXPECT_EQ(BrushCursor::rotatedImage("gr_rotate_icon", 0).convertToFormat(QImage::Format_ARGB32),
              source.convertToFormat(QImage::Format_ARGB32));
    const QImage quarter = BrushCursor::rotatedImage("gr_rotate_icon", std::numbers::pi / 2);
    ASSERT_EQ(quarter.size(), QSize(20, 10));
    EXPECT_EQ(quarter.pixelColor(2, 5).alpha(), 0);
    EXPECT_EQ(quarter.pixelColor(17, 5).alpha(), 0);
    EXPECT_EQ(quarter.pixelColor(10, 0), QColor(Qt::red));
    EXPECT_EQ(quarter.pixelColor(10, 9), QColor(Qt::red));

    struct Case {
        QCursor cursor;
        Qt::CursorShape shape;
        QPoint hotSpot;
    } cases[] = {
        {BrushCursor::rotationCursor(0.3), Qt::BitmapCursor, {10, 5}},
        {BrushCursor::leftRightCursor(0), Qt::BitmapCursor, {10, 6}},
        {BrushCursor::cursorWithImageName("no_such_image", 1), Qt::ArrowCursor, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cursor.shape(), c.shape);
        if (c.shape == Qt::BitmapCursor) EXPECT_EQ(c.cursor.hotSpot(), c.hotSpot);
    }
}

TEST(DropView, TonguesSitWhereTheFlagSays) {
    VXDropView fresh;
    EXPECT_EQ(fresh.backgroundImageName(), "drop_1_back");
    EXPECT_EQ(fresh.backgroundImageName(), "drop_1_back");

    // Parts in colours of their own: caps 12 wide, tongues 24, edges 22 high.
    auto* skins = vx::test::WidgetTestEnvironment::skins().get();
    const QColor edge(200, 0, 0), tongueTop(0, 200, 0), tongueBottom(0, 0, 200), body(90, 90, 90);
    for (const char* part : {"top_left", "top_right", "bottom_left", "bottom_right"})
        skins->setImage(std::string("drop_1_back_") + part, {12, 22}, body);
    skins->setImage("drop_1_back_top", {8, 22}, edge);
    skins->setImage("drop_1_back_bottom", {8, 22}, edge);
    skins->setImage("drop_1_back_tongue_top", {24, 22}, tongueTop);
    skins->setImage("drop_1_back_tongue_bottom", {24, 22}, tongueBottom);
    for (const char* part : {"left", "center", "right"}) skins->setImage(std::string("drop_1_back_") + part, {12, 8}, body);

    // 200 x 100: stretch columns floor((200 - 72 - 24) / 2) = 52, so the tongue
    // columns' centres are at x 24, 100 and 176.
    auto tongueAt = [&](const QImage& image, int x, int y) {
        return image.pixelColor(x, y) == (y < 50 ? tongueTop : tongueBottom);
    };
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
        EXPECT_EQ(tongueAt(image, 24, 6), c.topLeft) << c.flag;
        EXPECT_EQ(tongueAt(image, 100, 6), c.topCentre) << c.flag;
        EXPECT_EQ(tongueAt(image, 176, 6), c.topRight) << c.flag;
        EXPECT_EQ(tongueAt(image, 24, 93), c.bottomLeft) << c.flag;
        EXPECT_EQ(tongueAt(image, 100, 93), c.bottomCentre) << c.flag;
        EXPECT_EQ(tongueAt(image, 176, 93), c.bottomRight) << c.flag;
        EXPECT_EQ(image.pixelColor(60, 50), body);
        EXPECT_EQ(image.pixelColor(60, 5), edge) << "the stretch columns take the edge fill";
        EXPECT_EQ(image.pixelColor(5, 5), body) << "the corner caps";
        EXPECT_EQ(image.pixelColor(195, 95), body);
    }
    // 64: built 100 wide and 200 high with a top tongue, turned to point right.
    // Built 100 wide (stretch columns floor((100 - 96) / 2) = 2, tongue centre 50),
    // so the tongue's column crosses the turned picture's middle row on the right.
    const QImage right = VXDropView::composedImage(QSizeF(200, 100), VXDropView::kTongueOnRightCenter, "drop_1_back");
    ASSERT_EQ(right.size(), QSize(200, 100));
    EXPECT_EQ(right.pixelColor(195, 50), tongueTop);
    EXPECT_EQ(right.pixelColor(195, 38), tongueTop);
    EXPECT_EQ(right.pixelColor(195, 61), tongueTop);
    EXPECT_EQ(right.pixelColor(195, 30), edge);
    EXPECT_EQ(right.pixelColor(195, 62), edge);
    EXPECT_EQ(right.pixelColor(5, 50), edge) << "the bottom edge is now on the left";
    EXPECT_EQ(right.pixelColor(100, 50), body);
}
