#include "platform/DecoderProcess.h"

#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/MemoryBudget.h"
#include "platform/ProcessEnvironment.h"
#include "platform/RawDataGuard.h"
#include "platform/ResourceResolver.h"
#include "platform/ThreadPriority.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vx {

namespace {

constexpr const char* kHelperName = "quenara-decoder";

struct Config {
    DecoderProcess::Limits limits;
    std::optional<std::string> helperPath;
};

std::atomic<std::shared_ptr<const Config>>& config() {
    static std::atomic<std::shared_ptr<const Config>> c{std::make_shared<const Config>()};
    return c;
}

constexpr const char* kCopyPrefix = "quenara-source-";

std::string temporaryFolder() {
    std::error_code ec;
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : folder.string();
}

// Removes the files of the temporary folder whose names begin with `prefix`
// and, when `keep` says so, are not kept; only plain files of this user.
template <class Keep>
void removeCopies(const std::string& prefix, Keep keep) {
    const std::string folder = temporaryFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || keep(name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::getuid()) ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(dir);
}

void removeCopiesOf(std::uint64_t serial) {
    if (serial == 0) return;
    removeCopies(DecoderProcess::copyPrefix() + std::to_string(serial) + "-", [](const std::string&) { return false; });
}

// Every helper started and not yet ended. A helper ends when its socket
// closes with our exit, but one stuck in a decoder (or a spare started by a
// load still running when the program ends) would not: they are all ended
// at exit, so no helper outlives the program, nor any copy it made.
struct LiveHelpers {
    std::mutex mutex;
    std::set<pid_t> pids;
};

LiveHelpers& liveHelpers();

void endLiveHelpers() {
    LiveHelpers& l = liveHelpers();
    std::vector<pid_t> ended;
    {
        std::lock_guard lock(l.mutex);
        for (pid_t pid : l.pids) ::kill(pid, SIGKILL);
        ended.assign(l.pids.begin(), l.pids.end());
    }
    // Once they are gone (briefly waited for), nothing more can make a copy.
    for (pid_t pid : ended)
        for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    removeCopies(DecoderProcess::copyPrefix(), [](const std::string&) { return false; });
}

// Never destroyed: decoding threads may still start or end helpers while the
// program exits. A quick exit (one that leaves work under way behind) ends
// them too.
LiveHelpers& liveHelpers() {
    static LiveHelpers* live = [] {
        auto* made = new LiveHelpers;
        std::atexit(endLiveHelpers);
        std::at_quick_exit(endLiveHelpers);
        return made;
    }();
    return *live;
}

// Set once the program ends without waiting for decodes (DecoderProcess::endAll).
std::atomic<bool> ending{false};

void reap(DecoderProcess::Child child) {
    if (child.socket >= 0) ::close(child.socket);
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(liveHelpers().mutex);
        liveHelpers().pids.erase(child.pid);
    }
    // Ended however it was, the helper removes no copy of its own any more.
    removeCopiesOf(child.serial);
}

// Helpers started ahead of need, each with the configuration it was started
// with; one that no longer matches is ended instead of used.
struct Spare {
    DecoderProcess::Child child;
    std::shared_ptr<const Config> config;
};

struct Spares {
    std::mutex mutex;
    std::vector<Spare> ready;
    std::size_t count = 1;
    bool kept = true;
};

Spares& spares() {
    static Spares* s = new Spares;  // outlives the threads still loading at exit
    return *s;
}

// Ends every ready helper beyond `keep`.
void reapSparesBeyond(std::size_t keep) {
    std::vector<Spare> gone;
    {
        std::lock_guard lock(spares().mutex);
        auto& ready = spares().ready;
        while (ready.size() > keep) {
            gone.push_back(ready.back());
            ready.pop_back();
        }
    }
    for (const Spare& s : gone) reap(s.child);
}

std::optional<DecoderProcess::Child> takeSpare(const std::shared_ptr<const Config>& cfg) {
    std::vector<Spare> stale;
    std::optional<DecoderProcess::Child> found;
    {
        std::lock_guard lock(spares().mutex);
        auto& ready = spares().ready;
        while (!ready.empty() && !found) {
            Spare s = ready.back();
            ready.pop_back();
            if (s.config == cfg) found = s.child;
            else stale.push_back(s);
        }
    }
    for (const Spare& s : stale) reap(s.child);
    return found;
}

