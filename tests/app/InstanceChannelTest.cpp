// Files handed to a running instance over its local socket: what the listener
// keeps of a message, a dead instance's socket, and peers of another user.

#include "app/VXInstanceChannel.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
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
