// Files handed to a running instance over its local socket: what the listener
// keeps of a message, a dead instance's socket, and peers of another user.

#include "app/VXInstanceChannel.h"
#include "support/ImageFixtures.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Serves connections on the calling thread until the flag is set.
std::vector<std::vector<std::string>> serve(VXInstanceChannel& channel, const std::atomic<bool>& stop) {
    std::vector<std::vector<std::string>> received;
    while (!stop) {
        pollfd p{channel.fileDescriptor(), POLLIN, 0};
        if (poll(&p, 1, 10) > 0) channel.acceptPending([&](std::vector<std::string> paths) { received.push_back(paths); });
    }
    return received;
}

TEST(InstanceChannel, RunningInstanceTakesTheExistingFilesOnly) {
    fixtures::TempFolder folder;
    const std::string photo = folder / "photo.jpg";
    fixtures::writeFile(photo, "x");
    fs::create_directory(folder / "a folder");
    VXInstanceChannel channel(folder / "instance");
    ASSERT_TRUE(channel.listen());

    std::atomic<bool> stop = false;
    bool taken = false;
    std::thread second([&] {
        taken = VXInstanceChannel::forwardFiles(folder / "instance",
                                                {photo, folder / "missing.jpg", folder / "a folder", "relative.jpg"});
        stop = true;
    });
    auto received = serve(channel, stop);
    second.join();
    EXPECT_TRUE(taken);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::string>{photo});
}

// A later start naming files that cannot be read says so and fails; the
// running window gets the readable ones only, and nothing at all when none
// is readable. With nobody listening the start goes on with every file.
TEST(InstanceChannel, FilesThatCannotBeReadAreNamedAndNotHandedOver) {
    fixtures::TempFolder folder;
    const std::string photo = folder / "photo.jpg", missing = folder / "missing.jpg";
    fixtures::writeFile(photo, "x");
    fs::create_directory(folder / "a folder");
    const std::string socketPath = folder / "instance";
    EXPECT_FALSE(VXInstanceChannel::handOverToRunningInstance(socketPath, {missing}, std::cerr));

    VXInstanceChannel channel(socketPath);
    ASSERT_TRUE(channel.listen());
    const struct {
        const char* what;
        std::vector<std::string> files;
        int status;
        std::vector<std::string> handedOver;  // empty: the window hears nothing
        std::vector<std::string> named;
    } cases[] = {
        {"a missing file", {missing}, 1, {}, {missing + ": there is no file of this name"}},
        {"a folder", {folder / "a folder"}, 1, {}, {folder / "a folder" + ": it is a folder, not a file"}},
        {"a readable and a missing file", {photo, missing}, 1, {photo}, {missing + ": there is no file of this name"}},
        {"readable files only", {photo}, 0, {photo}, {}},
    };
    for (const auto& c : cases) {
        std::atomic<bool> stop = false;
        std::ostringstream err;
        std::optional<int> status;
        std::thread second([&] {
            status = VXInstanceChannel::handOverToRunningInstance(socketPath, c.files, err);
            stop = true;
        });
        auto received = serve(channel, stop);
        second.join();
        // The probe of a start with nothing to hand over is dropped unheard.
        std::vector<std::vector<std::string>> expected;
        if (!c.handedOver.empty()) expected.push_back(c.handedOver);
        EXPECT_EQ(received, expected) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        for (const auto& line : c.named)
            EXPECT_NE(err.str().find("quenara: cannot open " + line), std::string::npos) << c.what << ": " << err.str();
        if (c.named.empty()) EXPECT_EQ(err.str(), "") << c.what;
    }
}

// The later start waits for the window's decision and says it: taken, it
// ends well; refused, it names the file and the window's reason and fails;
// a reply dropped unanswered (the window went) refuses as well.
TEST(InstanceChannel, TheLaterStartHearsTheWindowsDecision) {
    fixtures::TempFolder folder;
    const std::string photo = folder / "photo.jpg", socketPath = folder / "instance";
    fixtures::writeFile(photo, "x");
    VXInstanceChannel channel(socketPath);
    ASSERT_TRUE(channel.listen());
    const struct {
        const char* what;
        std::function<void(VXInstanceChannel::Reply)> decide;
        int status;
        std::string said;
    } cases[] = {
        {"taken", [](VXInstanceChannel::Reply reply) { reply(std::nullopt); }, 0, ""},
        {"refused",
         [](VXInstanceChannel::Reply reply) { reply(std::string("the window is busy: a photo is opening")); }, 1,
         "quenara: cannot open " + photo +
             ": the running window did not open it: the window is busy: a photo is opening\n"},
        {"never answered", [](VXInstanceChannel::Reply) {}, 1,
         "quenara: cannot open " + photo +
             ": the running window did not open it: the window closed before it decided\n"},
    };
    for (const auto& c : cases) {
        std::atomic<bool> stop = false;
        std::ostringstream err;
        std::optional<int> status;
        std::thread second([&] {
            status = VXInstanceChannel::handOverToRunningInstance(socketPath, {photo}, err);
            stop = true;
        });
        // Decided on a later turn, as the window does.
        std::vector<VXInstanceChannel::Reply> pending;
        while (!stop) {
            pollfd p{channel.fileDescriptor(), POLLIN, 0};
            if (poll(&p, 1, 10) > 0)
                channel.acceptPending([&](std::vector<std::string> paths, VXInstanceChannel::Reply reply) {
                    EXPECT_EQ(paths, std::vector<std::string>{photo});
                    pending.push_back(std::move(reply));
                });
            for (auto& reply : pending) c.decide(reply);
            pending.clear();
        }
        second.join();
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(err.str(), c.said) << c.what;
    }
}

