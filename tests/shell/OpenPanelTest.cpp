// The open panel's listing and keys as the widgets take them: what the
// Open command's filter lists, and where each key of a navigation leads
// (the same keys sent by a real X server are in tests/desktop).

#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/VXOpenPanelDialog.h"
#include "platform/TypeIdentifiers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

class OpenPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        root = folder.path().toStdString();
        fs::create_directories(root + "/outer/inner");
        for (const char* name : {"outer/one.jpg", "outer/two.jpg", "outer/three.png", "outer/inner/deep.jpg"})
            std::ofstream(root + "/" + name) << "x";
        panel.setNameFilter("Photographs (*.jpg *.png)");
        panel.setDirectory(root + "/outer");
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }

    QLineEdit* field(const char* name) { return panel.findChild<QLineEdit*>(name); }
    // Makes the row named current and selected, as a click does.
    void choose(const QString& name) {
        const auto found = panel.listing()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        panel.listing()->setFocus();
        panel.listing()->setCurrentItem(found.front());
    }

    // A click on the row named, as a mouse gives it.
    void click(const QString& name) {
        const auto found = panel.listing()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(panel.listing()->viewport(), Qt::LeftButton, {},
                          panel.listing()->visualItemRect(found.front()).center());
    }
    void pressOpen() { QTest::mouseClick(panel.findChild<QWidget*>("openButton"), Qt::LeftButton); }

    QTemporaryDir folder;
    std::string root;
    VXOpenPanelDialog panel;
};

// Every listed extension of the Open command opens as a photo (the one list
// decides both), in any case; what no decoder reads is neither listed nor taken.
TEST_F(OpenPanelTest, TheOpenCommandListsEveryFileAPhotoOpensBy) {
    const std::string shelf = root + "/shelf";
    fs::create_directories(shelf);
    const std::vector<std::string> photos = {"a.NRW", "b.jfif", "c.heif", "d.jpe", "e.crw", "f.CR3", "g.k25", "h.avif"};
    for (const auto& name : photos) std::ofstream(shelf + "/" + name) << "x";
    for (const char* name : {"notes.txt", "clip.mov", "scan.dpx", "edit.xmp", "p.vxq"})
        std::ofstream(shelf + "/" + name) << "x";

    const auto extensions = VXDocumentController::openableExtensions();
    panel.setNameFilter(VXOpenPanelDialog::nameFilter("Photographs and projects", extensions));
    panel.setDirectory(shelf);
    EXPECT_EQ(panel.listedNames(), QStringList({"a.NRW", "b.jfif", "c.heif", "d.jpe", "e.crw", "f.CR3", "g.k25",
                                                "h.avif", "p.vxq"}));

    for (const auto& extension : extensions) {
        if (extension == VXDocument::kProjectExtension) continue;
        EXPECT_EQ(VXDocumentController::typeForPath("/photos/x." + extension), VXDocument::kImageType) << extension;
        std::string upper = extension;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(VXDocumentController::typeForPath("/photos/X." + upper), VXDocument::kImageType) << upper;
    }
    for (const char* other : {"/p/notes.txt", "/p/clip.mov", "/p/scan.dpx", "/p/edit.xmp", "/p/noextension"})
        EXPECT_EQ(VXDocumentController::typeForPath(other), "") << other;
}

