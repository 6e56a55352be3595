// The tips window, the shared progress sheet, the share picker, the bitmap
// helpers, the plug-in installation window and the rate window's links.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/export/VXBitmapContext.h"
#include "app/plugin/VXSPluginsInstallWindow.h"
#include "app/share/VXShareController.h"
#include "app/window/VXMainWindowController.h"
#include "app/window/VXProgressWindowController.h"
#include "app/window/VXRateWindow.h"
#include "app/window/VXTipsWindowController.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/toolkit/buttons/VXPageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the small windows directly: the tests call their methods, click their buttons and send
// events, then read the resulting state back without a user. Several of these classes keep state
// for the whole process, such as the language, the one progress sheet, the current share picker
// and the rate window's links, so the tests that touch it put it back or finish it before they
// return. The plug-in test is the one that uses a fixture, whose dialog service records sheets so
// the test can answer them itself.
TEST(VXTipsWindowController, PagingWrapsAndTheDotsFollow) {
    vx::Localization::setLanguage("en");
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
    // Checks the link between dots and tips in both directions: moving the dot and running the
    // handler selects tip 3, and stepping to the next tip moves the dot to 4.
    tips.pageControlView()->setSelectedIndex(3);
    tips.pageControlChanged(tips.pageControlView());
    EXPECT_EQ(tips.currentIndex(), 3);
    tips.nextTip();
    EXPECT_EQ(tips.pageControlView()->selectedIndex(), 4);
    vx::Localization::setLanguage("en");
}

TEST(VXTipsWindowController, TheAtLaunchChoiceIsStored) {
    vx::Localization::setLanguage("en");
    // Has to come before the click below, which stores a false value; with nothing stored the
    // answer is yes.
    EXPECT_TRUE(VXTipsWindowController::wantsShowAtStartup()) << "YES when never stored";
    VXTipsWindowController tips;
    EXPECT_TRUE(tips.showTipsAtStartButton()->isChecked());
    EXPECT_EQ(tips.showTipsAtStartButton()->text(), "Show tips at launch");
    // The click alone both unchecks the box and stores the choice; no separate save call follows.
    tips.showTipsAtStartButton()->click();
    EXPECT_FALSE(tips.showTipsAtStartButton()->isChecked());
    EXPECT_FALSE(VXTipsWindowController::wantsShowAtStartup());
    vx::Localization::setLanguage("en");
}

TEST(VXTipsWindowController, OutsideEnglishShowingTipsLaunchesInstead) {
    vx::Localization::setLanguage("de");
    // Set before the window is built, because the button's hidden state is checked straight after
    // construction.
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(true), VXTipsWindowController::kWelcomeEmailSubscribedKey);
    VXTipsWindowController tips;
    EXPECT_EQ(tips.showTipsAndStartButton()->text(), "Launch Quenara");
    EXPECT_TRUE(tips.showTipsAtStartButton()->isHidden()) << "a subscribed user outside English";
    // Shown first so that the later check on visibility proves the window was closed, not merely
    // never opened.
    tips.show();
    tips.showTips();
    EXPECT_FALSE(tips.isVisible());
    EXPECT_TRUE(tips.isWelcomeScreen());
    vx::Localization::setLanguage("en");
}

TEST(VXProgressWindowController, TheFirstSheetWinsAndTheBarTurnsDeterminate) {
    QWidget first, second;
    auto& sheet = VXProgressWindowController::sharedController();
    EXPECT_EQ(&sheet, &VXProgressWindowController::sharedController());
    VXProgressWindowController::beginForWindow(&first, "Saving");
    // A begin while a sheet is up is ignored: both the base window and the message stay those of
    // the first call.
    VXProgressWindowController::beginForWindow(&second, "Other");
    EXPECT_EQ(sheet.baseWindow(), &first);
    EXPECT_EQ(sheet.message(), "Saving");
    EXPECT_TRUE(sheet.isIndeterminate());
    sheet.setProgress(0.3);
    EXPECT_FALSE(sheet.isIndeterminate());
    EXPECT_DOUBLE_EQ(sheet.progress(), 0.3);
    VXProgressWindowController::end();
    EXPECT_EQ(sheet.baseWindow(), nullptr);
    // Ending with no sheet up changes nothing, so an extra end is harmless to callers.
    VXProgressWindowController::end();
    EXPECT_EQ(sheet.baseWindow(), nullptr);
    VXProgressWindowController::beginForWindow(&second, "Again");
    // A new begin starts over as indeterminate, although the previous run had reached 0.3.
    EXPECT_TRUE(sheet.isIndeterminate());
    EXPECT_EQ(sheet.baseWindow(), &second);
    VXProgressWindowController::end();
}

