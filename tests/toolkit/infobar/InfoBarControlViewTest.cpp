// The info-bar control's wiring: scrubbing the caption, typing with Return
// and Escape, each change reported through the left action.

#include "ui/toolkit/infobar/VXInfoBarControlView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetTestEnvironment;

namespace {

// Feeds pointer, key and menu events to the info-bar controls and compares the values that arrive
// at a target object. Owner is that target: the left action calls changed(), which reads the
// sender's value and appends it to seen, so the vector shows both the order and the number of
// reports. Its static_cast requires the sender to be a VXInfoBarControlView, so the selector must
// be wired to such controls only. Typing cases first wait until the field's focus has started edit
// monitoring, since Return and Escape are handled as the end of an edit.
class Owner : public QObject {
public:
    std::vector<double> seen;
    void changed(VXCellView* cell) { seen.push_back(static_cast<VXInfoBarControlView*>(cell)->value()); }
};

TEST(InfoBarControlView, ScrubSendsEveryIntermediateValue) {
    Owner owner;
    VXInfoBarControlView c;
    c.resize(120, 20);
    c.setMinValue(0, 25, 0);
    c.setValue(10);
    c.setTarget(&owner);
    c.setLeftItemAction(VXSelector<VXCellView>::of(&Owner::changed));
    WidgetEvents::press(&c, QPointF(10, 10));
    EXPECT_TRUE(c.isChangeValueMode());
    WidgetEvents::move(&c, QPointF(25, 12), Qt::LeftButton);
    WidgetEvents::move(&c, QPointF(40, 10), Qt::LeftButton);
    WidgetEvents::move(&c, QPointF(0, 10), Qt::LeftButton);
    WidgetEvents::release(&c, QPointF(0, 10));
    EXPECT_FALSE(c.isChangeValueMode());
    // The offset counts from the press at x = 10 with value 10: 10 + 15 = 25, 10 + 30 = 40 clamped
    // to 25, 10 - 10 = 0. The repeated 25 is reported again, and the release adds no report.
    EXPECT_EQ(owner.seen, (std::vector<double>{25, 25, 0}));
    WidgetEvents::press(&c, QPointF(110, 10));  // on the value: no scrub
    EXPECT_FALSE(c.isChangeValueMode());
}

TEST(InfoBarControlView, TypingCommitsClampedAndEscapeRestores) {
    Owner owner;
    QWidget window;
    // The window owns the control and deletes it. The owner is declared before the window, so the
    // action's target outlives the control.
    auto* c = new VXInfoBarControlView(&window);
    c->resize(120, 20);
    c->setMinValue(0, 200, 100);
    c->setSpecialSymbol("%");
    c->setValue(80);
    c->setTarget(&owner);
    c->setLeftItemAction(VXSelector<VXCellView>::of(&Owner::changed));
    window.show();
    QLineEdit* field = c->valueLabel();
    field->setFocus();
    // Monitoring may begin only once events have run, so the loop turns until it does; keys sent
    // earlier could miss the edit.
    WidgetTestEnvironment::runEventLoopUntil([&] { return c->isMonitoringEdit(); });
    ASSERT_TRUE(c->isMonitoringEdit());
    field->setText("500");
    WidgetEvents::key(field, Qt::Key_Return);
    EXPECT_EQ(c->value(), 200);
    EXPECT_EQ(field->text(), "200%");
    EXPECT_EQ(owner.seen, (std::vector<double>{200}));
    EXPECT_FALSE(c->isMonitoringEdit());

    // Setting the value from code reports nothing: seen still holds one entry at the end of the
    // test.
    c->setValue(80);
    // Dropping the focus first makes the next setFocus a real focus change, which starts a second
    // edit.
    field->clearFocus();
    field->setFocus();
    WidgetTestEnvironment::runEventLoopUntil([&] { return c->isMonitoringEdit(); });
    field->setText("35");
    WidgetEvents::key(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "80%");
    EXPECT_FALSE(c->isMonitoringEdit());
    EXPECT_EQ(owner.seen.size(), 1u);
}

// A typed word that reads as no finite number keeps the value from before
// the edit and reports nothing, as the crop bar's fields refuse it.
TEST(InfoBarControlView, TypedNanOrInfinityIsRefused) {
    // The old value 80 differs from both limits, 25 and 300, so an infinity that was clamped
    // instead of refused would show up in the value.
    for (const char* typed : {"nan", "inf", "-inf"}) {
        Owner owner;
        QWidget window;
        auto* c = new VXInfoBarControlView(&window);
        c->resize(120, 20);
        c->setMinValue(25, 300, 100);
        c->setSpecialSymbol("%");
        c->setValue(80);
        c->setTarget(&owner);
        c->setLeftItemAction(VXSelector<VXCellView>::of(&Owner::changed));
        window.show();
        QLineEdit* field = c->valueLabel();
        field->setFocus();
        WidgetTestEnvironment::runEventLoopUntil([&] { return c->isMonitoringEdit(); });
        ASSERT_TRUE(c->isMonitoringEdit()) << typed;
        field->setText(typed);
        WidgetEvents::key(field, Qt::Key_Return);
        EXPECT_EQ(c->value(), 80) << typed;
        EXPECT_EQ(field->text(), "80%") << typed;
        EXPECT_TRUE(owner.seen.empty()) << typed;
        EXPECT_FALSE(c->isMonitoringEdit()) << typed;
    }
}

}  // namespace

#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"

#include <QAction>
#include <QMenu>

namespace {

TEST(InfoBarZoomControlView, MenuListsThePresetsAndClampsTheChoice) {
    Owner owner;
    VXInfoBarZoomControlView c;
    c.setMinValue(60, 150, 100);
    c.setSpecialSymbol("%");
    c.setTarget(&owner);
    c.setLeftItemAction(VXSelector<VXCellView>::of(&Owner::changed));
    QStringList titles;
    for (QAction* a : c.zoomMenu()->actions()) titles << a->text();
    // Titles list the fixed presets even where the range excludes them; the clamp comes with the
    // choice, so 50 is sent as 60 and 200 as 150.
    EXPECT_EQ(titles, (QStringList{"50%", "100%", "200%"}));
    c.zoomMenu()->actions()[0]->trigger();
    c.zoomMenu()->actions()[1]->trigger();
    c.zoomMenu()->actions()[2]->trigger();
    EXPECT_EQ(owner.seen, (std::vector<double>{60, 100, 150}));
}

}  // namespace
