#include "shell/PluginHostHarness.h"
#include "road/RoadSupport.h"
#include "support/SanitizerSlowdown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The receiving end of one harness's bus connection. Listeners and their
// connections stay for the rest of the process: Qt's D-Bus thread tears a
// connection down on its own time and reads its receivers as it does, so a
// harness that closed its connection and went out of scope would leave that
// thread reading a dead object.
class PluginHostListener : public QObject {
    Q_OBJECT
public:
    QString resultPath;
    bool recording = true;
    std::vector<PluginHostHarness::Received> received;

public slots:
    void notification(const QDBusMessage& message) {
        if (!recording) return;
        received.push_back({message.member().toStdString(), message.service(),
                            !resultPath.isEmpty() && QFileInfo::exists(resultPath)});
    }
};

PluginHostHarness::PluginHostHarness(QString resultPath) {
    static int connections = 0;
    const QString name = QString("plugin-host-harness-%1").arg(++connections);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    // Kept for the process's life (see the class), where the leak checker sees them.
    static auto* listeners = new std::vector<std::unique_ptr<PluginHostListener>>;
    listener_ = listeners->emplace_back(std::make_unique<PluginHostListener>()).get();
    listener_->resultPath = std::move(resultPath);
    if (!bus.isConnected()) return;
    const QString path = "/com/quenara/Plugin", interface = "com.quenara.Plugin";
    listening_ =
        bus.connect(QString(), path, interface, "app_termination_ok", listener_, SLOT(notification(QDBusMessage))) &&
        bus.connect(QString(), path, interface, "app_termination_cancel", listener_, SLOT(notification(QDBusMessage)));
}

PluginHostHarness::~PluginHostHarness() { listener_->recording = false; }

const std::vector<PluginHostHarness::Received>& PluginHostHarness::received() const { return listener_->received; }

std::vector<std::string> PluginHostHarness::names() const {
    std::vector<std::string> names;
    for (const auto& r : received()) names.push_back(r.name);
    return names;
}

bool PluginHostHarness::waitFor(std::size_t count, int milliseconds) {
    QDeadlineTimer deadline(milliseconds * vx::test::kSanitizerSlowdown);
    while (received().size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return received().size() >= count;
}

namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    return text;
}

}  // namespace

// Started with posix_spawn, not QProcess: Qt starts its children with a
// clone that shares the parent's memory, and ThreadSanitizer's handling of
// that clone marks the parent itself as a forked child, which may then start
// no thread.
PluginHostHarness::Run PluginHostHarness::runProgram(const QStringList& arguments, int terminateAfterMs,
                                                     const std::string& terminateOnceSaid) {
    if (terminateAfterMs <= 0) return runProgram(arguments, Signal{SIGTERM, {}});
    auto terminateAt = std::make_shared<QDeadlineTimer>(terminateAfterMs);
    // A loaded machine can take longer than the delay to get there: wait for the words first.
    return runProgram(arguments, Signal{SIGTERM, [terminateAt, terminateOnceSaid](pid_t, const std::string& errors) {
                                            const bool said = terminateOnceSaid.empty() ||
                                                              errors.find(terminateOnceSaid) != std::string::npos;
                                            return said && terminateAt->hasExpired();
                                        }});
}

PluginHostHarness::Run PluginHostHarness::runProgram(const QStringList& arguments, const Signal& signal) {
    Run run;
    QTemporaryDir home;
    const std::string homePath = home.path().toStdString();
    const std::vector<std::string> environment = road::environmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                                                        {"HOME", homePath},
                                                                        {"XDG_CONFIG_HOME", homePath + "/config"},
                                                                        {"XDG_DATA_HOME", homePath + "/data"},
                                                                        {"XDG_CACHE_HOME", homePath + "/cache"}});
    if (prepareHome_) prepareHome_(homePath);
    std::vector<std::string> argv{QUENARA_BINARY};
    for (const QString& a : arguments) argv.push_back(a.toStdString());
    std::vector<char*> cargv = road::pointersTo(argv), cenv = road::pointersTo(environment);

    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return run;
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    if (spawned != 0) {
        ::close(errors[0]);
        return run;
    }

    QDeadlineTimer deadline(120000 * vx::test::kSanitizerSlowdown);
    std::optional<std::chrono::steady_clock::time_point> signalled;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, signalled ? 1 : 20);
        QThread::msleep(signalled ? 1 : 20);
        run.errors += drain(errors[0]);
        if (signal.when && !signalled && signal.when(pid, run.errors)) {
            ::kill(pid, signal.number);
            signalled = std::chrono::steady_clock::now();
        }
    }
    if (ended == pid && signalled)
        run.secondsToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - *signalled).count();
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        ::close(errors[0]);
        return run;
    }
    // The program's own caches (a library's, such as the OpenCL driver's kernels, are not its to keep clean).
    const std::string caches = homePath + "/cache/com.veltrix.quenara";
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(caches, ec))
        if (entry.is_regular_file() && entry.path().filename() != ".lock")
            run.leftInCaches.push_back(std::filesystem::relative(entry.path(), caches).string());
    // What the program wrote last (a helper it started may hold the pipe open still).
    run.errors += drain(errors[0]);
    ::close(errors[0]);
    run.exited = ended == pid && WIFEXITED(status);
    run.endSignal = ended == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

#include "PluginHostHarness.moc"
