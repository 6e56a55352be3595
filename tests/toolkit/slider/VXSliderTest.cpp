// The slider as placed in panels: its facade's defaults and settings, its
// wiring to real events, its drawing at known points, and a drag on a
// parameter of the real layer stack.

#include "engine/LayerTestSupport.h"

#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderBodyView.h"
#include "ui/toolkit/slider/VXSliderDrawing.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetPixels;

namespace {

// Receives the slider's action; records the value and state it saw.
class Recorder : public QObject {
public:
    // Reads the state while the action runs; after the gesture it would be 0 whatever had
    // happened.
    void changed(VXSlider* slider) { seen.push_back({slider->value(), int(slider->state())}); }
    struct Seen {
        double value;
        int state;
    };
    std::vector<Seen> seen;
};

// The states a slider posts, in order.
struct StateLog {
    // The sender is matched by its address, and as a void pointer it is no longer converted.
    // Callers must therefore pass the slider as a VXSliderInterface, whose address can differ from
    // that of the VXSlider itself. The observer holds this object's address, so a StateLog must
    // not be moved.
    explicit StateLog(const void* sender) {
        token = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
            VXSliderDidChangeStateNotification, sender,
            [this](const vx::Notification& n) { states += std::to_string(n.userInfo.find("value")->toInt64()); }));
    }
    std::string states;
    vx::ObserverToken token;
};

// The thumb's centre, where a press holds it.
QPointF thumbCentre(VXSlider& slider) { return slider.sliderView()->model().thumbFrame().center(); }

}  // namespace

TEST(VXSlider, ANewSliderHasTheDocumentedDefaults) {
    VXSlider slider;
    EXPECT_EQ(slider.minValue(), -100);
    EXPECT_EQ(slider.maxValue(), 100);
    EXPECT_EQ(slider.defaultValue(), 0);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_TRUE(slider.showsPlusSign());
    EXPECT_FALSE(slider.showGrade());
    EXPECT_EQ(slider.slidingCursor(), Qt::ArrowCursor);
    // The largest float, widened to a double.
    EXPECT_EQ(slider.textWidth(), 3.4028234663852886e38);
    EXPECT_TRUE(slider.sliderView()->showsNotch());
    // Made a std::string so that the characters are compared and not two pointers.
    EXPECT_EQ(VXSliderView::kClassName, std::string("VXSliderView"));

    // The notch follows the default: with the range -100..100 it goes when the default moves to
    // the end and returns when the default is back in the middle.
    slider.setDefaultValue(100);
    EXPECT_FALSE(slider.sliderView()->showsNotch());
    slider.setDefaultValue(0);
    EXPECT_TRUE(slider.sliderView()->showsNotch());
    // The default of 0 is now at the start of 0..100, yet the notch stays. Code that wants the
    // notch to fit must set the range first and the default after it.
    slider.setMinValue(0);  // the range after the default does not revisit the notch
    EXPECT_TRUE(slider.sliderView()->showsNotch());
}

