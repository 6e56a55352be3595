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

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool hasSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected(); }

// A process may end while its /proc files are read: what was read by then.
std::string readText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(fd);
    return text;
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

// Every decoder helper of a program, running or stopped, whoever its parent
// is by now: each names its program on its command line ("--parent=PID").
std::vector<pid_t> allHelpersOf(pid_t program) {
    const std::string mark = "--parent=" + std::to_string(program);
    std::vector<pid_t> helpers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = readText(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', '\n');
        if ((line + "\n").find("\n" + mark + "\n") == std::string::npos) continue;
        if (!processGone(pid_t(std::stoi(name)))) helpers.push_back(pid_t(std::stoi(name)));
    }
    return helpers;
}

// Waits (generously: the kernel ends them at once) until every helper of the
// program is gone; those still running.
std::vector<pid_t> helpersLeftBy(pid_t program) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto left = allHelpersOf(program);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = allHelpersOf(program);
    }
    for (pid_t h : left) ::kill(h, SIGKILL);
    return left;
}

// The files in a running program's caches folder (its copies of the
// photograph, and the temporaries they are written through), lock files
// aside; the folders too when asked.
std::vector<std::string> cachedBy(pid_t program, bool folders = false) {
    std::string environment = readText("/proc/" + std::to_string(program) + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    const std::string key = "\nXDG_CACHE_HOME=";
    const std::size_t at = ("\n" + environment).find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() - 1, end = environment.find('\n', start);
    const std::string caches = environment.substr(start, end - start) + "/com.veltrix.quenara";
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(caches, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() != ".lock" && (folders || !it->is_directory(ec)))
            names.push_back(it->path().filename().string());
    return names;
}

// A photograph of 24 megapixels (6000 × 4000, a 48 MB camera file), made
// once for the tests that end a run in the middle of its decode.
const std::string& largePhoto() {
    static const fixtures::TempFolder folder;
    static const std::string path = [] {
        const std::string made = folder / "large.dng";
        vx::test::DngSpec spec;
        spec.iso = 3200;
        if (!vx::test::writeDng(made, vx::test::LinearImage::filled(6000, 4000, {0.2f, 0.3f, 0.4f}), spec))
            return std::string();
        return made;
    }();
    return path;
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
    QStringList hiddenRun(const std::string& result, const std::string& photo = {}) const {
        std::string name, id;
        for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
            if (group->isRAW() && !group->presets().empty()) {
                name = group->presets().front()->name();
                id = group->presets().front()->presetID();
                break;
            }
        return {"-VXPluginMode",
                "-VXImagePath",
                QString::fromStdString(photo.empty() ? photo_ : photo),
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

// A host that kills the program at any moment of a large photograph's decode
// takes every decoder helper with it, one still loading its libraries too.
// Each is stopped before the kill, so that none runs code of its own from
// then on (as one busy in a decoder or its loader would not look): only the
// kernel can end them, and it does so as the program dies.
TEST_F(PluginQuit, AKillAtAnyMomentOfALargeDecodeTakesEveryHelper) {
    ASSERT_FALSE(largePhoto().empty());
    using Moment = std::function<bool(pid_t)>;
    const std::vector<std::pair<const char*, Moment>> moments{
        {"a helper has started", [](pid_t program) { return !allHelpersOf(program).empty(); }},
        {"a helper reads the photograph's copy",
         [](pid_t program) {
             for (pid_t h : helpersOf(program))
                 if (readsRawFile(h)) return true;
             return false;
         }},
    };
    for (const auto& [what, moment] : moments) {
        SCOPED_TRACE(what);
        const std::string result = (folder_ / "photos") + "/result.tif";
        PluginHostHarness host(QString::fromStdString(result));
        ASSERT_TRUE(host.isListening());
        pid_t killed = -1;
        std::size_t stopped = 0;
        const auto run =
            host.runProgram(hiddenRun(result, largePhoto()), {SIGKILL, [&](pid_t program, const std::string&) {
                                                                  if (!moment(program)) return false;
                                                                  for (pid_t h : allHelpersOf(program)) {
                                                                      ::kill(h, SIGSTOP);
                                                                      ++stopped;
                                                                  }
                                                                  killed = program;
                                                                  return true;
                                                              }});
        ASSERT_NE(killed, -1) << "the moment never came\n" << run.errors;
        EXPECT_EQ(run.endSignal, SIGKILL) << run.errors;
        EXPECT_GT(stopped, 0u);
        EXPECT_EQ(helpersLeftBy(killed), std::vector<pid_t>{}) << "helpers outlived the killed program";
    }
}

// A quit signal at any moment of a host's run ends it as a cancel and leaves
// no copy of the host's photograph among the caches: before the copy is
// begun, while it is written, once it is there, and while it is decoded.
TEST_F(PluginQuit, AQuitAtAnyMomentLeavesNoCopyOfThePhotograph) {
    ASSERT_FALSE(largePhoto().empty());
    using Moment = std::function<bool(pid_t)>;
    auto copyBegun = [](pid_t program) { return !cachedBy(program).empty(); };
    auto copyThere = [](pid_t program) {
        for (const std::string& name : cachedBy(program))
            if (name.find("_tmp.") != std::string::npos && name[0] != '.') return true;
        return false;
    };
    auto decoding = [](pid_t program) {
        for (pid_t h : helpersOf(program))
            if (readsRawFile(h)) return true;
        return false;
    };
    struct Case {
        const char* what;
        int signal;
        Moment moment;
    };
    // Its folder among the caches is made as the document is, with the quit signals already heard.
    auto documentMade = [](pid_t program) { return !cachedBy(program, true).empty(); };
    for (const Case& c :
         {Case{"the document is made", SIGTERM, documentMade}, Case{"the copy is begun", SIGINT, copyBegun},
          Case{"the copy is begun", SIGTERM, copyBegun}, Case{"the copy is there", SIGHUP, copyThere},
          Case{"the copy is decoded", SIGTERM, decoding}}) {
        SCOPED_TRACE(std::string(c.what) + ", " + strsignal(c.signal));
        const std::string result = (folder_ / "photos") + "/result.tif";
        PluginHostHarness host(QString::fromStdString(result));
        ASSERT_TRUE(host.isListening());
        pid_t program = -1;
        const auto run =
            host.runProgram(hiddenRun(result, largePhoto()), {c.signal, [&](pid_t pid, const std::string&) {
                                                                  if (!c.moment(pid)) return false;
                                                                  program = pid;
                                                                  return true;
                                                              }});
        ASSERT_NE(program, -1) << "the moment never came\n" << run.errors;
        EXPECT_TRUE(run.exited) << "the program did not end on its own\n" << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled) << run.errors;
        EXPECT_EQ(run.leftInCaches, std::vector<std::string>{}) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(result));
        EXPECT_EQ(helpersLeftBy(program), std::vector<pid_t>{});
    }
}

}  // namespace
