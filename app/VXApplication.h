#pragma once
// The window mode: the Qt application around the document controller. It
// installs the persistent settings, the Qt dialogs and the main-queue driver,
// turns SIGTERM and SIGINT into the quit action (through a self-pipe, so the
// handler only writes a byte), opens the files handed over on the command
// line or runs the launch road, and quits once the unsaved documents were
// reviewed.

#include <chrono>
#include <string>
#include <vector>

class VXApplication {
public:
    // Runs the event loop; the process's exit status.
    static int run(int argc, char** argv, const std::vector<std::string>& files);

    // When main() began, for the start-up figures in the log.
    static void markLaunch();
    static double millisecondsSinceLaunch();
};
