// The plug-in round trip as a host sees it, on a private session bus (ctest
// runs this file's cases under dbus-run-session): the program started with a
// host's arguments, the notifications collected by a harness host on its own
// bus connection, the result file inspected.
#include "app/plugin/VXDBusPluginNotifier.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXPreset.h"
#include "shell/PluginHostHarness.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QMainWindow>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace {

using Names = std::vector<std::string>;
const Names kOk{"app_termination_ok"};
const Names kCancelThenOk{"app_termination_cancel", "app_termination_ok"};

bool hasSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected(); }

std::string magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[4] = {};
    in.read(bytes, 4);
    return std::string(bytes, std::size_t(in.gcount()));
}

bool isTIFF(const std::string& m) { return m == std::string("II*\0", 4) || m == std::string("MM\0*", 4); }
bool isJPEG(const std::string& m) { return m.size() >= 3 && m.compare(0, 3, "\xFF\xD8\xFF") == 0; }

class PluginRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasSessionBus()) GTEST_SKIP() << "needs a session bus (ctest runs these under dbus-run-session)";
        source_ = folder_ / "Beach.jpg";
        ASSERT_TRUE(fixtures::writeImage(source_, 64, 48, 3, OIIO::TypeDesc::UINT8,
                                         [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); }));
    }
    QStringList hostArguments(const std::string& savePath) const {
        return {"-VXPluginMode", "-VXImagePath", QString::fromStdString(source_), "-VXSavePath",
                QString::fromStdString(savePath)};
    }
    // A preset the program knows, by name and identifier.
    static std::pair<std::string, std::string> knownPreset() {
        for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
            for (const auto& preset : group->presets()) return {preset->name(), preset->presetID()};
        return {};
    }

    fixtures::TempFolder folder_;
    std::string source_;
};

TEST_F(PluginRoundTrip, ApplyWritesTheResultBeforeTellingTheHost) {
    struct Case {
        const char* name;
        QStringList extra;
        bool tiff;
    };
    for (const Case& c : {Case{"result.jpg", {}, false},
                          Case{"result-extras.tif", {"-VXExtrasResPath", "/nonexistent/extras"}, true}}) {
        SCOPED_TRACE(c.name);
        const std::string result = folder_ / c.name;
        PluginHostHarness host(QString::fromStdString(result));
        ASSERT_TRUE(host.isListening());
        const auto run = host.runProgram(hostArguments(result) << "-VXProcessAutomatically" << "YES" << c.extra);
        ASSERT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
        ASSERT_TRUE(host.waitFor(1));
        host.waitFor(2, 300);
        EXPECT_EQ(host.names(), kOk);
        EXPECT_TRUE(host.received().front().resultExisted) << "the host was told before the file was there";
        const std::string m = magic(result);
        EXPECT_TRUE(c.tiff ? isTIFF(m) : isJPEG(m));
    }
}

// The command the installation window offers for applications that start an
// external editor: one file, edited and written back over itself.
TEST_F(PluginRoundTrip, TheExternalEditorCommandWritesBackOverThePhoto) {
    const std::string before = fixtures::readFile(source_);
    PluginHostHarness host(QString::fromStdString(source_));
    ASSERT_TRUE(host.isListening());
    const auto run = host.runProgram({"-VXPluginMode", "-VXImagePath", QString::fromStdString(source_), "-VXSavePath",
                                      QString::fromStdString(source_), "-VXProcessAutomatically", "YES"});
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
    ASSERT_TRUE(host.waitFor(1));
    EXPECT_EQ(host.names(), kOk);
    const std::string after = fixtures::readFile(source_);
    EXPECT_TRUE(isJPEG(magic(source_)));
    EXPECT_NE(after, before) << "the edit was written back";
}

TEST_F(PluginRoundTrip, HiddenAutomaticModeWritesWithoutAWindow) {
    const auto [name, id] = knownPreset();
    ASSERT_FALSE(name.empty());
    const std::string result = folder_ / "hidden.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    // No window: the run must end on its own, with nobody to press a button.
    const auto run = host.runProgram(hostArguments(result) << "-VXHideWindow" << "YES" << "-VXPresetName"
                                                           << QString::fromStdString(name) << "-VXPresetID"
                                                           << QString::fromStdString(id));
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
    ASSERT_TRUE(host.waitFor(1));
    EXPECT_EQ(host.names(), kOk);
    EXPECT_TRUE(isJPEG(magic(result)));
}

TEST_F(PluginRoundTrip, HiddenModeWithAnUnknownPresetStaysInteractiveAndQuittingTellsTheHost) {
    const std::string result = folder_ / "unknown.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    const auto run = host.runProgram(hostArguments(result) << "-VXHideWindow" << "YES" << "-VXPresetName"
                                                           << "No Such Preset" << "-VXPresetID" << "0",
                                     1000, "Could not find preset");
    ASSERT_TRUE(run.exited);
    EXPECT_NE(run.errors.find("Error: Could not find preset with name No Such Preset."), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled);
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ(host.names(), kCancelThenOk);
    EXPECT_FALSE(std::filesystem::exists(result));
}

TEST_F(PluginRoundTrip, AFailedWritePostsCancelNeverOk) {
    const auto [name, id] = knownPreset();
    const std::string result = folder_ / "missing-folder/result.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    const auto run = host.runProgram(hostArguments(result) << "-VXHideWindow" << "YES" << "-VXPresetName"
                                                           << QString::fromStdString(name) << "-VXPresetID"
                                                           << QString::fromStdString(id));
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitFailed);
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ(host.names(), kCancelThenOk);
}

// Cancel pressed in the window: the notifications come from this very
// process, which the host checks by the sender's process id.
TEST_F(PluginRoundTrip, CancelButtonPostsCancelThenOkFromThisProcess) {
    auto& manager = VXSPluginModeManager::sharedManager();
    manager.setArguments({"-VXPluginMode", "-VXImagePath", source_, "-VXSavePath", folder_ / "never.jpg"});
    VXPluginSession session(manager, std::make_shared<VXDBusPluginNotifier>());
    int status = -1;
    session.setTerminateHandler([&](int s) { status = s; });
    PluginHostHarness host;
    session.cancelPlugin();
    session.endIfNeeded();  // a later quit must not tell the host twice
    ASSERT_TRUE(host.waitFor(2));
    host.waitFor(3, 300);
    EXPECT_EQ(host.names(), kCancelThenOk);
    for (const auto& r : host.received())
        EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(r.sender).value(), uint(::getpid()));
    EXPECT_EQ(status, VXPluginSession::kExitCancelled);
    manager.setArguments({});
}

TEST_F(PluginRoundTrip, TheWindowShowsApplyAndCancelOnlyForAHost) {
    auto& manager = VXSPluginModeManager::sharedManager();
    for (bool plugin : {false, true}) {
        manager.setArguments(plugin ? std::vector<std::string>{"-VXPluginMode"} : std::vector<std::string>{});
        VXMainWindowController window(nullptr);
        EXPECT_EQ(window.window()->findChild<QAbstractButton*>("applyPluginButton") != nullptr, plugin);
        EXPECT_EQ(window.window()->findChild<QAbstractButton*>("cancelPluginButton") != nullptr, plugin);
    }
    manager.setArguments({});
}

}  // namespace
