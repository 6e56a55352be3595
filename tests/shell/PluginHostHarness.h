#pragma once
// A plug-in host as the tests play it: it listens on its own session-bus
// connection for the two notifications of a run (path /com/quenara/Plugin),
// records each with its sender and whether the result file existed when it
// arrived, and starts the program with a host's launch arguments.

#include "support/WaitLimit.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

class PluginHostListener;

class PluginHostHarness {
public:
    struct Received {
        std::string name;
        QString sender;
        bool resultExisted = false;
    };

    explicit PluginHostHarness(QString resultPath = {});
    ~PluginHostHarness();
    PluginHostHarness(const PluginHostHarness&) = delete;
    PluginHostHarness& operator=(const PluginHostHarness&) = delete;

    bool isListening() const { return listening_; }
    std::vector<std::string> names() const;
    const std::vector<Received>& received() const;
    // Pumps events until `count` notifications arrived or the time is up.
    bool waitFor(std::size_t count, int milliseconds = vx::test::kWaitLimitMs);

    struct Run {
        int exitCode = -1;
        bool exited = false;
        std::string errors;
        int endSignal = 0;                      // the signal that ended the program, if one did
        double secondsToEnd = -1;               // from the signal sent to the program's end
        std::vector<std::string> leftInCaches;  // files (but locks) the run left in the program's caches folder
    };
    // Starts the program with the arguments; sends it SIGTERM after
    // terminateAfterMs (0: never), and not before its standard error says
    // terminateOnceSaid (when given), and waits for it to end. Events are
    // pumped meanwhile, so each notification is recorded as it arrives.
    Run runProgram(const QStringList& arguments, int terminateAfterMs = 0, const std::string& terminateOnceSaid = {});

    struct Signal {
        int number = SIGTERM;
        // Asked as the program runs (its process id, its standard error so
        // far); the signal is sent once, at the first true.
        std::function<bool(pid_t, const std::string&)> when;
    };
    Run runProgram(const QStringList& arguments, const Signal& signal);

    // Called with each run's fresh home folder before the program starts
    // (its caches are home/cache), to lay out what the run is to find there.
    void setHomePreparation(std::function<void(const std::string& home)> prepare) { prepareHome_ = std::move(prepare); }

private:
    std::function<void(const std::string&)> prepareHome_;
    PluginHostListener* listener_ = nullptr;
    bool listening_ = false;
};