// Each navigation lists the folder gone to, with nothing chosen in it; none
// opens a file (a file still named in the name field stays unopened).
TEST_F(OpenPanelTest, EveryNavigationListsTheFolderAndOpensNothing) {
    const QStringList outer = {"inner", "one.jpg", "three.png", "two.jpg"};
    const QStringList inner = {"deep.jpg"};
    ASSERT_EQ(panel.listedNames(), outer);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string folder;
        QStringList listed;
    };
    const std::vector<Step> steps = {
        {"Return on a folder row",
         [&] {
             choose("inner");
             QTest::keyClick(panel.listing(), Qt::Key_Return);
         },
         root + "/outer/inner", inner},
        {"Backspace in the listing with a file selected",
         [&] {
             choose("deep.jpg");
             QTest::keyClick(panel.listing(), Qt::Key_Backspace);
         },
         root + "/outer", outer},
        {"a folder typed, Return, with a file named",
         [&] {
             choose("one.jpg");
             field("folderField")->setFocus();
             field("folderField")->setText(QString::fromStdString(root + "/outer/inner"));
             QTest::keyClick(field("folderField"), Qt::Key_Return);
         },
         root + "/outer/inner", inner},
        {"Alt+Up in the listing with a file selected",
         [&] {
             choose("deep.jpg");
             QTest::keyClick(panel.listing(), Qt::Key_Up, Qt::AltModifier);
         },
         root + "/outer", outer},
        {"the Up button with a file selected",
         [&] {
             choose("two.jpg");
             panel.findChild<QWidget*>("upButton")->setFocus();
             QTest::mouseClick(panel.findChild<QWidget*>("upButton"), Qt::LeftButton);
         },
         root, QStringList({"outer"})},
        {"double-click on a folder row",
         [&] {
             const auto rows = panel.listing()->findItems("outer", Qt::MatchExactly);
             ASSERT_EQ(rows.size(), 1);
             const QPoint at = panel.listing()->visualItemRect(rows.front()).center();
             // A press on the row comes first, as with a real mouse.
             QTest::mousePress(panel.listing()->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseRelease(panel.listing()->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(panel.listing()->viewport(), Qt::LeftButton, {}, at);
         },
         root + "/outer", outer},
        // ".." is a step up, kept as the folder it names: Up then goes one further.
        {"Return on a folder row, again",
         [&] {
             choose("inner");
             QTest::keyClick(panel.listing(), Qt::Key_Return);
         },
         root + "/outer/inner", inner},
        {"\"..\" typed in the name field, then Open",
         [&] {
             field("nameField")->setText("..");
             pressOpen();
         },
         root + "/outer", outer},
        {"the Up button after \"..\"",
         [&] { QTest::mouseClick(panel.findChild<QWidget*>("upButton"), Qt::LeftButton); }, root,
         QStringList({"outer"})},
        {"a folder typed with \".\", \"..\" and a slash at the end, Return",
         [&] {
             field("folderField")->setFocus();
             field("folderField")->setText(QString::fromStdString(root + "/outer/./inner/../inner/"));
             QTest::keyClick(field("folderField"), Qt::Key_Return);
         },
         root + "/outer/inner", inner},
        {"the Up button after it", [&] { QTest::mouseClick(panel.findChild<QWidget*>("upButton"), Qt::LeftButton); },
         root + "/outer", outer},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(panel.directory(), step.folder);
        EXPECT_EQ(panel.listedNames(), step.listed);
        EXPECT_EQ(field("folderField")->text().toStdString(), step.folder);
        EXPECT_EQ(field("nameField")->text(), "");
        EXPECT_EQ(panel.listing()->currentItem(), nullptr);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_FALSE(panel.chosenPath());
    }
}

// Open takes the row chosen last: a folder row clicked after a file, or
// after a name was typed, is entered, and the name before it is cleared
// when the folder row is chosen; a file clicked after a folder opens.
TEST_F(OpenPanelTest, OpenTakesTheRowClickedLast) {
    struct Case {
        const char* what;
        std::function<void()> before;
        QString row;
        std::string folder;
        std::optional<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"a file, then a folder", [&] { click("two.jpg"); }, "inner", root + "/outer/inner", std::nullopt},
        {"a name typed, then a folder",
         [&] {
             field("nameField")->setFocus();
             QTest::keyClicks(field("nameField"), "three.png");
         },
         "inner", root + "/outer/inner", std::nullopt},
        {"a folder, a name typed, the folder again",
         [&] {
             click("inner");
             field("nameField")->setFocus();
             QTest::keyClicks(field("nameField"), "one.jpg");
         },
         "inner", root + "/outer/inner", std::nullopt},
        {"a folder, then a file", [&] { click("inner"); }, "two.jpg", root + "/outer", root + "/outer/two.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.setDirectory(root + "/outer");
        c.before();
        click(c.row);
        EXPECT_EQ(field("nameField")->text(), c.row.endsWith(".jpg") ? c.row : QString());
        pressOpen();
        EXPECT_EQ(panel.chosenPath(), c.opened);
        EXPECT_EQ(panel.directory(), c.folder);
        EXPECT_EQ(panel.isVisible(), !c.opened);
        if (!c.opened) EXPECT_EQ(panel.listedNames(), QStringList({"deep.jpg"}));
    }
}

// Backspace in a text field edits its text; Return in the name field opens
// the file named there.
TEST_F(OpenPanelTest, TextFieldsKeepTheirKeys) {
    QLineEdit* name = field("nameField");
    name->setFocus();
    name->setText("one.jpgx");
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(name->text(), "one.jpg");
    EXPECT_EQ(panel.directory(), root + "/outer");

    QLineEdit* folderField = field("folderField");
    folderField->setFocus();
    folderField->setText(QString::fromStdString(root + "/outer/"));
    QTest::keyClick(folderField, Qt::Key_Backspace);
    EXPECT_EQ(folderField->text().toStdString(), root + "/outer");
    EXPECT_EQ(panel.directory(), root + "/outer");

    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(panel.chosenPath());
    EXPECT_EQ(*panel.chosenPath(), root + "/outer/one.jpg");
    EXPECT_EQ(panel.result(), QDialog::Accepted);
}

// A name typed with ".." steps opens the file it names, by its clean path.
TEST_F(OpenPanelTest, ANameTypedWithDotDotOpensByItsCleanPath) {
    QLineEdit* name = field("nameField");
    name->setFocus();
    name->setText("../outer/./inner/deep.jpg");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(panel.chosenPath());
    EXPECT_EQ(*panel.chosenPath(), root + "/outer/inner/deep.jpg");
}

}  // namespace