// Checks the chain from Qt's events through the view and its model to the notification and the
// target, which the model's own tests leave out.
TEST(VXSlider, RealEventsDriveTheStatesAndTheAction) {
    VXSlider slider;
    slider.show();
    Recorder recorder;
    slider.setTarget(VXAction<VXSlider>::to(&recorder, &Recorder::changed));
    StateLog log(static_cast<const VXSliderInterface*>(&slider));

    // Taken after show(), because the first showing places the thumb. It is a copy, so the moves
    // below are measured from the press and not from a thumb that has moved on.
    const QPointF c = thumbCentre(slider);
    WidgetEvents::press(slider.sliderView(), c);
    WidgetEvents::move(slider.sliderView(), c + QPointF(10, 0), Qt::LeftButton);
    WidgetEvents::move(slider.sliderView(), c + QPointF(20, 0), Qt::LeftButton);
    WidgetEvents::release(slider.sliderView(), c + QPointF(20, 0));
    // Five states but four actions, as the return to 0 sends none. That makes seen[1] the first
    // move, in state 2, and seen[2] the second, in state 3.
    EXPECT_EQ(log.states, "12340");
    ASSERT_EQ(recorder.seen.size(), 4u);
    EXPECT_GT(slider.value(), 0);
    // Dragged values are rounded to whole numbers in this format.
    EXPECT_EQ(slider.value(), std::round(slider.value()));
    EXPECT_EQ(recorder.seen[2].state, 3);
    EXPECT_EQ(recorder.seen[1].state, 2);

    // A held step key: X11's repeated releases do not end the change.
    log.states.clear();
    const QString plus = "+";
    WidgetEvents::key(slider.sliderView(), Qt::Key_Plus, Qt::NoModifier, false, &plus);
    // The second press is not marked as a repeat and still continues the change, adding a 3 and
    // not another 2.
    WidgetEvents::key(slider.sliderView(), Qt::Key_Plus, Qt::NoModifier, false, &plus);
    // The last argument marks the release as an automatic repeat. If it counted as a real one, the
    // states would show a 40 in the middle of the hold.
    WidgetEvents::keyRelease(slider.sliderView(), Qt::Key_Plus, true);
    WidgetEvents::key(slider.sliderView(), Qt::Key_Plus, Qt::NoModifier, true, &plus);
    EXPECT_EQ(slider.state(), VXSliderGestureState::ChangeContinues);
    // Built by hand so that it carries the text "+" and, by the constructor's default, no repeat
    // flag: this is the release that ends the change.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Plus, Qt::NoModifier, plus);
    QCoreApplication::sendEvent(slider.sliderView(), &up);
    // The first press gives 23, the second 3, the repeated press 3, and the real release 40.
    EXPECT_EQ(log.states, "2333" "40");
}

TEST(VXSlider, ADisabledSliderIsFadedAndIgnoresClicks) {
    VXSlider slider;
    slider.show();
    Recorder recorder;
    slider.setTarget(VXAction<VXSlider>::to(&recorder, &Recorder::changed));
    slider.setSliderEnabled(false);
    // The view is faded as a whole, and enabling the slider again must bring it back to exactly 1.
    EXPECT_DOUBLE_EQ(slider.sliderView()->alphaValue(), 0.4);
    const auto& m = slider.sliderView()->model();
    // Ten points into the track is far from the thumb in the middle, so on an enabled slider this
    // click would change the value.
    WidgetEvents::click(slider.sliderView(), {m.workX() + 10, m.bodyFrame.center().y()});
    EXPECT_EQ(slider.value(), 0);
    EXPECT_TRUE(recorder.seen.empty());
    slider.setSliderEnabled(true);
    EXPECT_DOUBLE_EQ(slider.sliderView()->alphaValue(), 1.0);
}

// A slider that was never given a parameter works, as the tests above show; one whose parameter
// has been destroyed must not. The slider therefore has to tell "none set" from "set and gone".
TEST(VXSlider, ASliderWhoseParameterHasGoneIgnoresInput) {
    VXSlider slider;
    slider.show();
    Recorder recorder;
    slider.setTarget(VXAction<VXSlider>::to(&recorder, &Recorder::changed));
    StateLog log(static_cast<const VXSliderInterface*>(&slider));
    {
        // The only lasting owner is this block. If the slider kept the parameter alive,
        // representedParameter() would still return it after the closing brace.
        auto parameter = std::make_shared<VXParameter>();
        slider.setRepresentedObject(parameter);
        EXPECT_EQ(slider.representedParameter(), parameter);
    }
    EXPECT_EQ(slider.representedParameter(), nullptr);
    const auto& m = slider.sliderView()->model();
    // A click and a key are both tried, since they reach the model by different events.
    WidgetEvents::click(slider.sliderView(), {m.workX() + 10, m.bodyFrame.center().y()});
    WidgetEvents::key(slider.sliderView(), Qt::Key_Plus);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(log.states, "");
    EXPECT_TRUE(recorder.seen.empty());
}