TEST(VXShareController, SectionLayout) {
    // 250 wide, 72 × 56 buttons: K = round((250 − 216 − 18) / 2) = 8.
    const auto l = VXShareController::layoutSection(QSizeF(250, 200), QSizeF(72, 56), 5, 17);
    EXPECT_EQ(l.margin, 8);
    EXPECT_EQ(l.separator, QRectF(0, 198, 250, 2));
    // Here y grows upward: the separator fills the top 2 units from 198, and the title sits at 198
    // - 12 - 17 = 169. Its width is 250 less a margin of 8 on both sides, 234.
    EXPECT_EQ(l.title, QRectF(8, 198 - 12 - 17, 234, 17));  // round(23 / 2) = 12
    ASSERT_EQ(l.buttons.size(), 5u);
    EXPECT_EQ(l.buttons[0], QRectF(8, 198 - 40 - 56, 72, 56));
    // Three buttons fit in a row, 81 apart: 72 for the button and 9 for the gap. Index 3 therefore
    // starts the second row, 56 + 9 = 65 lower, at y = 37.
    EXPECT_EQ(l.buttons[2], QRectF(8 + 2 * 81, 102, 72, 56));
    EXPECT_EQ(l.buttons[3], QRectF(8, 102 - 65, 72, 56));
    // Centred on the anchor and 5 past its far edge: x = 100 + 40 / 2 - 200 / 2 = 20, y = 10 + 20
    // + 5 = 35.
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
    // Counts key presses without consuming them: returning false lets the event carry on to the
    // button.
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
    // sendEvent delivers before it returns, so the outcome can be checked at once without running
    // the event loop.
    QApplication::sendEvent(anchor, &key);
    EXPECT_EQ(chosen, std::vector<std::string>{"shareNone"});
    EXPECT_EQ(keysSeen, 1) << "the key still reaches the window";
    EXPECT_EQ(VXShareController::current(), nullptr);

    // A choice is reported once, and the picker is gone.
    ASSERT_TRUE(VXShareController::showFromView(anchor, [&](const std::string& s) { chosen.push_back(s); }, {}));
    // The picker was opened with an empty filter function, which leaves this entry enabled.
    VXShareController::current()->findChild<QPushButton*>("lightroom")->click();
    EXPECT_EQ(chosen.back(), "lightroom");
    EXPECT_EQ(VXShareController::current(), nullptr);
}

TEST(VXBitmapContext, FormatsAndRows) {
    // A skip of 1 gives an opaque format that ignores the alpha byte; 0 keeps alpha,
    // premultiplied.
    const struct {
        int skip;
        QImage::Format format;
    } cases[] = {{1, QImage::Format_RGB32}, {0, QImage::Format_ARGB32_Premultiplied}};
    for (const auto& c : cases) {
        const QImage image = VXBitmapContext::CreateARGBBitmapContextAlphaSkip(7, 3, c.skip);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), 7 * 4);
    }
    // Leaving the skip argument out behaves like passing 1.
    EXPECT_EQ(VXBitmapContext::CreateARGBBitmapContext(2, 2).format(), QImage::Format_RGB32);
    // A zero width yields a null image, which callers have to test for.
    EXPECT_TRUE(VXBitmapContext::CreateARGBBitmapContextAlphaSkip(0, 5, 1).isNull());
}


