#pragma once
// Every alert, sheet and panel the document machinery shows goes through
// this one service, so tests script the answers and no test ever runs a
// modal loop. The application installs the Qt service at start-up; until
// then (batch mode, tests that install none) alerts answer their default
// button and panels answer nothing.
//
// Texts are localization keys, already filled in by the caller.

#include "platform/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QPrinter;
class QWidget;
class VXSavePanel;

class VXDialogService {
public:
    // Return codes, as the alerts of the document controller read them.
    static constexpr int kDefaultReturn = 1;
    static constexpr int kAlternateReturn = 0;
    static constexpr int kOtherReturn = -1;

    struct Alert {
        std::string messageText;
        std::string informativeText;
        std::string defaultButton;    // empty: "OK"
        std::string alternateButton;  // empty: none
        std::string otherButton;      // empty: none
        bool critical = false;
    };

    // What the custom open window answers.
    struct OpenWindowResult {
        std::optional<std::string> path;
        bool canceled = false;
    };

    virtual ~VXDialogService() = default;

    // A modal alert; the return code of the pressed button.
    virtual int runModalAlert(const Alert& alert) = 0;
    // An alert attached to the main window as a sheet; the handler gets the
    // return code once it is answered (later, from the event loop).
    virtual void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) = 0;
    // The error's description (and its domain and code for the log).
    virtual void presentError(const vx::Error& error) = 0;
    // The save panel; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> runSavePanel(const std::string& directory, const std::string& proposedName,
                                                    const std::string& extension) = 0;
    // The save panel with its accessory, as a sheet on the window: the
    // completion gets true once the panel chose its URL (OK), false when
    // cancelled. Without an interface: cancelled, later on the main queue.
    virtual void beginSavePanelSheet(std::shared_ptr<VXSavePanel> panel, QWidget* window,
                                     std::function<void(bool)> completion);
    // The page setup and print panels for the printer, one after the other;
    // false when either is cancelled. Without an interface: false.
    virtual bool runPrintPanels(QPrinter& printer, QWidget* window);
    // The open panel, for files of the given extensions.
    virtual std::optional<std::string> runOpenPanel(const std::string& directory,
                                                    const std::vector<std::string>& extensions) = 0;
    // The custom open window, modal.
    virtual OpenWindowResult runOpenWindow() = 0;
    virtual bool isOpenWindowShown() const = 0;
    virtual void closeOpenWindow() = 0;
    // Cancels the open panel when one is up (its caller hears it was
    // cancelled); whether one was. Without an interface there is none.
    virtual bool cancelOpenPanel() { return false; }
    // A sheet of the program's own (a dialog its caller built) attached to
    // the main window without waiting; the sheet reports its own outcome.
    // Without an interface it is answered at once by closing it (rejected).
    virtual void beginCustomSheet(QDialog* sheet);
    // Whether a modal window runs, or a sheet is attached to the main window.
    virtual bool isModalSessionRunning() const = 0;
    // Whether a modal window of its own runs (an alert, a panel), whatever
    // sheet a window has; by default the same as isModalSessionRunning.
    virtual bool isModalWindowRunning() const { return isModalSessionRunning(); }
    // Ends a running modal session at once (quit while an alert is up).
    virtual void abortModal() = 0;

    static VXDialogService& shared();
    // Installs the service (null: back to the silent one); returns the previous.
    static std::shared_ptr<VXDialogService> setShared(std::shared_ptr<VXDialogService> service);
};
