#include "app/VXDocumentController.h"

#include "app/VXCachesFolder.h"
#include "app/VXRecentDocuments.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "platform/BuildVariant.h"
#include "platform/DecoderProcess.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TypeIdentifiers.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/toolkit/services/VXServiceUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

const char kVXApplicationWillTerminateNotification[] = "VXApplicationWillTerminateNotification";

namespace {

VXDocumentController* sharedController = nullptr;

std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string fill(std::string format, const std::string& value) {
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

bool pluginMode() { return VXSPluginModeManager::sharedManager().isPluginMode(); }

}  // namespace

VXDocumentController::VXDocumentController(WindowFactory makeWindow) : makeWindow_(std::move(makeWindow)) {
    sharedController = this;
    // The engine records its changes with the document being edited.
    vx::setCurrentUndoManagerProvider([this]() -> vx::UndoManager* {
        auto document = currentDocument();
        return document ? &document->undoManager() : nullptr;
    });
}

VXDocumentController::~VXDocumentController() {
    for (auto* pending : {&pendingShow_, &pendingWindow_, &pendingOpenDialog_, &pendingQuit_})
        if (*pending) (*pending)->cancel();
    vx::setCurrentUndoManagerProvider(nullptr);
    for (auto& document : documents_) {
        document->setWindowController(nullptr);
        document->abandonLoading();
    }
    VXDocument::waitForLoads();
    if (sharedController == this) sharedController = nullptr;
}

VXDocumentController* VXDocumentController::sharedDocumentController() { return sharedController; }

// --- Start-up and quit ---

void VXDocumentController::applicationWillFinishLaunching() {
    // A plug-in host may have started us while another instance edits: its
    // copies stay (and running instances' copies always stay).
    if (!pluginMode()) VXCachesFolder::clearCaches();
    // Decoder copies of programs that were killed; a running one keeps its own.
    vx::DecoderProcess::removeLeftoverCopies();
    // There is no software update here in either program; the extension
    // reports its run to the services layer.
    if constexpr (vx::kExtensionBuild) vx::ui::VXServiceUtils::reportAsRun();
}

void VXDocumentController::applicationWillResignActive() {
    if (mainWindow_) mainWindow_->turnOffCompare();
}

void VXDocumentController::exitApp() {
    terminating_ = true;
    cancelScheduledOpenDialog();
    auto& dialogs = VXDialogService::shared();
    if (dialogs.isModalSessionRunning()) dialogs.abortModal();
    if (pendingQuit_ && !pendingQuit_->isCancelled()) return;
    pendingQuit_ = vx::DispatchQueue::main()->after(kQuitDelay, [this] {
        vx::NotificationCenter::defaultCenter().post(kVXApplicationWillTerminateNotification);
        if (terminate_) terminate_();
        pendingQuit_.reset();
    });
}

bool VXDocumentController::reviewUnsavedDocumentsBeforeTermination() {
    for (const auto& document : std::vector(documents_)) {
        if (!document->isDocumentEdited()) continue;
        switch (VXDialogService::shared().runModalAlert(saveAlertWithDocument(*document))) {
        case VXDialogService::kDefaultReturn:
            if (!document->saveDocument()) return false;
            break;
        case VXDialogService::kAlternateReturn: break;
        default: return false;
        }
    }
    return true;
}

VXDocumentWindowController* VXDocumentController::mainWindowController() {
    if (!mainWindow_ && makeWindow_) mainWindow_ = makeWindow_();
    return mainWindow_.get();
}

void VXDocumentController::dropMainWindowController() {
    if (!mainWindow_) return;
    for (auto& document : documents_)
        if (document->windowController() == mainWindow_.get()) document->setWindowController(nullptr);
    mainWindow_.reset();
    openingShown_ = false;
}

// --- Documents ---

std::shared_ptr<VXDocument> VXDocumentController::currentDocument() const {
    if (mainWindow_ && mainWindow_->document()) return mainWindow_->document();
    return documents_.empty() ? nullptr : documents_.back();
}

void VXDocumentController::addDocument(std::shared_ptr<VXDocument> document) {
    if (document && std::find(documents_.begin(), documents_.end(), document) == documents_.end())
        documents_.push_back(std::move(document));
}

void VXDocumentController::closeDocument(const std::shared_ptr<VXDocument>& document) {
    if (!document) return;
    // Closed while its header was still being read: the window stops saying that it works.
    if (awaitedDocument_.lock() == document) {
        awaitedDocument_.reset();
        if (std::exchange(openingShown_, false) && mainWindow_) mainWindow_->endOpening();
    }
    if (mainWindow_ && mainWindow_->document() == document) mainWindow_->setDocument(nullptr);
    document->close();
    std::erase(documents_, document);
}

std::string VXDocumentController::typeForPath(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == VXDocument::kProjectExtension) return VXDocumentSavingIdentifier;
    if (VXCachesFolder::isImageExtension(ext)) return VXDocument::kImageType;
    return {};
}

