/*
 * Carries out export and print for whichever document document_ returns at that moment. An export
 * passes through a save panel with an options view, a render under a progress sheet and the file
 * write, each later stage started from the callback of the one before. Callbacks that come back to
 * this object first check a weak pointer to alive_, which expires with it. accessory_ is held
 * while the save panel is open, and validate() uses that to keep a second command from starting.
 */
#include "app/export/VXExportCommands.h"

#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/export/VXExportOptionsView.h"
#include "app/export/VXImageFileWriter.h"
#include "app/export/VXPrintOperation.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/LoggedPhoto.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXDialogService.h"
#include "ui/toolkit/windows/VXSavePanel.h"

#include <filesystem>

namespace {

std::shared_ptr<VXImage> loadedImage(const std::shared_ptr<VXDocument>& document) {
    auto controller = document ? document->layerController() : nullptr;
    return controller ? controller->image() : nullptr;
}

}  // namespace

VXExportCommands::VXExportCommands(QWidget* window, std::function<std::shared_ptr<VXDocument>()> document,
                                   VXDocumentController* documentController)
    : window_(window), document_(std::move(document)), documentController_(documentController) {}

VXExportCommands::~VXExportCommands() { *alive_ = false; }

bool VXExportCommands::validate() const {
    return loadedImage(document_()) && !vx::ui::VXProgressSheets::isProgressActive(window_) && !accessory_;
}

std::string VXExportCommands::proposedName(const std::optional<std::string>& title) {
    if (!title) return vx::localized("Untitled").toStdString();
    // Drops the last extension only: IMG.1.jpg becomes IMG.1.
    return std::filesystem::path(*title).replace_extension().string();
}

// Finds a name not yet used in the directory and answers it without the extension. If a.tiff and
// a-edited.tiff exist, the name a with the extension tiff gives a-edited-2.
std::string VXExportCommands::proposedExportName(const std::optional<std::string>& title, const std::string& directory,
                                                 const std::string& extension) {
    namespace fs = std::filesystem;
    const std::string name = proposedName(title);
    std::error_code error;
    auto taken = [&](const std::string& candidate) {
        const fs::path file = fs::path(directory) / (extension.empty() ? candidate : candidate + "." + extension);
        // With an error code, exists does not throw; a path that cannot be examined answers false
        // and counts as free.
        return fs::exists(file, error);
    };
    if (directory.empty() || !taken(name)) return name;
    for (int n = 1;; ++n) {
        const std::string candidate = name + "-edited" + (n == 1 ? std::string() : "-" + std::to_string(n));
        // The search is bounded: number 1000 is returned even if it is taken.
        if (!taken(candidate) || n >= 1000) return candidate;
    }
}

std::optional<std::string> VXExportCommands::proposedExportDirectory(
    const std::optional<std::string>& lastExportDirectory, const std::optional<std::string>& sourcePath) {
    std::error_code error;
    // The remembered folder may have been removed since, so it is used only while it still exists.
    if (lastExportDirectory && std::filesystem::is_directory(*lastExportDirectory, error)) return lastExportDirectory;
    if (sourcePath) {
        const std::string folder = std::filesystem::path(*sourcePath).parent_path().string();
        // A bare file name such as a.jpg has an empty parent and leads to no proposal.
        if (!folder.empty() && std::filesystem::is_directory(folder, error)) return folder;
    }
    return std::nullopt;
}

// --- Export ---

void VXExportCommands::export_() {
    auto document = document_();
    auto image = loadedImage(document);
    // An image is only found through a document, so document can be dereferenced below.
    if (!image || !validate()) return;
    auto panel = std::make_shared<VXSavePanel>();
    // The file the user opened (the photograph, or the project holding it).
    std::optional<std::string> source;
    if (!document->documentPath().empty()) source = document->documentPath();
    const auto directory = proposedExportDirectory(
        documentController_ ? documentController_->lastSavedFileDirectoryURL() : std::nullopt, source);
    panel->setDirectoryURL(directory);
    accessory_ = VXExportOptionsView::exportOptionsViewWithMetadata(
        image->imageProperties(), image->colorSpaceType(), std::nullopt, std::int32_t(image->originalBitsPerComponent()));
    if (!accessory_) return;
    accessory_->addViewToSavePanel(panel);
    panel->setNameFieldStringValue(
        proposedExportName(document->displayName(), directory.value_or(""), panel->requiredExtension()));
    std::weak_ptr<bool> alive = alive_;
    VXDialogService::shared().beginSavePanelSheet(panel, window_, [this, alive, panel](bool ok) {
        if (alive.expired()) return;
        if (!ok) {
            // Without this reset validate() would stay false after a cancelled panel, and no
            // further export could start.
            accessory_.reset();
            return;
        }
        // The panel's own turn ends first; the document is touched afterwards.
        vx::DispatchQueue::main()->async([this, alive, panel] {
            if (!alive.expired()) savePanelDidEnd(panel, true);
        });
    });
}

