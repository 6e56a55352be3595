// The before-and-after curtain: the factor's limits, the drag and its reset,
// the layout of window, separator and compare view, and the drawn curtain.
#include "ui/canvas/overlays/SplitCompareCore.h"
#include "ui/canvas/overlays/SplitDragTracker.h"
#include "ui/canvas/overlays/VXSplitCompareView.h"
#include "ui/canvas/overlays/VXSplitDragView.h"
#include "ui/toolkit/VXView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>
#include <limits>

using vx::Point;
using vx::Rect;
using vx::canvas::SplitCompareCore;
using vx::canvas::SplitDragTracker;
using vx::canvas::VXSplitCompareView;
using vx::test::WidgetEvents;
using vx::test::WidgetPixels;

namespace {

// A split core wired to a drag tracker as its delegate, so that a press or drag given to `drag`
// changes `core`, while `dragging` records each drag start (true) and end (false) in order. The
// callback holds `this`, so a Curtain has to stay where it was built.
struct Curtain {
    SplitCompareCore core;
    SplitDragTracker drag;
    std::vector<bool> dragging;
    explicit Curtain(double w = 400, double h = 300) {
        core.setBounds({w, h});
        core.setDraggingCallback([this](bool d) { dragging.push_back(d); });
        drag.setDelegate(&core);
    }
};

// The factor is held to 0.05 through 0.95, and infinities land on the nearer limit like other
// values out of range. The comparison is exact, so a limit has to be stored as that very number.
TEST(SplitCompareTest, FactorIsLimitedAndANaNIsIgnored) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double given, stored;
    } cases[] = {{0.99, 0.95}, {0, 0.05}, {0.3, 0.3}, {-inf, 0.05}, {inf, 0.95}, {0.05, 0.05}};
    for (const auto& c : cases) {
        Curtain t;
        t.core.setSplitFactor(c.given);
        EXPECT_EQ(t.core.splitFactor(), c.stored) << c.given;
    }
    Curtain t;
    t.core.setSplitFactor(0.3);
    // Taken after the valid factor is set, so the count shows that a NaN triggers no layout as
    // well as leaving 0.3 in place.
    const int layouts = t.core.layoutCount();
    t.core.setSplitFactor(std::nan(""));
    EXPECT_EQ(t.core.splitFactor(), 0.3);
    EXPECT_EQ(t.core.layoutCount(), layouts);
}

TEST(SplitCompareTest, LayoutPlacesWindowAndSeparatorOnTheSplitLine) {
    Curtain t;
    t.core.setBoundingRect(Rect(50, 20, 301, 260));
    t.core.setSplitFactor(0.25);
    // 50 + round(0.25 * 301) = 50 + 75
    EXPECT_EQ(t.core.splitX(), 125);
    EXPECT_EQ(t.core.clippingFrame(), Rect(0, 0, 125, 300));
    // The 4-pt separator is centred on the line here, 125 - 2 = 123; in compare mode 1 it starts
    // on the line instead.
    EXPECT_EQ(t.core.separatorFrame(), Rect(123, 0, 4, 300));
    EXPECT_EQ(t.core.compareFrame(), Rect(0, 0, 400, 300)) << "the compare view stays put";
    EXPECT_EQ(t.core.backgroundFrame(), Rect(0, 0, 400, 300));
    // With no drag under way the grab zone is 14 pt wide and centred on the line: 125 - 7 = 118,
    // up to 132.
    EXPECT_EQ(t.core.cursorForDraggingInSplitDragView(nullptr), Rect(118, 0, 14, 300));

    // The other side: the window runs from the line to the right edge, the compare view keeps its place.
    t.core.setCompareMode(1);
    EXPECT_EQ(t.core.clippingFrame(), Rect(125, 0, 275, 300));
    EXPECT_EQ(t.core.separatorFrame(), Rect(125, 0, 4, 300));
    // The compare frame is relative to the clipping window. The window now starts at 125, so -125
    // puts the picture back at 0 in the curtain.
    EXPECT_EQ(t.core.compareFrame(), Rect(-125, 0, 400, 300));
}

