#include "shell/PluginHostHarness.h"
#include "support/SanitizerSlowdown.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

PluginHostHarness::PluginHostHarness(QString resultPath)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "plugin-host-harness")),
      resultPath_(std::move(resultPath)) {
    if (!bus_.isConnected()) return;
    const QString path = "/com/quenara/Plugin", interface = "com.quenara.Plugin";
    listening_ = bus_.connect(QString(), path, interface, "app_termination_ok", this, SLOT(notification(QDBusMessage))) &&
                 bus_.connect(QString(), path, interface, "app_termination_cancel", this,
                              SLOT(notification(QDBusMessage)));
}

PluginHostHarness::~PluginHostHarness() { QDBusConnection::disconnectFromBus("plugin-host-harness"); }

void PluginHostHarness::notification(const QDBusMessage& message) {
    received_.push_back({message.member().toStdString(), message.service(),
                         !resultPath_.isEmpty() && QFileInfo::exists(resultPath_)});
}

std::vector<std::string> PluginHostHarness::names() const {
    std::vector<std::string> names;
    for (const auto& r : received_) names.push_back(r.name);
    return names;
}

bool PluginHostHarness::waitFor(std::size_t count, int milliseconds) {
    QDeadlineTimer deadline(milliseconds * vx::test::kSanitizerSlowdown);
    while (received_.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return received_.size() >= count;
}

PluginHostHarness::Run PluginHostHarness::runProgram(const QStringList& arguments, int terminateAfterMs,
                                                     const std::string& terminateOnceSaid) {
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    process.setProcessEnvironment(env);
    process.start(QUENARA_BINARY, arguments);
    Run run;
    if (!process.waitForStarted(10000 * vx::test::kSanitizerSlowdown)) return run;
    QDeadlineTimer terminateAt(terminateAfterMs > 0 ? terminateAfterMs : -1);
    QDeadlineTimer deadline(120000 * vx::test::kSanitizerSlowdown);
    bool terminated = false;
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
        run.errors += process.readAllStandardError().toStdString();
        // A loaded machine can take longer than the delay to get there: wait for the words first.
        const bool said = terminateOnceSaid.empty() || run.errors.find(terminateOnceSaid) != std::string::npos;
        if (terminateAfterMs > 0 && !terminated && said && terminateAt.hasExpired()) {
            ::kill(pid_t(process.processId()), SIGTERM);
            terminated = true;
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exited = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.errors += process.readAllStandardError().toStdString();
    return run;
}
