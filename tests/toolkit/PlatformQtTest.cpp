// Settings over QSettings and the link opener.

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "platform/qt/UrlOpener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

using vx::QSettingsUserDefaults;
using vx::Value;

namespace {
// The log sink is a plain function and cannot capture, so its lines go to this list, created on
// first use and shared by the whole process.
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
void captureLog(vx::LogLevel, const char* line) { logLines().push_back(line); }
}  // namespace

TEST(QSettingsUserDefaults, ValuesSurviveARestartWithTheirTypes) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Quenara.conf").toStdString();
    // A nested value with a boolean and a negative integer, so both container and element types
    // must survive the file.
    const Value favorites(vx::Dictionary{{"b", true}, {"a", std::int64_t(-3)}});
    {
        QSettingsUserDefaults defaults(path);
        defaults.setObjectForKey(favorites, "VXPresetFavoriteKey");
        // The largest 64-bit unsigned number does not fit a signed one, so a store that kept it as
        // signed would change it.
        defaults.setObjectForKey(Value(std::uint64_t(18446744073709551615ull)), "Big");
        defaults.setObjectForKey(Value(0.85), "Quality");
        defaults.setObjectForKey(Value("public.jpeg"), "PreviousExportImageTypeKey");
        defaults.setObjectForKey(Value(true), "kShouldOpenCustomOpenDialog");
        defaults.setObjectForKey(Value("gone"), "Removed");
        // Setting a null value removes the key; it does not store a null.
        defaults.setObjectForKey(Value(), "Removed");
        EXPECT_TRUE(defaults.synchronize());
    }
    // A second object on the same file stands for the restarted program; the first has been
    // destroyed by now.
    QSettingsUserDefaults again(path);
    EXPECT_EQ(again.objectForKey("VXPresetFavoriteKey"), favorites);
    EXPECT_EQ(again.objectForKey("Big").toUInt64(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(again.objectForKey("Quality").toDouble(), 0.85);
    EXPECT_EQ(again.objectForKey("PreviousExportImageTypeKey"), Value("public.jpeg"));
    EXPECT_TRUE(again.boolForKey("kShouldOpenCustomOpenDialog"));
    EXPECT_TRUE(again.objectForKey("Removed").isNull());
    EXPECT_TRUE(again.objectForKey("Never").isNull());
}

TEST(QSettingsUserDefaults, WritesThatArriveDuringAWriteGoOutTogetherAndInOrder) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Quenara.conf").toStdString();
    // One promise reports that the writer has entered the hook, the other lets it go on, so the
    // overlap does not depend on timing.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    bool first = true;
    // The hook is static and sees writes to every path, so it filters by path and holds only the
    // first matching write.
    QSettingsUserDefaults::setWriteHookForTesting([&, released](const std::string& written) {
        if (written != path || !first) return;
        first = false;
        entered.set_value();
        released.wait();
    });
    // The counter covers the whole process, so only the difference from here is meaningful.
    const std::uint64_t before = QSettingsUserDefaults::writeCount();
    QSettingsUserDefaults defaults(path);
    defaults.setObjectForKey(Value("first"), "Background");
    defaults.setObjectForKey(Value(1), "Removed");
    // Returns while the write is still held in the hook; waiting for the file here would never
    // end.
    EXPECT_TRUE(defaults.synchronize());
    // Without this wait the changes below could still join the first write, and the count would
    // not be 2.
    entered.get_future().wait();
    // The first write is held; what follows is read back at once and queued.
    defaults.setObjectForKey(Value("second"), "Background");
    defaults.removeObjectForKey("Removed");
    EXPECT_TRUE(defaults.synchronize());
    for (int i = 0; i < 5; ++i) {
        defaults.setObjectForKey(Value(i), "Count");
        defaults.synchronize();
    }
    EXPECT_EQ(defaults.objectForKey("Background"), Value("second"));
    EXPECT_TRUE(defaults.objectForKey("Removed").isNull());
    release.set_value();
    // Must follow the release, since it waits for the queued writes, including the one held in the
    // hook.
    defaults.flush();
    // The hook refers to locals of this test, so it is removed before they go, and only after the
    // flush, when no write can still be using it.
    QSettingsUserDefaults::setWriteHookForTesting({});
    // Seven synchronize calls led to two writes: the held one, and a single one for everything
    // queued behind it.
    EXPECT_EQ(QSettingsUserDefaults::writeCount() - before, 2u);

    QSettingsUserDefaults again(path);
    EXPECT_EQ(again.objectForKey("Background"), Value("second"));
    EXPECT_EQ(again.objectForKey("Count").toInt64(), 4);
    EXPECT_TRUE(again.objectForKey("Removed").isNull());
}