std::vector<std::string> VXDocumentController::openableExtensions() {
    // Projects, and every photo typeForPath takes.
    std::vector<std::string> extensions{VXDocument::kProjectExtension};
    const auto& photos = vx::TypeIdentifiers::readableExtensions();
    extensions.insert(extensions.end(), photos.begin(), photos.end());
    return extensions;
}

// --- The open road ---

std::shared_ptr<VXDocument> VXDocumentController::openUntitledDocumentAndDisplay() {
    if (!documents_.empty()) return documents_.back();
    createNewDocument_ = false;
    auto document = makeUntitledDocumentOfType(VXDocumentSavingIdentifier);
    if (createNewDocument_) {
        if (!VXDialogService::shared().isOpenWindowShown()) {
            cancelScheduledOpenDialog();
            pendingOpenDialog_ = vx::DispatchQueue::main()->after(0, [this] {
                pendingOpenDialog_.reset();
                runCustomOpenDialog();
            });
        }
        document->close();
        createNewDocument_ = false;
    } else {
        addDocument(document);
        showDocumentAndCloseOther(document);
    }
    return document;
}

std::shared_ptr<VXDocument> VXDocumentController::makeUntitledDocumentOfType(const std::string& type) {
    auto document = VXDocument::create();
    document->setFileType(type);
    std::optional<std::string> candidate;
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode()) {
        if (plugin.pluginOwner() == 1)
            if (auto data = plugin.smartPressetData()) (void)document->setDocumentData(*data);
        candidate = plugin.imagePath();
    }
    if (!candidate) {
        auto recent = VXRecentDocuments::recentDocumentURLs();
        if (!recent.empty()) candidate = recent.front();
    }
    const bool askFirst = vx::UserDefaults::standard()->boolForKey(kShouldOpenCustomOpenDialog);
    if (candidate && (plugin.isPluginMode() || !askFirst) && lowerExtension(*candidate) != "vxq")
        document->setURL(*candidate);
    else
        createNewDocument_ = true;
    return document;
}

void VXDocumentController::runCustomOpenDialog() {
    // Quitting: an open window would only hold the quit up (or, ended at once
    // by the quitting event loop, come back again and again).
    if (terminating_) return;
    auto result = VXDialogService::shared().runOpenWindow();
    if (result.path) {
        const std::string path = *result.path;
        vx::DispatchQueue::main()->after(kOpenChosenFileDelay, [this, alive = std::weak_ptr<bool>(alive_), path] {
            if (!alive.expired()) openWithURL(path);
        });
    } else if (!result.canceled) {
        openDocument(Sender::Interface);
        // The panel cancelled with nothing open: the open window again, on a
        // later turn rather than deeper in this one; not when a file handed
        // over cancelled it, which opens instead.
        if (documents_.empty() && noWindow_ && !terminating_ && handOversPending_ == 0 &&
            !(mainWindow_ && mainWindow_->isWindowVisible())) {
            cancelScheduledOpenDialog();
            pendingOpenDialog_ = vx::DispatchQueue::main()->after(0, [this] {
                pendingOpenDialog_.reset();
                runCustomOpenDialog();
            });
        }
    } else if (noWindow_) {
        // Files handed over meanwhile are opened on this same turn's queue: look once they had their chance.
        vx::DispatchQueue::main()->after(0, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) return;
            if (documents_.empty() && !pendingOpenDialog_ && !(mainWindow_ && mainWindow_->isWindowVisible()) &&
                noWindow_)
                noWindow_();
        });
    }
}

