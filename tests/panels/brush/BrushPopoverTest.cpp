// The brush popover over a real brush bar and layer stack: the presets and
// their selection rules, the sliders, the pen toggles, the tongue; and the
// popover's background and catching views keeping clicks to themselves.

#include "panels/PanelTestSupport.h"

#include "engine/VXMask.h"
#include "ui/panels/brush/VXBrushContextController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/panels/brush/VXMouseCatchView.h"
#include "ui/toolkit/backdrops/VXDropView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "widgets/WidgetEvents.h"

#include <QMouseEvent>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Joins three parts in a chain: the popover drives the bar and the bar drives a stack of one
// layer. A click in the popover can therefore be checked on the bar and again on that layer's
// mask.
class BrushPopover : public panels_test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        stack = makeStack(1);
        bar = std::make_unique<VXBrushControlController>();
        bar->setLayerController(stack);
        bar->view();
        popover = std::make_unique<VXBrushContextController>();
        popover->setBrushController(bar.get());
        popover->view();
    }
    void TearDown() override {
        // The popover holds a plain pointer to the bar, so it goes first. Left to the member
        // destructors, both would outlive the base fixture's own TearDown.
        popover.reset();
        bar.reset();
        PanelFixture::TearDown();
    }
    void click(VXButton* b) { WidgetEvents::click(b, QPointF(b->width() / 2.0, b->height() / 2.0)); }
    std::vector<bool> pushedStates() const {
        std::vector<bool> out;
        for (VXButton* b : popover->buttons()) out.push_back(b->pushed());
        return out;
    }
    // The expected state with button i pushed alone; a negative i means that none is pushed. The
    // index is not checked against the 15 entries.
    std::vector<bool> onlyPushed(int i) const {
        std::vector<bool> out(15, false);
        if (i >= 0) out[std::size_t(i)] = true;
        return out;
    }

    std::shared_ptr<VXLayerController> stack;
    std::unique_ptr<VXBrushControlController> bar;
    std::unique_ptr<VXBrushContextController> popover;
};

}  // namespace

TEST_F(BrushPopover, FifteenPresetsInFiveColumnsWithTheirBrushes) {
    ASSERT_EQ(popover->buttons().size(), 15u);
    const QRectF first = popover->buttons()[0]->modelFrame();
    // The size is read from button 0, so the loop below checks the layout relative to that button
    // and not a fixed size in points.
    const double w = first.width(), h = first.height();
    struct Case {
        int i;
        VXBrushContextController::Preset preset;
        const char* pictogram;
    } cases[] = {
        {0, {270, 0, 100}, "br_preset_11"}, {4, {270, 25, 50}, "br_preset_15"}, {7, {150, 75, 100}, "br_preset_8"},
        {8, {150, 0, 50}, "br_preset_9"},   {10, {75, 0, 100}, "br_preset_1"},  {14, {75, 25, 50}, "br_preset_5"},
    };
    // A preset lists size, softness and opacity. Buttons count rows from the bottom while
    // pictogram numbers count from the top: button 7 is row 1, column 2, so its number is (2 - 1)
    // * 5 + 2 + 1 = 8.
    for (const Case& c : cases) {
        EXPECT_EQ(VXBrushContextController::presetForButton(c.i), c.preset) << c.i;
        EXPECT_EQ(VXBrushContextController::pictogramNameForButton(c.i), c.pictogram);
    }
    // Row 0 at the bottom; neighbours overlap by one point.
    for (int i = 0; i < 15; ++i) {
        const int r = i / 5, col = i % 5;
        // One point is taken off per column and per row. Button 7 stands at x = 2w - 2 and y = h -
        // 1.
        EXPECT_EQ(popover->buttons()[std::size_t(i)]->modelFrame(), QRectF(col * w - col, r * h - r, w, h)) << i;
    }
    EXPECT_EQ(popover->sizeSlider()->minValue(), 10);
    EXPECT_EQ(popover->sizeSlider()->maxValue(), 400);
    EXPECT_EQ(popover->opacitySlider()->minValue(), 1);
    EXPECT_EQ(popover->softnessSlider()->defaultValue(), 50);
    EXPECT_EQ(popover->sizeSlider()->textWidth(), 50);
}

TEST_F(BrushPopover, ChoosingAPresetSetsTheBarAndTheMaskAndStaysSelected) {
    VXButton* bottomRight = popover->buttons()[4];
    click(bottomRight);
    EXPECT_EQ(pushedStates(), onlyPushed(4));
    EXPECT_EQ(bar->brushSize(), 270);
    EXPECT_EQ(bar->softness(), 25);
    EXPECT_EQ(bar->opacity(), 50);
    EXPECT_EQ(bar->brushImageName(), "br_preset_15");
    EXPECT_EQ(popover->sizeSlider()->value(), 270);
    auto mask = stack->layers()[0]->mask();
    // The mask uses other units than the bar: half the size as radius (270 / 2 = 135) and a
    // fraction in place of the percentage (50 becomes 0.5).
    EXPECT_DOUBLE_EQ(mask->brushRadius(), 135);
    EXPECT_DOUBLE_EQ(mask->opacity(), 0.5);

    // Clicking it again keeps it selected and changes nothing.
    click(bottomRight);
    EXPECT_EQ(pushedStates(), onlyPushed(4));
    EXPECT_EQ(bar->brushSize(), 270);
    EXPECT_EQ(bar->brushImageName(), "br_preset_15");

    // Another preset takes over.
    click(popover->buttons()[10]);
    EXPECT_EQ(pushedStates(), onlyPushed(10));
    EXPECT_EQ(bar->brushSize(), 75);
    EXPECT_EQ(bar->softness(), 0);
    EXPECT_EQ(bar->opacity(), 100);
    EXPECT_EQ(bar->brushImageName(), "br_preset_1");
}

