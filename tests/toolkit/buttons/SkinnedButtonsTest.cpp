// Skinned buttons: skin composition and fallbacks, the drop-down arrow, the
// enabled rules, click modes, and the pop-up button's selection.

#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/buttons/VXSButton.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetPixels;
using vx::test::WidgetTestEnvironment;

namespace {

// Tests the skinned buttons and the pop-up button: composing images from skin pieces, enabling,
// click modes, titles and menu selection. Most buttons are built with false as second argument,
// configured and then initialized by hand, while one is left to initialize itself in the event
// loop. The receiver counts the actions sent, so each step can show whether a click or menu choice
// got through. Skin pieces have to be in the shared provider before a button composes its images.
class Receiver : public QObject {
public:
    int sends = 0;
    void clicked(VXSButton*) { ++sends; }
    void popped(VXAbstractButton*) { ++sends; }
};

// The pushed suffix comes after the piece, as in "skin_left_on". All three pieces are 4 points
// wide, so a button 60 wide stretches its centre over 52.
void setThreePart(const std::string& base, QColor color, bool pushed) {
    auto skins = WidgetTestEnvironment::skins();
    const char* parts[] = {"_left", "_center", "_right"};
    for (const char* p : parts) skins->setImage(base + p + (pushed ? "_on" : ""), QSizeF(4, 20), color);
}

TEST(SkinnedButton, PushedSkinFallsBackToNormalAndMissingPiecesComposeNothing) {
    setThreePart("skin", Qt::red, false);
    VXSButton b(nullptr, false);
    b.resize(60, 20);
    // The name has to be in the config before initialize(), which composes the images from it.
    b.config().threePartImageName = "skin";
    b.initialize();
    ASSERT_FALSE(b.defaultImage().isNull());
    // No "_on" pieces exist, so the pushed image is the normal one, and state 1 below still paints
    // red instead of nothing.
    EXPECT_EQ(b.alternateImage(), b.defaultImage());
    EXPECT_EQ(WidgetPixels::at(&b, QPointF(30, 10)), QColor(Qt::red));
    b.setState(1);
    EXPECT_EQ(WidgetPixels::at(&b, QPointF(30, 10)), QColor(Qt::red));

    WidgetTestEnvironment::skins()->remove("skin_center");
    // A new button is needed, since the first has already composed its images. Unlike direct
    // three-part drawing, which still paints the caps, composing gives a null image when one piece
    // is lacking, yet the button counts as initialized.
    VXSButton incomplete(nullptr, false);
    incomplete.resize(60, 20);
    incomplete.config().threePartImageName = "skin";
    incomplete.initialize();
    EXPECT_TRUE(incomplete.defaultImage().isNull());
    EXPECT_TRUE(incomplete.alternateImage().isNull());
    EXPECT_TRUE(incomplete.initialized());
}

TEST(SkinnedButton, CodeMadeButtonTakesItsSkinAfterOneEventLoopTurn) {
    setThreePart("button", Qt::blue, false);
    VXSButton b;
    b.resize(40, 20);
    EXPECT_FALSE(b.initialized());
    WidgetTestEnvironment::runEventLoopUntil([&] { return b.initialized(); });
    EXPECT_TRUE(b.initialized());
    EXPECT_FALSE(b.defaultImage().isNull());  // the default "button_*" skin
    EXPECT_TRUE(b.isEnabledInternally());
}

TEST(SkinnedButton, DisabledImageKeepsTheWidgetEnabledButClicksAreIgnored) {
    auto skins = WidgetTestEnvironment::skins();
    skins->setImage("off", QSizeF(40, 20), Qt::gray);
    Receiver r;
    VXSButton with(nullptr, false), without(nullptr, false);
    for (VXSButton* b : {&with, &without}) {
        b->resize(40, 20);
        b->setTarget(&r);
        b->setAction(VXSelector<VXSButton>::of(&Receiver::clicked));
        b->initialize();
    }
    // Set after initialize() and still honoured, because the choice is made when the button is
    // disabled.
    with.config().disabledImageName = "off";
    with.setEnabledInternally(false);
    without.setEnabledInternally(false);
    EXPECT_TRUE(with.isEnabled());
    EXPECT_FALSE(without.isEnabled());
    EXPECT_FALSE(with.isEnabledInternally());
    // Qt still delivers the click, as the widget itself is enabled; the button has to drop it by
    // its internal state.
    WidgetEvents::click(&with, QPointF(5, 5));
    EXPECT_EQ(r.sends, 0);
    with.setEnabledInternally(true);
    WidgetEvents::click(&with, QPointF(5, 5));
    EXPECT_EQ(r.sends, 1);
}

TEST(SkinnedButton, ClickModes) {
    Receiver r;
    VXSButton momentaryAction(nullptr, false), momentaryStyle(nullptr, false);
    for (VXSButton* b : {&momentaryAction, &momentaryStyle}) {
        b->resize(40, 20);
        b->setTarget(&r);
        b->setAction(VXSelector<VXSButton>::of(&Receiver::clicked));
        b->initialize();
    }
    // The action goes out on press and the state flips with each press, 0 to 1 to 0. Two presses
    // with one release between them give two sends, so the release adds none.
    momentaryAction.config().momentaryAction = true;
    WidgetEvents::press(&momentaryAction, QPointF(5, 5));
    EXPECT_EQ(r.sends, 1);  // sent on press
    EXPECT_EQ(momentaryAction.state(), 1);
    WidgetEvents::release(&momentaryAction, QPointF(5, 5));
    WidgetEvents::press(&momentaryAction, QPointF(5, 5));
    EXPECT_EQ(momentaryAction.state(), 0);
    EXPECT_EQ(r.sends, 2);

    r.sends = 0;
    // With this style the state is 1 only while the mouse is held, and a full click sends nothing
    // even though target and action are set.
    momentaryStyle.config().hasMomentaryStyle = true;
    WidgetEvents::press(&momentaryStyle, QPointF(5, 5));
    EXPECT_EQ(momentaryStyle.state(), 1);
    WidgetEvents::release(&momentaryStyle, QPointF(5, 5));
    EXPECT_EQ(momentaryStyle.state(), 0);
    EXPECT_EQ(r.sends, 0);
}

TEST(SkinnedButton, DropDownArrowAndLocalizationSetter) {
    // The arrow ends 10 points before the right edge: 100 − 7 − 10 = 83 and 80 − 8 − 10 = 62. Its
    // y is 1.5 more than the centred 8.5 and 7.5, which gives whole points.
    EXPECT_EQ(VXSButton::dropDownArrowOrigin(QSizeF(100, 21), QSizeF(7, 4)), QPointF(83, 10));
    EXPECT_EQ(VXSButton::dropDownArrowOrigin(QSizeF(80, 20), QSizeF(8, 5)), QPointF(62, 9));
    WidgetTestEnvironment::skins()->setImage("dropdown_arrow", QSizeF(7, 4), Qt::white);
    VXSButton b(nullptr, false);
    b.resize(100, 21);
    b.config().dropDown = true;
    b.setTitle("Hello");
    b.initialize();
    EXPECT_EQ(b.dropDownArrowOrigin(), QPointF(83, 10));
    // A drop-down's title moves to the left, with an indent equal to the arrow's margin of 10 on
    // the other side.
    EXPECT_EQ(b.attributedTitle().alignment(), Qt::AlignLeft);
    EXPECT_EQ(b.attributedTitle().firstLineIndent(), 10);
    const QString before = b.attributedTitle().string();
    b.setShouldLocalize(true);  // unchanged: titles not rebuilt
    EXPECT_EQ(b.attributedTitle().string(), before);
    b.setShouldLocalize(false);
    EXPECT_EQ(b.attributedTitle().string(), "Hello");
}

TEST(PopUpButton, SelectionFollowsTagsAndEmptyMenusSelectNothing) {
    Receiver r;
    VXPopUpButton b;
    QMenu empty;
    b.awakeWithMenu(&empty);
    EXPECT_EQ(b.selectedItem(), nullptr);
    // Tag 0 is also what an item tagged 0 would report, so only a null selectedItem() tells that
    // nothing is selected.
    EXPECT_EQ(b.selectedTag(), 0);

    QMenu menu;
    // The tag travels in the action's data. Attaching the menu selects its first item, here tag 3.
    for (int tag : {3, 7, 9}) menu.addAction(QString("Mode %1").arg(tag))->setData(tag);
    b.awakeWithMenu(&menu);
    EXPECT_EQ(b.selectedTag(), 3);
    EXPECT_EQ(b.title(), "Mode 3");
    // An unknown tag leaves the selection alone; it doesn't clear it.
    b.selectItemWithTag(42);
    EXPECT_EQ(b.selectedTag(), 3);
    b.selectItemWithTag(9);
    EXPECT_EQ(b.selectedTag(), 9);
    EXPECT_TRUE(b.selectedItem()->isChecked());
    // The check mark moves with the selection, so the item chosen before loses it.
    EXPECT_FALSE(menu.actions()[0]->isChecked());

    b.setTarget(&r);
    b.setAction(VXSelector<VXAbstractButton>::of(&Receiver::popped));
    // This action belongs to no menu of the button, so it neither changes the selection nor sends.
    QAction foreign("elsewhere");
    b.onPopUpMenuItem(&foreign);
    EXPECT_EQ(r.sends, 0);
    // Triggering the action itself goes through the connection made when the menu was attached, as
    // a user's choice would.
    menu.actions()[1]->trigger();
    EXPECT_EQ(b.selectedTag(), 7);
    EXPECT_EQ(r.sends, 1);
}

TEST(Button, TitleSitsAtNoOffset) {
    VXButton b;
    // A plain button leaves its title in place; the title tabs set their own offset of (1, 4).
    EXPECT_EQ(b.textOffset(), QPointF(0, 0));
}

}  // namespace
