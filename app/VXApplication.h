#pragma once
// The window mode: the Qt application around the document controller. It
// starts the interface (VXStartup), installs the Qt dialogs and the
// main-queue driver, turns SIGTERM, SIGINT and SIGHUP into the quit action (through a
// self-pipe, so the handler only writes a byte), opens the files handed over
// on the command line or runs the launch road, and quits once the unsaved
// documents were reviewed.
//
// run() is the program's own use; a test makes the object around its own
// QApplication, launches it and watches what the user would see.

#include "app/VXStartup.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXDocumentController;
class VXQtDialogService;

class VXApplication {
public:
    struct Options {
        VXStartup::Settings settings = VXStartup::Settings::Persistent;
        // Later starts of the same user hand their files to this instance.
        bool listenForOtherStarts = true;
        // How the application ends (status); QApplication::exit by default.
        std::function<void(int)> exit;
    };

    // The QApplication must exist. Files are paths as given on the command line.
    VXApplication(std::vector<std::string> files, Options options);
    ~VXApplication();
    VXApplication(const VXApplication&) = delete;
    VXApplication& operator=(const VXApplication&) = delete;

    // Opens the files, or runs the launch road (reopen, or the open window).
    void launch();
    VXDocumentController& documentController();
    VXQtDialogService& dialogs();

    // Runs the event loop; the process's exit status.
    static int run(int argc, char** argv, const std::vector<std::string>& files);

    // When main() began, for the start-up figures in the log.
    static void markLaunch();
    static double millisecondsSinceLaunch();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
