// The first photo as a person meets it: the built window program started with
// a photo on an X display of its own (Xvfb, 1920x1080), and the window's main
// thread probed from outside the process. Every 10 ms the bench hands the
// window an empty file list on its instance socket, which the main thread
// answers at once whenever it is free; how long an answer takes is how long
// the window was held. The figure is the longest hold from the process's
// start until the photo has settled (the program and its decoder helpers have
// no thread running or waiting for a processor for a while), per canvas:
//
//   first_photo_window_hold [--program PATH] [--renderers LIST] [--load LIST] [--runs N] PHOTO
//
// --renderers: a comma-separated list of "choice" (what the program chooses
//   on the display), "software" and "gl" (forced through
//   QUENARA_DISPLAY_RENDERER); "choice,software,gl" by default.
// --load: "quiet", "busy" (one busy loop per core beside the program) or
//   both, "quiet,busy" by default.
// --runs: starts per renderer and load, 3 by default.
// --holds MS: also prints each hold of MS or more, with when it ended.
//
// A 24 MP photo comes from `write_bench_images jpeg PATH`. Each start gets
// fresh settings, caches and runtime folder, as a first start has. The probes
// are answered only once the window's socket listens, which it does before
// the window is made; the time it took to listen is printed beside the hold.
// A window that shows the photo holds its main thread 100 ms at most.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUENARA_WINDOW_BINARY
#define QUENARA_WINDOW_BINARY "quenara-window"
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProbeInterval = std::chrono::milliseconds(10);
// Settled: no thread of the program or its helpers seen running or runnable
// in this long (a probe's answer aside, which a sample rarely catches).
constexpr auto kQuietFor = std::chrono::milliseconds(2000);
constexpr auto kSampleInterval = std::chrono::milliseconds(100);
constexpr int kRunnableSamplesAllowed = 1;  // of the 20 in kQuietFor
// A start that never settles (or never listens) is given up after this.
constexpr auto kGiveUpAfter = std::chrono::minutes(5);

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// --- The X display --------------------------------------------------------------

class XServer {
public:
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = dup(fds[1]);  // without close-on-exec
            const std::string displayFd = std::to_string(fd);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// --- One busy loop per core --------------------------------------------------------

class BusyLoops {
public:
    explicit BusyLoops(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

// --- The program's threads -----------------------------------------------------------

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The state letter and parent of /proc/.../stat (after the command's closing parenthesis).
bool statFields(const std::string& path, char& state, long& parent) {
    const std::string stat = readFile(path);
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) return false;
    std::istringstream rest(stat.substr(close + 2));
    rest >> state >> parent;
    return bool(rest);
}

std::vector<long> numericEntries(const std::string& folder) {
    std::vector<long> numbers;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') numbers.push_back(std::atol(entry->d_name));
        closedir(dir);
    }
    return numbers;
}

// Whether any thread of the program or of its children (the decoder helpers)
// is running or waiting for a processor, or in an uninterruptible wait (disk).
bool anyThreadRunnable(pid_t program) {
    std::vector<long> processes{program};
    for (const long pid : numericEntries("/proc")) {
        char state;
        long parent;
        if (pid != program && statFields("/proc/" + std::to_string(pid) + "/stat", state, parent) && parent == program)
            processes.push_back(pid);
    }
    for (const long pid : processes) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const long tid : numericEntries(tasks)) {
            char state;
            long parent;
            if (statFields(tasks + "/" + std::to_string(tid) + "/stat", state, parent) &&
                (state == 'R' || state == 'D'))
                return true;
        }
    }
    return false;
}

// The main thread's time on a processor and waiting for one, in ms.
struct MainThreadTimes {
    double running = 0, waiting = 0;
};
MainThreadTimes ownTimes() {
    std::istringstream in(readFile("/proc/thread-self/schedstat"));
    double running = 0, waiting = 0;
    in >> running >> waiting;
    return {running / 1e6, waiting / 1e6};
}