TEST(QSettingsUserDefaults, KeysAnotherProgramWroteSurviveOurWrites) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quenara.conf");
    // Created before the other program writes, so what it read at the start lacks that key; its
    // own write must still keep it.
    QSettingsUserDefaults defaults(path.toStdString());
    {
        // The inner scope matters: destroying this QSettings puts its value in the file before
        // ours is written.
        QSettings other(path, QSettings::IniFormat);
        other.setValue("FromOther", "kept");
    }
    defaults.setObjectForKey(Value(true), "Ours");
    // Waits for the write, so the file read below is complete.
    defaults.flush();
    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value("FromOther").toString(), "kept");
    EXPECT_TRUE(file.contains("Ours"));
}

TEST(QSettingsUserDefaultsDeathTest, TheProgramsEndWaitsForTheLastWrite) {
    // The child runs this test again from the start: it writes where the parent reads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set only in the child, which inherits it from the parent; its own temporary folder would be
    // a different one.
    const char* parentsPath = std::getenv("QUENARA_TEST_LAST_WORDS");
    QTemporaryDir dir;
    const std::string path = parentsPath ? parentsPath : dir.filePath("Quenara.conf").toStdString();
    ::setenv("QUENARA_TEST_LAST_WORDS", path.c_str(), 1);
    // The 300 ms delay keeps the write unfinished when the child calls exit, so the value reaches
    // the file only if exit waits.
    EXPECT_EXIT(
        {
            QSettingsUserDefaults::setWriteHookForTesting(
                [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
            // Never destroyed: only the program's end waits for the write.
            auto* defaults = new QSettingsUserDefaults(path);
            defaults->setObjectForKey(Value("written"), "LastWords");
            defaults->synchronize();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv("QUENARA_TEST_LAST_WORDS");
    // The parent checks the file itself, since an exit code of 0 would not show whether the write
    // was completed.
    EXPECT_EQ(QSettingsUserDefaults(path).objectForKey("LastWords"), Value("written"));
}

TEST(QSettingsUserDefaults, ADamagedValueGivesTheDefaultWithOneLogLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quenara.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written by hand, as the class itself would not produce such values; QSettings keeps keys
    // without a group under [General].
    file.write("[General]\nVXCategoryIndexKey=not a property list\nOther=<<<\n");
    file.close();

    // The list outlives each test, so lines from earlier ones are dropped before counting.
    logLines().clear();
    vx::setLogSink(captureLog);
    QSettingsUserDefaults defaults(path.toStdString());
    EXPECT_TRUE(defaults.objectForKey("VXCategoryIndexKey").isNull());
    EXPECT_TRUE(defaults.objectForKey("Other").isNull());
    EXPECT_TRUE(defaults.objectForKey("VXCategoryIndexKey").isNull());
    vx::setLogSink(nullptr);
    // Three reads over two damaged keys give one line in total, not one per read or per key.
    EXPECT_EQ(logLines().size(), 1u);

    // Writing the key replaces the damaged value.
    defaults.setObjectForKey(Value(2), "VXCategoryIndexKey");
    EXPECT_EQ(defaults.objectForKey("VXCategoryIndexKey").toInt64(), 2);
}

TEST(QSettingsUserDefaults, TheHarnessGivesEveryTestItsOwnSettings) {
    auto defaults = vx::UserDefaults::standard();
    ASSERT_NE(dynamic_cast<QSettingsUserDefaults*>(defaults.get()), nullptr);
    EXPECT_TRUE(defaults->objectForKey("LeftByAnotherTest").isNull());
    // Left behind on purpose: if settings were shared, the check above would fail when the test is
    // repeated in one process.
    defaults->setObjectForKey(Value(1), "LeftByAnotherTest");
    EXPECT_NE(QSettingsUserDefaults::standardFilePath().find("Veltrix Software/Quenara.conf"), std::string::npos);
}

namespace {
// Replaces only the last step, so the base class still does its checks, while accepted URLs are
// recorded instead of opened.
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
    // An existing folder passes too. openFile hands on a local file URL, although openURL refuses
    // the file scheme.
    EXPECT_TRUE(shared->openFile(dir.path()));
    EXPECT_FALSE(shared->openFile(dir.filePath("missing.tif")));
    // Two links and the folder; nothing that was refused reached the opener.
    ASSERT_EQ(opener->opened.size(), 3u);
    EXPECT_TRUE(opener->opened[2].isLocalFile());
    vx::UrlOpener::setShared(nullptr);
}
