#pragma once
// The one document class: the photograph being edited (its original file,
// kept as a private temporary copy) and its edit (the layer-stack
// controller), read from and written to the project file ("vxq",
// "com.quenara.vxq"):
//
//   bplist root {"VXArchiveControllerKey": data (keyed archive of the stack),
//                "imageSize": "{w, h}" of the stored thumbnail,
//                "thumbnail": TIFF (when there is one),
//                "VXArchiveOriginalImageKey": the original file's bytes,
//                "VXArchiveExtentionKey": its extension}
//
// A project is outside input: it is parsed by the checked property-list
// reader and the hardened unarchiver, the stored extension must be a plain
// extension (letters and digits, at most 10) or it is dropped, and nothing is
// written to disk until the whole file has been understood. Saving writes a
// temporary file beside the target and renames it over, so a failed save
// keeps the previous file; a project is never written without its original.
//
// Also the document machinery the rest of the program expects: file URL and
// type, save and save as, the edited state (changes recorded by its own undo
// manager since the last save), the window controller hook. Main thread
// unless stated.

#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QPrinter;
class QWidget;
class VXExportImageCache;
class VXImage;
class VXLayerController;
class VXDocumentWindowController;
namespace vx {
class OpenedFile;
}
class VXPrintOperation;

namespace vx {
struct Bitmap;
}

// The project document type.
extern const char VXDocumentSavingIdentifier[];

class VXDocument : public std::enable_shared_from_this<VXDocument> {
public:
    // The document type of image files handed to the controller.
    static constexpr const char* kImageType = "ImageType";
    static constexpr const char* kProjectExtension = "vxq";
    // Keys of the project file.
    static constexpr const char* kControllerKey = "VXArchiveControllerKey";
    static constexpr const char* kImageSizeKey = "imageSize";
    static constexpr const char* kThumbnailKey = "thumbnail";
    static constexpr const char* kOriginalImageKey = "VXArchiveOriginalImageKey";
    static constexpr const char* kExtensionKey = "VXArchiveExtentionKey";
    static constexpr const char* kSaveWarningWasShowKey = "VXSaveWarningWasShowKey";
    static constexpr std::size_t kMaxExtensionLength = 10;

    // An untitled document of the project type.
    static std::shared_ptr<VXDocument> create();
    ~VXDocument();
    VXDocument(const VXDocument&) = delete;
    VXDocument& operator=(const VXDocument&) = delete;

    // --- Importing an image ---

    // Names the image file (nothing is read or decoded yet) and picks the
    // temporary copy's name. An unreadable file makes no copy: the load then
    // yields no image.
    void setURL(const std::string& path);
    // Copies the file to the temporary copy and decodes it on a background
    // queue, installs the image in the layer stack off the main thread, then
    // calls the callback on the main queue; null when it cannot be decoded.
    void load(std::function<void(std::shared_ptr<VXImage>)> callback);
    // Why the last load gave no image, when the decoder said.
    const std::optional<vx::Error>& loadError() const { return loadError_; }
    // The same, and meanwhile a reduced decode of the photograph (about
    // kStandInSide pixels on its longer side) made beside the full one; it
    // goes to standIn on the main queue unless the full image came first.
    // The layer stack never sees the stand-in.
    void load(std::function<void(std::shared_ptr<VXImage>)> callback,
              std::function<void(std::shared_ptr<VXImage>)> standIn);
    // Starts the decodes of load() at once, before anyone waits for them: the
    // window shows a document half a second after it is opened, and the
    // decoding need not wait that long. load() then takes what is there or
    // comes. Does nothing when they are under way or the image is not a photo.
    void beginLoading();
    // Decodes of this document not yet begun are not made.
    void abandonLoading();
    // Waits until no decode of any document runs and closed documents' copies
    // are deleted: called before the program ends, so none runs on while the
    // program's statics go away.
    static void waitForLoads();
    // Large enough to fill a window on a full-HD screen at its fitting zoom;
    // a 24 MP JPEG decodes at 1/4 of its size for it.
    static constexpr std::size_t kStandInSide = 1440;
    // Deletes the temporary copy and detaches the window.
    void close();
    bool isClosed() const { return closed_; }

    // --- The project file ---