void VXDocumentController::cancelScheduledOpenDialog() {
    if (pendingOpenDialog_) pendingOpenDialog_->cancel();
    pendingOpenDialog_.reset();
}

void VXDocumentController::applicationOpenFiles(const std::vector<std::string>& paths, HandOverDecision decided) {
    auto& dialogs = VXDialogService::shared();
    if (dialogs.isOpenWindowShown()) dialogs.closeOpenWindow();
    cancelScheduledOpenDialog();
    if (pluginMode()) {
        if (decided) decided(std::string("the window edits a host's photo"));
        openUntitledDocumentAndDisplay();
        return;
    }
    if (dialogs.cancelOpenPanel()) VX_LOG_INFO("The open panel is cancelled for a file handed over");
    ++handOversPending_;
    vx::DispatchQueue::main()->after(0, [this, alive = std::weak_ptr<bool>(alive_), paths, decided] {
        if (alive.expired()) {
            if (decided) decided(std::string("the window is closing"));
            return;
        }
        --handOversPending_;
        continueOpeFiles(paths, decided);
    });
}

std::optional<std::string> VXDocumentController::busyReason(bool answered) const {
    if (terminating_) return "the program is quitting";
    // Until the header of the photo opening is read. A file from another
    // start, which is told the outcome, does not take the place of one that
    // waits its half second to be shown either: that one's start was told
    // it opens.
    if ((answered && pendingShow_ && !pendingShow_->isCancelled()) || !awaitedDocument_.expired() || openingShown_)
        return "a photo is opening";
    const VXDialogService& dialogs = VXDialogService::shared();
    if (dialogs.isModalWindowRunning()) return "a dialog is open";
    // The sheet over a photo still loading is its opening's. A sheet is
    // window-modal, which the dialog service counts as a modal session too:
    // it is looked at first, so that the Processing sheet is told as the
    // opening it is and not as a dialog.
    if (mainWindow_ && mainWindow_->hasAttachedSheet())
        return mainWindow_->isOpeningDocument() ? "a photo is opening" : "a sheet is open on it";
    if (dialogs.isModalSessionRunning()) return "a dialog is open";
    return std::nullopt;
}

void VXDocumentController::continueOpeFiles(const std::vector<std::string>& paths, HandOverDecision decided) {
    if (paths.empty()) {
        if (decided) decided(std::string("no file was named"));
        return;
    }
    // Ignored while the window is busy, as the desktop's hand-over is; the
    // one who handed the files over is told why.
    if (auto busy = busyReason(decided != nullptr)) {
        VX_LOG_INFO("%s is not opened: the window is busy: %s", paths.front().c_str(), busy->c_str());
        if (decided) decided("the window is busy: " + *busy);
        return;
    }
    if (decided) decided(std::nullopt);
    const std::string first = paths.front();
    auto current = mainWindow_ ? mainWindow_->document() : nullptr;
    if (current && current->hasUnautosavedChanges()) {
        beginSaveAlert(current, [this, first] { openWithURL(first); });
        return;
    }
    openWithURL(first);
}

void VXDocumentController::openWithURL(const std::string& path) {
    cancelScheduledOpenDialog();
    openWithStandardImplementation(path, nullptr);
}

