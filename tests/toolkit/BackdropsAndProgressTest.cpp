// Backgrounds, the overlay window's order of completion and undimming, and the
// progress indicators: fin steps, the pie, the image frames, the line.

#include "app/window/VXTopBarInterfaces.h"
#include "engine/VXProgress.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "ui/toolkit/progress/VXFinAnimation.h"
#include "ui/toolkit/progress/VXHorizontalProgressView.h"
#include "ui/toolkit/progress/VXLineProgressView.h"
#include "ui/toolkit/progress/VXProgressIndicator.h"
#include "ui/toolkit/progress/VXSpinner.h"
#include "ui/toolkit/windows/VXOverlayWindow.h"
#include "ui/toolkit/windows/VXTopBarView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetPixels;
using vx::test::WidgetTestEnvironment;

namespace {

// Mode 0 stretches the image over the bounds, 1 fits it inside, 2 fills the bounds, and an unknown
// mode such as 7 acts like 0. For 100 × 50 in 200 × 200, fitting scales by min(2, 4) = 2 to 200 ×
// 100, centred at y (200 - 100) / 2 = 50. Filling scales by 4 to 400 × 200 and overhangs equally
// at x (200 - 400) / 2 = -100.
TEST(BackgroundView, ContentModeRectangles) {
    const QSizeF image(100, 50), bounds(200, 200);
    EXPECT_EQ(VXBackgroundView::imageRect(image, bounds, 0), QRectF(0, 0, 200, 200));
    EXPECT_EQ(VXBackgroundView::imageRect(image, bounds, 1), QRectF(0, 50, 200, 100));
    EXPECT_EQ(VXBackgroundView::imageRect(image, bounds, 2), QRectF(-100, 0, 400, 200));
    EXPECT_EQ(VXBackgroundView::imageRect(image, bounds, 7), QRectF(0, 0, 200, 200));
}

TEST(BackgroundView, ColourWinsOverPatternAndTheSamePatternDoesNotRepaint) {
    WidgetTestEnvironment::skins()->setImage("back_grey", QSizeF(8, 8), Qt::green);
    VXBackgroundView v;
    v.resize(40, 40);
    v.setPatternImageName("back_grey");
    EXPECT_EQ(WidgetPixels::at(&v, QPointF(5, 5)), QColor(Qt::green));
    v.setBackgroundFill(Qt::blue);
    EXPECT_EQ(WidgetPixels::at(&v, QPointF(5, 5)), QColor(Qt::blue));

    v.show();
    WidgetTestEnvironment::runEventLoopFor(20);
    // Handing back the view's own name object, not merely equal text, is what counts as the same
    // pattern.
    const auto name = v.patternImageName();
    // Read only after the event loop has run, so that the paint caused by show() is already
    // counted.
    const int before = v.paintCount();
    v.setPatternImageName(name);
    // Repaints are delivered by the event loop; without this run an unchanged count would prove
    // nothing.
    WidgetTestEnvironment::runEventLoopFor(20);
    EXPECT_EQ(v.paintCount(), before);
    v.setPatternImageName("back_grey");  // equal text, another object
    WidgetTestEnvironment::runEventLoopUntil([&] { return v.paintCount() > before; });
    EXPECT_GT(v.paintCount(), before);
}

TEST(BackgroundView, SelectionFrameAndImage) {
    WidgetTestEnvironment::skins()->setImage("pic", QSizeF(100, 50), Qt::red);
    VXBackgroundView v;
    v.resize(200, 200);
    v.setDrawsSelectionFrame(true);
    v.setBackgroundImageName("pic");
    v.setContentMode(1);
    const QImage img = WidgetPixels::grab(&v);
    EXPECT_EQ(WidgetPixels::at(img, QPointF(0, 30)), VXBackgroundView::selectionFrameColor());  // the image covers it at y 50..150
    EXPECT_EQ(WidgetPixels::at(img, QPointF(100, 100)), QColor(Qt::red));
    // Inside the frame but above or below the fitted image: the frame is a border only and leaves
    // its interior transparent.
    EXPECT_EQ(WidgetPixels::at(img, QPointF(100, 40)).alpha(), 0);
}

TEST(BackgroundView, ControlClickOpensTheContextMenuAndPlainClicksMoveOnlyWhenAllowed) {
    // Counts the context menu events that reach the view and accepts them, so no real menu is
    // needed.
    class Probe : public VXBackgroundView {
    public:
        int menus = 0;
        void contextMenuEvent(QContextMenuEvent* e) override {
            ++menus;
            e->accept();
        }
    } v;
    v.resize(50, 50);
    EXPECT_EQ(v.pressFor(Qt::NoModifier), VXBackgroundView::Press::Swallow);
    v.setCanMoveWindow(true);
    EXPECT_EQ(v.pressFor(Qt::NoModifier), VXBackgroundView::Press::MoveWindow);
    // Control takes precedence: the view may move its window here, yet the press still asks for
    // the menu.
    EXPECT_EQ(v.pressFor(Qt::ControlModifier), VXBackgroundView::Press::ContextMenu);
    // The checks above only ask for the decision; this sends a real press through the view's event
    // handling.
    WidgetEvents::press(&v, QPointF(10, 10), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(v.menus, 1);
}

TEST(TopBarView, LoadsTheFirstTopBarOfItsInterface) {
    auto& registry = InterfaceRegistry::shared();
    // Without the programs' own files (start-up registered them; they come back below).
    registry.unregisterInterface(VXTopBarView::kInterfaceName);
    registry.unregisterInterface(VXTopBarView::kExtensionInterfaceName);
    // With neither interface registered the lookup gives null rather than failing.
    EXPECT_EQ(VXTopBarView::topBarViewWithOwner(nullptr), nullptr);
    // The background comes first in the list, so the lookup has to pass over objects of other
    // types to find the top bar.
    registry.registerInterface(VXTopBarView::kInterfaceName, [](QObject*) {
        return std::vector<QObject*>{new VXBackgroundView, new VXTopBarView};
    });
    EXPECT_NE(VXTopBarView::topBarViewWithOwner(nullptr), nullptr);
    // The second argument selects the extension interface, which is still unregistered, and there
    // is no fallback to the ordinary one.
    EXPECT_EQ(VXTopBarView::topBarViewWithOwner(nullptr, true), nullptr);
    // The registry is shared by the whole process; later tests need the real interfaces back.
    VXTopBarInterfaces::registerInterfaces(registry);
}

TEST(OverlayWindow, CompletionRunsBeforeTheParentIsUndimmed) {
    auto& registry = InterfaceRegistry::shared();
    registry.registerInterface("TestOverlay", [](QObject*) {
        auto* w = new VXOverlayWindow;
        w->resize(100, 60);
        return std::vector<QObject*>{w};
    });
    QWidget parent;
    parent.setGeometry(100, 100, 301, 200);
    parent.show();
    std::vector<std::string> order;
    // showInWindow returns only after the overlay has closed, so the close has to be scheduled
    // before the call and runs from the event loop inside it.
    QTimer::singleShot(10, [&] {
        // The registered factory creates the window and the test holds no pointer to it, so it is
        // found among the top-level widgets by type and running state.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* o = dynamic_cast<VXOverlayWindow*>(w); o && o->isRunning()) {
                order.push_back(VXTopBarLessWindow::isDimmed(&parent) ? "dimmed" : "clear");
                o->close();
            }
    });
    const int code = VXOverlayWindow::showInWindow("TestOverlay", &parent, [&] {
        order.push_back(VXTopBarLessWindow::isDimmed(&parent) ? "completion while dimmed" : "completion after undim");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"dimmed", "completion while dimmed"}));
    EXPECT_FALSE(VXTopBarLessWindow::isDimmed(&parent));
    // A name without a registered interface yields -1, distinct from the 0 of an overlay that ran
    // and was closed.
    EXPECT_EQ(VXOverlayWindow::showInWindow("NoSuchOverlay", &parent), -1);
    // The odd width shows the rounding: x is 100 + (301 - 100) / 2 = 200.5, taken up to 201, while
    // y is 100 + (200 - 60) / 2 = 170.
    EXPECT_EQ(VXOverlayWindow::centredOrigin(QRect(100, 100, 301, 200), QSize(100, 60)), QPoint(201, 170));
    registry.unregisterInterface("TestOverlay");
}

