// The brush bar on a real layer stack: the size and softness steps, what
// reaches the active layer's mask and when, the gradient callbacks and the
// angle shown, the mask commands, the cursors, the zoom and the layout.

#include "panels/PanelTestSupport.h"

#include "engine/VXMask.h"
#include "ui/canvas/VXImageViewDelegate.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/infobar/VXInfoBarSizeControlView.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderModel.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

using namespace vx::ui;

namespace {

constexpr double kPi = std::numbers::pi;

// Fixture for the brush bar tests: a stack of two layers with a bar attached to it. What the bar
// reports through its callback is recorded in calls, so a test can compare codes, values and order
// in one go.
class BrushBar : public panels_test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        stack = makeStack(2);
        bar = std::make_unique<VXBrushControlController>();
        bar->setLayerController(stack);
        bar->view();
        // The callback is installed last, so reports made while the bar is being set up are not
        // recorded and calls starts out empty.
        bar->setCallback([this](VXBrushControlController::CallbackCode code, double value) {
            calls.emplace_back(int(code), value);
        });
    }
    void TearDown() override {
        // The bar goes first, while the stack, the recorded calls and the base fixture it works
        // with are all still there; its callback points into this object.
        bar.reset();
        PanelFixture::TearDown();
    }
    // Index 0 is the layer the bar works on at the start of a test, index 1 the other one. The
    // index is not checked.
    std::shared_ptr<VXMask> mask(int i) { return stack->layers()[std::size_t(i)]->mask(); }

    std::shared_ptr<VXLayerController> stack;
    std::unique_ptr<VXBrushControlController> bar;
    std::vector<std::pair<int, double>> calls;
};

}  // namespace

TEST_F(BrushBar, SizeAndSoftnessStepsAreClampedAndReachTheMask) {
    using Step = void (VXBrushControlController::*)();
    // One case runs the same step several times from a start value; expected holds the value after
    // each run. A repeated last value shows that a further step at the limit changes nothing.
    struct Case {
        int start;
        Step step;
        std::vector<int> expected;
    } sizeCases[] = {
        {395, &VXBrushControlController::increaseRadius, {400, 400}},
        {15, &VXBrushControlController::decreaseRadius, {10, 10}},
        {250, &VXBrushControlController::increaseRadius, {261, 272}},
        {250, &VXBrushControlController::decreaseRadius, {238, 226}},
    };
    // The limits are 10 and 400: from 395 one step up stops at 400, from 15 one step down stops at
    // 10. The size is a diameter and the mask stores a radius, so 261 on the bar becomes 130.5 in
    // the mask.
    for (const Case& c : sizeCases) {
        bar->setBrushSize(c.start);
        for (int expected : c.expected) {
            (bar.get()->*c.step)();
            EXPECT_EQ(bar->brushSize(), expected) << "from " << c.start;
            EXPECT_EQ(bar->radiusControl()->value(), expected);
            EXPECT_DOUBLE_EQ(mask(0)->brushRadius(), expected * 0.5);
        }
    }
    // "Increase" makes the brush harder: the value goes down.
    Case softnessCases[] = {
        {5, &VXBrushControlController::increaseSoftness, {0, 0}},
        {95, &VXBrushControlController::decreaseSoftness, {100, 100}},
        {50, &VXBrushControlController::increaseSoftness, {40, 30}},
    };
    // Softness moves in tens between 0 and 100, so 5 stops at 0 and 95 at 100. The bar counts in
    // percent and the mask in fractions: 40 is stored as 0.4.
    for (const Case& c : softnessCases) {
        bar->setSoftness(c.start);
        for (int expected : c.expected) {
            (bar.get()->*c.step)();
            EXPECT_EQ(bar->softness(), expected) << "from " << c.start;
            EXPECT_DOUBLE_EQ(mask(0)->softness(), expected / 100.0);
        }
    }
}

