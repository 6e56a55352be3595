// The services layer the toolkit uses: localization, the button, controls with
// weak targets, popovers and window dimming.

#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/qt/QtLocalization.h"
#include "toolkit/LanguageTables.h"
#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/services/VXAbstractButton.h"
#include "ui/toolkit/services/VXControl.h"
#include "ui/toolkit/services/VXLocalizedTextField.h"
#include "ui/toolkit/services/VXPopoverManager.h"
#include "ui/toolkit/services/VXPopoverViewController.h"
#include "ui/toolkit/services/VXTopBarLessWindow.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetTestEnvironment;

namespace {
// The lines sit in a function-local static because captureLog is a plain function and carries no
// state of its own. The list lives as long as the process, so a check has to clear it before
// counting.
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
// The level is dropped. push_back copies the text into a std::string, so the char pointer need not
// stay valid after the call.
void captureLog(vx::LogLevel, const char* line) { logLines().push_back(line); }

using LanguageFixture = vx::test::LanguageTables;
}  // namespace

// Runs three stages in a fixed order: no table for the key, a table with one good and one damaged
// entry, then a language that has no table. Each stage depends on the language set just before it.
TEST(Services, LocalizationFallsBackToTheKey) {
    EXPECT_EQ(vx::localized("Noise Reduction"), "Noise Reduction");

    LanguageFixture f;
    // The second entry lacks the quote that would close its key, so it cannot be read as a pair.
    // The first entry must still load.
    f.write("Localizable.xx.strings", "/* comment */\n\"Noise Reduction\" = \"Rauschminderung\";\n\"Broken = \"x\";\n");
    logLines().clear();
    // The sink goes in before setLanguage, because the damaged entry is reported while the table
    // loads and would otherwise be missed.
    vx::setLogSink(captureLog);
    vx::Localization::setLanguage("xx");
    EXPECT_EQ(vx::localized("Noise Reduction"), "Rauschminderung");
    // A key absent from a loaded table comes back unchanged. It adds no log line either, or the
    // count below would be 2.
    EXPECT_EQ(vx::localized("Details"), "Details");
    // The damaged line is reported once, when the table loads.
    EXPECT_EQ(logLines().size(), 1u);
    // The field is given the key, shows the translation and keeps the key readable beside it.
    VXLocalizedTextField field;
    field.setStringValue("Noise Reduction");
    EXPECT_EQ(field.text(), "Rauschminderung");
    EXPECT_EQ(field.stringValueKey(), "Noise Reduction");

    // A missing table shows the keys and says so once.
    logLines().clear();
    // Two lookups follow this switch, yet the log may hold one line only: the report belongs to
    // the missing table and is not repeated per lookup.
    vx::Localization::setLanguage("yy");
    EXPECT_EQ(vx::localized("Details"), "Details");
    EXPECT_EQ(vx::localized("Structure"), "Structure");
    // The sink is removed before the ASSERT, which returns from the test on failure and would
    // leave captureLog installed for later tests.
    vx::setLogSink(nullptr);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find("Localizable.yy.strings is missing"), std::string::npos);
}

namespace {
class Listener final : public QObject {
public:
    // Holds pushed() as read inside the action. Reading it after the click would not tell whether
    // the flip came before or after the send.
    std::vector<bool> pushedAtAction;
    void buttonPressed(VXAbstractButton* b) { pushedAtAction.push_back(b->pushed()); }
    int controlActions = 0;
    void controlChanged(VXControl*) { ++controlActions; }
};
}  // namespace

TEST(Services, AToggleButtonFlipsPushedBeforeTheActionAndADisabledOneIgnoresClicks) {
    VXAbstractButton button;
    button.resize(60, 22);
    Listener listener;
    button.setTarget(&listener);
    button.setAction(VXSelector<VXAbstractButton>::of(&Listener::buttonPressed));
    button.setBehavior(VXAbstractButton::Toggle);
    WidgetEvents::click(&button, QPointF(30, 11));
    WidgetEvents::click(&button, QPointF(30, 11));
    // The first click turns the button on and the second turns it off. A flip made after the
    // action would have recorded false, true instead.
    EXPECT_EQ(listener.pushedAtAction, (std::vector<bool>{true, false}));

    // A release outside the button sends nothing.
    WidgetEvents::press(&button, QPointF(30, 11));
    // The button is 60 wide, so x = 200 lies well past its right edge. The size stays 2, and the
    // final pushed() check shows that this press left no flip behind.
    WidgetEvents::release(&button, QPointF(200, 11));
    EXPECT_EQ(listener.pushedAtAction.size(), 2u);

    button.setButtonEnabled(false);
    WidgetEvents::click(&button, QPointF(30, 11));
    EXPECT_EQ(listener.pushedAtAction.size(), 2u);
    EXPECT_FALSE(button.pushed());
}

