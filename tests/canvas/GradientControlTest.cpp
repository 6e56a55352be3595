// The linear-gradient handle: hover zones, the move, rotate and edge drags,
// the report after each step, and a collapsed view.
#include "platform/MainQueue.h"
#include "ui/canvas/overlays/GradientControlCore.h"
#include "ui/canvas/overlays/VXGradientControlView.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using vx::MainQueue;
using vx::Point;
using vx::canvas::GradientControlCore;
using Cursor = GradientControlCore::Cursor;

namespace {

// Drives the handle's core as a pointer would: a hover picks the zone, a press grabs it, drags
// change the tilt, half height or origin, and reports arrive on a later main-queue turn. Positions
// go in as view points with y upward, while origin and height are kept as fractions of the view.
// The tests therefore check state right after a drag but must run the queue before reading
// reports. The last test goes through the widget to check the mapping for a turned view.
constexpr double kPi = std::numbers::pi;

class GradientControlTest : public ::testing::Test {
protected:
    // The queue is shared by the process, so work left by an earlier test is run off before this
    // one starts counting reports.
    void SetUp() override {
        MainQueue::setVirtualClock(true);
        MainQueue::runUntilIdle();
        handle.setSize({400, 400});  // origin (200, 200), edges at 160 and 240
        handle.setCallback([this](double tilt, double height, double x, double y) {
            reports.push_back({tilt, height, x, y});
        });
    }
    // Runs reports that are still queued while the handle and the report list they write to exist.
    void TearDown() override { MainQueue::runUntilIdle(); }

    // Hover to pick the zone, press, drag through the points, release.
    void drag(Point from, std::initializer_list<Point> to) {
        handle.hover(from);
        handle.mouseDown(from);
        for (Point p : to) handle.mouseDragged(p);
        handle.mouseUp();
    }

    // One callback call, in argument order. Height, x and y are fractions of the view, tilt is in
    // radians.
    struct Report {
        double tilt, height, x, y;
    };
    GradientControlCore handle;
    std::vector<Report> reports;
};

TEST_F(GradientControlTest, HoverPicksTheZoneAndItsCursor) {
    struct Case {
        Point p;
        int state;
        Cursor::Kind cursor;
    } cases[] = {
        {{210, 200}, 1, Cursor::OpenHand},  // 10 pt along the centre line: the thumb
        {{240, 200}, 2, Cursor::Rotation},  // 40 pt along it: rotate
        {{200, 252}, 3, Cursor::OpenHand},
        {{300, 150}, 4, Cursor::OpenHand},
        {{200, 300}, 0, Cursor::Arrow},
    };
    // With the edges at y 240 and 160, (200, 252) is 12 points from the first and (300, 150) 10
    // from the second, near enough to grab them. (200, 300) is 60 points away from the nearer edge
    // and hits nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(handle.hover(c.p).kind, c.cursor) << c.p.x << "," << c.p.y;
        EXPECT_EQ(handle.state(), c.state) << c.p.x << "," << c.p.y;
    }
    // Starts from the thumb so that the state is not zero already: leaving the view must clear the
    // state while the cursor stays as it is.
    handle.hover(Point{210, 200});
    EXPECT_EQ(handle.hover(Point{-1, 5}).kind, Cursor::Unchanged) << "outside: no cursor change";
    EXPECT_EQ(handle.state(), 0);

    // The rotation image is turned from the upward vertical, with the view's frame rotation.
    EXPECT_NEAR(handle.hover(Point{240, 200}).angle, 2 * kPi - kPi / 2 + kPi / 4, 1e-12);
    handle.setFrameRotation(90);
    // The angle is worked out on hover, so the frame rotation has to be set first. A quarter turn
    // raises it from 7/4 pi to 9/4 pi; it is not wrapped into one turn.
    EXPECT_NEAR(handle.hover(Point{240, 200}).angle, 2 * kPi - (-kPi / 2 + kPi / 2) + kPi / 4, 1e-12);
}