TEST_F(BrushBar, ControlValuesLandInTheActiveMask) {
    int cursorPosts = 0;
    // Counts the cursor notifications. The five setters below post one each, and switching the
    // erase flag makes the sixth.
    auto token = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        VXCursorDidChangeNotification, nullptr, [&](const vx::Notification&) { ++cursorPosts; }));
    auto m = mask(0);
    bar->setBrushSize(120);
    bar->setOpacity(40);
    bar->setSoftness(30);
    bar->setPenAdjustOpacity(true);
    bar->setPenAdjustRadius(true);
    EXPECT_DOUBLE_EQ(m->brushRadius(), 60);
    EXPECT_DOUBLE_EQ(m->opacity(), 0.4);
    EXPECT_DOUBLE_EQ(m->softness(), 0.3);
    EXPECT_TRUE(m->penAdjustOpacity());
    EXPECT_TRUE(m->penAdjustRadius());
    EXPECT_FALSE(m->eraseMode()) << "the value setters leave the erase flag alone";
    EXPECT_EQ(cursorPosts, 5);

    bar->setEraseMaskEnabled(true);
    EXPECT_TRUE(m->eraseMode());
    EXPECT_EQ(cursorPosts, 6);

    // A user change of a control reads its value (the label's whole number).
    bar->opacityControl()->setValue(73.9);
    // Setting the control does not reach the mask by itself; sliderChanged carries the value over.
    // The fraction is cut off and not rounded, so 73.9 becomes 73 and the mask gets 0.73.
    bar->sliderChanged(bar->opacityControl());
    EXPECT_EQ(bar->opacity(), 73);
    EXPECT_DOUBLE_EQ(m->opacity(), 0.73);
    EXPECT_EQ(bar->brushImageName(), "br_preset_8");
}

TEST_F(BrushBar, SwitchingLayersCarriesTheBrushOverAndTheFirstActivationReadsTheMask) {
    bar->setBrushSize(90);
    bar->setOpacity(60);
    bar->setSoftness(20);
    bar->setPenAdjustRadius(true);
    bar->setEraseMaskEnabled(true);
    auto upper = mask(1);
    ASSERT_TRUE(upper);
    // The second mask starts without the erase flag, so finding it set after the switch proves
    // that the bar pushed it.
    EXPECT_FALSE(upper->eraseMode());
    // Going from one layer directly to another, the bar's values win and are written into the new
    // mask: size 90 becomes radius 45, opacity 60 becomes 0.6.
    VXLayerCoordinator::activateLayer(stack->layers()[1]);
    EXPECT_EQ(bar->brushSize(), 90) << "the bar keeps its values";
    EXPECT_DOUBLE_EQ(upper->brushRadius(), 45);
    EXPECT_DOUBLE_EQ(upper->opacity(), 0.6);
    EXPECT_DOUBLE_EQ(upper->softness(), 0.2);
    EXPECT_TRUE(upper->eraseMode());
    EXPECT_TRUE(upper->penAdjustRadius());

    // No previous layer: the controls first take the new layer's mask values.
    VXLayerCoordinator::activateLayer(nullptr);
    auto lower = mask(0);
    // Written while no layer is active, and different from the bar's 90, 60 and 20, so the result
    // shows which side was copied. Here the mask wins: radius 33 gives size 66, and 0.25 gives 25.
    lower->setBrushRadius(33);
    lower->setOpacity(0.25);
    lower->setSoftness(0.75);
    VXLayerCoordinator::activateLayer(stack->layers()[0]);
    EXPECT_EQ(bar->brushSize(), 66);
    EXPECT_EQ(bar->opacity(), 25);
    EXPECT_EQ(bar->softness(), 75);
    EXPECT_EQ(bar->radiusControl()->value(), 66);
    EXPECT_TRUE(lower->eraseMode()) << "and the erase flag is pushed with the rest";
}

