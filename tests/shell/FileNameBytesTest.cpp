// A photo whose file name is not UTF-8 (here with the byte FF, as a Latin-1
// name has) opens from each road of the window: the open panel's dialog, a
// drop on the open window, and the recent list, which keeps the name's bytes
// across a restart.

#include "app/AppTestSupport.h"

#include "app/VXOpenPanelDialog.h"
#include "app/VXRecentDocuments.h"
#include "app/VXSOpenWindow.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "platform/qt/QtFileNames.h"

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <cctype>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

class FileNameBytesTest : public apptest::AppTest {
protected:
    const std::string name = "caf\xE9 \xFF.jpg";
    std::string photo;

    void SetUp() override {
        AppTest::SetUp();
        photo = writeJPEG(name);
        ASSERT_TRUE(fs::exists(photo));
    }

    // The path as Qt gives it: each byte that is not UTF-8 decoded to U+FFFD.
    QString qtPath() const { return QFile::decodeName(QByteArray::fromStdString(photo)); }
};

TEST_F(FileNameBytesTest, TheOpenPanelTakesTheFileQtCannotNameAndKeepsOrdinaryChoices) {
    // Qt's own name for the file leads nowhere (its folder listings leave such
    // a name out); typed or pasted as Qt shows it, it is taken.
    const QString listed = qtPath();
    ASSERT_TRUE(listed.contains(QChar::ReplacementCharacter));
    ASSERT_FALSE(QFile::exists(listed));

    VXOpenPanelDialog panel;
    panel.setDirectory(QString::fromStdString(folder.path.string()));
    panel.selectFile(QFileInfo(listed).fileName());
    panel.accept();
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    ASSERT_TRUE(panel.chosenPath());
    EXPECT_EQ(*panel.chosenPath(), photo);

    const std::string plain = writeJPEG("plain.jpg");
    VXOpenPanelDialog again;
    again.setDirectory(QString::fromStdString(folder.path.string()));
    again.selectFile("plain.jpg");
    again.accept();
    ASSERT_TRUE(again.chosenPath());
    EXPECT_EQ(*again.chosenPath(), plain);

    // Two names that Qt shows alike are not guessed between: the path is left as Qt gives it.
    writeJPEG("caf\xE9 \xFE.jpg");
    EXPECT_EQ(vx::QtFileNames::localPath(listed), QFile::encodeName(listed).toStdString());
}

// Qt's own listings leave out a name that is not UTF-8; the panel lists it,
// a folder of such a name too, and each opens by the user's clicks.
TEST_F(FileNameBytesTest, TheOpenPanelListsNamesThatAreNotUTF8AndOpensThemByClicks) {
    const std::string plain = writeJPEG("plain.jpg");
    const fs::path inner = folder.path / "sub \xFE";
    fs::create_directories(inner);
    fs::copy_file(plain, inner / "inner \xFD.JPG");
    fixtures::writeFile(folder / "notes.txt", "not a photo");
    fixtures::writeFile(folder / ".hidden.jpg", "hidden");

    VXOpenPanelDialog panel;
    panel.setNameFilter("Photographs (*.jpg *.png)");
    panel.setDirectory(folder.path.string());
    const QString shown = QFileInfo(qtPath()).fileName();
    QStringList listed = panel.listedNames();
    listed.removeAll("caches");  // the test's own folder of copies
    // Folders first; files as the filter takes them, whatever their case.
    EXPECT_EQ(listed, (QStringList{"sub \uFFFD", shown, "plain.jpg"}));

    auto row = [&](const QString& name) {
        QTreeWidget* list = panel.listing();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) return list->visualItemRect(list->topLevelItem(i)).center();
        return QPoint(-1, -1);
    };
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, vx::test::kWaitLimitMs));
    QTest::mouseClick(panel.listing()->viewport(), Qt::LeftButton, {}, row(shown));
    QTest::mouseClick(panel.findChild<QPushButton*>("openButton"), Qt::LeftButton);
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    ASSERT_TRUE(panel.chosenPath());
    EXPECT_EQ(*panel.chosenPath(), photo);

    // Into the folder whose name is not UTF-8, and its photo opened with a double click.
    VXOpenPanelDialog again;
    again.setNameFilter("Photographs (*.jpg)");
    again.setDirectory(folder.path.string());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again, vx::test::kWaitLimitMs));
    QTreeWidget* list = again.listing();
    ASSERT_GT(list->topLevelItemCount(), 0);
    const QPoint folderRow = list->visualItemRect(list->topLevelItem(0)).center();
    // As a window system sends a double click: press, release, a second press marked double, release.
    auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(folderRow);
    EXPECT_EQ(again.directory(), inner.string());
    ASSERT_EQ(again.listedNames(), QStringList{"inner \uFFFD.JPG"});
    doubleClick(list->visualItemRect(list->topLevelItem(0)).center());
    ASSERT_TRUE(again.chosenPath());
    EXPECT_EQ(*again.chosenPath(), (inner / "inner \xFD.JPG").string());

    // A name that names nothing is said in the panel, which stays open.
    VXOpenPanelDialog missing;
    missing.setDirectory(folder.path.string());
    missing.selectFile("gone.jpg");
    missing.accept();
    EXPECT_FALSE(missing.chosenPath());
    EXPECT_NE(missing.findChild<QLabel*>("problem")->text().indexOf("gone.jpg"), -1);
}

TEST_F(FileNameBytesTest, ADropOnTheOpenWindowOpensTheFileItNames) {
    // A file manager's drop: the URI list carries the name's bytes percent-encoded.
    std::string encoded = "file://";
    for (const unsigned char c : photo) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' ? std::string(1, char(c)) : hex;
    }
    auto fromManager = std::make_unique<QMimeData>();
    fromManager->setData("text/uri-list", QByteArray::fromStdString(encoded + "\r\n"));
    // A drag within Qt: a URL of the name as Qt decoded it.
    auto fromQt = std::make_unique<QMimeData>();
    fromQt->setUrls({QUrl::fromLocalFile(qtPath())});
    for (QMimeData* data : {fromManager.get(), fromQt.get()}) {
        VXSOpenWindow window({});
        ASSERT_TRUE(window.dropData(*data)) << data->data("text/uri-list").toStdString();
        ASSERT_TRUE(window.chosenPath());
        EXPECT_EQ(*window.chosenPath(), photo);
    }
}

TEST_F(FileNameBytesTest, TheRecentListKeepsTheNameAcrossARestartAndOpensIt) {
    const std::string settings = folder / "Quenara.conf";
    vx::UserDefaults::setStandard(std::make_shared<vx::QSettingsUserDefaults>(settings));
    const std::string other = writeJPEG("other.jpg");
    VXRecentDocuments::noteNewRecentDocumentURL(other);
    VXRecentDocuments::noteNewRecentDocumentURL(photo);
    vx::UserDefaults::setStandard(std::make_shared<vx::QSettingsUserDefaults>(settings));  // the next run
    const std::vector<std::string> recent = VXRecentDocuments::recentDocumentURLs();
    EXPECT_EQ(recent, (std::vector<std::string>{photo, other}));

    VXSOpenWindow window(recent);
    auto* list = window.findChild<QListWidget*>("recentFiles");
    ASSERT_TRUE(list && list->count() == 2);
    emit list->itemActivated(list->item(0));
    ASSERT_TRUE(window.chosenPath());
    EXPECT_EQ(*window.chosenPath(), photo);
}

}  // namespace