TEST(FinAnimation, StepsRunBackwardsAndFadeToTheFloor) {
    VXFinAnimation fins;
    fins.start();
    // The first step lights fin 0; each later one moves the head back by one, wrapping from 0 to
    // 11.
    const int heads[] = {0, 11, 10, 9};
    for (int head : heads) {
        fins.step(true);
        EXPECT_EQ(fins.position(), head);
        EXPECT_EQ(fins.alphas()[size_t(head)], 1.0);
    }
    // Fin 0 was lit on the first step and faded by 0.85 on each of the three that followed, to
    // about 0.614.
    EXPECT_NEAR(fins.alphas()[0], std::pow(0.85, 3), 1e-12);
    EXPECT_EQ(fins.alphas()[5], 0.15);  // never lit: the floor
    // Forty more steps take the head round the twelve fins more than three times, so fading and
    // relighting both happen under the floor check.
    for (int i = 0; i < 40; ++i) fins.step(true);
    for (double a : fins.alphas()) EXPECT_GE(a, 0.15);
    VXFinAnimation hidden;
    hidden.start();
    // With false the unlit fins go down to 0.01 instead of the usual floor of 0.15.
    hidden.step(false);
    EXPECT_EQ(hidden.alphas()[3], 0.01);
}

TEST(ProgressIndicator, DeterminateAndWindowRules) {
    VXProgressIndicator p;
    p.resize(40, 40);
    p.setIndeterminate(false);
    p.startAnimation();
    // Starting has no effect on a determinate indicator.
    EXPECT_FALSE(p.isAnimating());

    p.setIndeterminate(true);
    p.startAnimation();
    EXPECT_TRUE(p.isAnimating());
    EXPECT_FALSE(p.timerRunning());  // not in a shown window yet
    QWidget window;
    window.resize(100, 100);
    p.setParent(&window);
    window.show();
    p.show();
    // The animation requested earlier gets its timer once the indicator is in a shown window; no
    // second start is needed.
    EXPECT_TRUE(p.timerRunning());
    p.setParent(nullptr);
    // Leaving the window ends the animation itself, not just the timer, which is why it is started
    // again below.
    EXPECT_FALSE(p.isAnimating());

    p.setParent(&window);
    // QWidget::setParent hides the widget, so it must be shown again after each move.
    p.show();
    p.startAnimation();
    // Setting a value switches to determinate and stops the running animation; 25 is a quarter of
    // the full circle.
    p.setDoubleValue(25);
    EXPECT_FALSE(p.isAnimating());
    EXPECT_FALSE(p.isIndeterminate());
    p.setColor(Qt::black);
    const QImage img = WidgetPixels::grab(&p);
    // The pie covers 12 to 3 o'clock: up-right is filled, the other quarters are not.
    EXPECT_EQ(WidgetPixels::at(img, QPointF(26, 26)), QColor(Qt::black));
    // The centre is (20, 20) and y points up, so these three points lie up-left, down-right and
    // down-left.
    EXPECT_EQ(WidgetPixels::at(img, QPointF(14, 26)).alpha(), 0);
    EXPECT_EQ(WidgetPixels::at(img, QPointF(26, 14)).alpha(), 0);
    EXPECT_EQ(WidgetPixels::at(img, QPointF(14, 14)).alpha(), 0);
    // The window is declared after the indicator and so is destroyed first. Were it still the
    // parent, it would delete this stack object as its child.
    p.setParent(nullptr);
}

