// The crop bar's widgets reach its model: fields, Return, buttons, popovers, slider.
#include "engine/VXCropDescription.h"
#include "ui/canvas/VXFlippedView.h"
#include "ui/canvas/bars/VXSizeTextLabel.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/canvas/crop/VXCropRatioViewController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using vx::test::WidgetEvents;
using vx::ui::VXCropBarController;
using vx::ui::VXCropBarModel;

namespace {

// Drives a live crop bar with synthetic mouse and key events, then checks both the crop
// description and the codes the bar reports. SetUp shows the bar, records each reported code in a
// list and hands over a description for a 600 x 400 image. The bar works on that same shared
// object, so a test reads a changed width, ratio or rotation through its own pointer. Code lists
// are compared whole, so an extra or reordered report fails as surely as a missing one.
class CropBarWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar.setCallback([this](VXCropBarModel::Code code, VXCropBarController* sender) {
            EXPECT_EQ(sender, &bar);
            codes.push_back(int(code));
        });
        bar.view()->show();
        description = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({600, 400}));
        // Must send no code itself: the callback is already recording, and the tests compare their
        // first list without emptying it beforehand.
        bar.setCropDescription(description);
    }
    // Leaves the list empty, so a later call returns only what was reported since.
    std::vector<int> takeCodes() { return std::exchange(codes, {}); }

    VXCropBarController bar;
    std::shared_ptr<VXCropDescription> description;
    std::vector<int> codes;
};

TEST_F(CropBarWidgetTest, ControlsShowTheDescription) {
    EXPECT_EQ(bar.widthTextField()->text(), "600");
    EXPECT_EQ(bar.heightTextField()->text(), "400");
    EXPECT_EQ(bar.ratioButton()->title(), "Free");
    EXPECT_EQ(bar.guidesButton()->title(), "Rule of Thirds");
    EXPECT_EQ(bar.angleSlider()->minValue(), -45);
    EXPECT_EQ(bar.angleSlider()->maxValue(), 45);
    EXPECT_EQ(bar.guidesButton()->selectedFontColor(), QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f));
    EXPECT_EQ(bar.widthTextField()->focusPolicy(), Qt::ClickFocus) << "keyboard navigation passes by";
}

TEST_F(CropBarWidgetTest, ReturnInAFieldAppliesTheTypedSizeAndIsConsumed) {
    auto* field = bar.widthTextField();
    bar.view()->activateWindow();
    field->setFocus();
    field->selectAll();
    // The old text is selected, so typing replaces "600" instead of adding to it.
    QTest::keyClicks(field, "250");
    int reachedParent = 0;
    struct Spy : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*n;
            return false;
        }
    } spy;
    // Set before the filter is installed, because the filter writes through this pointer on the
    // first key press it sees.
    spy.n = &reachedParent;
    bar.view()->installEventFilter(&spy);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Qt passes an ignored key press on to the parent widget. Sending our own event object lets
    // the test check its accepted flag as well as the spy's count.
    QApplication::sendEvent(field, &ret);
    EXPECT_TRUE(ret.isAccepted());
    EXPECT_EQ(reachedParent, 0);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(description->cropRect().width(), 250);
    EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(field->text(), "250");
}

TEST_F(CropBarWidgetTest, ApplyAndCancelButtons) {
    WidgetEvents::click(bar.applyButton(), {10, 10});
    WidgetEvents::click(bar.cancelButton(), {10, 10});
    EXPECT_EQ(takeCodes(), (std::vector<int>{3, 4}));
}

TEST_F(CropBarWidgetTest, RatioPopoverPressChoosesTheRatio) {
    WidgetEvents::click(bar.ratioButton(), {10, 10});
    auto* popover = bar.crRatioController();
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(popover->buttonsView()->pos(), QPoint(10, 10));
    // Three columns of 67 with two gaps of 5 make 211, two rows of 65 with one gap make 135; the
    // 20 is a margin of 10 on both sides.
    EXPECT_EQ(popover->loadedView()->size(), QSize(211 + 20, 135 + 20));
    EXPECT_TRUE(popover->buttons()[4]->pushed()) << "Free";
    // 16 : 9 is the first button of the second row.
    WidgetEvents::click(popover->buttons()[3], {10, 10});
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(description->aspectRatio(), (vx::Size{16, 9}));
    EXPECT_EQ(bar.ratioButton()->title(), "16 : 9");
    EXPECT_TRUE(popover->buttons()[3]->pushed());
    EXPECT_FALSE(popover->buttons()[4]->pushed());
    EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2}));
    EXPECT_TRUE(popover->buttons()[5]->normalImageName() == "crop_ratio_btn");
}

TEST_F(CropBarWidgetTest, SliderDragSendsBeginStepsAndEnd) {
    auto* slider = bar.angleSlider();
    vx::ui::VXSliderView* track = slider->sliderView();
    const QPointF from = track->model().thumbFrame().center();
    WidgetEvents::press(track, from);
    WidgetEvents::move(track, from + QPointF(10, 0), Qt::LeftButton);
    WidgetEvents::move(track, from + QPointF(20, 0), Qt::LeftButton);
    WidgetEvents::release(track, from + QPointF(20, 0));
    // A press, two moves and a release give just three codes, the same sequence that one typed
    // size or one chosen ratio produces.
    EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2})) << "the press alone sends nothing";
    EXPECT_GT(description->rotation(), 0);
}

}  // namespace