// The built program as a second start: a missing file is named, the exit
// status is 1, and the running instance hears nothing.
TEST(InstanceChannel, ASecondStartWithAMissingFileFailsWithoutDisturbingTheWindow) {
    fixtures::TempFolder folder;
    const std::string runtime = folder / "runtime";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    fs::create_directory(runtime + "/quenara");
    ::chmod((runtime + "/quenara").c_str(), 0700);
    VXInstanceChannel channel(runtime + "/quenara/instance");
    ASSERT_TRUE(channel.listen());
    const std::string err = folder / "err.txt";
    std::atomic<bool> stop = false;
    int status = -1;
    std::thread second([&] {
        const std::string command = "cd '" + folder.path.string() + "' && env XDG_RUNTIME_DIR='" + runtime +
                                    "' QT_QPA_PLATFORM=offscreen timeout " +
                                    std::to_string(vx::test::kWaitLimitMs / 1000 * vx::test::kSanitizerSlowdown) +
                                    " '" + QUENARA_BINARY + "' missing.jpg >/dev/null 2>'" + err + "'";
        status = std::system(command.c_str());
        stop = true;
    });
    auto received = serve(channel, stop);
    second.join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(fixtures::readFile(err).find("cannot open " + folder / "missing.jpg" + ": there is no file of this name"),
              std::string::npos)
        << fixtures::readFile(err);
    EXPECT_TRUE(received.empty());
}

TEST(InstanceChannel, NobodyListeningMeansStartNormallyAndADeadSocketIsReplaced) {
    fixtures::TempFolder folder;
    const std::string path = folder / "instance";
    EXPECT_FALSE(VXInstanceChannel::forwardFiles(path, {"/etc/hostname"}));
    {
        // An instance that died without cleaning up leaves its socket file.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        ASSERT_TRUE(fs::exists(path));
    }
    VXInstanceChannel first(path);
    ASSERT_TRUE(first.listen());
    // A second start without files does not take the socket from the running one.
    VXInstanceChannel second(path);
    EXPECT_FALSE(second.listen());
    EXPECT_EQ(second.fileDescriptor(), -1);
}

TEST(InstanceChannel, MessagesThatAreNotOursAreDropped) {
    const std::string magic = VXInstanceChannel::kMagic;
    struct Case {
        const char* what;
        std::string message;
    };
    const Case cases[] = {
        {"empty (a probe)", ""},
        {"another program", "GET / HTTP/1.0\r\n\r\n"},
        {"cut short", magic + "/etc/hostname"},
        {"over the limit", magic + std::string(VXInstanceChannel::kMaxMessageBytes, '/')},
    };
    for (const auto& c : cases) EXPECT_FALSE(VXInstanceChannel::decodeMessage(c.message)) << c.what;
    EXPECT_EQ(*VXInstanceChannel::decodeMessage(VXInstanceChannel::encodeMessage({})), std::vector<std::string>{});
}

TEST(InstanceChannel, APeerOfAnotherUserIsNotHeard) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    fixtures::TempFolder folder;
    chmod(folder.path.c_str(), 0777);
    const std::string photo = folder / "photo.jpg";
    fixtures::writeFile(photo, "x");
    const std::string path = folder / "instance";
    VXInstanceChannel channel(path);
    ASSERT_TRUE(channel.listen());
    // Even with the socket opened to everyone, the kernel's word on the peer decides.
    chmod(path.c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(VXInstanceChannel::forwardFiles(path, {photo}, 1000) ? 1 : 0);
    }
    std::atomic<bool> stop = false;
    std::thread waiter([&] {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's files were taken";
        stop = true;
    });
    auto received = serve(channel, stop);
    waiter.join();
    EXPECT_TRUE(received.empty());
}

}  // namespace