TEST(ProgressIndicator, StoppedLookAndHiddenWhenStopped) {
    QWidget window;
    window.resize(60, 60);
    // On the heap because the window, as its parent, deletes it.
    auto* p = new VXProgressIndicator(&window);
    p->resize(48, 48);
    window.show();
    // Twelve dim fins: the top fin (model y up) is foreground at alpha 0.15.
    const QColor top = WidgetPixels::at(p, QPointF(24, 24 + 48 * 0.33));
    EXPECT_NEAR(top.alphaF(), 0.15, 0.02);
    // Applies at once to an indicator that is already stopped; from here on visibility follows
    // start and stop.
    p->setDisplayedWhenStopped(false);
    EXPECT_FALSE(p->isVisible());
    p->startAnimation();
    EXPECT_TRUE(p->isVisible());
    p->stopAnimation();
    EXPECT_FALSE(p->isVisible());
}

TEST(ProgressIndicator, RecolouringKeepsEachFinsAlphaAndTheHead) {
    VXProgressIndicator p;
    p.resize(48, 48);
    EXPECT_FALSE(p.finColors().front().isValid()) << "no colours before the first step";
    p.startAnimation();
    // Frames are stepped by hand. Outside a shown window the timer does not run, so exactly three
    // steps happen.
    for (int i = 0; i < 3; ++i) p.updateFrame();  // heads 0, 11, 10
    ASSERT_EQ(p.fins().position(), 10);
    // A copy, since the later checks compare against the alphas as they were before any
    // recolouring.
    const std::vector<double> alphas = p.fins().alphas();

    // A half-transparent red: every fin takes its hue and keeps the alpha it had.
    QColor red(255, 0, 0);
    // The foreground's own alpha differs from the fins' alphas, so the checks below would notice
    // if recolouring applied it.
    red.setAlphaF(0.5);
    p.setColor(red);
    for (int i = 0; i < 12; ++i) {
        const QColor c = p.finColors()[size_t(i)];
        // QColor::rgb() reports an opaque value whatever the alpha, so this compares hue alone;
        // the next check covers alpha within one 8-bit level.
        EXPECT_EQ(c.rgb(), QColor(Qt::red).rgb()) << i;
        EXPECT_NEAR(c.alphaF(), alphas[size_t(i)], 1.0 / 255) << i;
    }
    EXPECT_NEAR(p.finColors()[10].alphaF(), 1.0, 1e-6) << "the head keeps its own alpha";
    // Lit on the first of three steps, fin 0 has faded twice: 0.85 × 0.85 = 0.7225.
    EXPECT_NEAR(p.finColors()[0].alphaF(), 0.85 * 0.85, 1.0 / 255);
    EXPECT_NEAR(p.finColors()[5].alphaF(), 0.15, 1.0 / 255) << "an unlit fin sits at the floor";

    // Generating the colours again recolours in the foreground colour; the head
    // and the alphas stay, whatever position is named.
    p.setColor(Qt::blue);
    // 4 is deliberately not the head: if the argument moved it, position() would no longer be 10.
    p.generateFinColorsStartAtPosition(4);
    EXPECT_EQ(p.fins().position(), 10);
    EXPECT_EQ(p.fins().alphas(), alphas);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p.finColors()[size_t(i)].rgb(), QColor(Qt::blue).rgb()) << i;
        EXPECT_NEAR(p.finColors()[size_t(i)].alphaF(), alphas[size_t(i)], 1.0 / 255) << i;
    }
    // The next step lights fin 9 at the foreground's own alpha.
    QColor green(0, 255, 0);
    green.setAlphaF(0.5);
    p.setColor(green);
    p.updateFrame();
    EXPECT_EQ(p.fins().position(), 9);
    // Recolouring left the old head at 1.0, but a fin lit by a step takes the foreground's alpha,
    // here 0.5.
    EXPECT_NEAR(p.finColors()[9].alphaF(), 0.5, 1.0 / 255);
    EXPECT_EQ(p.finColors()[9].rgb(), QColor(0, 255, 0).rgb());
}

