// The value controls' drop-down slider panel (where it opens, what closes it,
// outside values while it is dragged), their caption and value-area layout,
// their interface files, the size control's cursor and the edit field.

#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/infobar/VXInfoBarControlEditField.h"
#include "ui/toolkit/infobar/VXInfoBarSizeControlView.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderControlView.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QMainWindow>

#include <cmath>
#include <memory>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetTestEnvironment;

namespace {

class Owner : public QObject {
public:
    // Keeps each value the action reported, in order, so a test can compare the last one with the
    // control's final value.
    std::vector<double> seen;
    // The action passes the base type. The cast holds because the one sender connected to an Owner
    // here is the size control in Bar.
    void changed(VXCellView* cell) { seen.push_back(static_cast<VXSliderControlView*>(cell)->value()); }
};

// A window whose central widget holds a control 30 points above its bottom.
struct Bar {
    QMainWindow window;
    QWidget* content = new QWidget;
    // Built from content, so content must stay declared above it: members are initialized in the
    // order of their declaration.
    VXInfoBarSizeControlView* control = new VXInfoBarSizeControlView(content);
    Owner owner;
    Bar() {
        // The window takes ownership of content, and content already owns the control as its
        // child. That is why neither raw pointer is deleted by Bar.
        window.setCentralWidget(content);
        window.resize(400, 200);
        content->resize(400, 200);
        // Model frames have y running upwards, so y = 30 is the distance from the content's bottom
        // to the control's lower edge.
        control->setModelFrame(QRectF(140, 30, control->width(), control->height()));
        // The arguments are minimum, maximum and default value, as the checks on the panel's
        // slider confirm.
        control->setMinValue(0, 100, 50);
        control->setValue(20);
        control->setTarget(&owner);
        control->setLeftItemAction(VXSelector<VXCellView>::of(&Owner::changed));
        window.show();
        WidgetTestEnvironment::runEventLoopUntil([&] { return content->isVisible(); });
    }
};

}  // namespace

TEST(SliderControlView, TheDropDownPanelOpensUnderTheControlWithABodyOnlySlider) {
    Bar bar;
    VXSliderControlView* c = bar.control;
    c->buttonPressed();
    ASSERT_TRUE(c->isPanelOpen());
    VXBackgroundView* panel = c->panel();
    // The panel is a child of the control's parent and not of the control. Qt clips a child to its
    // parent, and this panel reaches below the control.
    EXPECT_EQ(panel->parentWidget(), bar.content);
    const QSizeF size = SkinProvider::shared()->sizeOf(VXSliderControlView::kPanelImage);
    // Centred under the control, its top 10 points above the control's bottom.
    const QRectF frame = panel->modelFrame();
    EXPECT_EQ(frame.size(), size);
    // The floor keeps the panel on a whole point. A panel 61 points wider than its control would
    // start 30 points to the left of it.
    EXPECT_EQ(frame.x(), 140 - std::floor((size.width() - c->width()) / 2));
    // With y running upwards, QRectF's bottom(), which is y plus height, is the panel's visible
    // top edge. The control's lower edge is at 30, so the two overlap by 10.
    EXPECT_EQ(frame.bottom(), 30 + 10);
    VXSlider* slider = c->slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->parentWidget(), panel);
    // The slider leaves 7 points free at either side, hence the width less 14. It is centred in
    // height, rounded down, and then raised by 2.
    EXPECT_EQ(slider->modelFrame(), QRectF(7, std::floor((size.height() - slider->height()) / 2) + 2, size.width() - 14,
                                           slider->height()));
    EXPECT_TRUE(slider->showOnlyBody());
    EXPECT_EQ(slider->minValue(), 0);
    EXPECT_EQ(slider->maxValue(), 100);
    EXPECT_EQ(slider->defaultValue(), 50);
    EXPECT_EQ(slider->value(), 20);

    // Opening again replaces panel and slider.
    c->buttonPressed();
    EXPECT_NE(c->panel(), panel);
    EXPECT_TRUE(c->isPanelOpen());
}