// A layout carries only the frames that changed, as optionals. The split line moves from 200 (half
// of 400) to 10 + 100 = 110, so the separator is present, while the background still fills the
// same bounds and is left out.
TEST(SplitCompareTest, OnlyChangedFramesAndRectanglesLayOut) {
    Curtain t;
    std::vector<SplitCompareCore::Layout> layouts;
    t.core.setLayoutHandler([&](const SplitCompareCore::Layout& l) { layouts.push_back(l); });
    t.core.setBoundingRect(Rect(10, 0, 200, 300), true);
    t.core.setBoundingRect(Rect(10, 0, 200, 300), true);
    ASSERT_EQ(layouts.size(), 1u) << "an equal rectangle changes nothing";
    EXPECT_TRUE(layouts[0].animateSeparator);
    EXPECT_FALSE(t.core.animateSeparator()) << "animation is for that layout only";
    EXPECT_TRUE(layouts[0].separator.has_value());
    EXPECT_FALSE(layouts[0].background.has_value()) << "the background did not move";
}

// With the line at 200 the grab zone begins at 193. The factor comes from the pointer's own x, not
// from its distance to the press: 300 / 400 = 0.75 although the press was at 193. Beyond the ends,
// 1000 gives 2.5 and is held to 0.95, and -50 is held to 0.05.
TEST(SplitCompareTest, DragFollowsTheBoundingRectangleAndStopsAtItsEnds) {
    Curtain t;  // no bounding rectangle: the full width
    ASSERT_FALSE(t.drag.mouseDown({192.9, 10})) << "outside the 14-pt zone the press goes on";
    EXPECT_TRUE(t.dragging.empty());
    ASSERT_TRUE(t.drag.mouseDown({193, 10}));
    struct Case {
        double x, factor;
    } cases[] = {{300, 0.75}, {1000, 0.95}, {-50, 0.05}, {100, 0.25}};
    for (const auto& c : cases) {
        t.drag.mouseDragged({c.x, 5});
        EXPECT_DOUBLE_EQ(t.core.splitFactor(), c.factor) << c.x;
    }
    EXPECT_EQ(t.drag.cursorRect({400, 300}), Rect(0, 0, 400, 300)) << "the whole view while dragging";
    EXPECT_TRUE(t.drag.mouseUp(1));
    EXPECT_EQ(t.dragging, (std::vector<bool>{true, false}));
    EXPECT_FALSE(t.drag.mouseDragged({300, 5})) << "no drag after the release";

    t.core.setBoundingRect(Rect(100, 0, 200, 300));
    t.drag.mouseDown({t.core.splitX(), 1});
    t.drag.mouseDragged({150, 1});
    // Measured within the bounding rectangle: (150 - 100) / 200 = 0.25. Measured across the whole
    // view it would be 0.375.
    EXPECT_DOUBLE_EQ(t.core.splitFactor(), 0.25);
}

// The second click's release puts the factor back to 0.5 and ends the tracker's drag, but sends no
// false. A dragging callback therefore can't count on true and false coming in pairs.
TEST(SplitCompareTest, DoubleClickResetsInPlaceOfEndingTheDrag) {
    Curtain t;
    t.core.setSplitFactor(0.8);
    ASSERT_TRUE(t.drag.mouseDown({t.core.splitX(), 1}));
    EXPECT_TRUE(t.drag.mouseUp(2));
    EXPECT_EQ(t.core.splitFactor(), 0.5);
    EXPECT_EQ(t.dragging, (std::vector<bool>{true})) << "no NO for the reset";
    EXPECT_FALSE(t.drag.dragging());
}

TEST(SplitCompareTest, CollapsedPictureIgnoresDrags) {
    // Zero width, as a bounding rectangle or as the view itself.
    for (Rect bounding : {Rect(30, 0, 0, 300), Rect()}) {
        Curtain t(bounding == Rect() ? 0 : 400, 300);
        t.core.setBoundingRect(bounding);
        // Goes straight to the core, past the tracker's grab zone. Dividing by the zero width
        // would give (20 - 30) / 0, minus infinity, or 20 / 0, plus infinity, and the limits would
        // turn these into 0.05 or 0.95; the factor has to stay at 0.5 instead.
        t.core.splitDragViewDidDrag(nullptr, {20, 10});
        EXPECT_EQ(t.core.splitFactor(), 0.5);
        EXPECT_FALSE(std::isnan(t.core.splitX()));
    }
}