    // The project's bytes. Fails (and nothing is written by the caller) when
    // the original cannot be read or the edit cannot be archived.
    vx::Result<vx::Bytes> dataOfType(const std::string& type);
    // Reads a project: every part is checked before the temporary copy is
    // written. Another type is accepted and ignored. isProject() is true
    // afterwards in every case.
    vx::Status readFromData(const vx::Bytes& data, const std::string& type);
    // Reads the file and sets the file URL and type.
    vx::Status readFromURL(const std::string& path, const std::string& type);
    // Writes the project atomically; on success the document names that file
    // and is no longer edited. On failure the previous file stays as it was.
    vx::Status saveToURL(const std::string& path, const std::string& type);

    // The edit alone, as the plug-in host keeps it.
    vx::Result<vx::Bytes> documentData() const;
    vx::Status setDocumentData(const vx::Bytes& data);

    // The extension as the project may name it: letters and digits, at most
    // kMaxExtensionLength; anything else gives the empty string.
    static std::string sanitizedExtension(const std::string& extension);
    // "{w, h}" with integers printed without decimals.
    static std::string stringFromSize(double width, double height);
    // The angle the stored thumbnail is turned by for an EXIF orientation.
    static int thumbnailRotationForOrientation(int orientation);

    // --- State ---

    std::shared_ptr<VXLayerController> layerController();
    const std::optional<std::string>& originalImageURL() const { return originalImageURL_; }
    bool isProject() const { return isProject_; }
    // True once an edit was read back (a project or a host's stored edit):
    // the values it holds are the user's and no proposed preset replaces them.
    bool hasRestoredEdit() const { return isProject_ || restoredEdit_; }
    const std::optional<std::string>& filePath() const { return filePath_; }
    const std::string& documentPath() const { return documentPath_; }
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    void setFileURL(const std::string& path);
    const std::string& fileType() const { return fileType_; }
    void setFileType(std::string type) { fileType_ = std::move(type); }
    std::shared_ptr<VXImage> thumbnail() const { return thumbnail_; }
    // The reason of a NO goes to `error` when given.
    bool canReadOriginalImage(vx::Error* error = nullptr) const;
    // Whether the original is a photograph this program reads, as the decode
    // under way finds when it has read the file's header (or sooner: its
    // stand-in, or the end of the decode). `answer` gets null, or why the file
    // cannot be opened: at once when that is known, else on the main queue
    // when it is; the main thread never waits for it. A document without an
    // original file (a project) is readable. Starts the decodes when they
    // have not begun. Nothing is answered once the document closes.
    void whenReadabilityKnown(std::function<void(const vx::Error* unreadable)> answer);
    std::string displayName() const;

    // Names the temporary copy (in this process's private caches folder) by
    // "%f_tmp.%@"; the file is written later. Empty when the folder cannot
    // be had: nothing is asked of anyone here (a host's hidden run has nobody
    // to answer), the load then fails with copyError() as its cause.
    std::string generateTempURLWithExtention(const std::string& extension);
    // Why the last temporary copy could not be named; none when it could.
    const std::optional<vx::Error>& copyError() const { return copyError_; }

    // --- The export image and printing ---

    // The full-size render of the edit in the source's export depth and
    // colour-space type, shared with the caller (who may keep it as long as
    // it likes). From the cache at once, on the caller's thread, while the
    // edit and both settings are unchanged; otherwise rendered off the main
    // thread and delivered later on the main queue, or the render's error.
    // Transparency is kept in plug-in mode.
    void generateImageForExport(std::function<void(vx::Result<std::shared_ptr<const vx::Bitmap>>)> callback);
    // The cached image; null when there is none.
    std::shared_ptr<const vx::Bitmap> exportImage() const;
    VXExportImageCache& exportImageCache() { return *exportCache_; }

    // Print: renders (or reuses) the export image, then runs the page setup
    // and print panels over the window and prints the image fitted to one
    // page. A failed render is reported and nothing is printed.
    void printDocument(QWidget* window);
    // The print job for the printer's settings; null with the error set
    // ("Print error") when there is no export image.
    std::unique_ptr<VXPrintOperation> printOperationWithSettings(QPrinter& printer, vx::Error* error);
    // Page-setup changes are always taken.
    bool shouldChangePrintInfo() const { return true; }
    // The document's printer settings (paper, margins), kept between prints.
    QPrinter& printInfo();

    // --- Edited state and undo ---

