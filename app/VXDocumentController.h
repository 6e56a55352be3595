#pragma once
// The application's delegate and its one document controller: start-up and
// quit, and the open road. The program shows one photograph at a time in
// one window: opening a file makes a document (an image file becomes an
// untitled project that imports it), the document is shown after a short
// delay that keeps only the last of a burst, and showing it closes every
// other document. Unsaved changes are offered for saving first (the
// save-changes sheet), and again when the application quits.
//
// Deferred steps run on the main queue: opening handed-over files and the
// custom open window on the next turn, the file chosen there 0.01 s later,
// showing a document 0.5 s later, quitting 0.5 s later. Alerts and panels go
// through VXDialogService. Main thread only.

#include "app/VXDocument.h"
#include "app/window/VXDocumentWindowController.h"
#include "platform/DispatchQueue.h"
#include "platform/Error.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Posted (no object) before the application terminates.
extern const char kVXApplicationWillTerminateNotification[];

class VXDocumentController {
public:
    static constexpr const char* kShouldOpenCustomOpenDialog = "kShouldOpenCustomOpenDialog";
    static constexpr double kShowDocumentDelay = 0.5;
    // How often a window waiting for the canvas's renderer choice looks again.
    static constexpr double kRendererPollInterval = 0.01;
    static constexpr double kOpenChosenFileDelay = 0.01;
    static constexpr double kQuitDelay = 0.5;

    using WindowFactory = std::function<std::unique_ptr<VXDocumentWindowController>()>;
    explicit VXDocumentController(WindowFactory makeWindow);
    ~VXDocumentController();
    VXDocumentController(const VXDocumentController&) = delete;
    VXDocumentController& operator=(const VXDocumentController&) = delete;

    // The controller the application made (null before and in batch mode).
    static VXDocumentController* sharedDocumentController();

    // --- Start-up and quit ---

    // Clears leftover temporary copies, unless a plug-in host started us.
    void applicationWillFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    void applicationWillResignActive();
    // Ends a modal alert at once; 0.5 s later posts the will-terminate
    // notification and asks to terminate (terminateHandler).
    void exitApp();
    void setTerminateHandler(std::function<void()> handler) { terminate_ = std::move(handler); }
    // From exitApp() on, no open window is brought up; the terminate handler
    // calls this when the user kept the application running after all.
    bool isTerminating() const { return terminating_; }
    void terminationCancelled() { terminating_ = false; }
    // Called when the open window was cancelled and nothing is open: a Linux
    // desktop has no menu bar or dock to come back through, so the
    // application quits rather than run on without a window.
    void setNoWindowHandler(std::function<void()> handler) { noWindow_ = std::move(handler); }
    // The quit review: each document with unsaved changes is offered for
    // saving (Save, Don't Save, Cancel). False when the user kept the
    // application running (Cancel, or a save that did not happen).
    bool reviewUnsavedDocumentsBeforeTermination();

    // The one editing window, made on first use.
    VXDocumentWindowController* mainWindowController();
    bool hasMainWindowController() const { return mainWindow_ != nullptr; }
    void dropMainWindowController();

    // --- Documents ---

    const std::vector<std::shared_ptr<VXDocument>>& documents() const { return documents_; }
    std::shared_ptr<VXDocument> currentDocument() const;
    void addDocument(std::shared_ptr<VXDocument> document);
    void closeDocument(const std::shared_ptr<VXDocument>& document);
    // "com.quenara.vxq" for projects, "ImageType" for images we read, else empty.
    static std::string typeForPath(const std::string& path);
    static std::vector<std::string> openableExtensions();

    // --- The open road ---