MainThreadTimes mainThreadTimes(pid_t program) {
    std::istringstream in(
        readFile("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/schedstat"));
    double running = 0, waiting = 0;
    in >> running >> waiting;
    return {running / 1e6, waiting / 1e6};
}

// --- The probe ----------------------------------------------------------------------------

// Hands the window an empty file list and waits for its word. The time from
// the connection to the answer; none when nobody listens yet.
std::optional<double> probeOnce(const std::string& socketPath, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    // Timed from the whole message sent: a window that took the connection
    // first waits for the rest, which is this probe's delay, not the window's.
    static const char kMagic[] = "quenara-open 1\n";
    bool answered = false;
    Clock::time_point sent;
    if (send(fd, kMagic, sizeof kMagic - 1, MSG_NOSIGNAL) == ssize_t(sizeof kMagic - 1) && shutdown(fd, SHUT_WR) == 0) {
        sent = Clock::now();
        pollfd p{fd, POLLIN, 0};
        char reply[64];
        answered = poll(&p, 1, int(timeout.count())) > 0 && recv(fd, reply, sizeof reply, 0) > 0;
    }
    const auto got = Clock::now();
    close(fd);
    if (!answered) return std::nullopt;
    return msBetween(sent, got);
}

// --- One start ---------------------------------------------------------------------------

struct Outcome {
    bool settled = false;
    double listening = -1;             // ms from the start to the first answer
    double longestHold = 0;            // ms
    double longestHoldAt = 0;          // ms from the start to the answer that waited longest
    MainThreadTimes longestHoldTimes;  // of the main thread during that hold
    double settledAt = 0;              // ms from the start
    int probes = 0;
    std::string canvas;  // the program's own line on its canvas
};

std::string canvasLine(const std::string& log) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("Canvas:") != std::string::npos) return line.substr(line.find("Canvas:") + 8);
    return "(the program did not say)";
}