// A descriptor numbered above 3, so that the child's dup2 onto 0 and 3 never
// lands on one it still needs; close-on-exec. -1 when none is left.
int aboveThree(int fd) {
    if (fd < 0 || fd > 3) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 4);
    ::close(fd);
    return moved;
}

// What the child between vfork and exec needs, made before the vfork: it runs
// on our memory and stack then, so it only makes system calls.
struct ChildStart {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    pid_t parent = -1;
    int input = -1;   // /dev/null, for descriptor 0
    int socket = -1;  // the helper's end of the connection, for descriptor 3
    int report = -1;  // a close-on-exec pipe: the errno of an exec that failed
    sigset_t defaults;
};

[[noreturn]] void startChild(const ChildStart& s) {
    // The helper dies with the thread that starts it from this instant on,
    // not from the moment its own code runs: loading its libraries takes
    // seconds at a low priority on a busy machine, and a program killed
    // meanwhile would leave it behind. A program killed before this line
    // left us to another parent already.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        const int error = errno;
        (void)!::write(s.report, &error, sizeof error);
        ::_exit(127);
    }
    if (::getppid() != s.parent) ::_exit(127);
    // No handler of ours may run here, where it would use the program's
    // memory; all signals are blocked until the exec.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0) continue;
        const bool handled = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        if (handled || (sigismember(&s.defaults, sig) == 1 && current.sa_handler != SIG_DFL)) {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(sig, &standard, nullptr);
        }
    }
    if (::dup2(s.input, 0) < 0 || ::dup2(s.socket, 3) < 0) {
        const int error = errno;
        (void)!::write(s.report, &error, sizeof error);
        ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(s.path, s.argv, s.envp);
    const int error = errno;
    (void)!::write(s.report, &error, sizeof error);
    ::_exit(127);
}

// Starts the helper program with the socket as descriptor 3, standard input
// from /dev/null and default handling of `defaults`; 0 or the errno of a
// start that failed. Called with every signal blocked in this thread.
int spawnTiedToThisThread(pid_t& pid, const char* path, char* const* argv, int socket, const sigset_t& defaults) {
    ChildStart start;
    start.path = path;
    start.argv = argv;
    start.parent = ::getpid();
    start.defaults = defaults;
    int report[2] = {-1, -1};
    int error = 0;
    start.socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 4);
    if (start.socket < 0) error = errno;
    if (!error && (start.input = aboveThree(::open("/dev/null", O_RDONLY | O_CLOEXEC))) < 0) error = errno;
    if (!error && ::pipe2(report, O_CLOEXEC) != 0) error = errno;
    if (!error && (start.report = report[1] = aboveThree(report[1])) < 0) error = errno;
    if (!error) {
        const auto environment = ProcessEnvironment::reading();
        start.envp = environ;
        // The child borrows our memory until its exec, as posix_spawn's does.
        const pid_t child = ::vfork();
        if (child == 0) startChild(start);
        if (child < 0) error = errno;
        pid = child;
    }
    for (int fd : {start.socket, start.input, report[1]})
        if (fd >= 0) ::close(fd);
    if (!error) {
        // The exec closed the pipe: nothing to read. Otherwise the reason.
        int childError = 0;
        ssize_t n;
        do n = ::read(report[0], &childError, sizeof childError);
        while (n < 0 && errno == EINTR);
        if (n == ssize_t(sizeof childError)) {
            error = childError ? childError : ECHILD;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
            pid = -1;
        }
    }
    if (report[0] >= 0) ::close(report[0]);
    return error;
}