TEST(VXSlider, TypingAValueClampsItAndEscapeKeepsTheOldOne) {
    VXSlider slider;
    slider.show();
    StateLog log(static_cast<const VXSliderInterface*>(&slider));
    VXSliderView* view = slider.sliderView();
    view->beginTextEditing();
    // The field is visible only while a value is being typed, so both ends of the editing are
    // checked.
    ASSERT_TRUE(view->editableField()->isVisible());
    view->editableField()->setText("250");
    view->endTextEditing();
    EXPECT_EQ(slider.value(), 100);
    // 250 is clamped to 100, and the change is posted as 2 and 0 without a 4, as in the model.
    EXPECT_EQ(log.states, "20");
    EXPECT_FALSE(view->editableField()->isVisible());

    slider.setValue(-5);
    // Drops the 20 of the first edit, so that the log checked below belongs to Escape alone.
    log.states.clear();
    view->beginTextEditing();
    view->editableField()->setText("40");
    // Sent to the field and not to the slider's view, because the field is what is being typed in.
    // The 40 must be dropped without a state being posted.
    WidgetEvents::key(view->editableField(), Qt::Key_Escape);
    EXPECT_EQ(slider.value(), -5);
    EXPECT_EQ(log.states, "");
    EXPECT_EQ(view->model().displayText(), "- 5");
}

TEST(VXSliderDrawing, FillAndTickGeometry) {
    const QRectF track(0, 0, 200, 6);
    // From 0.5 to 0.75 of 200 points the fill is 50 wide. It starts 2 points after the default at
    // 100, and it takes the middle 2 points of the track's 6.
    EXPECT_EQ(VXSliderDrawing::fillRect(track, 0.75, 0.5), QRectF(102, 2, 50, 2));
    // Below the default it starts at 0.25 * 200 - 1 = 49 and ends at 99, one point short of the
    // default. The two directions are not mirror images.
    EXPECT_EQ(VXSliderDrawing::fillRect(track, 0.25, 0.5), QRectF(49, 2, 50, 2));
    // The argument is where the fill starts: the fill is rounded when that is the track's own
    // start, and not when it is in the middle.
    EXPECT_TRUE(VXSliderDrawing::fillIsRounded(0));
    EXPECT_FALSE(VXSliderDrawing::fillIsRounded(0.5));

    std::vector<double> xs;
    for (const auto& t : VXSliderDrawing::ticks(QRectF(0, 0, 161, 10))) xs.push_back(t.x);
    // Nine ticks in eight equal gaps: (161 - 1) / 8 = 20. The last stands at 160, so that a tick
    // one point wide still fits into the 161.
    EXPECT_EQ(xs, (std::vector<double>{0, 20, 40, 60, 80, 100, 120, 140, 160}));
    const auto ticks = VXSliderDrawing::ticks(QRectF(0, 0, 161, 10));
    // The middle tick has the full height; its neighbour is 2 points shorter at both ends.
    EXPECT_EQ(ticks[4].y0, 0);
    EXPECT_EQ(ticks[4].y1, 10);
    EXPECT_EQ(ticks[3].y0, 2);
    EXPECT_EQ(ticks[3].y1, 8);

    double radius = 0;
    // The second argument is the screen's scale, and the radius comes back through the pointer. At
    // scale 1 the line is one point wider and its radius twice as large.
    EXPECT_EQ(VXSliderDrawing::gradientLineRect(QRectF(2, 2, 100, 2), 2, &radius).width(), 100);
    EXPECT_EQ(radius, 1.5);
    EXPECT_EQ(VXSliderDrawing::gradientLineRect(QRectF(2, 2, 100, 2), 1, &radius).width(), 101);
    EXPECT_EQ(radius, 3.0);

    // With two colours the label decides, with three the line is drawn for "Exposure" too. The
    // labels are matched as text, so renaming one can change how its slider is drawn.
    EXPECT_TRUE(VXSliderDrawing::drawsGradientLine("Temperature", 2));
    EXPECT_FALSE(VXSliderDrawing::drawsGradientLine("Exposure", 2));
    EXPECT_TRUE(VXSliderDrawing::drawsGradientLine("Exposure", 3));
    EXPECT_TRUE(VXSliderDrawing::isColorSlider("Violet"));
    EXPECT_FALSE(VXSliderDrawing::isColorSlider("Exposure"));
}