void VXDocumentController::openDocumentWithContentsOfURL(const std::string& path, bool, OpenCompletion completion) {
    if (pluginMode()) return;
    VXDialogService::shared().closeOpenWindow();
    auto current = mainWindow_ ? mainWindow_->document() : nullptr;
    if (!current) {
        dropMainWindowController();
        openWithStandardImplementation(path, std::move(completion));
        return;
    }
    if (current->hasUnautosavedChanges()) {
        beginSaveAlert(current, [this, path, completion] { openWithStandardImplementation(path, completion); });
        if (completion) completion(nullptr, false, nullptr);
        return;
    }
    openWithStandardImplementation(path, std::move(completion));
}

void VXDocumentController::openWithStandardImplementation(const std::string& path, OpenCompletion completion) {
    for (const auto& document : documents_) {
        if (document->fileURL() == path || document->filePath() == path) {
            showDocumentAndCloseOther(document);
            if (completion) completion(document, true, nullptr);
            return;
        }
    }
    std::string type = typeForPath(path);
    if (type.empty()) type = VXDocument::kImageType;  // the image model decides by content
    vx::Error error;
    auto document = makeDocumentWithContentsOfURL(path, type, &error);
    if (document) addDocument(document);
    if (completion) completion(document, false, document ? nullptr : &error);
}

std::shared_ptr<VXDocument> VXDocumentController::makeDocumentWithContentsOfURL(const std::string& path,
                                                                               const std::string& type,
                                                                               vx::Error* error) {
    std::shared_ptr<VXDocument> document;
    std::string reason;
    if (type == VXDocument::kImageType) {
        lastOpenedFileDirectoryURL_ = fs::path(path).parent_path().string();
        document = VXDocument::create();
        document->setURL(path);
        // Decoding starts now; the window shows the document a moment later.
        document->beginLoading();
        if (!pluginMode()) VXRecentDocuments::noteNewRecentDocumentURL(path);
    } else {
        document = VXDocument::create();
        vx::Status read = document->readFromURL(path, type);
        if (!read) {
            VX_LOG_ERROR("%s: %s", path.c_str(), read.error().toString().c_str());
            reason = read.error().localizedDescription();
            if (error) *error = read.error();
            document->close();
            document.reset();
        }
    }
    if (document)
        showDocumentAndCloseOther(document);
    else if (auto* window = mainWindowController())
        window->showBrokenImageAlertWithImagePath(path, reason);
    return document;
}

void VXDocumentController::showDocumentAndCloseOther(std::shared_ptr<VXDocument> document) {
    if (pendingShow_) pendingShow_->cancel();
    lastShowedDocument_ = document;
    scheduleShow(document, kShowDocumentDelay);
    if (!mainWindow_ && makeWindow_ && !pendingWindow_) scheduleWindow(0);
}

bool VXDocumentController::windowWaitsForRenderer() const {
    return !mainWindow_ && makeWindow_ && !vx::ui::DisplayRendererChoice::answered();
}

void VXDocumentController::scheduleWindow(double delay) {
    pendingWindow_ = vx::DispatchQueue::main()->after(delay, [this] {
        pendingWindow_.reset();
        // The canvas is made with the renderer chosen for it: until the choice
        // is made (on a loaded machine the display's probe can take a while),
        // the main thread goes on serving events instead of waiting for it.
        if (windowWaitsForRenderer())
            scheduleWindow(kRendererPollInterval);
        else
            mainWindowController();
    });
}

void VXDocumentController::scheduleShow(const std::shared_ptr<VXDocument>& document, double delay) {
    std::weak_ptr<VXDocument> weak = document;
    pendingShow_ = vx::DispatchQueue::main()->after(delay, [this, weak] {
        auto d = weak.lock();
        if (d && windowWaitsForRenderer()) {
            scheduleShow(d, kRendererPollInterval);
            return;
        }
        pendingShow_.reset();
        if (d) showDocument(d);
    });
}

