// The view base and its helpers: model geometry, layer style and alpha in
// pixels, three-part skins, click counts, cursor rectangles, event monitors.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/CursorRects.h"
#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetPixels;
using vx::test::WidgetTestEnvironment;

// Exercises the view base and its helpers, mostly through real widgets and synthetic mouse events.
// Views are placed in model space, where y counts from the bottom, and are then checked as Qt
// geometry and as grabbed pixels. The helper tests feed presses, rectangles or events in a set
// order, because the expected result depends on what came before. Layout and event monitoring also
// depend on time: a layout pass waits for the event loop, and a monitor works only while its
// object lives.
TEST(VXView, FramesAreInModelSpaceWithYUp) {
    VXView parent;
    parent.resize(200, 100);
    auto* child = new VXView(&parent);
    child->setModelFrame(QRectF(10, 20, 50, 30));
    EXPECT_EQ(child->geometry(), QRect(10, 50, 50, 30));  // 100 − 20 − 30 from the top
    EXPECT_EQ(child->modelFrame(), QRectF(10, 20, 50, 30));
    // The flip uses the child's own height: Qt's top edge, y 0, is model y 30. The rectangle below
    // turns over the same way, 30 − 0 − 10 = 20.
    EXPECT_EQ(child->modelPointFromQt(QPointF(5, 0)), QPointF(5, 30));
    EXPECT_EQ(child->qtRectFromModel(QRectF(0, 0, 50, 10)), QRectF(0, 20, 50, 10));
}

TEST(VXView, LayerStyleAndAlphaPaint) {
    VXView parent;
    parent.resize(100, 60);
    parent.setBackgroundColor(Qt::white);
    auto* box = new VXView(&parent);
    box->setModelFrame(QRectF(0, 0, 50, 30));  // the lower left quarter
    box->setBackgroundColor(QColor(255, 0, 0));
    box->setBorder(QColor(0, 0, 255), 2);
    QImage image = WidgetPixels::grab(&parent);
    // Sample points are in model space too. With y counted from the top, (25, 15) would miss the
    // box and hit white.
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {25, 15}), QColor(255, 0, 0)));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {25, 0.5}), QColor(0, 0, 255)));  // border inside the bounds
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {75, 45}), QColor(255, 255, 255)));

    // Alpha multiplies along the parents: half of a half over white.
    parent.setAlphaValue(1.0);
    // The border goes first, so that only the fill takes part in the blend.
    box->setBorder(QColor(), 0);
    box->setAlphaValue(0.5);
    EXPECT_DOUBLE_EQ(box->effectiveAlpha(), 0.5);
    image = WidgetPixels::grab(&parent);
    // Alpha 1.0 × 0.5 leaves half red over white: green and blue become 255 × 0.5 = 127.5, and the
    // tolerance of 3 covers the rounding.
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {25, 15}), QColor(255, 127, 127), 3));

    // Layout requests are coalesced into one pass in a later turn.
    struct Counting : VXView {
        int passes = 0;
        void layoutSubviews() override { ++passes; }
    } counting;
    counting.resize(10, 10);
    // The resize may already have caused a pass, so the count is taken relative to this point.
    const int afterResize = counting.passes;
    counting.setNeedsLayout();
    counting.setNeedsLayout();
    // Neither request lays out at once; code that needs the new layout immediately can't rely on
    // setNeedsLayout() alone.
    EXPECT_EQ(counting.passes, afterResize);
    WidgetTestEnvironment::runEventLoopFor(10);
    EXPECT_EQ(counting.passes, afterResize + 1);
}

TEST(ThreePartDrawing, CapsKeepTheirWidthAndTheCentreStretches) {
    auto skins = WidgetTestEnvironment::skins();
    skins->setImage("button_left", QSizeF(4, 10), Qt::red);
    skins->setImage("button_center", QSizeF(1, 10), Qt::green);
    skins->setImage("button_right", QSizeF(6, 10), Qt::blue);
    QImage canvas(40, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter must end with this block: a second one is opened on the same canvas further
        // down, and a paint device takes one painter at a time.
        QPainter p(&canvas);
        ThreePartDrawing::drawNamed(p, QRectF(0, 0, 40, 10), "button");
    }
    // The left cap covers x 0 to 3 and the right cap 34 to 39. The one-point centre stretches over
    // the 30 points between, so these four samples sit on both sides of each seam.
    EXPECT_EQ(canvas.pixelColor(3, 5), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(4, 5), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(33, 5), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(34, 5), QColor(Qt::blue));
    EXPECT_TRUE(ThreePartDrawing::hasPieces("button"));
    EXPECT_FALSE(ThreePartDrawing::hasPieces("button", true));  // no "_on" pieces

    // A missing centre leaves its part empty; the caps still draw.
    skins->remove("button_center");
    // Without clearing, green from the first drawing would still fill the centre and hide that
    // nothing was drawn there.
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        ThreePartDrawing::drawNamed(p, QRectF(0, 0, 40, 10), "button");
    }
    EXPECT_EQ(canvas.pixelColor(20, 5).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(0, 5), QColor(Qt::red));
}