TEST(SliderControlView, DraggingThePanelSliderChangesTheLabelAndOutsideValuesWait) {
    Bar bar;
    VXSliderControlView* c = bar.control;
    c->buttonPressed();
    VXSlider* slider = c->slider();
    WidgetTestEnvironment::runEventLoopUntil([&] { return slider->sliderView()->isVisible(); });
    // The thumb's frame is a result of layout, so the layout has to be up to date before the press
    // position is read from it.
    slider->sliderView()->layoutIfNeeded();
    VXSliderView* v = slider->sliderView();
    const QPointF thumb = v->model().thumbFrame().center();
    WidgetEvents::press(v, thumb);
    WidgetEvents::move(v, thumb + QPointF(30, 0), Qt::LeftButton);
    // Stops the test here if no drag began, since the checks that follow are about a value
    // arriving during one.
    ASSERT_NE(slider->state(), VXSliderGestureState::Idle);
    const double dragged = slider->value();
    EXPECT_GT(dragged, 20);
    // The control takes the whole part of the slider's value: 43.7 on the slider would give 43.
    // The slider itself keeps the fraction.
    EXPECT_EQ(c->value(), std::trunc(dragged));
    // A value from outside during the drag shows in the label only.
    c->setValue(5);
    EXPECT_EQ(c->value(), 5);
    // Were the slider to follow the outside value now, the thumb would jump away from under the
    // pointer.
    EXPECT_EQ(slider->value(), dragged);
    WidgetEvents::move(v, thumb + QPointF(40, 0), Qt::LeftButton);
    WidgetEvents::release(v, thumb + QPointF(40, 0));
    EXPECT_EQ(slider->state(), VXSliderGestureState::Idle);
    // The 5 set from outside is gone: the next move of the drag wrote the slider's value over it.
    EXPECT_EQ(c->value(), std::trunc(slider->value()));
    ASSERT_FALSE(bar.owner.seen.empty());
    // The target heard the final value too, so a listener that keeps just the last action ends up
    // in step with the control.
    EXPECT_EQ(bar.owner.seen.back(), c->value());
    // Idle again, the slider follows.
    c->setValue(7);
    EXPECT_EQ(slider->value(), 7);
}

TEST(SliderControlView, EscapeAClickOutsideOrTheButtonCloseThePanel) {
    Bar bar;
    VXSliderControlView* c = bar.control;

    // Escape anywhere: closed, and the key goes no further.
    c->buttonPressed();
    // The key goes to the content widget and not to the control or the panel, so the control has
    // to see events addressed to other widgets.
    WidgetEvents::key(bar.content, Qt::Key_Escape);
    EXPECT_FALSE(c->isPanelOpen());

    // A press inside the panel (or just under it) leaves it open; one outside closes it.
    c->buttonPressed();
    const QRectF frame = c->panel()->modelFrame();
    WidgetEvents::press(bar.content, frame.center());
    WidgetEvents::release(bar.content, frame.center());
    EXPECT_TRUE(c->isPanelOpen());
    // Three points below the lower edge still count as inside, so a press that slightly misses the
    // panel does not close it.
    WidgetEvents::press(bar.content, QPointF(frame.center().x(), frame.y() - 3));
    EXPECT_TRUE(c->isPanelOpen());
    // With y running upwards this is the content's upper left corner, far away from the panel.
    WidgetEvents::press(bar.content, QPointF(5, 190));
    EXPECT_FALSE(c->isPanelOpen());

    // A press on the drop-down button closes without reopening.
    c->buttonPressed();
    VXButton* button = c->dropdownButton();
    const QPointF onButton(button->width() / 2.0, button->height() / 2.0);
    // Two things could answer this click: the rule that closes the panel on a press and the
    // button's own action. If both ran, the panel would be closed and opened again, and the check
    // after the release would fail.
    WidgetEvents::press(button, onButton);
    WidgetEvents::release(button, onButton);
    EXPECT_FALSE(c->isPanelOpen());
    // Then the button opens it again.
    WidgetEvents::press(button, onButton);
    WidgetEvents::release(button, onButton);
    EXPECT_TRUE(c->isPanelOpen());
    c->hideSlider();
    EXPECT_FALSE(c->isPanelOpen());
    // Closing has to accept a panel that is already gone, since a press, Escape or the button may
    // have closed it before.
    c->hideSlider();  // nothing open: nothing happens
}