TEST(ProgressIndicator, TheHeadIsDrawnInItsFinColourAndStyleChangesNothing) {
    QWidget window;
    window.resize(60, 60);
    auto* p = new VXProgressIndicator(&window);
    p->resize(48, 48);
    window.show();
    p->startAnimation();
    p->updateFrame();  // fin 0, the top one in model space, is the head
    p->setColor(Qt::red);
    p->generateFinColorsStartAtPosition(0);
    // Fin 0 points up (model y up), fin 6 down at the floor's alpha.
    EXPECT_EQ(WidgetPixels::at(p, QPointF(24, 24 + 48 * 0.33)), QColor(Qt::red));
    const QColor bottom = WidgetPixels::at(p, QPointF(24, 24 - 48 * 0.33));
    EXPECT_NEAR(bottom.alphaF(), 0.15, 0.02);
    // At alpha 0.15 only about 38 of 255 levels remain, so one level of premultiplied red is worth
    // nearly 7 units; hence the wide margin.
    EXPECT_NEAR(bottom.red(), 255, 20);
    EXPECT_EQ(bottom.blue(), 0);

    const std::vector<QColor> colours = p->finColors();
    // Each style is accepted without disturbing animation, visibility or colours, so the same
    // snapshot holds on every pass.
    for (int style : {0, 1, 7}) {
        p->setStyle(style);
        EXPECT_TRUE(p->isAnimating());
        EXPECT_TRUE(p->isIndeterminate());
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(p->finColors(), colours);
        EXPECT_EQ(p->color(), QColor(Qt::red));
    }
    p->stopAnimation();
}