TEST_F(BrushBar, ANewImageReadsTheMaskAndStartsTheGradientOver) {
    // Gradient opacity and tilt are moved off their starting values first, otherwise the check
    // that a new image resets them would prove nothing.
    bar->setGradientOpacity(0.3);
    bar->setTiltInRadians(1.0);
    auto m = mask(0);
    m->setBrushRadius(100);
    m->setOpacity(0.5);
    m->setSoftness(0.1);
    // Posted by hand in the stack's name, which stands for loading an image. The brush values are
    // read from the mask, while the gradient goes back to full opacity and no tilt; a tilt of 0 is
    // shown as 180 on the angle control.
    vx::NotificationCenter::defaultCenter().post(VXLayerControllerNewImageIsSetNotification, stack.get());
    EXPECT_EQ(bar->brushSize(), 200);
    EXPECT_EQ(bar->opacity(), 50);
    EXPECT_EQ(bar->softness(), 10);
    EXPECT_EQ(bar->angleControlView()->value(), 180);
    EXPECT_EQ(bar->gradientOpacityControlView()->value(), 100);
    // The stored values follow the controls, so the next gradient does not use old ones.
    EXPECT_DOUBLE_EQ(bar->gradientOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(bar->tiltInRadians(), 0.0);

    // Without an active layer a new image leaves the controls alone.
    bar->setBrushSize(77);
    bar->setGradientOpacity(0.3);
    // With no active layer there is no mask to read, and the gradient is not reset either: the
    // opacity stays at 0.3.
    VXLayerCoordinator::activateLayer(nullptr);
    vx::NotificationCenter::defaultCenter().post(VXLayerControllerNewImageIsSetNotification, stack.get());
    EXPECT_EQ(bar->brushSize(), 77);
    EXPECT_DOUBLE_EQ(bar->gradientOpacity(), 0.3);
}

TEST_F(BrushBar, GradientEventsReachTheCallbackWithTheirCodes) {
    using Calls = std::vector<std::pair<int, double>>;
    // The angle is reported on the next turn of the main queue.
    bar->angleControlView()->setValue(90);
    // The control is 180 degrees ahead of the tilt, so 90 means -90 degrees, or -pi/2. The tilt is
    // stored at once and only the report waits, which is why calls is still empty before settle.
    bar->angleChanged(bar->angleControlView());
    EXPECT_TRUE(calls.empty());
    EXPECT_DOUBLE_EQ(bar->tiltInRadians(), -kPi / 2);
    settle();
    EXPECT_EQ(calls, (Calls{{2, -kPi / 2}}));

    calls.clear();
    bar->gradientOpacityControlView()->setValue(40);
    // Unlike the angle, these events are reported at once, without a settle. Code 3 is the
    // gradient opacity as a fraction, 1 is apply and 0 is cancel, the last two with a value of 0.
    bar->valueChanged(bar->gradientOpacityControlView());
    bar->setGradientOpacity(0.4);  // unchanged: nothing
    bar->setGradientOpacity(0.7);
    bar->apply(bar->applyButton());
    bar->cancel(bar->cancelButton());
    EXPECT_EQ(calls, (Calls{{3, 0.4}, {3, 0.7}, {1, 0}, {0, 0}}));
    EXPECT_DOUBLE_EQ(bar->gradientOpacity(), 0.7);

    // The correction is taken off the tilt.
    calls.clear();
    bar->setAngleCorrection(0.25);
    // 270 on the control is 90 degrees past the middle, pi/2; with the correction of 0.25 taken
    // off, pi/2 - 0.25 is reported.
    bar->angleControlView()->setValue(270);
    bar->angleChanged(bar->angleControlView());
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_DOUBLE_EQ(calls[0].second, kPi / 2 - 0.25);
}

TEST_F(BrushBar, TheTiltIsShownOnTheAngleControlWrappedIntoOneTurn) {
    struct Case {
        double correction, tilt, shown, stored;
    } cases[] = {
        {0, kPi, 360, kPi},
        {0, -kPi - 0.1, 354.27042204869178, -kPi - 0.1},
        {0, -kPi / 2, 90, -kPi / 2},
        {kPi / 2, 0.5, 180 + (kPi / 2 + 0.5) * 180 / kPi, 0.5},
        {0, 3 * kPi, 180 + 540 - 360, std::fmod(3 * kPi, 2 * kPi)},
    };
    // The shown angle is 180 plus tilt and correction in degrees, brought into one turn. A tilt of
    // -pi - 0.1 gives about -5.73 and is shown as 354.27; 3 pi gives 720 and is shown as 360,
    // while the stored tilt becomes pi. A full 360 stays 360 and does not turn into 0. The stored
    // tilt never includes the correction.
    for (const Case& c : cases) {
        bar->setTiltInRadians(123);  // something else first: equal tilts are ignored
        bar->setAngleCorrection(c.correction);
        bar->setTiltInRadians(c.tilt);
        EXPECT_NEAR(bar->displayedAngle(), c.shown, 1e-9) << c.tilt;
        // The control holds whole degrees with the fraction cut off, 354 for 354.27, while
        // displayedAngle keeps the exact figure.
        EXPECT_EQ(bar->angleControlView()->value(), std::trunc(c.shown));
        EXPECT_DOUBLE_EQ(bar->tiltInRadians(), c.stored);
    }
    EXPECT_TRUE(calls.empty()) << "setting the tilt reports nothing";
}

TEST_F(BrushBar, GradientModeSwapsTheControlsAndDisablesTheMaskCommands) {
    // On first and off second, so the second pass also proves that leaving gradient mode brings
    // the brush controls and the mask commands back.
    for (bool active : {true, false}) {
        bar->setGradientModeActive(active);
        EXPECT_EQ(bar->gradientModeActive(), active);
        EXPECT_EQ(bar->brushView()->isHidden(), active);
        EXPECT_EQ(bar->gradientView()->isHidden(), !active);
        EXPECT_EQ(bar->zoomView()->isHidden(), active);
        for (VXButton* b : {bar->clearButton(), bar->invertButton(), bar->fillButton()})
            EXPECT_EQ(b->buttonEnabled(), !active);
        EXPECT_TRUE(bar->showMaskButton()->buttonEnabled());
    }
}

TEST_F(BrushBar, MaskCommandsWorkOnTheActiveMaskAndTheOverlay) {
    auto m = mask(0);
    // Settles first, so that the command just given has reached the committed data, then compares
    // one byte per pixel and stops at the first that differs.
    auto allBytes = [&](std::uint8_t v) {
        settle();
        const std::uint8_t* p = m->committedData();
        for (std::size_t i = 0; i < m->width() * m->height(); ++i)
            if (p[i] != v) return false;
        return true;
    };
    // The commands are called both directly and through the form that takes the button, which have
    // to do the same. Inverting a full mask of 255 gives 0 throughout.
    bar->fillMask();
    EXPECT_TRUE(allBytes(255));
    bar->invertMask(bar->invertButton());
    EXPECT_TRUE(allBytes(0));
    bar->fillMask(bar->fillButton());
    // allBytes is not called after this fill, so the settle has to be explicit: the fill must be
    // complete before the clear, or the undo below could not return to it alone.
    settle();
    bar->clearMask();
    EXPECT_TRUE(allBytes(0));
    undo.undo();
    EXPECT_TRUE(allBytes(255)) << "each command is its own undo step";

    bar->toggleShowMask();
    EXPECT_TRUE(bar->showMaskButton()->pushed());
    EXPECT_TRUE(bar->showMaskEnabled());
    // The state is kept in three places, the button, the bar and the layer stack, and a toggle has
    // to move them together.
    EXPECT_TRUE(stack->showMask());
    bar->toggleShowMask();
    EXPECT_FALSE(bar->showMaskEnabled());
    EXPECT_FALSE(stack->showMask());
}

TEST_F(BrushBar, TheBrushCursorNeedsAnActiveMaskWithARadius) {
    bar->setBrushSize(60);
    auto cursor = bar->currentBrushCursorInAdjustMode(false);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
    // The hot spot is the middle of the brush: a size of 60 gives 30 in both directions.
    EXPECT_EQ(cursor->hotSpot(), QPoint(30, 30));
    EXPECT_EQ(bar->radiusControl()->slidingCursor(), Qt::BitmapCursor);
    EXPECT_EQ(bar->softnessControl()->slidingCursor(), Qt::BitmapCursor);
    EXPECT_EQ(bar->opacityControl()->slidingCursor(), Qt::SizeHorCursor);

    // The radius is changed behind the bar's back. The brush cursor is worked out from the mask at
    // each call and is missing at once, but the cursors already given to the controls need
    // updateCursors before they fall back to the arrow.
    mask(0)->setBrushRadius(0);
    EXPECT_FALSE(bar->currentBrushCursorInAdjustMode(true));
    bar->updateCursors();
    EXPECT_EQ(bar->radiusControl()->slidingCursor(), Qt::ArrowCursor);

    bar->setBrushSize(60);
    VXLayerCoordinator::activateLayer(nullptr);
    EXPECT_FALSE(bar->currentBrushCursorInAdjustMode(false));
    EXPECT_EQ(bar->softnessControl()->slidingCursor(), Qt::ArrowCursor);
}

TEST_F(BrushBar, ZoomRoundsAndReportsWholePercents) {
    std::vector<int> zooms;
    bar->setZoomSwitchCallback([&](int percent) { zooms.push_back(percent); });
    // Zoom is rounded to the nearest percent, unlike the brush opacity, where the fraction is cut
    // off.
    bar->setZoom(149.6);
    EXPECT_EQ(bar->zoom(), 150);
    bar->setMinZoom(10, 800);
    EXPECT_EQ(bar->zoomView()->maxValue(), 800);
    bar->zoomView()->setValue(200);
    // Only a change made through the control is reported. The earlier setZoom left no entry, so
    // the list holds the 200 alone.
    bar->zoomChanged(bar->zoomView());
    EXPECT_EQ(zooms, std::vector<int>{200});
    bar->setZoomSwitchCallback(nullptr);
    bar->zoomChanged(bar->zoomView());  // no callback: nothing happens
    EXPECT_EQ(zooms.size(), 1u);
}

TEST_F(BrushBar, TheBarLaysItsControlsOutFromTheRightAndCentresTheMiddleView) {
    QWidget* v = bar->view();
    v->show();  // resizes reach a shown bar at once
    const double W = v->width(), H = v->height();
    const QRectF brush = bar->brushView()->modelFrame();
    EXPECT_EQ(brush.right(), W);
    EXPECT_EQ(bar->gradientView()->modelFrame().right(), W);
    // Softness, opacity, size from right to left, 10 points in, touching each other.
    const QRectF soft = bar->softnessControl()->modelFrame(), opac = bar->opacityControl()->modelFrame(),
                 size = bar->radiusControl()->modelFrame();
    // The brush controls are placed in the brush view's own coordinates, hence its width here and
    // not the right edge of the bar.
    EXPECT_EQ(soft.right(), brush.width() - 10);
    EXPECT_EQ(opac.right(), soft.left());
    EXPECT_EQ(size.right(), opac.left());
    // Centred positions are rounded down to whole points, so an odd difference in height puts the
    // control half a point off the true middle.
    EXPECT_EQ(soft.y(), std::floor((brush.height() - soft.height()) / 2));
    // Gradient controls: 15 points left of Apply, then 5 more.
    const QRectF apply = bar->applyButton()->modelFrame(), gOpacity = bar->gradientOpacityControlView()->modelFrame(),
                 angle = bar->angleControlView()->modelFrame();
    EXPECT_EQ(gOpacity.right(), apply.x() - 15);
    EXPECT_EQ(angle.right(), gOpacity.x() - 5);
    // The zoom control is centred, one point low.
    const QRectF zoom = bar->zoomView()->modelFrame();
    EXPECT_EQ(zoom.x(), std::floor((W - zoom.width()) / 2));
    EXPECT_EQ(zoom.y(), std::floor((H - zoom.height()) / 2) - 1);

    // The middle view is centred, and kept left of the brush controls.
    auto* middle = new VXView;
    middle->resize(200, 20);
    bar->setMiddleView(middle);
    EXPECT_EQ(middle->parentWidget(), v);
    EXPECT_EQ(middle->modelFrame(), QRectF(std::floor((W - 200) / 2), std::floor((H - 20) / 2), 200, 20));
    v->resize(900, int(H));
    EXPECT_EQ(bar->brushView()->modelFrame().right(), 900);
    const double brushLeft = bar->brushView()->modelFrame().x();
    // Centred in a bar of 900, the view would span 350 to 550. Its right edge is therefore 550,
    // unless the brush controls begin further left, in which case it stops at their edge.
    EXPECT_EQ(middle->modelFrame().right(), std::min(brushLeft, std::floor((900 - 200) / 2) + 200));
    // Centring would now put the view at 250 to 450, which runs into the brush controls. It keeps
    // its width and slides left until it touches them.
    v->resize(700, int(H));
    EXPECT_EQ(middle->modelFrame().right(), bar->brushView()->modelFrame().x()) << "moved left by the overlap";
    // Taking the view out also removes its parent. From then on no Qt parent will delete it, so
    // the test has to do so itself.
    bar->setMiddleView(nullptr);
    EXPECT_EQ(middle->parentWidget(), nullptr);
    delete middle;
}

TEST_F(BrushBar, DraggingASizeSliderAdjustsTheMaskWithTheBrushCursorUntilReleased) {
    using vx::test::WidgetEvents;
    using vx::test::WidgetTestEnvironment;
    bar->view()->show();
    VXInfoBarSizeControlView* size = bar->radiusControl();
    size->buttonPressed();
    VXSlider* slider = size->slider();
    ASSERT_TRUE(slider);
    // The panel opened by the button is not on screen at once. The test waits for the slider to
    // become visible and then forces its layout, because the thumb position read below depends on
    // it.
    WidgetTestEnvironment::runEventLoopUntil([&] { return slider->sliderView()->isVisible(); });
    slider->sliderView()->layoutIfNeeded();
    EXPECT_EQ(slider->slidingCursor(), Qt::BitmapCursor) << "the panel's slider slides with the brush";
    VXSliderView* v = slider->sliderView();
    const QPointF thumb = v->model().thumbFrame().center();
    EXPECT_FALSE(bar->isAdjusting());
    WidgetEvents::press(v, thumb);
    WidgetEvents::move(v, thumb + QPointF(30, 0), Qt::LeftButton);
    // isAdjusting holds only between press and release. The mask already follows during the drag,
    // so a new size does not wait for the mouse to be let go.
    EXPECT_TRUE(bar->isAdjusting());
    EXPECT_GT(bar->brushSize(), 250);
    EXPECT_DOUBLE_EQ(mask(0)->brushRadius(), bar->brushSize() * 0.5);
    WidgetEvents::release(v, thumb + QPointF(30, 0));
    EXPECT_FALSE(bar->isAdjusting());

    bar->softnessControl()->buttonPressed();
    ASSERT_TRUE(bar->softnessControl()->isPanelOpen());
    // One call has to close every open panel, including that of the size control, which was opened
    // earlier in this test.
    bar->hideAllPopups();
    EXPECT_FALSE(bar->softnessControl()->isPanelOpen());
    EXPECT_FALSE(size->isPanelOpen());
}