    std::shared_ptr<VXDocument> openUntitledDocumentAndDisplay();
    std::shared_ptr<VXDocument> makeUntitledDocumentOfType(const std::string& type);
    void runCustomOpenDialog();
    // The window's word on files handed over: none when it opens the first
    // (or asks first to save the photo it shows), else why it does not.
    using HandOverDecision = std::function<void(const std::optional<std::string>& refusal)>;
    // Files handed over by the desktop (command line, a second launch). The
    // custom open window and the open panel are cancelled for them; the
    // decision comes on the next turn, from continueOpeFiles.
    void applicationOpenFiles(const std::vector<std::string>& paths, HandOverDecision decided = nullptr);
    // Opens the first path, unless the window is busy (busyReason): then the
    // files are not opened, and `decided` hears why.
    void continueOpeFiles(const std::vector<std::string>& paths, HandOverDecision decided = nullptr);
    // Why the window cannot take a file handed over now ("a photo is
    // opening", "a dialog is open", ...); none when it can. answered: the
    // one who handed it over hears the outcome (another start).
    std::optional<std::string> busyReason(bool answered = true) const;
    void openWithURL(const std::string& path);
    using OpenCompletion = std::function<void(std::shared_ptr<VXDocument>, bool alreadyOpen, const vx::Error*)>;
    void openDocumentWithContentsOfURL(const std::string& path, bool display, OpenCompletion completion);
    std::shared_ptr<VXDocument> makeDocumentWithContentsOfURL(const std::string& path, const std::string& type,
                                                              vx::Error* error = nullptr);
    void showDocumentAndCloseOther(std::shared_ptr<VXDocument> document);
    // Shows the document once the decode under way has read its header (at
    // once when it already has), or refuses the file with its alert; the
    // window shows a progress sheet over what it shows meanwhile.
    void showDocument(std::shared_ptr<VXDocument> document);
    // The show and the window's making, each on a later turn of its own.
    void scheduleShow(const std::shared_ptr<VXDocument>& document, double delay);
    void scheduleWindow(double delay);
    // Whether the window is still to be made and its canvas's renderer not yet chosen.
    bool windowWaitsForRenderer() const;
    std::shared_ptr<VXDocument> lastShowedDocument() const { return lastShowedDocument_; }
    // The window's word on the document it shows: loaded, the document it
    // replaced closes; failed, that one is shown again (true) and the failed
    // one closes. False when there was nothing to go back to.
    bool documentDidFinishLoading(const std::shared_ptr<VXDocument>& document, bool loaded);

    // --- The save-changes sheet ---

    static VXDialogService::Alert saveAlertWithDocument(const VXDocument& document);
    // Stores the action and begins the sheet on the main window.
    void beginSaveAlert(const std::shared_ptr<VXDocument>& document, std::function<void()> action);
    void alertDidEnd(int returnCode);
    void documentDidSave(bool didSave);
    bool hasSaveCallback() const { return static_cast<bool>(saveCallback_); }

    void removeLastRecentURL();

    // --- Commands ---

    enum class Sender { Interface, Other };
    void openDocument(Sender sender);
    void newDocument();
    // The open panel: half the screen's height, 1.6 times as wide, centred
    // (screen coordinates, y up); starts in the last folder opened.
    struct PanelFrame {
        double x, y, width, height;
    };
    static PanelFrame openPanelFrameForScreen(double screenWidth, double screenHeight);
    std::optional<std::string> runOpenPanel();
    const std::optional<std::string>& lastOpenedFileDirectoryURL() const { return lastOpenedFileDirectoryURL_; }
    const std::optional<std::string>& lastSavedFileDirectoryURL() const { return lastSavedFileDirectoryURL_; }
    void setLastSavedFileDirectoryURL(std::optional<std::string> url) { lastSavedFileDirectoryURL_ = std::move(url); }

    // Menu validation: the item's command, and where it sits.
    struct MenuItem {
        std::string action;  // "openDocument:", "saveDocument:", ...
        bool inFileMenu = false;
        bool inOpenRecentMenu = false;
    };
    bool validateMenuItem(const MenuItem& item);

private:
    void openWithStandardImplementation(const std::string& path, OpenCompletion completion);
    void cancelScheduledOpenDialog();
    // The rest of showDocument, with the decode's verdict (null: a photograph).
    void showReadableDocument(const std::shared_ptr<VXDocument>& document, const vx::Error* unreadable);

    WindowFactory makeWindow_;
    std::unique_ptr<VXDocumentWindowController> mainWindow_;
    std::vector<std::shared_ptr<VXDocument>> documents_;
    bool createNewDocument_ = false;
    bool hiddenRunDecided_ = false;
    // Hand-overs between their arrival and the window's decision: the open
    // panel they cancelled brings no open window back meanwhile.
    int handOversPending_ = 0;
    std::optional<std::string> lastSavedFileDirectoryURL_;
    std::optional<std::string> lastOpenedFileDirectoryURL_;
    std::function<void()> saveCallback_;
    std::shared_ptr<VXDocument> saveAlertDocument_;
    std::shared_ptr<VXDocument> lastShowedDocument_;
    std::shared_ptr<VXDocument> replacedDocument_;
    vx::DelayedBlockPtr pendingShow_;
    // The window is made on a turn of its own while the show waits, so that
    // making it and showing the photograph never hold the main thread together.
    vx::DelayedBlockPtr pendingWindow_;
    // The document whose header the window waits for, and whether the window says so.
    std::weak_ptr<VXDocument> awaitedDocument_;
    bool openingShown_ = false;
    vx::DelayedBlockPtr pendingOpenDialog_;
    vx::DelayedBlockPtr pendingQuit_;
    // Blocks queued without a handle of their own look here first: the
    // controller may be gone by the time they run.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void()> terminate_;
    bool terminating_ = false;
    std::function<void()> noWindow_;
};