TEST(SliderControlView, AControlThatGoesAwayTakesItsPanelAndMonitorAlong) {
    Bar bar;
    // A baseline and not zero is compared, so monitors that other objects already hold do not
    // disturb the count.
    const int monitors = LocalEventMonitor::activeCount();
    bar.control->buttonPressed();
    // A QPointer turns null when its object is destroyed, so the end of the panel can be checked
    // without touching freed memory.
    QPointer<VXBackgroundView> panel = bar.control->panel();
    EXPECT_GT(LocalEventMonitor::activeCount(), monitors);
    // Qt deletes children with their parent, but the panel is the content's child. The control's
    // destruction therefore has to remove it, and the monitor with it. Bar's control pointer must
    // not be used from here on.
    delete bar.control;
    // The loop runs because the panel may be deleted later instead of within the destructor.
    WidgetTestEnvironment::runEventLoopUntil([&] { return panel.isNull(); });
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(LocalEventMonitor::activeCount(), monitors);
    WidgetEvents::press(bar.content, QPointF(5, 5));  // no monitor left to run
}

TEST(SliderControlView, TheCaptionFitsItsTextAndASymbolWidensTheValueArea) {
    auto plain = VXCellView::cell<VXInfoBarControlView>();
    ASSERT_TRUE(plain);
    plain->setTitle("Softness");
    const double width = plain->width();
    const QRectF caption = plain->captionFrame();
    const QRectF area = plain->valueAreaFrame();
    plain->sizeToFit();
    // The text's width is rounded up before 4 is added, so no glyph is cut off: a text of 47.3
    // points gives 48 + 4 = 52.
    const double fitted = std::ceil(QFontMetricsF(plain->titleLabel()->font()).horizontalAdvance("Softness")) + 4;
    EXPECT_EQ(plain->captionFrame().width(), fitted);
    // The control loses exactly what the caption lost. If a caption went from 80 to 52, the
    // control would become 28 narrower.
    EXPECT_EQ(plain->width(), width - (caption.width() - fitted));
    // The value area keeps its distance to the right edge.
    EXPECT_EQ(plain->width() - plain->valueAreaFrame().right(), width - area.right());
    EXPECT_EQ(plain->valueAreaFrame().width(), area.width());

    // A one- or two-character symbol widens the area by 4 to the left, once.
    for (const QString& symbol : {QString("%"), QString("px")}) {
        // A new cell for each symbol, so both start without one and the widening is measured from
        // the same state.
        auto c = VXCellView::cell<VXInfoBarControlView>();
        c->setTitle("Softness");
        c->sizeToFit();
        const QRectF before = c->valueAreaFrame();
        const double w = c->width();
        c->setSpecialSymbol(symbol);
        EXPECT_EQ(c->valueAreaFrame().width(), before.width() + 4) << symbol.toStdString();
        EXPECT_EQ(c->width(), w + 4) << symbol.toStdString();
        // One symbol replaces another of the same length. The area must not grow by a further 4,
        // so the width depends on whether a symbol is set and not on how often.
        c->setSpecialSymbol(symbol == "%" ? "#" : "pt");
        EXPECT_EQ(c->valueAreaFrame().width(), before.width() + 4) << symbol.toStdString();
        c->setSpecialSymbol("");
        // Clearing the symbol gives the 4 points back, and the value set next appears as bare
        // digits.
        EXPECT_EQ(c->valueAreaFrame().width(), before.width()) << symbol.toStdString();
        c->setValue(12);
        EXPECT_EQ(c->valueLabel()->text(), "12");
    }
}

TEST(SliderControlView, TheControlsComeFromTheirInterfaceFiles) {
    EXPECT_TRUE(VXCellView::cell<VXSliderControlView>());
    EXPECT_TRUE(VXCellView::cell<VXInfoBarControlView>());
    EXPECT_TRUE(VXCellView::cell<VXInfoBarZoomControlView>());
    EXPECT_TRUE(VXCellView::cell<VXInfoBarSizeControlView>());
    EXPECT_EQ(VXCellView::cellHeight<VXInfoBarSizeControlView>(), VXSliderControlView::kHeight);
    // A plain slider control's value is not typed into.
    EXPECT_TRUE(VXCellView::cell<VXSliderControlView>()->valueLabel()->isReadOnly());
    EXPECT_FALSE(VXCellView::cell<VXInfoBarControlView>()->valueLabel()->isReadOnly());
}