Outcome runOnce(const std::string& program, const std::string& photo, const std::string& display,
                const std::string& renderer, double printHoldsFrom) {
    Outcome outcome;
    char folderTemplate[] = "/tmp/first-photo-hold-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (!made) return outcome;
    const std::filesystem::path folder = made;
    for (const char* sub : {"runtime", "config", "data", "cache"}) std::filesystem::create_directory(folder / sub);
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    const std::string socketPath = (folder / "runtime" / "quenara" / "instance").string();
    const std::string logPath = (folder / "log.txt").string();

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        if (renderer == "choice")
            unsetenv("QUENARA_DISPLAY_RENDERER");
        else
            setenv("QUENARA_DISPLAY_RENDERER", renderer.c_str(), 1);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDERR_FILENO);
        dup2(log, STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), photo.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return outcome;

    auto nextProbe = start, nextSample = start, quietSince = start;
    int runnableSamples = 0;
    for (;;) {
        const auto now = Clock::now();
        if (now - start > kGiveUpAfter) break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended early; its log: %s\n", logPath.c_str());
            return outcome;
        }
        if (now >= nextProbe) {
            nextProbe = now + kProbeInterval;
            const MainThreadTimes before = mainThreadTimes(pid), ownBefore = ownTimes();
            if (const auto held = probeOnce(socketPath, std::chrono::minutes(2))) {
                const auto answered = Clock::now();
                const MainThreadTimes after = mainThreadTimes(pid), ownAfter = ownTimes();
                const MainThreadTimes during{after.running - before.running, after.waiting - before.waiting};
                ++outcome.probes;
                if (outcome.listening < 0) {
                    outcome.listening = msBetween(start, answered);
                    quietSince = answered;
                }
                if (printHoldsFrom > 0 && *held >= printHoldsFrom)
                    std::printf(
                        "  held %.0f ms (running %.0f, waiting for a processor %.0f; the bench waited %.0f), "
                        "answered at %.0f ms\n",
                        *held, during.running, during.waiting, ownAfter.waiting - ownBefore.waiting,
                        msBetween(start, answered));
                if (*held > outcome.longestHold) {
                    outcome.longestHold = *held;
                    outcome.longestHoldTimes = during;
                    outcome.longestHoldAt = msBetween(start, answered);
                }
            }
        }
        // Settling is looked for once the window answers.
        if (outcome.listening >= 0 && Clock::now() >= nextSample) {
            nextSample = Clock::now() + kSampleInterval;
            if (anyThreadRunnable(pid) && ++runnableSamples > kRunnableSamplesAllowed) {
                quietSince = Clock::now();
                runnableSamples = 0;
            }
            if (Clock::now() - quietSince >= kQuietFor) {
                outcome.settled = true;
                outcome.settledAt = msBetween(start, quietSince);
                break;
            }
        }
        std::this_thread::sleep_until(std::min(nextProbe, nextSample));
    }
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.canvas = canvasLine(readFile(logPath));
    std::filesystem::remove_all(folder);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = QUENARA_WINDOW_BINARY, photo;
    std::vector<std::string> renderers{"choice", "software", "gl"}, loads{"quiet", "busy"};
    int runs = 3;
    double printHoldsFrom = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--program" && hasValue)
            program = argv[++i];
        else if (a == "--renderers" && hasValue)
            renderers = split(argv[++i]);
        else if (a == "--load" && hasValue)
            loads = split(argv[++i]);
        else if (a == "--runs" && hasValue)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--holds" && hasValue)
            printHoldsFrom = std::max(1.0, std::atof(argv[++i]));
        else if (!a.empty() && a[0] != '-' && photo.empty())
            photo = a;
        else {
            std::fprintf(stderr,
                         "usage: %s [--program PATH] [--renderers choice,software,gl] [--load quiet,busy] [--runs N] "
                         "[--holds MS] PHOTO\n",
                         argv[0]);
            return 2;
        }
    }
    if (photo.empty()) {
        std::fprintf(stderr, "usage: %s [options] PHOTO (a 24 MP photo: write_bench_images jpeg PATH)\n", argv[0]);
        return 2;
    }
    photo = std::filesystem::absolute(photo).string();
    std::signal(SIGPIPE, SIG_IGN);

    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    std::printf("program %s on Xvfb %s (1920x1080), photo %s\n", program.c_str(), x.display().c_str(), photo.c_str());
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (const auto& load : loads) {
        std::optional<BusyLoops> busy;
        if (load == "busy") busy.emplace(cores);
        for (const auto& renderer : renderers) {
            std::vector<double> holds;
            for (int run = 0; run < runs; ++run) {
                const Outcome o = runOnce(program, photo, x.display(), renderer, printHoldsFrom);
                std::printf(
                    "%-5s %-8s run %d: longest hold %4.0f ms (running %.0f, waiting %.0f; answered at %.0f ms), "
                    "listening at %.0f ms, settled at %.0f ms%s, %d probes; canvas: %s\n",
                    load.c_str(), renderer.c_str(), run, o.longestHold, o.longestHoldTimes.running,
                    o.longestHoldTimes.waiting, o.longestHoldAt, o.listening, o.settledAt,
                    o.settled ? "" : " (NOT settled)", o.probes, o.canvas.c_str());
                std::fflush(stdout);
                if (o.probes > 0) holds.push_back(o.longestHold);
            }
            if (!holds.empty()) {
                std::sort(holds.begin(), holds.end());
                std::printf(
                    "%-5s %-8s longest hold from the start to the photo settled: median %.0f ms, worst %.0f ms%s\n",
                    load.c_str(), renderer.c_str(), holds[holds.size() / 2], holds.back(),
                    load == "busy" ? (" (beside " + std::to_string(cores) + " busy loops)").c_str() : "");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