TEST(ImageSequences, FramesNamesAndTiming) {
    EXPECT_EQ(VXSpinner::frames().front(), "spinner00");
    EXPECT_EQ(VXSpinner::frames()[10], "spinner10");
    EXPECT_EQ(VXSpinner::frames().size(), 12u);
    EXPECT_EQ(VXHorizontalProgressView::frames().back(), "horizontal_progress_view_05");
    VXSpinner s;
    // Twelve frames share one second: 999 × 12 / 1000 gives frame 11, and at 1000 ms the sequence
    // starts over.
    EXPECT_EQ(s.frameAt(0), 0);
    EXPECT_EQ(s.frameAt(999), 11);
    EXPECT_EQ(s.frameAt(1000), 0);
    VXHorizontalProgressView h;
    // The spinner would be at frame 3 by 250 ms; this sequence has its own, slower frame rate.
    EXPECT_EQ(h.frameAt(250), 2);

    auto skins = WidgetTestEnvironment::skins();
    // Frame 3 is the one expected below; the blue frame 11 makes a wrong choice visible as a
    // colour.
    skins->setImage("spinner03", QSizeF(16, 16), Qt::red);
    skins->setImage("spinner11", QSizeF(16, 16), Qt::blue);
    s.resize(31, 31);
    // Centring 16 in 31 leaves (31 - 16) / 2 = 7.5, and the origin is rounded up to the whole
    // pixel 8.
    EXPECT_EQ(s.frameRect(), QRectF(8, 8, 16, 16));
    // 3 × 1000 / 12 is 250 ms, exactly where frame 3 begins; one more millisecond keeps the time
    // clear of that boundary.
    s.setCurrentTime(3 * 1000 / 12 + 1);
    EXPECT_EQ(WidgetPixels::at(&s, QPointF(15, 15)), QColor(Qt::red));
    EXPECT_EQ(WidgetPixels::at(&s, QPointF(2, 2)).alpha(), 0);
}

TEST(LineProgressView, DrawsTheClampedFraction) {
    struct Case {
        double progress;
        double drawn;
    } cases[] = {{0.25, 0.25}, {1.5, 1.0}, {-0.2, 0.0}, {std::numeric_limits<double>::infinity(), 1.0},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    // Values outside 0 to 1 are clamped, and NaN, which fails every ordering comparison, counts as
    // a full line.
    for (const Case& c : cases) EXPECT_EQ(VXLineProgressView::drawnFraction(c.progress), c.drawn) << c.progress;

    VXLineProgressView v;
    v.resize(100, 2);
    v.setProgress(1.5);
    QImage img = WidgetPixels::grab(&v);
    // Column 99 is the last of 100, so colour there means the line spans the full width.
    EXPECT_EQ(WidgetPixels::at(img, QPointF(99, 1)), QColor(255, 197, 73));
    v.setProgress(-0.2);
    img = WidgetPixels::grab(&v);
    // An empty line paints nothing, not even in its first column.
    EXPECT_EQ(WidgetPixels::at(img, QPointF(0, 1)).alpha(), 0);
}

TEST(LineProgressView, NotANumberRepaintsOnce) {
    VXLineProgressView v;
    v.resize(100, 2);
    v.show();
    WidgetTestEnvironment::runEventLoopFor(20);
    auto bar = v.progressBar();
    bar->setProgress(std::numeric_limits<double>::quiet_NaN());
    WidgetTestEnvironment::runEventLoopFor(20);
    const int painted = v.paintCount();
    // NaN is unequal to itself, so a plain "has it changed" comparison would schedule a repaint
    // for every such call.
    bar->setProgress(std::numeric_limits<double>::quiet_NaN());
    WidgetTestEnvironment::runEventLoopFor(20);
    EXPECT_EQ(v.paintCount(), painted);
    EXPECT_EQ(WidgetPixels::at(&v, QPointF(99, 1)), QColor(255, 197, 73));
}

}  // namespace

namespace {

TEST(LineProgressView, ServesAsTheEnginesBackgroundProgressBar) {
    auto v = std::make_unique<VXLineProgressView>();
    VXProgress::registerBackgroundProgressBar(v->progressBar());
    VXProgress::beginBackgroundProgress();
    v->setProgress(0.6);
    VXProgress::endBackgroundProgress();  // the engine resets the registered bar
    EXPECT_EQ(v->progress(), 0.0);
    // Destroys the view while its bar is still registered; the engine's next begin and end must
    // cope with that.
    v.reset();
    VXProgress::beginBackgroundProgress();
    VXProgress::endBackgroundProgress();  // the view has gone: nothing to reach, nothing breaks
    // The registration is static state of the engine, so it is cleared for the tests that follow.
    VXProgress::registerBackgroundProgressBar(nullptr);
}

}  // namespace
