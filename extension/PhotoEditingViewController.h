#pragma once
// The editing extension's one class of its own: a photo-library host hands it
// one photo, the user edits it with the whole editor, and on Done it hands the
// host the edited photo (a TIFF with the source's metadata, written
// atomically where the host asked) and its adjustment data.
//
// The controller owns one document and one main window controller for its
// whole life. The editing window is never shown; its content is embedded in
// containerView(), edge to edge.
//
// Adjustment data: format "com.veltrix.quenara.photoextension", version
// "1.0", data = the fixed marker "QuenaraExtentionAdjustData"; no edit
// settings are kept. An edit is never resumed: canHandleAdjustmentData()
// declines every record, this extension's own included (and the archived
// edits that earlier builds wrote as "2.0"), so the host always hands the
// rendered photo, and the editor starts from it.
//
// Threads: the host calls on the main thread. Start continues on the main
// queue; Done takes the layer stack on the main thread and renders, encodes
// and writes on a queue of its own, where the completion handler runs. A Done
// before the photo is in the editor with its proposed preset applied hands
// back no photo and says why: the host never gets the unedited source, or a
// preset half applied, as an edit.

#include "extension/VXContentEditingController.h"
#include "platform/DispatchQueue.h"
#include "platform/Error.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QWidget;
class VXDocument;
class VXDocumentController;
class VXLayerController;
class VXMainWindowController;

class PhotoEditingViewController final : public VXContentEditingController {
public:
    static constexpr const char* kFormatIdentifier = "com.veltrix.quenara.photoextension";
    static constexpr const char* kFormatVersion = "1.0";
    static constexpr const char* kAdjustmentMarker = "QuenaraExtentionAdjustData";

    // documentController: the process's shared document controller, which the
    // edited document joins while it is edited.
    explicit PhotoEditingViewController(VXDocumentController* documentController);
    ~PhotoEditingViewController() override;
    PhotoEditingViewController(const PhotoEditingViewController&) = delete;
    PhotoEditingViewController& operator=(const PhotoEditingViewController&) = delete;

    // The controller's view, made on first use (viewDidLoad runs then).
    QWidget* view();
    QWidget* containerView();
    void viewDidLoad();

    VXMainWindowController* mainWindowController();
    std::shared_ptr<VXDocument> document();
    std::optional<VXContentEditingInput> input() const;
    bool shouldProcces() const { return shouldProcces_; }
    void setShouldProcces(bool value) { shouldProcces_ = value; }

    // Where the edit stands: the photo loading, in the editor with its
    // proposed preset applied (from then on Done hands the edit back), or not
    // loaded. Main thread.
    enum class EditState { Loading, Ready, Failed };
    EditState editState() const { return editState_; }
    // The handler runs on the main thread once the state is Ready or Failed (at once when it is).
    void whenEditSettled(std::function<void(EditState)> handler);

    // --- The host's contract ---
    bool canHandleAdjustmentData(const VXAdjustmentData& adjustmentData) override;
    void startContentEditingWithInput(const VXContentEditingInput& input) override;
    void finishContentEditingWithCompletionHandler(CompletionHandler completionHandler) override;
    bool shouldShowCancelConfirmation() const override { return shouldProcces_; }
    void cancelContentEditing() override {}

    // Embeds the editing window's content in containerView().
    void showMainWindowController();
    // The export image as a picture (null when there is none); on the caller's thread.
    void renderEditedPicture(const std::function<void(std::optional<QImage>)>& handler);

    // The record Done writes, the same for every edit.
    static VXAdjustmentData adjustmentData();

private:
    struct ExportImage;
    static vx::Result<ExportImage> renderExportImage(const std::shared_ptr<VXLayerController>& controller);
    static vx::Status writeTIFFAtomically(const ExportImage& image, const std::string& path);
    void settleEdit(EditState state);

    VXDocumentController* documentController_;
    // Owned here until the host puts it into a window of its own.
    QPointer<QWidget> view_;
    QPointer<QWidget> containerView_;
    std::unique_ptr<VXMainWindowController> mainWindowController_;
    std::shared_ptr<VXDocument> document_;
    mutable std::mutex inputMutex_;
    std::optional<VXContentEditingInput> input_;
    std::atomic<bool> shouldProcces_{false};
    EditState editState_ = EditState::Loading;
    std::vector<std::function<void(EditState)>> settledHandlers_;
    vx::DispatchQueuePtr finishQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