Result<DecoderProcess::Child> spawnHelperHere(const Config& cfg) {
    std::optional<std::string> path = cfg.helperPath ? cfg.helperPath : ResourceResolver::pathForHelper(kHelperName);
    if (!path) {
        VX_LOG_ERROR("The image decoder \"%s\" is not installed", kHelperName);
        return Error(kVXErrorDomain, kErrorFileNotFound, kDecoderMissingText);
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        const int error = errno;
        VX_LOG_ERROR("Cannot connect to the image decoder: %s", std::strerror(error));
        if (error == ENOMEM || error == ENOBUFS) return DecoderProcess::outOfMemory();
        return Error(kVXErrorDomain, kErrorReadFailed, kDecoderMissingText);
    }
    // The helper's limits follow from what this machine can take, never from
    // what a file says of itself; every request brings them up to date.
    const std::string memory = "--memory=" + std::to_string(cfg.limits.baseMemoryBytes);
    const std::string pixels = "--max-pixels=" + std::to_string(MemoryBudget::largestImagePixels());
    // The program stops a request that runs over its share; this backstop
    // covers the requests of one load together.
    const std::string cpu = "--cpu=" + std::to_string(int(std::ceil(cfg.limits.cpuSeconds)) * 3 + 5);
    const std::string socketArg = "--socket=3";
    // The helper ties its life to ours, and ends at once if we are already gone.
    const std::string parent = "--parent=" + std::to_string(::getpid());
    static std::atomic<std::uint64_t> serials{0};
    const std::uint64_t serial = ++serials;
    const std::string copies = "--copy-prefix=" + DecoderProcess::copyPrefix() + std::to_string(serial) + "-";
    char* argv[] = {const_cast<char*>(path->c_str()),  const_cast<char*>(socketArg.c_str()),
                    const_cast<char*>(memory.c_str()), const_cast<char*>(pixels.c_str()),
                    const_cast<char*>(cpu.c_str()),    const_cast<char*>(copies.c_str()),
                    const_cast<char*>(parent.c_str()), nullptr};

    // The helper starts with default signal handling whatever ours is.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGXCPU, SIGSEGV, SIGBUS, SIGABRT}) sigaddset(&defaults, sig);
    // No signal reaches the child before it has reset its handlers.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = -1;
    const int rc = spawnTiedToThisThread(pid, path->c_str(), argv, pair[1], defaults);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        VX_LOG_ERROR("Cannot start the image decoder \"%s\": %s", path->c_str(), std::strerror(rc));
        // No memory to start it is no missing decoder.
        if (rc == ENOMEM) return DecoderProcess::outOfMemory();
        return Error(kVXErrorDomain, kErrorFileNotFound, kDecoderMissingText);
    }
    applyBackgroundPriority(pid);
    {
        std::lock_guard lock(liveHelpers().mutex);
        liveHelpers().pids.insert(pid);
        // Started while the program ended its helpers: it does no work either.
        if (ending.load()) ::kill(pid, SIGKILL);
    }
    return DecoderProcess::Child{pid, pair[0], serial};
}

// The kernel ends a helper when the thread that started it ends, not only
// when the program does (startChild asks for that signal before the helper's
// program is loaded). Loads start helpers from pool threads that come and go,
// so every helper is started from one thread that lasts as long as the process.
struct Launcher {
    const pid_t owner = ::getpid();
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
};

// Never destroyed, like its thread.
Launcher& launcher() {
    static Launcher* made = [] {
        auto* l = new Launcher;
        // Signals for the process go to the threads that expect them, never to this one.
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread([l] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(l->mutex);
                    l->wake.wait(lock, [l] { return !l->jobs.empty(); });
                    job = std::move(l->jobs.front());
                    l->jobs.pop_front();
                }
                job();
            }
        }).detach();
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return l;
    }();
    return *made;
}

Result<DecoderProcess::Child> spawnHelper(const Config& cfg) {
    Launcher& l = launcher();
    // A forked copy of the program has no such thread; its one thread lasts as long as it does.
    if (l.owner != ::getpid()) return spawnHelperHere(cfg);
    auto spawned = std::make_shared<std::promise<Result<DecoderProcess::Child>>>();
    auto result = spawned->get_future();
    {
        std::lock_guard lock(l.mutex);
        l.jobs.emplace_back([cfg, spawned] { spawned->set_value(spawnHelperHere(cfg)); });
    }
    l.wake.notify_one();
    return result.get();
}

// Processor time a process has used so far, over all its threads; none once it is gone.
std::optional<double> processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The name in parentheses may hold anything; the fields follow the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    if (!fields) return std::nullopt;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return double(utime + stime) / double(ticks > 0 ? ticks : 100);
}