    vx::UndoManager& undoManager() { return *undoManager_; }
    // Edited unless the edits since the last save (or the opening) were all
    // undone: every step done or redone counts one, every step undone takes
    // one back, and a save clears the count. A step done after undoing past
    // the save drops the way back to it, so the document stays edited.
    bool isDocumentEdited() const { return savedStateLost_ || changeCount_ != 0; }
    bool hasUnautosavedChanges() const { return isDocumentEdited(); }
    enum class Change { Done, Undone, Redone, Cleared };
    void updateChangeCount(Change change);

    // --- The window ---

    VXDocumentWindowController* windowController() const { return windowController_; }
    void setWindowController(VXDocumentWindowController* controller) { windowController_ = controller; }

    // --- Saving from the menu ---

    // The one-time notice before the first save; true to go on.
    static bool showAlertBeforeSaving();
    // Save: to the file when it has one, else through the save panel. The
    // answer says whether the document was saved.
    bool saveDocument();
    bool saveDocumentAs();
    // The name the save panel proposes: the display name without its extension.
    std::string proposedSaveName() const;

private:
    // One run of the decodes, on the main thread: what has come back, and who
    // waits for it once load() is called.
    struct Loading {
        bool attached = false;   // load() was called
        bool finished = false;   // the full decode came back
        bool delivered = false;  // and went to the layer stack and the callback
        std::shared_ptr<VXImage> image;
        std::optional<vx::Error> failure;
        std::shared_ptr<VXImage> standIn;
        std::function<void(std::shared_ptr<VXImage>)> onLoaded, onStandIn;
        // What the decode found on reading the header, and who waits to hear it.
        bool readabilityKnown = false;
        std::optional<vx::Error> unreadable;
        std::vector<std::function<void(const vx::Error*)>> readabilityWaiters;
        // Read by the decoding threads: a stand-in after the full image is not made.
        std::atomic<bool> fullDone{false};
        // Set when the document closes: a decode not yet begun is not made.
        std::atomic<bool> abandoned{false};
        // The decodes reading the temporary copy now: a document closed
        // meanwhile waits for them before it removes the copy, so that no
        // decode finds its file gone. A decode not yet begun is not made.
        std::mutex readersMutex;
        std::condition_variable readersDone;
        int readers = 0;
        bool beginReading();
        void endReading();
    };
    static void decodeStandIn(std::weak_ptr<VXDocument> weak, std::shared_ptr<Loading> loading, const std::string& path);
    void standInArrived(const std::shared_ptr<Loading>& loading, std::shared_ptr<VXImage> picture);
    void readabilityArrived(const std::shared_ptr<Loading>& loading, std::optional<vx::Error> unreadable);
    void fullImageArrived(const std::shared_ptr<Loading>& loading, std::shared_ptr<VXImage> image,
                          std::optional<vx::Error> failure);
    void deliver(const std::shared_ptr<Loading>& loading);
    VXDocument();
    void subscribe();
    void unsubscribe();
    void setLayerController(std::shared_ptr<VXLayerController> controller);
    vx::Result<vx::Bytes> thumbnailTIFF(std::string& sizeString);
    vx::Status runSavePanelAndSave();

    std::optional<std::string> originalImageURL_;
    std::optional<vx::Error> copyError_;
    // A photograph's file, opened when the document is given it and read on
    // the load queue (not by the main thread): it stands for the original
    // until the temporary copy is made, whatever happens to its name.
    std::shared_ptr<vx::OpenedFile> originalFile_;
    std::shared_ptr<VXLayerController> layerController_;
    std::shared_ptr<VXImage> thumbnail_;
    bool isProject_ = false;
    bool restoredEdit_ = false;
    bool closed_ = false;
    std::optional<vx::Error> loadError_;
    std::shared_ptr<Loading> loading_;
    std::optional<std::string> filePath_;
    std::string documentPath_;
    std::optional<std::string> fileURL_;
    std::string fileType_;
    std::unique_ptr<vx::UndoManager> undoManager_;
    std::int64_t changeCount_ = 0;
    bool savedStateLost_ = false;
    std::vector<vx::NotificationCenter::Token> observations_;
    std::vector<vx::NotificationCenter::Token> undoObservations_;
    VXDocumentWindowController* windowController_ = nullptr;
    std::unique_ptr<VXExportImageCache> exportCache_;
    std::shared_ptr<QPrinter> printInfo_;
};
