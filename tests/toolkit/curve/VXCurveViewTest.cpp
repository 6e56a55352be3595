// The tone-curve editor's knot and adjuster rules, and its wiring to events.

#include "ui/toolkit/curve/VXCurveModel.h"
#include "ui/toolkit/curve/VXCurveView.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Drives the curve model with mouse positions and compares the resulting knots and power, then
// repeats one edit through the real view. Relative coordinates, 0 to 1 on both axes, are turned
// into view points by at() before they are pressed. Most cases follow one gesture: mouseDown picks
// a knot or an adjuster, mouseDragged moves it, mouseUp lets it go. The active index set by the
// press decides what the later calls act on, so their order matters.
constexpr auto kNone = VXCurveModel::kNone;

// The view point of a relative point in the curve area.
QPointF at(double x, double y) { return VXCurveModel::convertRelativePointToRect({x, y}, VXCurveModel::curveBounds()); }

// The changed callback captures this, so a Curve must stay where it was built; a copy or a move
// would leave the callback counting in the old object.
struct Curve {
    VXCurveModel m;
    int changes = 0;
    Curve() {
        for (auto& s : m.adjusterImageSize) s = QSizeF(9, 11);
        m.changed = [this] { ++changes; };
    }
};

}  // namespace

TEST(VXCurveModel, KnotsAreAddedOnlyInsideTheEndsAndUpToTen) {
    Curve c;
    EXPECT_EQ(c.m.addKnot(at(0.5, 0.4)), 1);
    // The new knot takes index 1 and pushes the one at 0.5 to index 2; an index kept from before
    // an insertion may therefore name another knot.
    EXPECT_EQ(c.m.addKnot(at(0.25, 0.3)), 1) << "sorted by x";
    EXPECT_EQ(c.m.knots().size(), 4u);
    EXPECT_EQ(c.m.addKnot(at(0, 0.5)), kNone) << "at the black point's x";
    EXPECT_EQ(c.m.addKnot(at(1, 0.5)), kNone) << "at the white point's x";
    EXPECT_EQ(c.m.addKnot(QPointF(100, 300)), kNone) << "outside the curve area";
    // Four knots exist here, the two ends and two inner ones, so these six fill the curve to its
    // limit of ten, ends included.
    for (double x : {0.1, 0.35, 0.45, 0.6, 0.7, 0.8}) EXPECT_NE(c.m.addKnot(at(x, 0.5)), kNone) << x;
    EXPECT_EQ(c.m.knots().size(), 10u);
    EXPECT_EQ(c.m.addKnot(at(0.9, 0.5)), kNone) << "an 11th knot";
}

TEST(VXCurveModel, TheGreyAdjusterKeepsItsDistanceFromBothEnds) {
    Curve c;
    c.m.mouseDown(c.m.rectForAdjusterIndex(VXCurveModel::Grey).center(), 1);
    ASSERT_EQ(c.m.activeAdjusterIndex(), VXCurveModel::Grey);
    // Far left of the adjusters, so the power stops at its lower limit of 0.08; the drag to 500
    // stops at the mirrored limit, 1 - 0.08 = 0.92.
    c.m.mouseDragged(QPointF(-50, 10));
    EXPECT_NEAR(c.m.power(), 0.08, 1e-12);
    EXPECT_TRUE(c.m.isDragging());
    c.m.mouseDragged(QPointF(500, 10));
    EXPECT_NEAR(c.m.power(), 0.92, 1e-12);
    c.m.mouseUp(QPointF(500, 10));
    EXPECT_FALSE(c.m.isDragging());
    EXPECT_EQ(c.m.activeAdjusterIndex(), kNone);

    // A double click on the grey adjuster puts the power back in the middle.
    c.m.mouseDown(c.m.rectForAdjusterIndex(VXCurveModel::Grey).center(), 2);
    EXPECT_EQ(c.m.power(), 0.5);
}

TEST(VXCurveModel, MovingAnEndRescalesTheInnerKnotsUnlessTheGreyWouldComeTooClose) {
    Curve c;
    c.m.setKnots({{0, 0}, {0.5, 0.5}, {1, 1}});
    c.m.mouseDown(c.m.rectForAdjusterIndex(VXCurveModel::White).center(), 1);
    const QRectF a = VXCurveModel::adjustersBounds();
    // Aims at 0.8 of the adjuster strip. The inner knot keeps its share of the span, so 0.5
    // becomes about 0.5 * 0.8 = 0.4.
    c.m.mouseDragged(QPointF(a.x() + 0.8 * (a.width() - 1), 10));
    EXPECT_NEAR(c.m.knots().back().x(), 0.8, 0.01);
    EXPECT_NEAR(c.m.knots()[1].x(), 0.5 * c.m.knots().back().x(), 1e-9) << "inner knots follow proportionally";
    const double before = c.m.knots().back().x();
    c.m.mouseDragged(QPointF(a.x() + 0.1 * (a.width() - 1), 10));  // grey 0.05 from both ends: refused
    EXPECT_EQ(c.m.knots().back().x(), before);
    c.m.mouseUp(QPointF(a.x(), 10));

    // A double click on the black point's knot puts it back at (0, 0).
    c.m.setKnots({{0.1, 0.2}, {0.5, 0.5}, {1, 1}});
    c.m.mouseDown(at(0.1, 0.2), 2);
    EXPECT_EQ(c.m.knots().front(), QPointF(0, 0));
}

