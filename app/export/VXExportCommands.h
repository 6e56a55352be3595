#pragma once
// The main window's output commands: Export (the save panel with the export
// options, then the full-size render written in the chosen format), Print,
// and the helpers the other output roads share: the render behind the
// "Processing..." sheet and the writing of one image file.
//
// Writing goes through a temporary file beside the target, renamed over it
// once complete, so a failed export never leaves a partial file and never
// spoils an earlier one. A failed render or write ends the sheet and says why.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VXDocument;
class VXDocumentController;
class VXExportOptionsView;
class VXSavePanel;

class VXExportCommands {
public:
    using Image = std::shared_ptr<const vx::Bitmap>;
    static constexpr const char* kProcessingTitle = "Processing...";
    static constexpr const char* kCannotSaveMessage = "Image cannot be saved";

    VXExportCommands(QWidget* window, std::function<std::shared_ptr<VXDocument>()> document,
                     VXDocumentController* documentController);
    ~VXExportCommands();

    // The Export command: the save panel as a sheet on the window, then the
    // render and the file. Nothing without a loaded photograph.
    void export_();
    // Print: the export image, the print panels, one page.
    void printDocument();

    // Shows the sheet, asks the document for its export image and hands it
    // on, on the main thread, once the sheet is down. A failed render is
    // reported in an alert and handed on as its error.
    void renderExportImage(std::function<void(vx::Result<Image>)> callback);
    // Writes one image file; a failure is reported in the "Image cannot be
    // saved" alert with the reason. A null image writes nothing. True when
    // the file was written.
    bool saveImage(const Image& image, const std::string& path, const std::string& type,
                   const vx::Dictionary& properties);
    // renderExportImage, then the image as an in-memory picture (TIFF-encoded
    // with the document image's properties); null on failure.
    void renderExportPicture(std::function<void(std::optional<QImage>)> callback);

    // Told the path of each file the Export command has written.
    void setFileWrittenHandler(std::function<void(const std::string& path)> handler) {
        fileWritten_ = std::move(handler);
    }

    // Whether Export and Print can run: a photograph is loaded and no sheet is up.
    bool validate() const;
    // The accessory of the panel on screen; null when none is up.
    VXExportOptionsView* accessory() const { return accessory_.get(); }
    // The name the panel proposes for a window title: without its extension,
    // "Untitled" when there is none.
    static std::string proposedName(const std::optional<std::string>& title);
    // The name the panel proposes in a folder for files of the extension:
    // the title's name unless that file exists, else "<name>-edited",
    // "<name>-edited-2", ... so an export never offers to replace its own
    // photograph (or an earlier export).
    static std::string proposedExportName(const std::optional<std::string>& title, const std::string& directory,
                                          const std::string& extension);
    // The folder the panel opens in: the last export's, else the source's (none: the panel's own choice).
    static std::optional<std::string> proposedExportDirectory(const std::optional<std::string>& lastExportDirectory,
                                                             const std::optional<std::string>& sourcePath);

private:
    void savePanelDidEnd(const std::shared_ptr<VXSavePanel>& panel, bool ok);

    QPointer<QWidget> window_;
    std::function<std::shared_ptr<VXDocument>()> document_;
    VXDocumentController* documentController_;
    std::unique_ptr<VXExportOptionsView> accessory_;
    std::function<void(const std::string&)> fileWritten_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