TEST(VXSliderDrawing, TheTrackShowsTheFillFromTheDefaultToTheThumb) {
    auto skins = vx::test::WidgetTestEnvironment::skins();
    // Flat colours, unlike each other and unlike the fill, let a single pixel tell which part was
    // drawn there.
    const QColor track(40, 40, 40), thumb(0, 200, 0);
    skins->setImage("slider_left", {3, 6}, track);
    skins->setImage("slider_center", {1, 6}, track);
    skins->setImage("slider_right", {3, 6}, track);
    skins->setImage("slider_thumb", {13, 13}, thumb);
    VXSlider slider;
    slider.setLabel("Exposure");
    // A quarter of the way along, so the fill runs from the middle leftwards to the thumb, with
    // bare track on both sides.
    slider.setValue(-50);
    slider.show();
    const auto& m = slider.sliderView()->model();
    const QImage image = WidgetPixels::grab(slider.sliderView());
    const double y = m.bodyFrame.center().y();
    // The fill's right end, by the same rule as fillRect(): one point before the default.
    const double fillStartX = m.bodyFrame.x() + 0.5 * m.bodyFrame.width() - 1;  // d = 0.5, v < d
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {fillStartX - 5, y}), VXSliderDrawing::fillColor()))
        << WidgetPixels::at(image, {fillStartX - 5, y}).name().toStdString();
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {fillStartX + 5, y}), track));
    // Left of the thumb there is no fill, which would show up here if it were drawn from the
    // track's start.
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {m.bodyFrame.x() + 3, y}), track));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, m.thumbFrame().center()), thumb));

    // A colour slider's fill is clear.
    slider.setLabel("Tint");
    // Changing the label alone must be enough to change the drawing. The earlier image is a
    // snapshot, so a new one is taken.
    const QImage tint = WidgetPixels::grab(slider.sliderView());
    EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(tint, {fillStartX - 5, y}), VXSliderDrawing::fillColor(), 20));

    // The grade's ticks are black at their x, on the grade's row.
    slider.setShowGrade(true);
    const QImage grade = WidgetPixels::grab(slider.sliderView());
    const QRectF g = slider.sliderView()->gradeFrame();
    // The ticks are worked out in the grade's own coordinates and moved by g's origin for the
    // lookup. Half a point more in x and the mean of y0 and y1 hit the middle of each tick.
    for (const auto& tick : VXSliderDrawing::ticks(QRectF(0, 0, g.width(), g.height())))
        EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(grade, {g.x() + tick.x + 0.5, g.y() + (tick.y0 + tick.y1) * 0.5}), Qt::black, 10))
            << tick.x;
}

namespace {

using layer_test::LayerFixture;

// A parameter slider on the real layer stack, wired as a panel cell wires it:
// the action sets the parameter with undo, and the gesture's states bracket
// one undo group.
class SliderOnTheStack : public LayerFixture {
protected:
    // The virtual clock stands still unless a test advances it, so delayed work runs at known
    // moments and does not depend on the speed of the machine.
    void SetUp() override {
        LayerFixture::SetUp();
        vx::MainQueue::setVirtualClock(true);
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
        // Counts the controller's state changes, which stand here for its redisplays; the sender
        // keeps those of other objects out.
        tokens.emplace_back(vx::NotificationCenter::defaultCenter().addObserver(
            VXLayerControllerDidChangeStateNotification, controller.get(),
            [this](const vx::Notification&) { ++redisplays; }));
        controller->setImage(makeImage(40, 30, 0.1f));
        VXLayerCoordinator::activateLayer(controller->layers().back());
        controller->setProcessRect(vx::Rect(0, 0, 40, 30), vx::Size(20, 15));
        for (int i = 0; i < 3; ++i) settle();
        vx::MainQueue::advance(1);  // what setting up asked to redisplay is done
        settle();
        // Set to zero only after the setup's own redisplays have run, or they would be counted as
        // the drag's.
        redisplays = 0;
    }
    // The real clock comes back last, once the controller is gone.
    void TearDown() override {
        LayerFixture::TearDown();
        VXLayerCoordinator::reset();
        controller.reset();
        vx::MainQueue::setVirtualClock(false);
    }
    std::shared_ptr<VXLayerController> controller;
    int redisplays = 0;
};

// Plays the panel cell's part: each action writes the slider's value to the parameter as an
// undoable change. The cast matters to the test, which compares the parameter with the slider's
// value cast in the same way.
class ParameterCell : public QObject {
public:
    std::shared_ptr<VXParameter> parameter;
    void changed(VXSlider* slider) { parameter->setUndoableValue(float(slider->value())); }
};

}  // namespace

