#pragma once
// A named pipe for tests of roads that must refuse it without opening it:
// opening a pipe for reading waits until something opens it for writing. So
// that a road that does wait fails its test instead of hanging the run, a
// watchdog opens the writing end once the limit has passed (a blocked reader
// then reads an empty file and goes on) and notes that it had to.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace fixtures {

class NamedPipe {
public:
    // Generous: the roads under test answer in milliseconds, and a loaded
    // CI machine must not be taken for a road that waits.
    static constexpr std::chrono::seconds kLimit{30};

    explicit NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watchdog_ = std::thread([this] { watch(); });
    }
    ~NamedPipe() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        watchdog_.join();
        ::unlink(path_.c_str());
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return made_; }
    std::string path() const { return path_.string(); }
    operator std::string() const { return path_.string(); }
    // Whether something opened the pipe for reading and waited past the limit.
    bool waited() const { return waited_; }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, kLimit, [this] { return stopping_; })) return;
        // Past the limit: release every reader that comes, until the test ends.
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
            // Opening the writing end without waiting succeeds only while a reader has it open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waited_ = true;
                ::close(fd);
            }
        }
    }

    std::filesystem::path path_;
    bool made_ = false;
    std::atomic<bool> waited_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watchdog_;
};

}  // namespace fixtures