TEST_F(BrushPopover, SlidersReachTheBarTruncatedAndTheSizeSliderReleasesThePreset) {
    click(popover->buttons()[4]);
    // The opacity slider keeps the highlight but the bar's pictogram goes back.
    popover->opacitySlider()->setValue(64.9);
    // The slider's action is called by hand with the slider as its sender, which stands in for a
    // drag.
    popover->sliderChanged(popover->opacitySlider());
    // 64.9 arrives as 64; rounding would give 65.
    EXPECT_EQ(bar->opacity(), 64);
    EXPECT_EQ(pushedStates(), onlyPushed(4));
    EXPECT_EQ(bar->brushImageName(), "br_preset_8");
    EXPECT_EQ(popover->opacitySlider()->slidingCursor(), Qt::SizeHorCursor);

    popover->sizeSlider()->setValue(37.8);
    popover->sliderChanged(popover->sizeSlider());
    // Truncated again: 37.8 gives 37, not 38.
    EXPECT_EQ(bar->brushSize(), 37);
    EXPECT_EQ(pushedStates(), onlyPushed(-1));
    EXPECT_EQ(popover->sizeSlider()->slidingCursor(), Qt::BitmapCursor) << "the brush itself";

    // The size slider has just released the highlight, so a preset is chosen afresh. Without this
    // click the last check would pass whatever the softness slider did.
    click(popover->buttons()[2]);
    popover->softnessSlider()->setValue(12);
    popover->sliderChanged(popover->softnessSlider());
    EXPECT_EQ(bar->softness(), 12);
    EXPECT_EQ(pushedStates(), onlyPushed(-1));

    // Opening again shows the bar's values.
    bar->setBrushSize(321);
    popover->validateSliderValues();
    EXPECT_EQ(popover->sizeSlider()->value(), 321);
    EXPECT_FALSE(popover->isAdjusting());
}

TEST_F(BrushPopover, PenTogglesKeepTheirLastClick) {
    click(popover->penOpacityButton());
    EXPECT_TRUE(bar->penAdjustOpacity());
    EXPECT_TRUE(stack->layers()[0]->mask()->penAdjustOpacity());
    // Two clicks switch the toggle on and off again, so the bar must end with the value of the
    // second.
    click(popover->penRadiusButton());
    click(popover->penRadiusButton());
    EXPECT_FALSE(bar->penAdjustRadius());
    // Opening does not read them back from the bar.
    bar->setPenAdjustOpacity(false);
    popover->validateSliderValues();
    EXPECT_TRUE(popover->penOpacityButton()->pushed());
}

TEST_F(BrushPopover, TheTongueIsSwitchedOnAndOff) {
    popover->setNeedShowsTongue(true);
    EXPECT_EQ(popover->dropView()->tonguePositionFlag(), VXDropView::kTongueOnTopCenter);
    popover->setNeedShowsTongue(false);
    EXPECT_EQ(popover->dropView()->tonguePositionFlag(), VXDropView::kNoTongue);
    // Without a brush bar the popover changes nothing and does not fail.
    VXBrushContextController alone;
    alone.view();
    alone.validateSliderValues();
    alone.sizeSlider()->setValue(99);
    alone.sliderChanged(alone.sizeSlider());
    alone.buttonPushed(alone.buttons()[3]);
    // The 99 set by hand does not last; the slider ends at 270, the size that presets 0 and 4 of
    // the bottom row carry too.
    EXPECT_EQ(alone.sizeSlider()->value(), 270);
}

// Qt hands a mouse event that a widget ignores on to its parent, so the parent's counts show which
// events the child kept.
TEST(BrushPopoverViews, BackgroundAndCatchViewsKeepClicksFromTheViewsBeneath) {
    // A parent that counts the presses that reach it.
    struct Parent : QWidget {
        int presses = 0, releases = 0;
        void mousePressEvent(QMouseEvent* e) override {
            ++presses;
            e->accept();
        }
        void mouseReleaseEvent(QMouseEvent* e) override {
            ++releases;
            e->accept();
        }
    };
    struct Case {
        const char* name;
        // A plain function pointer. The lambdas spell out their QWidget* return type because one
        // deduced as VXDropView* would not convert to it.
        QWidget* (*make)(QWidget*);
        Qt::MouseButton button;
        // What the parent should receive. For the right button on the drop view the press is kept
        // and the release passes through, giving 0 and 1.
        int presses, releases;
    } cases[] = {
        {"drop view, left", [](QWidget* p) -> QWidget* { return new VXDropView(p); }, Qt::LeftButton, 0, 0},
        {"drop view, right", [](QWidget* p) -> QWidget* { return new VXDropView(p); }, Qt::RightButton, 0, 1},
        {"drop view, middle", [](QWidget* p) -> QWidget* { return new VXDropView(p); }, Qt::MiddleButton, 1, 1},
        {"catch view, left", [](QWidget* p) -> QWidget* { return new VXMouseCatchView(p); }, Qt::LeftButton, 0, 0},
    };
    for (const Case& c : cases) {
        Parent parent;
        parent.resize(100, 100);
        QWidget* child = c.make(&parent);
        child->setGeometry(0, 0, 50, 50);
        WidgetEvents::press(child, {10, 10}, c.button);
        WidgetEvents::release(child, {10, 10}, c.button);
        EXPECT_EQ(parent.presses, c.presses) << c.name;
        EXPECT_EQ(parent.releases, c.releases) << c.name;
    }
}