// How many processes the kernel's out-of-memory killer has ended since boot
// (the system's or a control group's shortage alike); none where it does not say.
std::optional<std::uint64_t> oomKills() {
    std::ifstream in("/proc/vmstat");
    for (std::string name; in >> name;) {
        std::uint64_t count = 0;
        if (!(in >> count)) break;
        if (name == "oom_kill") return count;
    }
    return std::nullopt;
}

void relayLog(const Dictionary& body) {
    const Value* log = body.find("log");
    if (!log || !log->array()) return;
    for (const Value& entry : *log->array()) {
        const Array* pair = entry.array();
        if (!pair || pair->size() != 2 || !(*pair)[1].string()) continue;
        const std::int64_t level = (*pair)[0].toInt64();
        const LogLevel l = level <= 0   ? LogLevel::Debug
                           : level == 1 ? LogLevel::Info
                           : level == 2 ? LogLevel::Warning
                           : level == 4 ? LogLevel::Notice
                                        : LogLevel::Error;
        logf(l, "%s", pair->at(1).string()->c_str());
    }
}

}  // namespace

DecoderProcess::Limits DecoderProcess::limits() { return config().load()->limits; }

std::string DecoderProcess::copyPrefix() { return kCopyPrefix + std::to_string(::getpid()) + "-"; }

void DecoderProcess::removeLeftoverCopies() {
    removeCopies(kCopyPrefix, [](const std::string& name) {
        // "quenara-source-PID-...": kept while a program of that number runs.
        const char* digits = name.c_str() + std::strlen(kCopyPrefix);
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0) return true;  // not a copy named by its program
        return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    });
}

void DecoderProcess::setLimits(const Limits& limits) {
    auto next = std::make_shared<Config>(*config().load());
    next->limits = limits;
    config().store(std::move(next));
    reapSparesBeyond(0);
}

void DecoderProcess::setHelperPath(std::optional<std::string> path) {
    auto next = std::make_shared<Config>(*config().load());
    next->helperPath = std::move(path);
    config().store(std::move(next));
    reapSparesBeyond(0);
}

void DecoderProcess::setSpareKept(bool kept) {
    {
        std::lock_guard lock(spares().mutex);
        spares().kept = kept;
    }
    if (!kept) reapSparesBeyond(0);
}

void DecoderProcess::setSpareCount(std::size_t count) {
    {
        std::lock_guard lock(spares().mutex);
        spares().count = count;
    }
    reapSparesBeyond(count);
}

void DecoderProcess::startSpares() {
    const auto cfg = config().load();
    for (;;) {
        {
            std::lock_guard lock(spares().mutex);
            if (!spares().kept || spares().ready.size() >= spares().count) return;
        }
        auto next = spawnHelper(*cfg);
        if (!next) return;
        bool placed = false;
        {
            std::lock_guard lock(spares().mutex);
            // Limits changed meanwhile, or another thread filled the places.
            if (config().load() == cfg && spares().kept && spares().ready.size() < spares().count) {
                spares().ready.push_back({*next, cfg});
                placed = true;
            }
        }
        if (!placed) {
            reap(*next);
            return;
        }
    }
}

void DecoderProcess::endAll() {
    ending.store(true);
    setSpareKept(false);
    std::lock_guard lock(liveHelpers().mutex);
    // Their owners collect them as their requests fail.
    for (pid_t pid : liveHelpers().pids) ::kill(pid, SIGKILL);
}

Result<std::unique_ptr<DecoderProcess>> DecoderProcess::start() {
    if (ending.load()) return Error(kVXErrorDomain, kErrorCancelled, "the program is ending");
    auto cfg = config().load();
    Child child;
    if (auto spare = takeSpare(cfg)) {
        child = *spare;
    } else {
        auto spawned = spawnHelper(*cfg);
        if (!spawned) return spawned.error();
        child = *spawned;
    }
    // The next load finds a helper that has already loaded its libraries.
    startSpares();
    return std::unique_ptr<DecoderProcess>(new DecoderProcess(child));
}

DecoderProcess::~DecoderProcess() { end(); }

void DecoderProcess::end() {
    reap(child_);
    child_ = {};
}