TEST_F(SliderOnTheStack, ATwentyStepDragIsOneUndoStepAndOneRedisplayAfterRelease) {
    auto parameter = controller->layers()[0]->groups()[1]->parameters()[0];
    const float before = parameter->value();
    VXSlider slider;
    // The range goes in before the value, because a value is clamped to the range in force when it
    // is set.
    slider.setMinValue(parameter->minValue());
    slider.setMaxValue(parameter->maxValue());
    slider.setDefaultValue(parameter->defaultValue());
    slider.setValue(parameter->value());
    slider.setRepresentedObject(parameter);
    slider.show();
    ParameterCell cell;
    cell.parameter = parameter;
    slider.setTarget(VXAction<VXSlider>::to(&cell, &ParameterCell::changed));
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXSliderDidChangeStateNotification, static_cast<const VXSliderInterface*>(&slider), [this](const vx::Notification& n) {
            const auto state = n.userInfo.find("value")->toInt64();
            // A press on the thumb posts 1 and its first move 2, while a click on the track starts
            // with 2. Either may open the group, and the level check keeps the second from opening
            // another. As the state comes before its action, the group is open when the parameter
            // first changes.
            if (state == 1 || state == 2) {
                if (undo.groupingLevel() == 0) undo.beginUndoGrouping();
            } else if (state == 4 && undo.groupingLevel() > 0) {
                undo.endUndoGrouping();
            }
        }));

    const QPointF c = thumbCentre(slider);
    WidgetEvents::press(slider.sliderView(), c);
    // Twenty moves of 2 points, each followed by 0.05 seconds of virtual time. That is a full
    // second, longer than the waiting time after the release, so a redisplay that was merely
    // delayed would have run by then.
    for (int i = 1; i <= 20; ++i) {
        WidgetEvents::move(slider.sliderView(), c + QPointF(2 * i, 0), Qt::LeftButton);
        if (i == 1) {
            // Checked at the first move already, as the controller must hold its redisplay from
            // the start of the drag.
            EXPECT_TRUE(controller->isModifying());
        }
        settle();
        vx::MainQueue::advance(0.05);
    }
    EXPECT_TRUE(controller->isModifying());
    EXPECT_EQ(redisplays, 0) << "the redisplay is held while the thumb is dragged";
    EXPECT_NE(parameter->value(), before);
    EXPECT_EQ(parameter->value(), float(slider.value()));

    // Released exactly where the last move ended, so the release brings no new value.
    WidgetEvents::release(slider.sliderView(), c + QPointF(40, 0));
    // Checked before settle(): the hold ends with the release itself and not with later work from
    // the queue.
    EXPECT_FALSE(controller->isModifying());
    settle();
    vx::MainQueue::advance(0.2);
    settle();
    // The extra second gives a second redisplay time to appear, so the count proves exactly one.
    vx::MainQueue::advance(1);
    EXPECT_EQ(redisplays, 1) << "one new preview after the release";

    // Any group opened automatically must be closed before undo() is called, so that the undo
    // starts from finished groups.
    undo.closeAutomaticGroup();
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(parameter->value(), before) << "the whole drag is one undo step";
    // If the moves had been recorded one by one, there would be more left to undo.
    EXPECT_FALSE(undo.canUndo());
}

// In the range -100..100 the value 0 has the thumb in the middle. Once the range is 0..100 the
// same 0 belongs at the start, but the value has not changed, so only the showing can move the
// thumb. Without that, the result would be 0.5 and not 0.
TEST(VXSlider, TheFirstShowingPlacesTheThumbForTheRangeSetBeforeIt) {
    VXSlider slider;
    slider.setMinValue(0);
    slider.setMaxValue(100);
    slider.setDefaultValue(0);
    slider.setValue(0);  // equal to the value it had: places nothing by itself
    slider.show();
    EXPECT_EQ(slider.sliderView()->model().sliderValue(), 0);
}

namespace {
// Skins with a tall track, so that the gradient line and the notch are easy to hit.
void useTallTrackSkins() {
    auto skins = vx::test::WidgetTestEnvironment::skins();
    skins->setImage("slider_left", {3, 10}, QColor(40, 40, 40));
    skins->setImage("slider_center", {1, 10}, QColor(40, 40, 40));
    skins->setImage("slider_right", {3, 10}, QColor(40, 40, 40));
    skins->setImage("slider_thumb", {13, 13}, QColor(0, 200, 0));
    skins->setImage("slider_notch", {1, 4}, QColor(255, 0, 0));
}
}  // namespace

