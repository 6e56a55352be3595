/*
 * Exercises a rotatable rectangle that is resized from an anchor, may be held to an aspect ratio,
 * and can be pulled inside bounds. Fixed cases with hand-worked numbers come first, covering
 * construction, rotation, the numbered zones, resizing and constraining. Randomised trials then
 * check what must hold for any input: each builds a rectangle and bounds, records the state,
 * constrains, and compares. Most checks turn the rectangle back to its unrotated frame first,
 * since width and height can be read directly there.
 */
#include "engine/YGRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

void expectPointNear(vx::Point actual, vx::Point expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// The default tolerance absorbs the rounding left by turning corners with sine and cosine. Cases
// without rotation compare exactly instead.
void expectRectNear(const vx::Rect& actual, const vx::Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// Passes null for the angle, which the call accepts for either output.
vx::Rect unrotated(const YGRect& r) {
    vx::Rect rect;
    r.getCGRect(&rect, nullptr);
    return rect;
}

// Compares exactly, so it also catches a rectangle that was recomputed and came back with rounding
// error. Ratio, anchor and angle are not compared.
bool sameCorners(const YGRect& p, const YGRect& q) {
    return p.a() == q.a() && p.b() == q.b() && p.c() == q.c() && p.d() == q.d();
}

TEST(YGRect, ConstructionNormalisesTheRatio) {
    struct Case {
        vx::Size given;
        vx::Size stored;
    };
    // A usable ratio is scaled so that its larger side becomes 1: 3:2 is stored as 1 by 0.667 and
    // 2:4 as 0.5 by 1. The original ratio is taken from the 300 x 200 rectangle itself.
    const Case cases[] = {
        {YGAspectRatioOriginal, {1, 200.0 / 300.0}},
        {{3, 2}, {1, 2.0 / 3.0}},
        {{2, 4}, {0.5, 1}},
        {YGAspectRatioFreeform, {0, 0}},
        // Not a ratio: taken as free rather than dividing by zero later.
        {{0, 5}, {0, 0}},
        {{-3, 2}, {0, 0}},
        {{std::numeric_limits<double>::quiet_NaN(), 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        const YGRect r = YGRect::rectWithCGRect(vx::Rect(10, 20, 300, 200), c.given);
        EXPECT_DOUBLE_EQ(r.aspectRatio().width, c.stored.width) << c.given.width << ":" << c.given.height;
        EXPECT_DOUBLE_EQ(r.aspectRatio().height, c.stored.height) << c.given.width << ":" << c.given.height;
        // A new rectangle is anchored at its centre, zone 8, so tests that need a fixed corner or
        // edge have to set the anchor first.
        EXPECT_EQ(r.anchorPoint(), 8);
        EXPECT_EQ(r.rotation(), 0);
    }
    const YGRect r(vx::Rect(10, 20, 300, 200), YGAspectRatioFreeform);
    // The corners run a, b, c, d from the minimum corner along increasing y first, then x. The
    // zone numbers and the edge checks further down rely on this order.
    EXPECT_EQ(r.a(), (vx::Point{10, 20}));
    EXPECT_EQ(r.b(), (vx::Point{10, 220}));
    EXPECT_EQ(r.c(), (vx::Point{310, 220}));
    EXPECT_EQ(r.d(), (vx::Point{310, 20}));
    EXPECT_EQ(r.boundingRect(), vx::Rect(10, 20, 300, 200));
    // The original proportions of an empty rectangle leave the ratio free.
    EXPECT_EQ(YGRect(vx::Rect(0, 0, 0, 0), YGAspectRatioOriginal).aspectRatio(), YGAspectRatioFreeform);
}

TEST(YGRect, FreeRatioResizesFreely) {
    YGRect r(vx::Rect(0, 0, 300, 200), YGAspectRatioFreeform);
    r.setAnchorPoint(0);
    // Anchor 0 is corner a, so it stays at the origin while the offset is added to the size: 300 +
    // 30 by 200 - 20.
    r.addOffset({30, -20});
    EXPECT_EQ(unrotated(r), vx::Rect(0, 0, 330, 180));
}

TEST(YGRect, SetRotationKeepsTheAngleInRange) {
    struct Case {
        double given;
        double stored;
    };
    // Both ends of the range are allowed: a full turn stays a full turn, while minus a full turn
    // becomes 0.
    const Case cases[] = {
        {-0.1, kTwoPi - 0.1},
        {kTwoPi + 0.1, 0.1},
        {kTwoPi, kTwoPi},
        {-kTwoPi, 0},
        {3 * kTwoPi + 1, 1},
    };
    for (const Case& c : cases) {
        YGRect r(vx::Rect(0, 0, 300, 200), YGAspectRatioFreeform);
        r.setRotation(c.given);
        EXPECT_NEAR(r.rotation(), c.stored, 1e-12) << c.given;
    }
}

TEST(YGRect, SetRotationWithTheCurrentOrANonFiniteAngleChangesNothing) {
    YGRect r(vx::Rect(0, 0, 300, 200), YGAspectRatioFreeform);
    r.setRotation(0.3);
    const YGRect before = r;
    // Setting the same angle again must leave the corners bit for bit as they were, so repeated
    // calls cannot accumulate rounding.
    r.setRotation(0.3);
    EXPECT_TRUE(sameCorners(r, before));
    r.setRotation(std::numeric_limits<double>::infinity());
    r.setRotation(-std::numeric_limits<double>::infinity());
    r.setRotation(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(sameCorners(r, before));
    EXPECT_EQ(r.rotation(), 0.3);
    // A huge angle is brought into range rather than looped down step by step.
    r.setRotation(1e300);
    // At this magnitude neighbouring doubles lie far more than a full turn apart, so only the
    // range is checked, not a particular angle.
    EXPECT_GE(r.rotation(), 0);
    EXPECT_LE(r.rotation(), kTwoPi);
}

TEST(YGRect, GetCGRectUndoesTheRotation) {
    for (double theta : {0.1, -0.1, kPi / 6, kPi / 2, 3.0, 5.5, kTwoPi}) {
        YGRect r(vx::Rect(40, 30, 300, 200), YGAspectRatioFreeform);
        r.setRotation(theta);
        vx::Rect rect;
        // Starts outside the valid range, so the comparison below fails if the angle is not
        // written.
        double rotation = -1;
        r.getCGRect(&rect, &rotation);
        expectRectNear(rect, vx::Rect(40, 30, 300, 200));
        // Compared with the stored angle rather than theta, because -0.1 is kept as a full turn
        // minus 0.1.
        EXPECT_EQ(rotation, r.rotation());
        // Turning back and forth keeps the rectangle.
        r.setRotation(0.7);
        expectRectNear(unrotated(r), vx::Rect(40, 30, 300, 200));
    }
    const YGRect r(vx::Rect(1, 2, 3, 4), YGAspectRatioFreeform);
    r.getCGRect(nullptr, nullptr);
}

TEST(YGRect, RotationTurnsCornersAboutTheCentre) {
    // Centred on the origin, so a quarter turn simply maps (x, y) to (-y, x): corner a goes from
    // (-150, -100) to (100, -150).
    YGRect r(vx::Rect(-150, -100, 300, 200), YGAspectRatioFreeform);
    r.setRotation(kPi / 2);
    expectPointNear(r.a(), {100, -150}, 1e-9, "a");
    expectPointNear(r.c(), {-100, 150}, 1e-9, "c");
    expectPointNear(r.pointAtZone(8), {0, 0}, 1e-9, "centre");
    // A translation in the own frame follows the turned axes.
    r.addTranslation({10, 0});
    expectPointNear(r.pointAtZone(8), {0, 10}, 1e-9, "after addTranslation");
    // This one moves along the outer axes whatever the rotation, so x changes here where the call
    // above changed y.
    r.addSimpleTranslation({10, 0});
    expectPointNear(r.pointAtZone(8), {10, 10}, 1e-9, "after addSimpleTranslation");
}

TEST(YGRect, ZonesAndPointHelpers) {
    const YGRect r(vx::Rect(0, 0, 40, 20), YGAspectRatioFreeform);
    // Zones 0 to 3 are the corners a to d, 4 to 7 the midpoints of the edges ab, bc, cd and da,
    // and 8 is the centre.
    const vx::Point expected[9] = {{0, 0}, {0, 20}, {40, 20}, {40, 0}, {0, 10}, {20, 20}, {40, 10}, {20, 0}, {20, 10}};
    for (int z = 0; z < 9; ++z) EXPECT_EQ(r.pointAtZone(z), expected[z]) << z;
    EXPECT_EQ(YGRect::distanceBetweenPoint1({0, 0}, {3, 4}), 5);
    EXPECT_EQ(YGRect::pointBetweenPoint1({0, 0}, {3, 4}), (vx::Point{1.5, 2}));
    // The first point turns about the second, with the sine given before the cosine. (2, 1) lies 1
    // to the right of (1, 1) and ends 1 further along y.
    const vx::Point p = YGRect::rotatePointOriginSineCosine({2, 1}, {1, 1}, 1, 0);
    expectPointNear(p, {1, 2}, 1e-15, "quarter turn");
}

TEST(YGRect, CentreAnchorGrowsOnBothSides) {
    YGRect r(vx::Rect(100, 100, 300, 200), YGAspectRatioFreeform);
    // The offset is the total change in size, split between the two sides: 20 more in width moves
    // the left edge by 10, and 10 more in height moves the top by 5.
    r.addOffset({20, 10});
    EXPECT_EQ(unrotated(r), vx::Rect(90, 95, 320, 210));
}

TEST(YGRect, EdgeAnchorWithRatioGrowsAwayAndCentred) {
    YGRect r(vx::Rect(100, 100, 200, 100), {1, 0.5});
    r.setAnchorPoint(4);
    // The width becomes 240, so the ratio asks for a height of 120. The extra 20 is shared above
    // and below, which keeps the midpoint of the anchored edge at (100, 150).
    r.addOffset({40, 0});
    EXPECT_EQ(unrotated(r), vx::Rect(100, 90, 240, 120));
    EXPECT_EQ(r.pointAtZone(4), (vx::Point{100, 150}));
}

TEST(YGRect, CornerDragFlipsTheRatioButConstrainingDoesNot) {
    YGRect drag(vx::Rect(0, 0, 100, 50), {2, 1});
    drag.setAnchorPoint(0);
    // The drag asks for 40 x 90, which is taller than wide, so the ratio turns to 0.5 by 1. Width
    // 40 then gives height 80.
    drag.addOffset({-60, 40});
    EXPECT_EQ(drag.aspectRatio(), (vx::Size{0.5, 1}));
    expectRectNear(unrotated(drag), vx::Rect(0, 0, 40, 80));

    // A tall rectangle held to a landscape ratio: constraining shrinks it to
    // the ratio as it stands instead of turning the ratio.
    YGRect tall(vx::Rect(0, 0, 50, 100), {2, 1});
    tall.setAnchorPoint(0);
    // Copied before constraining, so the same starting rectangle can show that a drag does flip
    // the ratio.
    YGRect plain = tall;
    tall.constrainByRect(vx::Rect(0, 0, 40, 200));
    EXPECT_EQ(tall.aspectRatio(), (vx::Size{1, 0.5}));
    expectRectNear(unrotated(tall), vx::Rect(0, 0, 40, 20));
    plain.addOffset({-10, 0});
    EXPECT_EQ(plain.aspectRatio(), (vx::Size{0.5, 1}));
    // The lock lasts only while constraining.
    tall.addOffset({-30, 40});
    EXPECT_EQ(tall.aspectRatio(), (vx::Size{0.5, 1}));
}

TEST(YGRect, CentreAnchorHalvesAnOverWideRectangleAndMovesItIn) {
    YGRect r(vx::Rect(0, 20, 200, 40), YGAspectRatioFreeform);
    // The width must halve from 200 to 100, and the height halves with it although the ratio is
    // free. The centre stays at y = 40 and moves in x from 100 to 50.
    r.constrainByRect(vx::Rect(0, 0, 100, 100));
    EXPECT_EQ(unrotated(r), vx::Rect(0, 30, 100, 20));
}

TEST(YGRect, CentreAnchorRefitsALockedRatio) {
    YGRect r(vx::Rect(0, 0, 100, 100), {2, 1});
    // The bounds are far away, so the change comes from the ratio alone: width 100 gives height
    // 50, centred on the old middle at y = 50.
    r.constrainByRect(vx::Rect(-500, -500, 1000, 1000));
    EXPECT_EQ(unrotated(r), vx::Rect(0, 25, 100, 50));
}

TEST(YGRect, CornerAnchorBlendsWidthAndHeightByTheRotation) {
    // Turned 30 degrees clockwise, corner c is the rightmost; it overshoots
    // the right edge by 10 while every other corner is inside.
    YGRect r(vx::Rect(-100, -50, 200, 100), YGAspectRatioFreeform);
    r.setRotation(-kPi / 6);
    r.setAnchorPoint(0);
    const vx::Point a = r.a();
    const double right = r.c().x - 10;
    // The right edge of the bounds is placed at exactly c.x - 10, and the other edges are far
    // enough out to play no part.
    r.constrainByRect(vx::Rect(-200, -200, right + 200, 400));

    // sin^2 of the rotation is 0.25; the share of the width correction is
    // t + (1 - t)(1 - (H - m)/(W - m)) with W = 200, H = 100, m = 18.
    const double t = 0.25;
    const double share = t + (1 - t) * (1 - 82.0 / 182.0);
    // Narrowing the rectangle by w moves c left by w cos 30°, and lowering its height by h moves
    // it by h sin 30°. Either change alone would therefore need 11.547 or 20 to cover the
    // overshoot of 10.
    const double widthAlone = 10 / std::cos(kPi / 6);
    const double heightAlone = 10 / std::sin(kPi / 6);
    const vx::Rect rect = unrotated(r);
    // The share is about 0.662, so the width loses 7.645 and the height 6.758, leaving roughly
    // 192.35 x 93.24. As the two shares add up to 1, c lands exactly on the edge.
    EXPECT_NEAR(rect.size.width, 200 - widthAlone * share, 1e-9);
    EXPECT_NEAR(rect.size.height, 100 - heightAlone * (1 - share), 1e-9);
    expectPointNear(r.a(), a, 1e-9, "anchor");
    EXPECT_NEAR(r.c().x, right, 1e-9);
}

TEST(YGRect, ConstrainingARectangleInsideChangesNothing) {
    // Runs one past the last zone on purpose: 9 names no zone and must be harmless too.
    for (int anchor = 0; anchor <= 9; ++anchor) {
        YGRect r(vx::Rect(100, 100, 300, 200), YGAspectRatioFreeform);
        r.setRotation(0.2);
        r.setAnchorPoint(anchor);
        const YGRect before = r;
        r.constrainByRect(vx::Rect(0, 0, 1000, 1000));
        EXPECT_TRUE(sameCorners(r, before)) << anchor;
    }
}

TEST(YGRect, AnchorAboveEightLeavesThePositionUnchanged) {
    YGRect r(vx::Rect(0, 0, 300, 200), {3, 2});
    r.setAnchorPoint(9);
    const YGRect before = r;
    r.addOffset({50, 70});
    r.constrainByRect(vx::Rect(0, 0, 10, 10));
    EXPECT_TRUE(sameCorners(r, before));
}

// Random rectangles, rotations, anchors and ratios against the promises of
// constraining: the anchor zone stays, a resize only shrinks, a locked ratio
// holds, the centre anchor always ends inside, and a resize whose anchor is
// inside ends inside.
struct Trial {
    YGRect rect;
    vx::Rect bounds;
    bool fixedRatio;
};

// The seed is fixed and googletest builds a new fixture for each test, so a reported trial number
// can be reproduced. The standard leaves the distributions' algorithms open, so another standard
// library may produce different trials. Adding or removing a draw changes all the trials after it.
class YGRectConstrainProperties : public ::testing::Test {
protected:
    std::mt19937 rng{20240607};

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

    Trial makeTrial(int anchor) {
        const vx::Rect bounds(uniform(-100, 100), uniform(-100, 100), uniform(200, 1200), uniform(200, 1200));
        const bool fixed = uniform(0, 1) < 0.5;
        double w = uniform(20, 900);
        double h = uniform(20, 900);
        if (fixed) {
            const double ratios[] = {1.0, 1.5, 4.0 / 3.0, 16.0 / 9.0, 2.0 / 3.0, 0.75, 9.0 / 16.0};
            // Dividing by the ratio widens the range of heights beyond the 20 to 900 drawn above,
            // from 11.25 up to 1600.
            h = w / ratios[std::uniform_int_distribution<int>(0, 6)(rng)];
        }
        // The centre always starts inside the bounds, but the corners often do not, as the sides
        // can be longer than the bounds.
        const vx::Point centre{uniform(bounds.minX(), bounds.maxX()), uniform(bounds.minY(), bounds.maxY())};
        // A locked ratio is taken from the rectangle's own sides, so constraining has no ratio to
        // repair and may only scale it.
        YGRect r(vx::Rect(centre.x - w / 2, centre.y - h / 2, w, h), fixed ? vx::Size{w, h} : YGAspectRatioFreeform);
        r.setRotation(uniform(-kPi, kPi));
        r.setAnchorPoint(anchor);
        return {r, bounds, fixed};
    }
};

bool inside(vx::Point p, const vx::Rect& b, double tolerance) {
    return p.x >= b.minX() - tolerance && p.x <= b.maxX() + tolerance && p.y >= b.minY() - tolerance &&
           p.y <= b.maxY() + tolerance;
}

// Measures to the four lines through the edges, not to the edges themselves, so a point well
// outside can still score 0. The result means contact only for a rectangle also known to be
// inside.
double distanceToBounds(vx::Point p, const vx::Rect& b) {
    return std::min({std::fabs(p.x - b.minX()), std::fabs(p.x - b.maxX()), std::fabs(p.y - b.minY()),
                     std::fabs(p.y - b.maxY())});
}

// A rectangle pulled in is pulled no further than needed: a corner touches.
bool touches(const YGRect& r, const vx::Rect& b, double tolerance) {
    return std::min({distanceToBounds(r.a(), b), distanceToBounds(r.b(), b), distanceToBounds(r.c(), b),
                     distanceToBounds(r.d(), b)}) <= tolerance;
}

bool allInside(const YGRect& r, const vx::Rect& b, double tolerance) {
    return inside(r.a(), b, tolerance) && inside(r.b(), b, tolerance) && inside(r.c(), b, tolerance) &&
           inside(r.d(), b, tolerance);
}

// The corners whose being inside lets a resize from this anchor end inside:
// the anchor itself with a locked ratio, the anchor edge's two corners when
// the ratio is free (that edge does not move).
bool anchorInside(const YGRect& r, bool fixed, const vx::Rect& b) {
    // The tolerance is 0 because this is a precondition, not a result: a point on the edge still
    // counts as inside.
    switch (r.anchorPoint()) {
    // With a locked ratio the edge shrinks towards its midpoint, so the midpoint alone has to be
    // inside.
    case 4: return fixed ? inside(r.pointAtZone(4), b, 0) : inside(r.a(), b, 0) && inside(r.b(), b, 0);
    case 5: return fixed ? inside(r.pointAtZone(5), b, 0) : inside(r.b(), b, 0) && inside(r.c(), b, 0);
    case 6: return fixed ? inside(r.pointAtZone(6), b, 0) : inside(r.c(), b, 0) && inside(r.d(), b, 0);
    case 7: return fixed ? inside(r.pointAtZone(7), b, 0) : inside(r.a(), b, 0) && inside(r.d(), b, 0);
    default: return inside(r.pointAtZone(r.anchorPoint()), b, 0);
    }
}

TEST_F(YGRectConstrainProperties, CentreAnchorEndsInsideAndKeepsShape) {
    for (int i = 0; i < 2000; ++i) {
        Trial trial = makeTrial(8);
        YGRect& r = trial.rect;
        const vx::Rect before = unrotated(r);
        const double rotation = r.rotation();
        // Has to be taken before constraining, since a rectangle that already fitted need not
        // touch anything afterwards.
        const bool wasInside = allInside(r, trial.bounds, 0);
        r.constrainByRect(trial.bounds);
        const vx::Rect after = unrotated(r);
        ASSERT_TRUE(allInside(r, trial.bounds, 1e-6)) << "trial " << i;
        if (!wasInside) {
            ASSERT_TRUE(touches(r, trial.bounds, 1e-6)) << "trial " << i;
        }
        ASSERT_EQ(r.rotation(), rotation);
        ASSERT_LE(after.size.width, before.size.width * (1 + 1e-12)) << "trial " << i;
        // Holds for free ratios as well, because from the centre anchor both sides are scaled by
        // the same factor.
        ASSERT_NEAR(after.size.width / after.size.height, before.size.width / before.size.height, 1e-9)
            << "trial " << i;
    }
}

TEST_F(YGRectConstrainProperties, ResizeHoldsTheAnchorShrinksAndEndsInside) {
    int pulledIn = 0;
    for (int i = 0; i < 8000; ++i) {
        // Cycles through the corners and edges only; the centre anchor may move the rectangle and
        // has its own test.
        Trial trial = makeTrial(i % 8);
        YGRect& r = trial.rect;
        // If the anchored part lies outside, no resize that holds it in place could end inside, so
        // the trial says nothing.
        if (!anchorInside(r, trial.fixedRatio, trial.bounds)) continue;
        const vx::Rect before = unrotated(r);
        const vx::Point zone = r.pointAtZone(r.anchorPoint());
        const bool wasInside = allInside(r, trial.bounds, 0);
        // Without a minimum side the split between width and height is a
        // true blend, so the corner it moves lands inside.
        r.constrainByRectMinSide(trial.bounds, 0);
        const vx::Rect after = unrotated(r);
        // Streaming returns a reference to the temporary message. Plain auto copies it, whereas a
        // reference here would dangle after this statement.
        const auto context = ::testing::Message() << "trial " << i << " anchor " << r.anchorPoint()
                                                  << (trial.fixedRatio ? " fixed" : " free");
        expectPointNear(r.pointAtZone(r.anchorPoint()), zone, 1e-7, "anchor zone");
        ASSERT_LE(after.size.width, before.size.width + 1e-7) << context;
        ASSERT_LE(after.size.height, before.size.height + 1e-7) << context;
        ASSERT_TRUE(allInside(r, trial.bounds, 1e-6)) << context;
        if (trial.fixedRatio) {
            ASSERT_NEAR(after.size.width / after.size.height, before.size.width / before.size.height, 1e-6)
                << context;
        }
        // A free corner drag blends two corrections and may end clear of
        // every bound when the corner overshot two of them.
        const bool blended = !trial.fixedRatio && r.anchorPoint() <= 3;
        if (!wasInside && !blended) {
            ASSERT_TRUE(touches(r, trial.bounds, 1e-6)) << context;
        }
        if (!wasInside) ++pulledIn;
    }
    // Guards against a loop that passes because nearly all trials were skipped or already fitted.
    EXPECT_GT(pulledIn, 1000);
}

// Uses the call without an explicit minimum side and keeps trials whose anchor lies outside, so it
// does not ask for the result to be inside. What must hold even then is the anchor's place, the
// angle and the stored ratio.
TEST_F(YGRectConstrainProperties, MinimumSideNeverMovesTheAnchorOrTheRotation) {
    for (int i = 0; i < 4000; ++i) {
        Trial trial = makeTrial(i % 9);
        YGRect& r = trial.rect;
        const vx::Point zone = r.pointAtZone(r.anchorPoint());
        const double rotation = r.rotation();
        const vx::Size ratio = r.aspectRatio();
        r.constrainByRect(trial.bounds);
        // The centre anchor is left out because there the whole rectangle may be shifted to fit.
        if (r.anchorPoint() != 8) expectPointNear(r.pointAtZone(r.anchorPoint()), zone, 1e-7, "anchor zone");
        ASSERT_EQ(r.rotation(), rotation);
        ASSERT_EQ(r.aspectRatio(), ratio);
    }
}

}  // namespace