void VXDocumentController::showDocument(std::shared_ptr<VXDocument> document) {
    if (!document || document->isClosed()) return;
    auto* window = mainWindowController();
    if (!window) return;
    // The decode under way says whether the file is a photograph as soon as it
    // has read its header; a file it refuses is never shown. Until then the
    // window says that it works, over what it shows, and the main thread goes on.
    awaitedDocument_ = document;
    std::weak_ptr<VXDocument> weak = document;
    document->whenReadabilityKnown([this, alive = std::weak_ptr<bool>(alive_), weak](const vx::Error* unreadable) {
        if (alive.expired()) return;
        auto answered = weak.lock();
        // A later open took its place: that one is shown, this one closes with the others.
        if (!answered || answered != awaitedDocument_.lock()) return;
        awaitedDocument_.reset();
        const bool shown = std::exchange(openingShown_, false);
        // The alert comes without the sheet; a bound document's own sheet takes its place.
        if (shown && unreadable && mainWindow_) mainWindow_->endOpening();
        showReadableDocument(answered, unreadable);
        if (shown && mainWindow_) mainWindow_->endOpening();
    });
    if (awaitedDocument_.lock() == document && window->isWindowVisible() && !openingShown_) {
        window->beginOpening();
        openingShown_ = true;
    }
}

void VXDocumentController::showReadableDocument(const std::shared_ptr<VXDocument>& document,
                                                const vx::Error* unreadable) {
    if (document->isClosed()) return;
    auto* window = mainWindowController();
    if (!window) return;
    if (unreadable) {
        const std::string path = document->filePath().value_or(document->documentPath());
        // A missing file, a folder or a file without read permission is said as such, not called damaged.
        std::optional<std::string> reason;
        if (auto problem = vx::FileSystem::problemReading(path))
            reason = char(std::toupper(static_cast<unsigned char>((*problem)[0]))) + problem->substr(1) + ".";
        // A host that asked for no window gets no alert either: the reason goes to the log.
        if (!(pluginMode() && VXPluginSession::shared().asksForNoWindow())) {
            if (reason)
                window->showBrokenImageAlertWithImagePath(path, *reason);
            else
                window->showBrokenImageAlertWithImagePath(path, *unreadable);
        }
        if (window->document() == document) window->setDocument(nullptr);
        closeDocument(document);
        // A host's run is the host's photograph or nothing, and it never noted
        // the file among the recent ones: it ends, and the host is told.
        if (pluginMode()) {
            VXPluginSession::shared().cancelWithoutResult(
                path + " cannot be opened: " + reason.value_or(unreadable->localizedDescription()));
            return;
        }
        removeLastRecentURL();
        // Opened from the open window, the photograph leaves no window behind: bring the open window back.
        if (documents_.empty() && !window->isWindowVisible() && !terminating_ &&
            !VXDialogService::shared().isOpenWindowShown()) {
            cancelScheduledOpenDialog();
            pendingOpenDialog_ = vx::DispatchQueue::main()->after(0, [this] {
                pendingOpenDialog_.reset();
                runCustomOpenDialog();
            });
        }
        return;
    }
    // A host that asked for a hidden automatic run gets its result without a window.
    if (pluginMode() && !hiddenRunDecided_) {
        hiddenRunDecided_ = true;
        if (VXPluginSession::shared().runHiddenIfAsked(document)) return;
    }
    if (!window->isWindowVisible()) window->showWindow();
    const auto replaced = window->document();
    if (replaced != document) {
        document->setWindowController(window);
        window->setDocument(document);
    }
    // What the window showed stays open until the new photograph has loaded:
    // a file that turns out damaged must not cost the user the open one.
    const bool keep = replaced && replaced != document && window->loadsDocumentsInBackground();
    if (replacedDocument_ && replacedDocument_ != replaced) replacedDocument_.reset();
    for (const auto& other : std::vector(documents_))
        if (other != document && !(keep && other == replaced)) closeDocument(other);
    if (keep) replacedDocument_ = replaced;
    window->makeKeyAndOrderFront();
    if (!pluginMode()) VXRecentDocuments::noteNewRecentDocumentURL(document->filePath().value_or(document->documentPath()));
}