// The view is made without a parent, so the caller has to hand it to an owner or delete it.
QWidget* solid(QColor color) {
    auto* v = new vx::ui::VXView;
    v->setBackgroundColor(color);
    return v;
}

TEST(SplitCompareTest, DrawnCurtainShowsBeforeLeftOfTheLineAndAfterRightOfIt) {
    VXSplitCompareView view;
    view.resize(400, 300);
    QWidget* after = solid(Qt::red);
    QWidget* before = solid(Qt::blue);
    view.setBackgroundView(after);
    view.setCompareView(before);
    view.setBoundingRect(Rect(100, 0, 200, 300));
    view.setSplitFactor(0.75);  // split x = 100 + 150 = 250
    const QImage shot = WidgetPixels::grab(&view);
    const QColor separator = QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f);
    EXPECT_EQ(WidgetPixels::at(shot, {10, 150}), QColor(Qt::blue));
    // The separator covers 248 to 252 around the line at 250. The samples at half points hit pixel
    // centres: 246.5 is just left of it, 248.5 on its 1-pt border, 249.5 and 250.5 inside, 253.5
    // just right of it.
    EXPECT_EQ(WidgetPixels::at(shot, {246.5, 150}), QColor(Qt::blue));
    EXPECT_EQ(WidgetPixels::at(shot, {248.5, 150}), QColor(Qt::black)) << "the separator's border";
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(shot, {249.5, 150}), separator));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(shot, {250.5, 150}), separator));
    EXPECT_EQ(WidgetPixels::at(shot, {253.5, 150}), QColor(Qt::red));
    EXPECT_EQ(WidgetPixels::at(shot, {390, 150}), QColor(Qt::red));

    // A replaced view is handed back to its owner.
    QWidget* other = solid(Qt::green);
    view.setCompareView(other);
    EXPECT_EQ(before->parentWidget(), nullptr);
    // The curtain has let go of this view and it has no parent, so nothing else would delete it.
    delete before;
}

TEST(SplitCompareTest, PressesOffTheLineGoOnAndADoubleClickCentresIt) {
    QWidget parent;
    int parentPresses = 0;
    // Counts presses that arrive at the curtain itself, on which it is installed, not at `parent`.
    // Qt passes a press that the drag view ignores up to its parent widget. Returning false lets
    // the event carry on as usual.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*n;
            return false;
        }
    } counter(&parentPresses);
    auto* view = new VXSplitCompareView(&parent);
    view->resize(400, 300);
    view->setCompareView(solid(Qt::blue));
    view->installEventFilter(&counter);
    std::vector<bool> dragging;
    view->setDraggingCallback([&](bool d) { dragging.push_back(d); });

    WidgetEvents::press(view->dragView(), {50, 100});
    WidgetEvents::release(view->dragView(), {50, 100});
    EXPECT_EQ(parentPresses, 1) << "the press went on to the curtain";
    EXPECT_TRUE(dragging.empty());

    WidgetEvents::press(view->dragView(), {200, 100});
    WidgetEvents::move(view->dragView(), {300, 100}, Qt::LeftButton);
    WidgetEvents::release(view->dragView(), {300, 100});
    EXPECT_DOUBLE_EQ(view->splitFactor(), 0.75);
    // 0.75 * 400 = 300, less half the separator's 4 pt.
    EXPECT_EQ(view->separatorView()->geometry(), QRect(298, 0, 4, 300));

    // Qt delivers a double click as press, release, double-click press, release, and this sequence
    // copies that. The first pair adds true and false without moving the line; the second adds
    // only true, because its release resets the factor.
    WidgetEvents::press(view->dragView(), {300, 100});
    WidgetEvents::release(view->dragView(), {300, 100});
    WidgetEvents::doubleClickPress(view->dragView(), {300, 100});
    WidgetEvents::release(view->dragView(), {300, 100});
    EXPECT_EQ(view->splitFactor(), 0.5);
    EXPECT_EQ(dragging, (std::vector<bool>{true, false, true, false, true}));
}

}  // namespace