TEST(ClickCounter, CountsQuickPressesAndStartsOverAfterAPause) {
    ClickCounter counter;
    const QPointF at(10, 10);
    EXPECT_EQ(counter.press(Qt::LeftButton, 1000, at, false), 1);
    EXPECT_EQ(counter.press(Qt::LeftButton, 1100, at, true), 2);   // Qt's double click
    EXPECT_EQ(counter.press(Qt::LeftButton, 1200, at, false), 3);  // a third quick press
    EXPECT_EQ(counter.clickCount(), 3);                            // what the release reports
    EXPECT_EQ(counter.press(Qt::LeftButton, 5000, at, false), 1);  // after a pause
    // Only 50 after the previous press and at the same place, so the button alone starts the count
    // over.
    EXPECT_EQ(counter.press(Qt::RightButton, 5050, at, false), 1); // another button
    // Here button and timing both match the previous press, so the distance of 50 alone starts it
    // over.
    EXPECT_EQ(counter.press(Qt::RightButton, 5100, at + QPointF(50, 0), false), 1);  // far away
}

TEST(CursorRects, TheLastRectangleAddedWins) {
    CursorRects rects;
    rects.add(QRectF(0, 0, 100, 20), QCursor(Qt::SizeHorCursor));
    // This one lies inside the first, so x 55 is in both and the order of adding decides. Add the
    // general rectangle first and the special one after it.
    rects.add(QRectF(50, 0, 10, 20), QCursor(Qt::PointingHandCursor));
    EXPECT_EQ(rects.cursorAt({10, 10})->shape(), Qt::SizeHorCursor);
    EXPECT_EQ(rects.cursorAt({55, 10})->shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(rects.cursorAt({100, 10}).has_value());  // the far edge is outside
    QWidget window;
    QWidget& w = *new QWidget(&window);
    rects.apply(w, {55, 10});
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    // A point in no rectangle removes the widget's own cursor instead of leaving the last one set,
    // so Qt shows the parent's again.
    rects.apply(w, {150, 10});
    EXPECT_FALSE(w.testAttribute(Qt::WA_SetCursor));
}

TEST(LocalEventMonitor, SeesEachEventOnceAndMaySwallowIt) {
    QWidget parent;
    parent.resize(100, 100);
    auto* child = new QWidget(&parent);  // ignores presses, so they propagate to the parent
    child->setGeometry(0, 0, 50, 50);

    // Both are declared outside the block because the handler captures them by reference, and seen
    // is read again after the monitor is gone.
    std::vector<int> seen;
    bool swallow = false;
    {
        // The mask 70 is 64 + 4 + 2, three bits, and three kinds of event come through below.
        // Returning true lets the event go on to its widget; false swallows it.
        LocalEventMonitor monitor(70, [&](QObject*, QEvent* e) {
            seen.push_back(LocalEventMonitor::eventTypeOf(e));
            return !swallow;
        });
        WidgetEvents::press(child, {10, 10});
        WidgetEvents::move(child, {12, 10}, Qt::LeftButton);
        WidgetEvents::release(child, {12, 10});
        WidgetEvents::move(child, {13, 10});          // a plain move is not in mask 70
        WidgetEvents::press(child, {10, 10}, Qt::RightButton);  // nor a right press
        // One entry each, although the child ignores the press and Qt offers it to the parent as
        // well.
        EXPECT_EQ(seen, (std::vector<int>{LocalEventMonitor::LeftMouseDown, LocalEventMonitor::LeftMouseDragged,
                                          LocalEventMonitor::LeftMouseUp}));

        struct Recorder : QWidget {
            int presses = 0;
            void mousePressEvent(QMouseEvent*) override { ++presses; }
        } target;
        target.resize(10, 10);
        swallow = true;
        // The handler still records a swallowed press, but the widget never gets it: the monitor
        // runs before delivery.
        WidgetEvents::press(&target, {5, 5});
        EXPECT_EQ(target.presses, 0);
        swallow = false;
        WidgetEvents::press(&target, {5, 5});
        EXPECT_EQ(target.presses, 1);
        EXPECT_GE(LocalEventMonitor::activeCount(), 1);
    }
    // The size is taken afresh, because the two presses on the target were recorded too.
    const std::size_t before = seen.size();
    WidgetEvents::press(child, {10, 10});
    EXPECT_EQ(seen.size(), before);  // removed with its object
}