TEST_F(GradientControlTest, DisabledCursorKeepsTheLastHitState) {
    // Sets state 3. Without the disabled cursor, the next two hovers would give 1 for the thumb
    // and 0 for outside.
    handle.hover(Point{200, 240});
    handle.setCursorDisabled(true);
    EXPECT_EQ(handle.hover(Point{210, 200}).kind, Cursor::Unchanged);
    EXPECT_EQ(handle.state(), 3);
    EXPECT_EQ(handle.hover(Point{-5, -5}).kind, Cursor::Unchanged);
    EXPECT_EQ(handle.state(), 3);
}

TEST_F(GradientControlTest, EdgeDragMovesHalfTheWayAndKeepsTheOtherEdge) {
    // The edge goes 20 points up, from 240 to 260. The origin takes half of that, 200 to 210
    // (0.525), and the half height grows from 40 to 50 (0.125), so the opposite edge stays at 210
    // - 50 = 160.
    drag({200, 240}, {{200, 260}});
    EXPECT_DOUBLE_EQ(handle.relativeOrigin().y, 0.525);
    EXPECT_DOUBLE_EQ(handle.relativeOrigin().x, 0.5);
    EXPECT_DOUBLE_EQ(handle.relativeHeight(), 0.125);
    EXPECT_DOUBLE_EQ((handle.relativeOrigin().y - handle.relativeHeight()) * 400, 160) << "the lower edge stays";
    EXPECT_TRUE(reports.empty()) << "the report waits for the next turn";
    MainQueue::runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].height, 0.125);
    EXPECT_DOUBLE_EQ(reports[0].y, 0.525);
}

TEST_F(GradientControlTest, EdgeDraggedAcrossTheOtherTurnsTheHandleOver) {
    // The fixed edge is at 240. At 250 the dragged edge has passed it, so the tilt turns by pi
    // instead of the height going negative. At 300 the edges are 240 and 300: half height 30 / 400
    // = 0.075, with no second turn.
    drag({200, 160}, {{200, 250}, {200, 300}});
    EXPECT_GT(handle.relativeHeight(), 0);
    EXPECT_NEAR(handle.relativeHeight(), 0.075, 1e-12);
    EXPECT_NEAR(handle.tilt(), kPi, 1e-12);
    MainQueue::runUntilIdle();
    EXPECT_EQ(reports.size(), 2u) << "one report per drag event";
}

TEST_F(GradientControlTest, ThumbStopsAtTheViewWithoutSlack) {
    // The pointer ends 200 points outside the view, and the origin is held at its right border.
    drag({200, 200}, {{600, 200}});
    EXPECT_EQ(handle.relativeOrigin().x, 1);
    // The thumb has moved to x 400, so the zone must be picked again there; 399 keeps the pointer
    // inside the view.
    handle.hover(Point{399, 200});
    handle.mouseDown({399, 200});
    handle.mouseDragged({390, 200});
    EXPECT_DOUBLE_EQ(handle.relativeOrigin().x, 1 - 9.0 / 400) << "moving back starts at once";
    // Each axis is held on its own, so the origin ends in the corner.
    handle.mouseDragged({-500, -500});
    EXPECT_EQ(handle.relativeOrigin().x, 0);
    EXPECT_EQ(handle.relativeOrigin().y, 0);
    // The pointer grabbed the thumb 1 pt left of the origin: 10 pt right of that spot moves it 10 pt.
    handle.mouseDragged({9, 0});
    EXPECT_DOUBLE_EQ(handle.relativeOrigin().x, 10.0 / 400);
    EXPECT_EQ(handle.relativeOrigin().y, 0);
}

TEST_F(GradientControlTest, RotationFollowsThePointersAngle) {
    // The pointer turns a quarter counterclockwise about the origin, which lowers the tilt by pi /
    // 2.
    drag({300, 200}, {{200, 300}});  // from 90 degrees right of up to straight up
    EXPECT_NEAR(handle.tilt(), -kPi / 2, 1e-12);
    MainQueue::runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0].tilt, -kPi / 2, 1e-12);
}

