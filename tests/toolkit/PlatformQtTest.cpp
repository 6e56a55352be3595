// Settings over QSettings and the link opener.

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "platform/qt/UrlOpener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using vx::QSettingsUserDefaults;
using vx::Value;

namespace {
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
void captureLog(vx::LogLevel, const char* line) { logLines().push_back(line); }
}  // namespace

TEST(QSettingsUserDefaults, ValuesSurviveARestartWithTheirTypes) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Quenara.conf").toStdString();
    const Value favorites(vx::Dictionary{{"b", true}, {"a", std::int64_t(-3)}});
    {
        QSettingsUserDefaults defaults(path);
        defaults.setObjectForKey(favorites, "VXPresetFavoriteKey");
        defaults.setObjectForKey(Value(std::uint64_t(18446744073709551615ull)), "Big");
        defaults.setObjectForKey(Value(0.85), "Quality");
        defaults.setObjectForKey(Value("public.jpeg"), "PreviousExportImageTypeKey");
        defaults.setObjectForKey(Value(true), "kShouldOpenCustomOpenDialog");
        defaults.setObjectForKey(Value("gone"), "Removed");
        defaults.setObjectForKey(Value(), "Removed");
        EXPECT_TRUE(defaults.synchronize());
    }
    QSettingsUserDefaults again(path);
    EXPECT_EQ(again.objectForKey("VXPresetFavoriteKey"), favorites);
    EXPECT_EQ(again.objectForKey("Big").toUInt64(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(again.objectForKey("Quality").toDouble(), 0.85);
    EXPECT_EQ(again.objectForKey("PreviousExportImageTypeKey"), Value("public.jpeg"));
    EXPECT_TRUE(again.boolForKey("kShouldOpenCustomOpenDialog"));
    EXPECT_TRUE(again.objectForKey("Removed").isNull());
    EXPECT_TRUE(again.objectForKey("Never").isNull());
}

TEST(QSettingsUserDefaults, ADamagedValueGivesTheDefaultWithOneLogLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quenara.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nVXCategoryIndexKey=not a property list\nOther=<<<\n");
    file.close();

    logLines().clear();
    vx::setLogSink(captureLog);
    QSettingsUserDefaults defaults(path.toStdString());
    EXPECT_TRUE(defaults.objectForKey("VXCategoryIndexKey").isNull());
    EXPECT_TRUE(defaults.objectForKey("Other").isNull());
    EXPECT_TRUE(defaults.objectForKey("VXCategoryIndexKey").isNull());
    vx::setLogSink(nullptr);
    EXPECT_EQ(logLines().size(), 1u);

    // Writing the key replaces the damaged value.
    defaults.setObjectForKey(Value(2), "VXCategoryIndexKey");
    EXPECT_EQ(defaults.objectForKey("VXCategoryIndexKey").toInt64(), 2);
}

TEST(QSettingsUserDefaults, TheHarnessGivesEveryTestItsOwnSettings) {
    auto defaults = vx::UserDefaults::standard();
    ASSERT_NE(dynamic_cast<QSettingsUserDefaults*>(defaults.get()), nullptr);
    EXPECT_TRUE(defaults->objectForKey("LeftByAnotherTest").isNull());
    defaults->setObjectForKey(Value(1), "LeftByAnotherTest");
    EXPECT_NE(QSettingsUserDefaults::standardFilePath().find("Veltrix Software/Quenara.conf"), std::string::npos);
}

namespace {
class RecordingOpener final : public vx::UrlOpener {
public:
    std::vector<QUrl> opened;

protected:
    bool openCheckedURL(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};
}  // namespace

TEST(UrlOpener, OnlyWebAndMailLinksAndExistingFilesAreOpened) {
    auto opener = std::make_shared<RecordingOpener>();
    vx::UrlOpener::setShared(opener);
    auto shared = vx::UrlOpener::shared();
    EXPECT_TRUE(shared->openURL(QUrl("https://example.org/help")));
    EXPECT_TRUE(shared->openURL(QUrl("mailto:support@example.org")));
    for (const char* refused : {"file:///usr/share/applications/evil.desktop", "javascript:alert(1)",
                                "smb://host/share", "https://", "ftp://example.org/x", "mailto:"})
        EXPECT_FALSE(shared->openURL(QUrl(refused))) << refused;
    QTemporaryDir dir;
    EXPECT_TRUE(shared->openFile(dir.path()));
    EXPECT_FALSE(shared->openFile(dir.filePath("missing.tif")));
    ASSERT_EQ(opener->opened.size(), 3u);
    EXPECT_TRUE(opener->opened[2].isLocalFile());
    vx::UrlOpener::setShared(nullptr);
}
