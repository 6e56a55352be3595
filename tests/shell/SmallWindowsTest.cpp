// The tips window, the shared progress sheet, the share picker and the bitmap helpers.
#include "app/VXBitmapContext.h"
#include "app/VXProgressWindowController.h"
#include "app/VXShareController.h"
#include "app/VXTipsWindowController.h"
#include "platform/UserDefaults.h"
#include "ui/toolkit/VXPageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

TEST(VXTipsWindowController, PagingWrapsAndTheDotsFollow) {
    VXTipsWindowController::setLocalizationForTesting("en");
    VXTipsWindowController tips;
    ASSERT_EQ(VXTipsWindowController::tips().size(), 5u);
    EXPECT_TRUE(tips.isWelcomeScreen());
    tips.showTips();
    EXPECT_FALSE(tips.isWelcomeScreen());
    tips.previousTip();
    EXPECT_EQ(tips.currentIndex(), 4);
    tips.nextTip();
    EXPECT_EQ(tips.currentIndex(), 0);
    EXPECT_EQ(tips.tipTitleLabel()->text(), "Smart Noise\nReduction");
    tips.pageControlView()->setSelectedIndex(3);
    tips.pageControlChanged(tips.pageControlView());
    EXPECT_EQ(tips.currentIndex(), 3);
    tips.nextTip();
    EXPECT_EQ(tips.pageControlView()->selectedIndex(), 4);
    VXTipsWindowController::setLocalizationForTesting({});
}

TEST(VXTipsWindowController, TheAtLaunchChoiceIsStored) {
    VXTipsWindowController::setLocalizationForTesting("en");
    EXPECT_TRUE(VXTipsWindowController::wantsShowAtStartup()) << "YES when never stored";
    VXTipsWindowController tips;
    EXPECT_TRUE(tips.showTipsAtStartButton()->isChecked());
    EXPECT_EQ(tips.showTipsAtStartButton()->text(), "Show tips at launch");
    tips.showTipsAtStartButton()->click();
    EXPECT_FALSE(tips.showTipsAtStartButton()->isChecked());
    EXPECT_FALSE(VXTipsWindowController::wantsShowAtStartup());
    VXTipsWindowController::setLocalizationForTesting({});
}

TEST(VXTipsWindowController, OutsideEnglishShowingTipsLaunchesInstead) {
    VXTipsWindowController::setLocalizationForTesting("de");
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(true), VXTipsWindowController::kWelcomeEmailSubscribedKey);
    VXTipsWindowController tips;
    EXPECT_EQ(tips.showTipsAndStartButton()->text(), "Launch Quenara");
    EXPECT_TRUE(tips.showTipsAtStartButton()->isHidden()) << "a subscribed user outside English";
    tips.show();
    tips.showTips();
    EXPECT_FALSE(tips.isVisible());
    EXPECT_TRUE(tips.isWelcomeScreen());
    VXTipsWindowController::setLocalizationForTesting({});
}

TEST(VXProgressWindowController, TheFirstSheetWinsAndTheBarTurnsDeterminate) {
    QWidget first, second;
    auto& sheet = VXProgressWindowController::sharedController();
    EXPECT_EQ(&sheet, &VXProgressWindowController::sharedController());
    VXProgressWindowController::beginForWindow(&first, "Saving");
    VXProgressWindowController::beginForWindow(&second, "Other");
    EXPECT_EQ(sheet.baseWindow(), &first);
    EXPECT_EQ(sheet.message(), "Saving");
    EXPECT_TRUE(sheet.isIndeterminate());
    sheet.setProgress(0.3);
    EXPECT_FALSE(sheet.isIndeterminate());
    EXPECT_DOUBLE_EQ(sheet.progress(), 0.3);
    VXProgressWindowController::end();
    EXPECT_EQ(sheet.baseWindow(), nullptr);
    VXProgressWindowController::end();
    EXPECT_EQ(sheet.baseWindow(), nullptr);
    VXProgressWindowController::beginForWindow(&second, "Again");
    EXPECT_TRUE(sheet.isIndeterminate());
    EXPECT_EQ(sheet.baseWindow(), &second);
    VXProgressWindowController::end();
}

TEST(VXShareController, SectionLayout) {
    // 250 wide, 72 × 56 buttons: K = round((250 − 216 − 18) / 2) = 8.
    const auto l = VXShareController::layoutSection(QSizeF(250, 200), QSizeF(72, 56), 5, 17);
    EXPECT_EQ(l.margin, 8);
    EXPECT_EQ(l.separator, QRectF(0, 198, 250, 2));
    EXPECT_EQ(l.title, QRectF(8, 198 - 12 - 17, 234, 17));  // round(23 / 2) = 12
    ASSERT_EQ(l.buttons.size(), 5u);
    EXPECT_EQ(l.buttons[0], QRectF(8, 198 - 40 - 56, 72, 56));
    EXPECT_EQ(l.buttons[2], QRectF(8 + 2 * 81, 102, 72, 56));
    EXPECT_EQ(l.buttons[3], QRectF(8, 102 - 65, 72, 56));
    EXPECT_EQ(VXShareController::frameUnderAnchor(QRectF(100, 10, 40, 20), QSizeF(200, 300)),
              QRectF(20, 35, 200, 300));
}

TEST(VXShareController, OneAtATimeAndAKeyClosesWithoutAChoice) {
    QWidget window;
    window.resize(600, 500);
    auto* anchor = new QPushButton("Share", &window);
    anchor->setGeometry(280, 10, 40, 20);
    window.show();
    std::vector<std::string> chosen;
    ASSERT_TRUE(VXShareController::showFromView(
        anchor, [&](const std::string& s) { chosen.push_back(s); }, [](const std::string& item) { return item != "mail"; }));
    EXPECT_FALSE(VXShareController::showFromView(anchor, {}, {})) << "a second picker while one is up";
    VXShareController* picker = VXShareController::current();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->findChild<QPushButton*>("mail")->isEnabled());
    EXPECT_TRUE(picker->findChild<QPushButton*>("smugmug")->isEnabled());

    int keysSeen = 0;
    struct Counter : QObject {
        int* seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*seen;
            return false;
        }
    } counter;
    counter.seen = &keysSeen;
    anchor->installEventFilter(&counter);
    anchor->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(anchor, &key);
    EXPECT_EQ(chosen, std::vector<std::string>{"shareNone"});
    EXPECT_EQ(keysSeen, 1) << "the key still reaches the window";
    EXPECT_EQ(VXShareController::current(), nullptr);

    // A choice is reported once, and the picker is gone.
    ASSERT_TRUE(VXShareController::showFromView(anchor, [&](const std::string& s) { chosen.push_back(s); }, {}));
    VXShareController::current()->findChild<QPushButton*>("lightroom")->click();
    EXPECT_EQ(chosen.back(), "lightroom");
    EXPECT_EQ(VXShareController::current(), nullptr);
}

TEST(VXBitmapContext, FormatsAndRows) {
    const struct {
        int skip;
        QImage::Format format;
    } cases[] = {{1, QImage::Format_RGB32}, {0, QImage::Format_ARGB32_Premultiplied}};
    for (const auto& c : cases) {
        const QImage image = VXBitmapContext::CreateARGBBitmapContextAlphaSkip(7, 3, c.skip);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), 7 * 4);
    }
    EXPECT_EQ(VXBitmapContext::CreateARGBBitmapContext(2, 2).format(), QImage::Format_RGB32);
    EXPECT_TRUE(VXBitmapContext::CreateARGBBitmapContextAlphaSkip(0, 5, 1).isNull());
}

}  // namespace