bool VXDocumentController::documentDidFinishLoading(const std::shared_ptr<VXDocument>& document, bool loaded) {
    auto replaced = std::exchange(replacedDocument_, nullptr);
    if (!replaced || replaced == document) return false;
    if (loaded) {
        closeDocument(replaced);
        return false;
    }
    if (replaced->isClosed() || !mainWindow_ ||
        std::find(documents_.begin(), documents_.end(), replaced) == documents_.end())
        return false;
    closeDocument(document);
    replaced->setWindowController(mainWindow_.get());
    mainWindow_->setDocument(replaced);
    lastShowedDocument_ = replaced;
    return true;
}

// --- The save-changes sheet ---

VXDialogService::Alert VXDocumentController::saveAlertWithDocument(const VXDocument& document) {
    VXDialogService::Alert alert;
    alert.messageText = fill("Do you want to save the changes made to the document \"%@\"", document.displayName());
    alert.defaultButton = "Save...";
    alert.alternateButton = "Don't Save";
    alert.otherButton = "Cancel";
    alert.informativeText = "Your changes will be lost if you don't save them.";
    return alert;
}

void VXDocumentController::beginSaveAlert(const std::shared_ptr<VXDocument>& document, std::function<void()> action) {
    saveCallback_ = std::move(action);
    saveAlertDocument_ = document;
    VXDialogService::shared().beginSheetAlert(saveAlertWithDocument(*document),
                                              [this](int returnCode) { alertDidEnd(returnCode); });
}

void VXDocumentController::alertDidEnd(int returnCode) {
    if (returnCode == VXDialogService::kDefaultReturn) {
        vx::DispatchQueue::main()->async([this] {
            auto document = saveAlertDocument_ ? saveAlertDocument_ : currentDocument();
            documentDidSave(document && document->saveDocument());
        });
    } else if (returnCode == VXDialogService::kAlternateReturn) {
        auto action = std::move(saveCallback_);
        saveCallback_ = nullptr;
        if (action) action();
    }
}

void VXDocumentController::documentDidSave(bool didSave) {
    auto action = std::move(saveCallback_);
    saveCallback_ = nullptr;
    if (didSave && action) action();
}

void VXDocumentController::removeLastRecentURL() { VXRecentDocuments::removeLastRecentURL(); }

// --- Commands ---

void VXDocumentController::openDocument(Sender sender) {
    if (sender == Sender::Other) {
        openUntitledDocumentAndDisplay();
        return;
    }
    if (auto path = runOpenPanel()) openDocumentWithContentsOfURL(*path, true, nullptr);
}

void VXDocumentController::newDocument() { openUntitledDocumentAndDisplay(); }

VXDocumentController::PanelFrame VXDocumentController::openPanelFrameForScreen(double screenWidth,
                                                                               double screenHeight) {
    const double h = std::floor(0.5 * screenHeight);
    const double w = std::floor(1.6 * h);
    return {std::floor((screenWidth - w) * 0.5), std::floor((screenHeight - h) * 0.5), w, h};
}

std::optional<std::string> VXDocumentController::runOpenPanel() {
    auto chosen = VXDialogService::shared().runOpenPanel(lastOpenedFileDirectoryURL_.value_or(""),
                                                         openableExtensions());
    if (chosen) lastOpenedFileDirectoryURL_ = fs::path(*chosen).parent_path().string();
    return chosen;
}

bool VXDocumentController::validateMenuItem(const MenuItem& item) {
    const bool isOpen = item.action == "openDocument:" || item.inOpenRecentMenu;
    auto* window = mainWindow_.get();
    if (window && (window->isGradientMode() || window->isCropMode()) && item.inFileMenu && !isOpen) return false;
    if (isOpen && (VXDialogService::shared().isModalSessionRunning() || (window && window->hasAttachedSheet())))
        return false;
    if (pluginMode() && item.inFileMenu) return false;
    return true;
}
