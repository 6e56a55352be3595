// A host's run ended from outside while the photograph is being decoded: a
// quit signal ends it as a cancel the host is told of, and a kill takes the
// decoder helpers with it. The decode is held up for good (its helper
// stopped, as a decoder stuck in a damaged file would be), so a program that
// waited for it would never end. Runs on the private session bus of the
// round-trip cases.
#include "app/plugin/VXPluginSession.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXPreset.h"
#include "shell/PluginHostHarness.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

namespace {

bool hasSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected(); }

// A /proc file of a process that ends while it is read fails the read (the
// library throws): such a process has nothing more to say.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    try {
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
        return {};
    }
}

// The decoder helpers a process started, still running.
std::vector<pid_t> helpersOf(pid_t program) {
    std::vector<pid_t> helpers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readText(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != program) continue;
        if (readText(entry.path() / "comm") == "quenara-decoder\n") helpers.push_back(pid_t(std::stoi(name)));
    }
    return helpers;
}

// Whether a helper reads a camera RAW file (the program hands it a copy of the photograph).
bool readsRawFile(pid_t helper) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(helper) + "/fd", ec)) {
        std::error_code link;
        if (std::filesystem::read_symlink(fd.path(), link).extension() == ".dng") return true;
    }
    return false;
}

// Gone, or a zombie that whoever inherited it has not collected yet.
bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 2, " Z") == 0;
}

class PluginQuit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasSessionBus()) GTEST_SKIP() << "needs a session bus (ctest runs these under dbus-run-session)";
        photo_ = (folder_ / "photos") + "/noisy.dng";
        std::filesystem::create_directory(folder_ / "photos");
        vx::test::DngSpec spec;
        spec.iso = 3200;
        spec.noise = vx::test::SensorNoise{4.0, 8.0, 7};
        ASSERT_TRUE(vx::test::writeDng(photo_, vx::test::LinearImage::filled(2000, 1500, {0.2f, 0.3f, 0.4f}), spec));
    }
    QStringList hiddenRun(const std::string& result) const {
        std::string name, id;
        for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
            if (group->isRAW() && !group->presets().empty()) {
                name = group->presets().front()->name();
                id = group->presets().front()->presetID();
                break;
            }
        return {"-VXPluginMode",
                "-VXImagePath",
                QString::fromStdString(photo_),
                "-VXSavePath",
                QString::fromStdString(result),
                "-VXHideWindow",
                "YES",
                "-VXProcessAutomatically",
                "YES",
                "-VXPresetName",
                QString::fromStdString(name),
                "-VXPresetID",
                QString::fromStdString(id)};
    }

    fixtures::TempFolder folder_;
    std::string photo_;
};

TEST_F(PluginQuit, AQuitOrAKillMidDecodeLeavesNothingBehind) {
    struct Case {
        int signal;
        std::vector<std::string> told;  // what the host hears
    };
    for (const Case& c : {Case{SIGTERM, {"app_termination_cancel", "app_termination_ok"}},
                          Case{SIGINT, {"app_termination_cancel", "app_termination_ok"}},
                          Case{SIGHUP, {"app_termination_cancel", "app_termination_ok"}}, Case{SIGKILL, {}}}) {
        SCOPED_TRACE(strsignal(c.signal));
        const std::string result = (folder_ / "photos") + "/result.tif";
        PluginHostHarness host(QString::fromStdString(result));
        ASSERT_TRUE(host.isListening());
        std::vector<pid_t> helpers;
        const auto run = host.runProgram(hiddenRun(result), {c.signal, [&](pid_t program, const std::string&) {
                                                                 const auto now = helpersOf(program);
                                                                 for (pid_t h : now) {
                                                                     if (!readsRawFile(h)) continue;
                                                                     ::kill(h, SIGSTOP);
                                                                     helpers = now;
                                                                     return true;
                                                                 }
                                                                 return false;
                                                             }});
        ASSERT_FALSE(helpers.empty()) << "the photograph was never seen being decoded\n" << run.errors;
        const auto end = std::chrono::steady_clock::now();
        if (c.signal == SIGKILL) {
            EXPECT_EQ(run.endSignal, SIGKILL) << run.errors;
        } else {
            EXPECT_TRUE(run.exited) << "the program did not end on its own\n" << run.errors;
            EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled) << run.errors;
        }
        const auto deadline = end + std::chrono::seconds(10);
        for (pid_t h : helpers) {
            while (!processGone(h) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(processGone(h)) << "helper " << h << " outlived the program";
            if (!processGone(h)) ::kill(h, SIGKILL);
        }
        const double helpersGone = std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count();
        std::printf("[ figures  ] %s mid-decode: the program ended %.2f s after it, its helpers %.2f s after that\n",
                    strsignal(c.signal), run.secondsToEnd, helpersGone);
        if (!c.told.empty()) ASSERT_TRUE(host.waitFor(c.told.size()));
        EXPECT_EQ(host.names(), c.told);
        // No result, whole or in part, beside the photograph.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "photos"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"noisy.dng"});
        // Nor a copy of it among the caches; a killed program cannot remove its own.
        if (c.signal != SIGKILL) EXPECT_EQ(run.leftInCaches, std::vector<std::string>{});
    }
}

}  // namespace