Error DecoderProcess::errorFor(std::int64_t code) {
    switch (code) {
    case kErrorTooLarge: return Error(kVXErrorDomain, kErrorTooLarge, kDecoderTooLargeText);
    case kErrorCancelled: return Error(kVXErrorDomain, kErrorCancelled, kDecoderTooSlowText);
    case kErrorUnsupported: return Error(kVXErrorDomain, kErrorUnsupported, kDecoderUnreadableText);
    case kErrorFileNotFound: return Error(kVXErrorDomain, kErrorFileNotFound, kDecoderUnreadableText);
    default: return Error(kVXErrorDomain, kErrorCorruptData, kDecoderDamagedText);
    }
}

Error DecoderProcess::outOfMemory() { return Error(kVXErrorDomain, kErrorTooLarge, kDecoderOutOfMemoryText); }

Error DecoderProcess::endAfterFailure(Stop stop) {
    int status = 0;
    pid_t done = 0;
    if (stop == Stop::None) {
        // The helper closed its end: it is exiting, or has.
        for (int i = 0; i < 200 && done == 0; ++i) {
            done = ::waitpid(child_.pid, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Error error = errorFor(kErrorCorruptData);
    if (stop == Stop::OutOfProcessorTime) {
        error = errorFor(kErrorCancelled);
        VX_LOG_ERROR("The image decoder used more than %.1f s of processor time and was stopped", limits().cpuSeconds);
    } else if (stop == Stop::WaitingForMemory) {
        error = outOfMemory();
        VX_LOG_ERROR(
            "The image decoder waited for memory for %.0f s while this computer was short of it, and was "
            "stopped",
            limits().memoryWaitSeconds);
    } else if (stop == Stop::OutOfTime) {
        error = errorFor(kErrorCancelled);
        VX_LOG_ERROR("The image decoder waited longer than %d s and was stopped", limits().wallSeconds);
    } else if (done == child_.pid && WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // Killed while the system ended processes for want of memory: by
        // the out-of-memory killer, not by a limit of ours.
        const std::optional<std::uint64_t> kills = sig == SIGKILL ? oomKills() : std::nullopt;
        const bool outOfMemoryKill = !ending.load() && kills && oomKillsAtRequest_ && *kills > *oomKillsAtRequest_;
        if (outOfMemoryKill) {
            error = outOfMemory();
            VX_LOG_ERROR("The image decoder was ended by the system, which ran out of memory");
        } else {
            if (sig == SIGXCPU || sig == SIGKILL) error = errorFor(kErrorCancelled);
            VX_LOG_ERROR("The image decoder ended with signal %d (%s)", sig, strsignal(sig));
        }
    } else if (done == child_.pid && WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 3) error = outOfMemory();  // out of its memory limit
        VX_LOG_ERROR("The image decoder exited with status %d", WEXITSTATUS(status));
    } else {
        VX_LOG_ERROR("The image decoder broke off the connection");
    }
    if (done == child_.pid) {
        // Waited for: its number may be given to another process from now on.
        std::lock_guard lock(liveHelpers().mutex);
        liveHelpers().pids.erase(child_.pid);
        child_.pid = -1;
    }
    end();
    failure_ = error;
    return error;
}

DecoderProcess::Stop DecoderProcess::waitForAnswer() {
    using Clock = std::chrono::steady_clock;
    const Limits limits = DecoderProcess::limits();
    const auto started = Clock::now();
    const std::optional<double> cpuAtStart = processorSeconds(child_.pid);
    // The last moment the helper was seen working, and its processor time then.
    auto workedAt = started;
    std::optional<double> cpuWhenWorking = cpuAtStart;
    const auto memoryWait = std::chrono::duration<double>(limits.memoryWaitSeconds);
    // The helper's processor time is looked at this often while it works.
    constexpr int kSliceMs = 50;
    for (;;) {
        pollfd p{child_.socket, POLLIN, 0};
        const int rc = ::poll(&p, 1, kSliceMs);
        if (rc > 0 || (rc < 0 && errno != EINTR)) return Stop::None;  // an answer, or a closed socket
        const auto now = Clock::now();
        const std::optional<double> cpu = processorSeconds(child_.pid);
        if (cpuAtStart && cpu && limits.cpuSeconds > 0 && *cpu - *cpuAtStart > limits.cpuSeconds)
            return Stop::OutOfProcessorTime;
        if (limits.memoryWaitSeconds > 0 && cpu && cpuWhenWorking) {
            // Working: a twentieth of a core since it was last seen so.
            const double since = std::chrono::duration<double>(now - workedAt).count();
            if (*cpu - *cpuWhenWorking >= 0.05 * since) {
                workedAt = now;
                cpuWhenWorking = cpu;
            } else if (now - workedAt >= memoryWait && isMemoryShort()) {
                return Stop::WaitingForMemory;
            }
        }
        if (limits.wallSeconds > 0 && now - started > std::chrono::seconds(limits.wallSeconds)) return Stop::OutOfTime;
    }
}

bool DecoderProcess::isMemoryShort() const {
    return MemoryBudget::largestImagePixels() < std::max<std::uint64_t>(imagePixels_, 1);
}

namespace {
// width × height of a dictionary's pixel size under the two keys; 0 when it names none.
std::uint64_t pixelsIn(const Dictionary* d, const char* widthKey, const char* heightKey) {
    const Value* w = d ? d->find(widthKey) : nullptr;
    const Value* h = d ? d->find(heightKey) : nullptr;
    if (!w || !h || !w->isNumber() || !h->isNumber() || w->toInt64() <= 0 || h->toInt64() <= 0) return 0;
    std::uint64_t pixels = 0;
    if (__builtin_mul_overflow(std::uint64_t(w->toInt64()), std::uint64_t(h->toInt64()), &pixels)) return UINT64_MAX;
    return pixels;
}
}  // namespace

Result<DecoderChannel::Message> DecoderProcess::request(const Dictionary& body, int fd) {
    if (failure_) return *failure_;
    // A new file's size is not known until its header is read; a camera RAW
    // request names the size its metadata gives.
    if (const Value* op = body.find("op"); op && op->string() && *op->string() != "decode")
        imagePixels_ = pixelsIn(&body, "width", "height");
    Dictionary limited = body;
    limited.set("maxPixels", Value(static_cast<long long>(MemoryBudget::largestImagePixels())));
    // The memory behind that ceiling, for the helper's words when it refuses an image.
    limited.set("availableBytes", Value(static_cast<long long>(MemoryBudget::availableBytes())));
    oomKillsAtRequest_ = oomKills();
    if (auto sent = DecoderChannel::send(child_.socket, limited, fd); !sent) return endAfterFailure(Stop::None);
    if (Stop stop = waitForAnswer(); stop != Stop::None) return endAfterFailure(stop);
    // The answer has begun: the rest follows at once from a helper that works.
    constexpr int kAnswerMs = 60 * 1000;
    auto reply = DecoderChannel::receive(child_.socket, kAnswerMs);
    if (!reply && reply.error().code() == kErrorTooLarge) {
        // No memory here for the answer: the helper goes, and the request fails for that.
        VX_LOG_ERROR("The image decoder's answer cannot be taken: %s", reply.error().localizedDescription().c_str());
        end();
        failure_ = outOfMemory();
        return *failure_;
    }
    if (!reply) return endAfterFailure(reply.error().code() == kErrorCancelled ? Stop::OutOfTime : Stop::None);
    relayLog(reply->body);
    if (const Value* properties = reply->body.find("properties"))
        if (const std::uint64_t pixels =
                pixelsIn(properties->dictionary(), kImagePropertyPixelWidth, kImagePropertyPixelHeight))
            imagePixels_ = pixels;
    if (const Value* code = reply->body.find("error")) {
        if (reply->fd >= 0) ::close(reply->fd);
        const Value* detail = reply->body.find("detail");
        if (detail && detail->string()) VX_LOG_WARNING("Image decoder: %s", detail->string()->c_str());
        const Value* memory = reply->body.find("memory");
        if (memory && memory->toBool() && code->toInt64() == kErrorTooLarge) return outOfMemory();
        // A RAW file cut short is the one damage whose words the user is shown.
        if (code->toInt64() == kErrorCorruptData && detail && detail->string() &&
            *detail->string() == kRawDataCutShortText)
            return Error(kVXErrorDomain, kErrorCorruptData, kRawDataCutShortText);
        return errorFor(code->toInt64());
    }
    return reply;
}

}  // namespace vx
