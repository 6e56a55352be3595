/*
 * Runs the GL probe helper as a child process and collects its one-line answer through a pipe.
 * start spawns it with its standard output on the pipe, answer reads to the end of that pipe under
 * a deadline, and end closes the pipe, then kills and reaps the child. An object owns both the pid
 * and the read end; -1 marks either as given up, which is how moves and repeated calls to end stay
 * harmless.
 */
#include "ui/canvas/display/GLProbeProcess.h"

#include "platform/ResourceResolver.h"

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vx::ui {

std::optional<std::string> GLProbeProcess::helperPath() { return vx::ResourceResolver::pathForHelper(kHelperName); }

std::optional<GLProbeProcess> GLProbeProcess::start(const std::string& helper, const std::string& platformName) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the helper; the copy that dup2 puts on its
    // standard output does not inherit the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{helper};
    if (!platformName.empty()) args.insert(args.end(), {"-platform", platformName});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or grow until the spawn
    // is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read in answer would never see the end of the
    // output after the helper closes its own.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    return GLProbeProcess(pid, out[0]);
}

GLProbeProcess::GLProbeProcess(pid_t pid, int output)
    : pid_(pid), output_(output), started_(std::chrono::steady_clock::now()) {}

GLProbeProcess::GLProbeProcess(GLProbeProcess&& other) noexcept
    : pid_(other.pid_), output_(other.output_), started_(other.started_) {
    other.pid_ = -1;
    other.output_ = -1;
}

GLProbeProcess& GLProbeProcess::operator=(GLProbeProcess&& other) noexcept {
    if (this == &other) return *this;
    // The helper held so far is killed and reaped before its pid and pipe are overwritten.
    end();
    pid_ = other.pid_;
    output_ = other.output_;
    started_ = other.started_;
    other.pid_ = -1;
    other.output_ = -1;
    return *this;
}

GLProbeProcess::~GLProbeProcess() { end(); }

void GLProbeProcess::end() {
    if (output_ >= 0) close(output_);
    output_ = -1;
    // The guard matters beyond a moved-from object: kill with 0 or -1 would signal a whole group
    // of processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
}

std::optional<GLProbe> GLProbeProcess::answer(std::chrono::milliseconds timeout) {
    if (output_ < 0) return std::nullopt;
    // The answer is one short line, read to the helper's end.
    std::string line;
    // Counted from the start, not from this call: with a timeout of 5000 ms, asking 3000 ms after
    // the start leaves 2000 ms to wait.
    const auto deadline = started_ + timeout;
    bool ended = false;
    // Output that reaches 4096 bytes without ending leaves the loop with ended still false, so it
    // yields none however it begins.
    while (line.size() < 4096) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{output_, POLLIN, 0};
        // A hang-up wakes poll too, and the read that follows then returns 0, which marks the end.
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buffer[512];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        line.append(buffer, std::size_t(n));
    }
    // A helper that closed its output has the rest of the time to end; its
    // line stands whatever its status (a driver may crash on its way out).
    if (ended) {
        for (;;) {
            const pid_t waited = waitpid(pid_, nullptr, WNOHANG);
            if (waited < 0 && errno == EINTR) continue;
            if (waited != 0) {
                pid_ = -1;  // ended (or reaped by someone else)
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Kills a helper that is still running; one already reaped above has pid_ at -1, so only the
    // pipe is closed. As output_ becomes -1, a second call returns none.
    end();
    if (!ended) return std::nullopt;
    return GLProbe::fromAnswer(line);
}

}  // namespace vx::ui