TEST(SliderControlView, TheSizeControlScrubsWithTheSlidingCursor) {
    auto c = VXCellView::cell<VXInfoBarSizeControlView>();
    EXPECT_EQ(c->changeValueCursor(), Qt::SizeHorCursor);
    c->setSlidingCursor(Qt::CrossCursor);
    EXPECT_EQ(c->slidingCursor(), Qt::CrossCursor);
    // For the size control the sliding cursor also becomes the one used for scrubbing, replacing
    // the horizontal arrows it starts with.
    EXPECT_EQ(c->changeValueCursor(), Qt::CrossCursor);
    // The widget's own cursor is changed by a move over the caption, so the event has to be sent
    // before it is read.
    WidgetEvents::move(c.get(), c->captionFrame().center());
    EXPECT_EQ(c->cursor().shape(), Qt::CrossCursor);
    // A plain info-bar control keeps its own scrub cursor.
    auto plain = VXCellView::cell<VXInfoBarControlView>();
    plain->setSlidingCursor(Qt::CrossCursor);
    EXPECT_EQ(plain->changeValueCursor(), Qt::SizeHorCursor);
}

namespace {
class FieldDelegate : public QObject, public VXInfoBarControlEditField::Delegate {
public:
    // A count and not a flag, so that a second notice for the same focus would be seen.
    int calls = 0;
    void fieldDidBecomeFirstResponder(VXInfoBarControlEditField*) override { ++calls; }
};
}  // namespace

TEST(VXInfoBarControlEditField, TellsItsDelegateAndSelectsAllAfterTheFocusingClick) {
    QWidget window;
    auto* field = new VXInfoBarControlEditField(&window);
    field->setText("120%");
    FieldDelegate delegate;
    field->setDelegate(&delegate);
    int returns = 0;
    field->setAction([&] { ++returns; });
    window.show();
    window.activateWindow();
    field->setFocus();
    // Waits for both conditions, because the selection may be made some time after the delegate is
    // told.
    WidgetTestEnvironment::runEventLoopUntil([&] { return delegate.calls > 0 && field->hasSelectedText(); });
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(field->selectedText(), "120%");
    WidgetEvents::key(field, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
}

#include "widgets/WidgetPixels.h"

TEST(SliderControlView, PixelsOfTheArrowAndTheOpenPanel) {
    auto skins = WidgetTestEnvironment::skins();
    const QColor arrow(220, 0, 0), back(0, 0, 200);
    // The images are set before Bar is built, since the panel takes its size from its skin: 200 by
    // 40 here.
    skins->setImage("dropdown_arrow", {7, 5}, arrow);
    skins->setImage("param_drop_down_back", {200, 40}, back);
    Bar bar;
    VXSliderControlView* c = bar.control;
    using vx::test::WidgetPixels;
    // Widget geometry counts y downwards, while the pixel lookup takes model points with y
    // upwards, so the rectangle is converted first.
    const QRectF button = c->modelRectFromQt(QRectF(c->dropdownButton()->geometry()));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(c, button.center()), arrow));
    c->buttonPressed();
    const QRectF frame = c->panel()->modelFrame();
    EXPECT_EQ(frame.size(), QSizeF(200, 40));
    const QImage content = WidgetPixels::grab(bar.content);
    // In model coordinates topLeft() is the visible lower left corner, so this point is 2 points
    // inside it. The next check looks 3 points inside the opposite corner, at (197, 37) of the
    // panel.
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(content, frame.topLeft() + QPointF(2, 2)), back));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(content, frame.topLeft() + QPointF(frame.width() - 3, frame.height() - 3)), back));
    // Two points left of the panel its colour must be absent, which shows that the panel is drawn
    // no wider than its frame.
    EXPECT_FALSE(WidgetPixels::near(WidgetPixels::at(content, frame.topLeft() + QPointF(-2, 2)), back, 40));
}