// A disabled button looks it: its skin and title at half strength.
TEST(Services, ADisabledButtonIsDrawnAtHalfStrength) {
    // The skin is opaque white and as large as the button, so the alpha read at a pixel is the
    // strength at which the button drew it.
    WidgetTestEnvironment::skins()->setImage("dim_test", {40, 20}, Qt::white);
    VXAbstractButton button;
    button.resize(40, 20);
    button.setImageNames("dim_test", "");
    auto alphaAtCorner = [&] {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's background out of the
        // transparent image, which would otherwise hide the skin's own alpha.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(2, 2).alpha();
    };
    EXPECT_EQ(alphaAtCorner(), 255);
    button.setButtonEnabled(false);
    // Half of 255 is 127.5; the margin of 2 leaves room for rounding while blending.
    EXPECT_NEAR(alphaAtCorner(), 128, 2);
    button.setButtonEnabled(true);
    EXPECT_EQ(alphaAtCorner(), 255);
}

TEST(Services, AControlSendsToItsTargetOnlyWhileTheTargetLives) {
    VXControl control;
    auto listener = std::make_unique<Listener>();
    control.setTarget(listener.get());
    control.setAction(VXSelector<VXControl>::of(&Listener::controlChanged));
    EXPECT_TRUE(control.sendAction());
    EXPECT_EQ(listener->controlActions, 1);
    // Destroying the listener is all that happens here: the target is not cleared by hand.
    // sendAction must notice the loss itself and report it by returning false.
    listener.reset();
    EXPECT_FALSE(control.sendAction());
}

TEST(Services, APopoverClosesOnAPressOutsideAndCallsItsHandlerOnce) {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(20, 20, 40, 20);
    auto* outside = new QWidget(&window);
    outside->setGeometry(200, 200, 100, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vx::test::kWaitLimitMs));

    auto* content = new QWidget;
    content->resize(120, 60);
    VXPopoverViewController popover(content);
    int closed = 0;
    popover.setCloseHandler([&] { ++closed; });
    // Without animation the checks can follow each press directly, with no waiting in between.
    popover.setNeedsAnimations(false);
    popover.setPosition(VXPopoverViewController::Below);
    popover.showFromView(anchor);
    EXPECT_TRUE(VXPopoverManager::sharedManager().popoverIsPresented());
    EXPECT_TRUE(popover.isShown());
    // The anchor is 20 high, so its global top plus 20 is its lower edge, where a popover placed
    // Below begins.
    EXPECT_EQ(popover.popoverWindow()->geometry().top(), anchor->mapToGlobal(QPoint(0, 0)).y() + 20);

    WidgetEvents::press(content, QPointF(10, 10));  // inside: stays
    EXPECT_TRUE(popover.isShown());
    WidgetEvents::press(outside, QPointF(10, 10));
    EXPECT_FALSE(popover.isShown());
    EXPECT_FALSE(VXPopoverManager::sharedManager().popoverIsPresented());
    // The popover is already closed. This second dismissal and the short run of the event loop
    // give a late or repeated handler call the chance to show up in the count.
    popover.dismissAnimated(false);
    WidgetTestEnvironment::runEventLoopFor(20);
    EXPECT_EQ(closed, 1);

    // Keys listed as events to skip leave it open; Escape closes it.
    popover.setEventsToSkip(vx::ui::LocalEventMonitor::maskOf(vx::ui::LocalEventMonitor::LeftMouseDown));
    // The same popover object is shown a second time. Its close handler is still set, which is why
    // Escape brings the count to 2.
    popover.showFromView(anchor);
    WidgetEvents::press(outside, QPointF(10, 10));
    EXPECT_TRUE(popover.isShown());
    WidgetEvents::key(outside, Qt::Key_Escape);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closed, 2);
}

TEST(Services, TheManagerShowsOnePopoverAtATime) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    int first = 0, second = 0;
    auto& manager = VXPopoverManager::sharedManager();
    manager.showPopoverView(new QWidget, &window, VXPopoverViewController::Right, {}, [&] { ++first; });
    EXPECT_TRUE(manager.popoverIsPresented());
    // Showing the second popover closes the first and runs its handler before the call returns,
    // since first is checked with no event loop in between.
    manager.showPopoverView(new QWidget, &window, VXPopoverViewController::Above, {}, [&] { ++second; });
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(manager.popoverIsPresented());
    manager.dismissPopover();
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(manager.popoverIsPresented());
}

TEST(Services, DimmingAWindowAndBack) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    EXPECT_FALSE(VXTopBarLessWindow::isDimmed(&window));
    // The last argument switches the animation off, so dimAlpha has its full value as soon as the
    // call returns.
    VXTopBarLessWindow::setDimmed(&window, true, false);
    EXPECT_TRUE(VXTopBarLessWindow::isDimmed(&window));
    EXPECT_DOUBLE_EQ(VXTopBarLessWindow::dimAlpha(&window), VXTopBarLessWindow::kDimAlpha);
    // Animated: the state changes at once, the view fades out over 0.2 s.
    VXTopBarLessWindow::setDimmed(&window, false, true);
    EXPECT_FALSE(VXTopBarLessWindow::isDimmed(&window));
    EXPECT_GT(VXTopBarLessWindow::dimAlpha(&window), 0.0);
    // The fade advances only while events are processed, so the loop has to run until the alpha
    // reaches exactly 0.
    EXPECT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] { return VXTopBarLessWindow::dimAlpha(&window) == 0.0; }));
    // The overlay window's own form.
    VXTopBarLessWindow overlay;
    EXPECT_TRUE(overlay.windowFlags() & Qt::FramelessWindowHint);
}