void VXExportCommands::savePanelDidEnd(const std::shared_ptr<VXSavePanel>& panel, bool ok) {
    // Moved out before any check, so accessory_ is empty on every way out of here and validate()
    // can pass again.
    std::unique_ptr<VXExportOptionsView> accessory = std::move(accessory_);
    // The document and image are fetched again, not carried over from export_(); if none is loaded
    // by now, nothing is written.
    auto document = document_();
    auto image = loadedImage(document);
    if (!ok || !accessory || !image || !panel->URL()) return;
    const VXExportColorSpace colorSpace = VXExportOptionsView::colorSpaceTypeForIndex(accessory->colorSpaceIndex());
    if (documentController_) documentController_->setLastSavedFileDirectoryURL(panel->directoryURL());
    image->setExportDepth(accessory->depth());
    image->setColorSpaceType(colorSpace);
    // The options view is destroyed when this method returns, before the render answers, so the
    // callback gets its own copies of these values.
    const std::string path = *panel->URL();
    const std::string type = accessory->type();
    const vx::Dictionary properties = accessory->imageProperties();
    renderExportImage([this, path, type, properties](vx::Result<Image> rendered) {
        // The listener hears of the path only after a successful render and a successful write.
        if (rendered && saveImage(*rendered, path, type, properties) && fileWritten_) fileWritten_(path);
    });
}

// --- Rendering and writing ---

void VXExportCommands::renderExportImage(std::function<void(vx::Result<Image>)> callback) {
    auto document = document_();
    // With no document the callback is never called.
    if (!document) return;
    vx::ui::VXProgressSheets::beginProgressForWindow(window_, vx::localized(kProcessingTitle));
    std::weak_ptr<bool> alive = alive_;
    QPointer<QWidget> window = window_;
    auto deliver = [alive, window, callback = std::move(callback)](vx::Result<Image> image) {
        // This check also protects the callback, which may hold a bare pointer to this object, as
        // the one from savePanelDidEnd does.
        if (alive.expired()) return;
        // The sheet comes down on every answer, the failed render's included.
        vx::ui::VXProgressSheets::endProgressForWindow(window);
        if (!image) VXDialogService::shared().presentError(image.error());
        // Called for a failed render too, after the alert, so each callback has to test the result
        // itself.
        if (callback) callback(std::move(image));
    };
    // From the next turn, so the sheet is up before a cached image is handed on.
    vx::DispatchQueue::main()->async([document, deliver = std::move(deliver)]() mutable {
        document->generateImageForExport([deliver = std::move(deliver)](vx::Result<Image> image) mutable {
            // The answer may come on another thread, while the sheet, the alert and the callback
            // belong on the main one.
            if (vx::isMainThread()) deliver(std::move(image));
            else vx::DispatchQueue::main()->async([deliver, image]() mutable { deliver(std::move(image)); });
        });
    });
}

bool VXExportCommands::saveImage(const Image& image, const std::string& path, const std::string& type,
                                 const vx::Dictionary& properties) {
    // A successful result can still hold a null image; it counts as not saved, without an alert.
    if (!image) return false;
    const auto document = document_ ? document_() : nullptr;
    const vx::LoggedPhoto named(document && document->filePath() ? *document->filePath() : std::string());
    vx::Status written = VXImageFileWriter::write(*image, path, type, &properties);
    if (written) return true;
    VX_LOG_ERROR("Export to %s: %s", path.c_str(), written.error().toString().c_str());
    VXDialogService::Alert alert;
    alert.messageText = kCannotSaveMessage;
    alert.informativeText = written.error().localizedDescription();
    alert.defaultButton = "OK";
    VXDialogService::shared().runModalAlert(alert);
    return false;
}

void VXExportCommands::renderExportPicture(std::function<void(std::optional<QImage>)> callback) {
    renderExportImage([callback = std::move(callback)](vx::Result<Image> image) {
        if (!callback) return;
        // A failed render has already been reported by renderExportImage. That, a null image and a
        // failed conversion all reach the caller as nullopt.
        if (!image || !*image) {
            callback(std::nullopt);
            return;
        }
        QImage picture = VXPrintOperation::imageForBitmap(**image);
        callback(picture.isNull() ? std::nullopt : std::optional<QImage>(std::move(picture)));
    });
}

// --- Print ---

void VXExportCommands::printDocument() {
    auto document = document_();
    // The image check covers this very pointer, which is used next; validate() asks document_ for
    // its own.
    if (!loadedImage(document) || !validate()) return;
    document->printDocument(window_);
}