TEST(VXCurveModel, AnInnerKnotDraggedFarOutsideIsRemovedUnlessThePressMadeIt) {
    Curve c;
    c.m.setKnots({{0, 0}, {0.5, 0.5}, {1, 1}});
    c.m.mouseDown(at(0.5, 0.5), 1);
    ASSERT_EQ(c.m.activeKnotIndex(), 1);
    // Taken after the press, so only a change reported by the release can raise the count.
    const int before = c.changes;
    c.m.mouseUp(QPointF(200, 300));
    EXPECT_EQ(c.m.knots().size(), 2u);
    EXPECT_GT(c.changes, before) << "the removal is reported like any change";

    // The press lands on no knot and makes one at index 1. The same far release that removed the
    // earlier knot must leave this one, giving two ends plus one.
    c.m.mouseDown(at(0.3, 0.6), 1);  // makes a knot
    ASSERT_EQ(c.m.lastCreatedKnotIndex(), 1);
    c.m.mouseUp(QPointF(200, 300));
    EXPECT_EQ(c.m.knots().size(), 3u);
}

TEST(VXCurveModel, AKnotCannotLandOnAnotherKnotsColumnNorPassAnEnd) {
    Curve c;
    c.m.setKnots({{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}});
    c.m.mouseDown(at(0.3, 0.3), 1);
    const QPointF other = at(0.6, 0.6);
    // Offsets in view points from the neighbour's column. A refused move leaves the knot wholly
    // unchanged, its y included, although the drag also asked for another height.
    for (double dx : {-5.0, 0.0, 6.0}) {
        c.m.mouseDragged(QPointF(other.x() + dx, 100));
        EXPECT_EQ(c.m.knots()[1], QPointF(0.3, 0.3)) << dx;
    }
    // One point beyond the refused band the knot jumps over its neighbour. The sort order then
    // gives it index 2, and the active index must follow or the drag would go on with the wrong
    // knot.
    c.m.mouseDragged(QPointF(other.x() + 7, 100));
    EXPECT_EQ(c.m.activeKnotIndex(), 2) << "passed the knot on its right";
    EXPECT_GT(c.m.knots()[2].x(), 0.6);
    c.m.mouseUp(QPointF(other.x() + 7, 100));

    // A press that took nothing drags nothing.
    Curve d;
    d.m.mouseDown(QPointF(2, 2), 1);
    d.m.mouseDragged(QPointF(50, 50));
    EXPECT_FALSE(d.m.isDragging());
}

TEST(VXCurveModel, APowerChangeKeepsTheInnerKnotsInPlaceOnTheCurve) {
    Curve c;
    c.m.setKnots({{0, 0}, {0.25, 0.4}, {1, 1}});
    const double eOld = VXToneCurvePowerFunction(0.5), eNew = VXToneCurvePowerFunction(0.3);
    c.m.setPower(0.3);
    // The old exponent is undone by raising to 1 / eOld, then the new one is applied. Only x is
    // remapped; y stays at 0.4.
    EXPECT_NEAR(c.m.knots()[1].x(), std::pow(std::pow(0.25, 1 / eOld), eNew), 1e-12);
    EXPECT_EQ(c.m.knots()[1].y(), 0.4);
}

TEST(VXCurveView, EventsEditTheCurveAndADisabledEditorTakesNoClicks) {
    VXCurveView view;
    view.show();
    int actions = 0;
    view.action = [&](VXCurveView*) { ++actions; };
    // The curve starts with its two end knots, so one click on empty curve area makes three.
    WidgetEvents::click(&view, at(0.5, 0.7));
    EXPECT_EQ(view.model().knots().size(), 3u);
    EXPECT_GT(actions, 0);
    EXPECT_EQ(view.curveTable().numElements(), 1000);
    view.setControlEnabled(false);
    WidgetEvents::click(&view, at(0.7, 0.2));
    EXPECT_EQ(view.model().knots().size(), 3u);
}
