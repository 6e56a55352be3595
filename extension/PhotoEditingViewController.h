#pragma once
// The editing extension's one class of its own: a photo-library host hands it
// one photo, the user edits it with the whole editor, and on Done it hands the
// host the edited photo (a TIFF with the source's metadata, written
// atomically where the host asked) and new adjustment data.
//
// The controller owns one document and one main window controller for its
// whole life. The editing window is never shown; its content is embedded in
// containerView(), edge to edge.
//
// Adjustment data: format "com.veltrix.quenara.photoextension", version
// "2.0", data = the archived edit (the layer stack, as the project file keeps
// it). The host's record is outside input: canHandleAdjustmentData() accepts
// only this format and version whose data the hardened unarchiver decodes, so
// a record of another program, of another version (such as "1.0", which
// carried only a marker) or a damaged one is declined, and the host hands the
// rendered photo instead. An accepted record is applied to the original
// photo, so a second edit continues the first.
//
// Threads: the host calls on the main thread. Start continues on the main
// queue; Done archives the edit on the main thread and renders, encodes and
// writes on a queue of its own, where the completion handler runs.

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

class QWidget;
class VXDocument;
class VXDocumentController;
class VXLayerController;
class VXMainWindowController;

class PhotoEditingViewController final : public VXContentEditingController {
public:
    static constexpr const char* kFormatIdentifier = "com.veltrix.quenara.photoextension";
    static constexpr const char* kFormatVersion = "2.0";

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

    // The record Done writes for an archived edit.
    static VXAdjustmentData adjustmentDataForEdit(vx::Bytes edit);

private:
    struct ExportImage;
    static vx::Result<ExportImage> renderExportImage(const std::shared_ptr<VXLayerController>& controller);
    static vx::Status writeTIFFAtomically(const ExportImage& image, const std::string& path);

    VXDocumentController* documentController_;
    // Owned here until the host puts it into a window of its own.
    QPointer<QWidget> view_;
    QPointer<QWidget> containerView_;
    std::unique_ptr<VXMainWindowController> mainWindowController_;
    std::shared_ptr<VXDocument> document_;
    mutable std::mutex inputMutex_;
    std::optional<VXContentEditingInput> input_;
    std::atomic<bool> shouldProcces_{false};
    vx::DispatchQueuePtr finishQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