TEST_F(GradientControlTest, TiltIsReducedKeepingItsSign) {
    // Whole turns are taken off toward zero: 7 becomes about 0.717 and -7 about -0.717, while -1
    // stays and is not lifted into the range from 0 to 2 pi.
    struct Case {
        double given, stored;
    } cases[] = {{7.0, 7.0 - 2 * kPi}, {-1.0, -1.0}, {-7.0, -7.0 + 2 * kPi}, {2 * kPi, 0}};
    for (const auto& c : cases) {
        handle.setTilt(c.given);
        EXPECT_NEAR(handle.tilt(), c.stored, 1e-12) << c.given;
    }
    // The frame change follows the tilt: a quarter turn and back.
    handle.setTilt(kPi / 2);
    // With a quarter-turn tilt, the point 100 to the right of the origin lands 100 below it.
    // Passing true applies the inverse.
    const Point there = handle.tiltedPoint({300, 200}, false);
    EXPECT_NEAR(there.x, 200, 1e-9);
    EXPECT_NEAR(there.y, 100, 1e-9);
    const Point back = handle.tiltedPoint(there, true);
    EXPECT_NEAR(back.x, 300, 1e-9);
    EXPECT_NEAR(back.y, 200, 1e-9);
}

TEST_F(GradientControlTest, CollapsedViewIgnoresDrags) {
    // Collapses each dimension in turn, for a thumb drag and for an edge drag. Fractions of a zero
    // width or height are not finite numbers, so the drag must leave origin and height untouched.
    for (vx::Size collapsed : {vx::Size{0, 400}, vx::Size{400, 0}}) {
        for (Point start : {Point{200, 200}, Point{200, 240}}) {
            // Full size and defaults come back before each pass, or the start points would no
            // longer lie on the thumb and the edge.
            handle.setSize({400, 400});
            handle.reset();
            handle.hover(start);
            handle.mouseDown(start);
            // The collapse comes after the press, so the drag is already under way when the size
            // becomes zero.
            handle.setSize(collapsed);
            handle.mouseDragged({250, 250});
            EXPECT_EQ(handle.relativeOrigin(), (Point{0.5, 0.5}));
            EXPECT_EQ(handle.relativeHeight(), 0.1);
        }
    }
    // Running the queue first proves that no report was even posted, not merely that it was late.
    MainQueue::runUntilIdle();
    EXPECT_TRUE(reports.empty());
    for (const auto& line : handle.lines()) EXPECT_TRUE(std::isfinite(line.from.x) && std::isfinite(line.to.y));
}

TEST_F(GradientControlTest, LinesCrossTheViewAtAnyTilt) {
    handle.setTilt(0.3);
    const auto lines = handle.lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_TRUE(lines[0].white && !lines[1].white && !lines[2].white);
    // A length of 2000 is far more than the view's diagonal of about 566, so the lines reach
    // across at any angle.
    for (const auto& l : lines) EXPECT_NEAR(std::hypot(l.to.x - l.from.x, l.to.y - l.from.y), 2000, 1e-9);
    // The thumb is centred on the origin, untilted.
    EXPECT_EQ(handle.thumbOrigin({21, 21}), (Point{189, 189}));
}

TEST_F(GradientControlTest, HandleSwallowsScrollingAndMapsTurnedPointers) {
    vx::canvas::VXGradientControlView view;
    view.resize(300, 200);
    // A quarter turn swaps the sides: the 300 by 200 widget gives the core a 200 by 300 view.
    view.setFrameCenterRotation(90);
    EXPECT_EQ(view.core().size(), (vx::Size{200, 300}));
    // The logical origin (100, 150) lies at the widget's centre.
    const QPointF centre = view.widgetPoint(view.core().origin());
    EXPECT_NEAR(centre.x(), 150, 1e-9);
    EXPECT_NEAR(centre.y(), 100, 1e-9);
    // The wheel event must be taken by the handle and not passed on.
    EXPECT_TRUE(vx::test::WidgetEvents::wheel(&view, {150, 100}, QPoint(0, 120)));
}

}  // namespace
