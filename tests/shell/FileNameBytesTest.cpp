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

#include <QListWidget>
#include <QMimeData>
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