TEST(VXSliderBodyView, TheNotchMarksTheMiddleUnlessHiddenOrAColourSlider) {
    useTallTrackSkins();
    VXSlider slider;
    slider.setLabel("Exposure");
    // At 0 the thumb would cover the middle and hide the notch.
    slider.setValue(80);  // the thumb away from the middle
    slider.show();
    VXSliderBodyView* body = slider.sliderView()->bodyView();
    // y grows upwards here, so QRectF::bottom(), the largest y, is the visible top edge. With a
    // height of 10 the 4-high notch spans 5 to 9; its centre is at 7, and 9.5 lies in the free
    // point above it.
    const QRectF b = body->modelBounds();
    // x = floor(midX - notch width / 2), from 1 point under the top edge down by the notch's height.
    const QPointF notch(std::floor(b.center().x() - 0.5) + 0.5, b.bottom() - 1 - 2);
    const QColor red(255, 0, 0);
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(body, notch), red)) << WidgetPixels::at(body, notch).name().toStdString();
    EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(body, notch + QPointF(0, 2.5)), red, 60));  // the top point is free
    // One column to the side is already free, so the notch is exactly as wide as its image.
    EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(body, notch + QPointF(1, 0)), red, 60));
    slider.setShowsNotch(false);
    EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(body, notch), red, 60));
    slider.setShowsNotch(true);
    // The label overrides the setting: the notch was switched on just above and is still not drawn
    // for "Cyan".
    slider.setLabel("Cyan");
    EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(body, notch), red, 60));
}

// Run twice by ctest: on a screen of scale 1 and, with QT_SCALE_FACTOR=2, of scale 2.
TEST(VXSliderBodyView, TheGradientLineAtTheScreenScale) {
    useTallTrackSkins();
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (const char* env = std::getenv("QT_SCALE_FACTOR")) {
        // Makes sure that the run meant for scale 2 really has it; otherwise both runs would test
        // scale 1 and pass.
        EXPECT_EQ(scale, std::atof(env));
    }
    VXSlider slider;
    slider.setLabel("Temperature");
    // Both ends have the same blue, so the expected colour does not depend on where along the line
    // a pixel is taken.
    slider.setGradientColors({QColor(0, 0, 255), QColor(0, 0, 255)});
    // The notch stands in the middle, which is where the line's colour is read.
    slider.setShowsNotch(false);
    slider.setShowsValueWithColor(false);
    slider.show();
    VXSliderBodyView* body = slider.sliderView()->bodyView();
    EXPECT_EQ(body->backingScaleFactor(), scale);
    const QRectF b = body->modelBounds();
    const QRectF line = b.adjusted(2, 2, -2, -2);
    const QColor blue(0, 0, 255), track(40, 40, 40);
    const double y = b.center().y();
    const QImage grabbed = WidgetPixels::grab(body);
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(grabbed, {b.center().x(), y}), blue));
    // The column right of the inset line: widened into at scale 1 only.
    const QColor past = WidgetPixels::at(grabbed, {line.right() + 0.5, y});
    if (scale == 1) {
        EXPECT_TRUE(WidgetPixels::near(past, blue, 40)) << past.name().toStdString();
    } else {
        EXPECT_TRUE(WidgetPixels::near(past, track)) << past.name().toStdString();
    }
    // The last column of the line is the gradient at any scale.
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(grabbed, {line.right() - 1.5, y}), blue, 40));
    // Rounded ends: at scale 1 the corner pixel lies outside the radius of 3.
    if (scale == 1) {
        // The pixel's centre is 2.5 points from the arc's centre in x and in y, which makes 3.54
        // and is more than 3. At scale 2 the radius is 1.5 and the same spot is only 1.41 away,
        // inside the line, so it is not checked there.
        EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(grabbed, {line.x() + 0.5, line.y() + 0.5}), blue, 10));
    }

    // "Exposure" with two colours has no line.
    slider.setLabel("Exposure");
    // Read from the view anew, as the image grabbed above still shows the line.
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(body, {b.center().x(), y}), track));
}