TEST(VXSPluginsInstallWindow, TheExternalEditorCommandQuotesTheProgram) {
    // A path without special characters stays bare, and a space brings double quotes. Inside them
    // the quote, dollar, backtick and backslash get a backslash, since a shell still interprets
    // those there. An empty program falls back to the plain command name.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/quenara", "/usr/bin/quenara"},
        {"/opt/My Apps/quenara", "\"/opt/My Apps/quenara\""},
        {"/tmp/a\"b$c`d\\e", "\"/tmp/a\\\"b\\$c\\`d\\\\e\""},
        {"", "quenara"},
    };
    for (const auto& [program, quoted] : cases)
        EXPECT_EQ(VXSPluginsInstallWindow::externalEditorCommand(program),
                  std::string(quoted) + " -VXPluginMode -VXImagePath %f -VXSavePath %f")
            << program;
}

// The window installs nothing and says so; closing it runs the completion
// once. From the main window it is a sheet, and the canvas's gradient cursor
// is off while it is up.
class PluginsInstall : public apptest::AppTest {};

TEST_F(PluginsInstall, ASheetThatInstallsNothingAndGivesTheCursorBack) {
    QWidget host;  // outlives the window it carries
    // The window becomes a child of the host below. As the host is declared first it is destroyed
    // last, so it never tries to delete this stack object as its child.
    VXSPluginsInstallWindow alone("Quenara", "Quenara", VXSPluginsInstallWindow::kApplicationUUID);
    EXPECT_TRUE(VXSPluginsInstallWindow::supportedHostApplications().empty());
    EXPECT_FALSE(alone.checkAndReinstallPluginsIfNeeded());
    EXPECT_NE(alone.commandField()->text().indexOf("-VXPluginMode -VXImagePath %f -VXSavePath %f"), -1);
    int completions = 0;
    alone.startForWindow(&host, [&] { ++completions; });
    ASSERT_EQ(dialogs->customSheets.size(), 1u);
    EXPECT_EQ(dialogs->customSheets[0].data(), &alone);
    EXPECT_EQ(alone.parentWidget(), &host);
    // Accepting and then rejecting closes the window twice, yet the completion must count only
    // one.
    alone.accept();
    alone.reject();
    EXPECT_EQ(completions, 1);

    // The lambda names the controller it is being passed to; capturing by reference allows that,
    // as the object is not built yet at this point.
    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    VXMainWindowController window(&controller);
    QMenu* menu = window.window()->menuBar()->findChild<QMenu*>("installPluginsMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions()[0]->trigger();
    // The list still holds the sheet from the first half, so this one is the second entry.
    ASSERT_EQ(dialogs->customSheets.size(), 2u);
    auto* sheet = dynamic_cast<VXSPluginsInstallWindow*>(dialogs->customSheets[1].data());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pluginAppName(), "Quenara");
    EXPECT_EQ(sheet->applicationUUID(), VXSPluginsInstallWindow::kApplicationUUID);
    EXPECT_TRUE(window.previewView()->controller().gradientCursorDisabled());
    sheet->reject();
    EXPECT_FALSE(window.previewView()->controller().gradientCursorDisabled());
}

TEST(VXRateWindow, OnlyHttpsLinksAreOffered) {
    const struct {
        const char* contact;
        const char* store;
        bool contactKept, storeKept;
    } cases[] = {
        {"", "", false, false},
        {"https://example.org/contact", "", true, false},
        {"", "https://store.example.org/app/quenara", false, true},
        {"http://example.org/contact", "javascript:alert(1)", false, false},
        {"file:///home/ana/.local/share/applications/x.desktop", "https://", false, false},
    };
    for (const auto& c : cases) {
        // One call replaces both links, so no row inherits anything from the row before it.
        VXRateWindow::setLinks(c.contact, c.store);
        EXPECT_EQ(VXRateWindow::veltrixContactLink(), c.contactKept ? c.contact : "") << c.contact;
        EXPECT_EQ(VXRateWindow::appStoreLink(), c.storeKept ? c.store : "") << c.store;
        EXPECT_EQ(VXRateWindow::hasLinks(), c.contactKept || c.storeKept);
    }
    VXRateWindow::setLinks({}, {});
}

}  // namespace
