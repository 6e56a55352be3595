#include "app/VXDocument.h"

#include "app/VXCachesFolder.h"
#include "app/export/VXExportImageCache.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXDocumentWindowController.h"
#include "effects/VXEffectCatalogue.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/DecoderProcess.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/ImageDestination.h"
#include "platform/ImageRotation.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/LoggedPhoto.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

namespace fs = std::filesystem;

const char VXDocumentSavingIdentifier[] = "com.quenara.vxq";

namespace {

constexpr const char* kDocumentErrorDomain = "com.veltrix.corvane";

vx::Error documentError(std::string description) {
    return vx::Error(kDocumentErrorDomain, -1, std::move(description));
}

void registerArchiveClassesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerEngineClasses();
        VXEffectCatalogue::registerClasses();
    });
}

// Decoding runs off the main thread, one document at a time.
vx::DispatchQueuePtr loadQueue() {
    static vx::DispatchQueuePtr queue = vx::DispatchQueue::serial("com.veltrix.quenara.document-load");
    return queue;
}

// The reduced decodes run beside the full ones, each in a decoder process of its own.
vx::DispatchQueuePtr standInQueue() {
    static vx::DispatchQueuePtr queue = vx::DispatchQueue::serial("com.veltrix.quenara.document-stand-in");
    return queue;
}

// A closed document's copy of its photograph is deleted here: freeing a large
// file's blocks can take the file system a while, which the window must not wait for.
vx::DispatchQueuePtr copyRemovalQueue() {
    static vx::DispatchQueuePtr queue = vx::DispatchQueue::serial("com.veltrix.quenara.document-copy-removal");
    return queue;
}

std::string formatNumber(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

}  // namespace

std::shared_ptr<VXDocument> VXDocument::create() { return std::shared_ptr<VXDocument>(new VXDocument()); }

VXDocument::VXDocument()
    : fileType_(VXDocumentSavingIdentifier),
      undoManager_(std::make_unique<vx::UndoManager>()),
      exportCache_(std::make_unique<VXExportImageCache>()) {
    registerArchiveClassesOnce();
    undoManager_->setLevelsOfUndo(50);
    for (const auto& [name, change] : {std::pair{vx::UndoManager::DidCloseUndoGroupNotification, Change::Done},
                                       std::pair{vx::UndoManager::DidUndoChangeNotification, Change::Undone},
                                       std::pair{vx::UndoManager::DidRedoChangeNotification, Change::Redone}})
        undoObservations_.push_back(vx::NotificationCenter::defaultCenter().addObserver(
            name, undoManager_.get(), [this, change = change](const vx::Notification&) { updateChangeCount(change); }));
}

VXDocument::~VXDocument() {
    for (auto token : undoObservations_) vx::NotificationCenter::defaultCenter().removeObserver(token);
    unsubscribe();
}

// --- Importing ---

void VXDocument::setURL(const std::string& path) {
    // A new photo: what was said of the one before may be said of it too.
    vx::beginNoticeSubject();
    filePath_ = path;
    documentPath_ = path;
    // Opened now, read by the load (a large RAW file is tens of megabytes).
    auto file = vx::FileSystem::openForReading(path);
    if (file)
        originalFile_ = std::move(*file);
    else
        VX_LOG_ERROR("The image \"%s\" cannot be read: %s", path.c_str(), file.error().toString().c_str());
    std::string extension = fs::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    generateTempURLWithExtention(sanitizedExtension(extension));
}

void VXDocument::load(std::function<void(std::shared_ptr<VXImage>)> callback) { load(std::move(callback), {}); }

void VXDocument::load(std::function<void(std::shared_ptr<VXImage>)> callback,
                      std::function<void(std::shared_ptr<VXImage>)> standIn) {
    // A document loaded again decodes again.
    if (loading_ && loading_->delivered) loading_.reset();
    beginLoading();
    auto loading = loading_;
    loading->attached = true;
    loading->onLoaded = std::move(callback);
    loading->onStandIn = std::move(standIn);
    // What came before anyone waited goes out now, still from the main queue.
    std::weak_ptr<VXDocument> weak = weak_from_this();
    if (loading->finished) {
        vx::DispatchQueue::main()->async([weak, loading] {
            if (auto document = weak.lock()) document->deliver(loading);
        });
    } else if (loading->standIn) {
        vx::DispatchQueue::main()->async([weak, loading] {
            auto document = weak.lock();
            if (document && !document->closed_ && !loading->finished && loading->onStandIn)
                loading->onStandIn(loading->standIn);
        });
    }
}

void VXDocument::beginLoading() {
    if (loading_) return;
    auto loading = std::make_shared<Loading>();
    loading_ = loading;
    // The photograph's file is copied on the load queue; the document reads
    // the file itself (a save) until the copy is made.
    std::shared_ptr<vx::OpenedFile> source = originalFile_;
    std::optional<std::string> copy = originalImageURL_;
    std::optional<vx::Error> copyError = copyError_;
    std::weak_ptr<VXDocument> weak = weak_from_this();
    const std::string photo = filePath_.value_or("");
    loadQueue()->async([weak, loading, source, copy, copyError, photo] {
        // Opened and closed again in a burst: only the one shown is decoded.
        if (loading->abandoned.load()) return;
        const vx::LoggedPhoto named(photo);
        std::shared_ptr<VXImage> image;
        std::optional<vx::Error> failure;
        if (copy) {
            bool present = true;
            if (source) {
                auto read = source->readAll();
                if (!read) {
                    // The decode of the missing copy names the failure.
                    VX_LOG_ERROR("The image \"%s\" cannot be read: %s", source->path().c_str(),
                                 read.error().toString().c_str());
                } else if (vx::Status written = vx::FileSystem::writeFileAtomically(*copy, *read); written) {
                    // Closed while the copy was being made (a quit signal
                    // under way): close() removed what was there then, which
                    // was not yet this copy. Whoever comes second removes it.
                    if (loading->abandoned.load()) {
                        std::remove(copy->c_str());
                        return;
                    }
                    vx::DispatchQueue::main()->async([weak, source] {
                        auto document = weak.lock();
                        if (document && document->originalFile_ == source) document->originalFile_.reset();
                    });
                } else {
                    // The load fails with the real cause, which the window
                    // says once (a host's hidden run writes it to its log).
                    present = false;
                    VX_LOG_ERROR("The temporary copy cannot be written: %s", written.error().toString().c_str());
                    failure = written.error();
                }
            }
            if (present) decodeStandIn(weak, loading, *copy);
            if (present && loading->beginReading()) {
                vx::Error error;
                // The window waits for the header's verdict to show the document
                // (or refuse the file); it needs no look of its own.
                auto headerRead = [weak, loading](const vx::Error* unreadable) {
                    std::optional<vx::Error> reason;
                    if (unreadable) reason = *unreadable;
                    vx::DispatchQueue::main()->async([weak, loading, reason] {
                        if (auto document = weak.lock()) document->readabilityArrived(loading, reason);
                    });
                };
                image = VXImage::imageWithURL(*copy, &error, headerRead);
                loading->endReading();
                if (!image && !loading->abandoned.load()) {
                    VX_LOG_ERROR("The image cannot be decoded: %s", error.toString().c_str());
                    failure = error;
                }
            }
        } else if (copyError) {
            failure = copyError;
        }
        loading->fullDone.store(true);
        vx::DispatchQueue::main()->async([weak, loading, image, failure] {
            if (auto document = weak.lock()) document->fullImageArrived(loading, image, failure);
        });
    });
}

void VXDocument::decodeStandIn(std::weak_ptr<VXDocument> weak, std::shared_ptr<Loading> loading,
                               const std::string& path) {
    // Named as the load that asks for it names the photo.
    standInQueue()->async([weak, loading, path, photo = vx::loggedPhotoName()] {
        if (loading->fullDone.load() || !loading->beginReading()) return;
        const vx::LoggedPhoto named(photo);
        auto picture = VXImage::reducedImageWithURL(path, kStandInSide);
        loading->endReading();
        if (!picture || loading->fullDone.load()) return;
        vx::DispatchQueue::main()->async([weak, loading, picture] {
            if (auto document = weak.lock()) document->standInArrived(loading, picture);
        });
    });
}

void VXDocument::standInArrived(const std::shared_ptr<Loading>& loading, std::shared_ptr<VXImage> picture) {
    if (closed_ || loading != loading_ || loading->finished) return;
    // A picture of the photograph: it is one.
    readabilityArrived(loading, std::nullopt);
    if (closed_ || loading != loading_) return;
    loading->standIn = std::move(picture);
    if (loading->attached && loading->onStandIn) loading->onStandIn(loading->standIn);
}

void VXDocument::fullImageArrived(const std::shared_ptr<Loading>& loading, std::shared_ptr<VXImage> image,
                                  std::optional<vx::Error> failure) {
    if (loading != loading_) return;
    // A decode that ended before saying anything of the header says it now.
    if (!loading->readabilityKnown) {
        std::optional<vx::Error> unreadable;
        if (!image)
            unreadable =
                failure.value_or(vx::Error(vx::kVXErrorDomain, vx::kErrorUnsupported, vx::kDecoderUnreadableText));
        readabilityArrived(loading, std::move(unreadable));
        if (loading != loading_) return;
    }
    loading->finished = true;
    loading->standIn.reset();
    loading->image = std::move(image);
    loading->failure = std::move(failure);
    if (loading->attached) deliver(loading);
}

void VXDocument::readabilityArrived(const std::shared_ptr<Loading>& loading, std::optional<vx::Error> unreadable) {
    if (loading != loading_ || loading->readabilityKnown) return;
    loading->readabilityKnown = true;
    loading->unreadable = std::move(unreadable);
    if (closed_) {
        loading->readabilityWaiters.clear();
        return;
    }
    auto waiters = std::move(loading->readabilityWaiters);
    loading->readabilityWaiters.clear();
    // An answer may close this document (a refused file): the loading stays alive for the rest.
    for (auto& waiter : waiters) waiter(loading->unreadable ? &*loading->unreadable : nullptr);
}

void VXDocument::whenReadabilityKnown(std::function<void(const vx::Error* unreadable)> answer) {
    if (closed_ || !answer) return;
    if (!filePath_) {
        answer(nullptr);
        return;
    }
    beginLoading();
    const auto loading = loading_;
    if (loading->readabilityKnown) {
        answer(loading->unreadable ? &*loading->unreadable : nullptr);
        return;
    }
    loading->readabilityWaiters.push_back(std::move(answer));
}

void VXDocument::deliver(const std::shared_ptr<Loading>& loading) {
    if (loading->delivered) return;
    loading->delivered = true;
    const std::shared_ptr<VXImage> image = std::move(loading->image);
    auto callback = std::move(loading->onLoaded);
    loading->onStandIn = nullptr;
    loadError_ = loading->failure;
    if (closed_ || !image) {
        if (callback) callback(image);
        return;
    }
    // A 24 MP photograph takes a while to install (its crop, thumbnail and
    // layer masks): that is done off the main thread, and the callback comes
    // once the stack holds the photograph.
    std::weak_ptr<VXDocument> weak = weak_from_this();
    layerController()->setImageThen(image, [weak, image, callback = std::move(callback)] {
        if (weak.expired()) return;
        if (callback) callback(image);
    });
}

void VXDocument::abandonLoading() {
    if (loading_) loading_->abandoned.store(true);
}

void VXDocument::waitForLoads() {
    loadQueue()->sync([] {});
    standInQueue()->sync([] {});
    copyRemovalQueue()->sync([] {});
}

bool VXDocument::Loading::beginReading() {
    std::lock_guard lock(readersMutex);
    if (abandoned.load()) return false;
    ++readers;
    return true;
}

void VXDocument::Loading::endReading() {
    {
        std::lock_guard lock(readersMutex);
        --readers;
    }
    readersDone.notify_all();
}

void VXDocument::close() {
    // Before the copy is removed below: a copy still being written is then
    // removed by its writer (beginLoading).
    abandonLoading();
    // A decode under way reads the copy to its end (closed while it loads,
    // the photo waits that long); later ones are not made.
    if (loading_) {
        std::unique_lock lock(loading_->readersMutex);
        loading_->readersDone.wait(lock, [&] { return loading_->readers == 0; });
    }
    if (originalImageURL_) copyRemovalQueue()->async([copy = *originalImageURL_] { std::remove(copy.c_str()); });
    originalFile_.reset();
    if (windowController_ && windowController_->document().get() == this) windowController_->setDocument(nullptr);
    windowController_ = nullptr;
    // The full-size render is the largest thing a document holds; the
    // photograph and its layers come next, and are freed off the main thread.
    exportCache_->invalidate();
    VXLayerController::releaseInBackground(std::move(layerController_));
    closed_ = true;
}

// --- The project file ---

vx::Result<vx::Bytes> VXDocument::dataOfType(const std::string&) {
    auto archive = vx::KeyedArchiver::archivedDataWithRootObject(layerController().get());
    if (!archive) return documentError("The edit cannot be stored: " + archive.error().localizedDescription());

    // The original is the heart of a project: without it the file could never open again.
    if (!originalImageURL_) return documentError("The document holds no photograph to save.");
    auto read = originalFile_ ? originalFile_->readAll() : vx::FileSystem::readFile(*originalImageURL_);
    if (!read)
        return documentError("The original image cannot be read, so the project is not saved: " +
                             read.error().localizedDescription());
    vx::Bytes original = std::move(*read);

    std::string sizeString;
    auto thumbnail = thumbnailTIFF(sizeString);

    vx::Dictionary root;
    root.set(kControllerKey, vx::Value(std::move(*archive)));
    root.set(kImageSizeKey, vx::Value(sizeString));
    if (thumbnail) root.set(kThumbnailKey, vx::Value(std::move(*thumbnail)));
    root.set(kOriginalImageKey, vx::Value(std::move(original)));
    std::string extension = fs::path(*originalImageURL_).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    root.set(kExtensionKey, vx::Value(extension));
    auto bytes = vx::PropertyList::writeBinary(vx::Value(std::move(root)));
    if (!bytes) return documentError("The project cannot be written: " + bytes.error().localizedDescription());
    return std::move(*bytes);
}

vx::Result<vx::Bytes> VXDocument::thumbnailTIFF(std::string& sizeString) {
    sizeString = stringFromSize(0, 0);
    // Before the first render the stack's own small copy of the photograph serves.
    std::shared_ptr<VXImage> thumb = thumbnail_;
    if (!thumb && layerController_) thumb = layerController_->thumbnail();
    if (!thumb) return documentError("no thumbnail");
    std::shared_ptr<const vx::Bitmap> bitmap = thumb->CGImage();
    if (!bitmap) return documentError("no thumbnail");
    bitmap = vx::imageRotated(bitmap, float(thumbnailRotationForOrientation(layerController_->orientation())));
    if (!bitmap) return documentError("no thumbnail");
    sizeString = stringFromSize(double(bitmap->width), double(bitmap->height));

    return vx::ImageDestination::encodeBitmap(*bitmap, "public.tiff");
}

vx::Status VXDocument::readFromData(const vx::Bytes& data, const std::string& type) {
    isProject_ = true;
    if (type != VXDocumentSavingIdentifier) return {};

    auto plist = vx::PropertyList::read(data);
    if (!plist) return documentError("The project file is damaged: " + plist.error().localizedDescription());
    const vx::Dictionary* root = plist->dictionary();
    if (!root) return documentError("The project file is damaged: it is not a project.");

    const vx::Value* archive = root->find(kControllerKey);
    if (!archive || !archive->data() || archive->data()->empty())
        return documentError("The project file is damaged: it holds no edit.");
    const vx::Value* original = root->find(kOriginalImageKey);
    if (!original || !original->data() || original->data()->empty())
        return documentError("The project file is damaged: it holds no photograph.");
    std::string extension;
    if (const vx::Value* stored = root->find(kExtensionKey); stored && stored->string())
        extension = sanitizedExtension(*stored->string());

    // Everything is understood before anything is written.
    auto controller = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayerController>(*archive->data());
    if (!controller) {
        VX_LOG_ERROR("The project's edit cannot be read: %s", controller.error().toString().c_str());
        return documentError("The project file is damaged: its edit cannot be read (" +
                             controller.error().localizedDescription() + ").");
    }

    // Said once, by whoever opened the project (the broken-image alert names the cause).
    const std::string copy = generateTempURLWithExtention(extension);
    if (copy.empty())
        return copyError_ ? *copyError_ : documentError("The temporary copy of the photograph cannot be made.");
    vx::Status written = vx::FileSystem::writeFileAtomically(copy, *original->data());
    if (!written) return written.error();
    filePath_.reset();
    setLayerController(std::move(*controller));
    restoredEdit_ = true;
    return {};
}

vx::Status VXDocument::readFromURL(const std::string& path, const std::string& type) {
    auto bytes = vx::FileSystem::readFile(path);
    if (!bytes) {
        isProject_ = true;
        return documentError("The project cannot be read: " + bytes.error().localizedDescription());
    }
    vx::Status read = readFromData(*bytes, type);
    if (!read) return read;
    // A save into this folder that a killed run never finished left its
    // temporary file beside the project: gone before the user saves again.
    vx::FileSystem::removeLeftoverTemporaries(fs::path(path).parent_path().string());
    setFileURL(path);
    fileType_ = type;
    return {};
}

vx::Status VXDocument::saveToURL(const std::string& path, const std::string& type) {
    auto data = dataOfType(type);
    if (!data) return data.error();
    vx::Status written = vx::FileSystem::writeFileAtomically(path, *data, vx::FileSystem::Access::Document);
    if (!written)
        return documentError("The project could not be saved as \"" + fs::path(path).filename().string() +
                             "\": " + written.error().localizedDescription());
    setFileURL(path);
    fileType_ = type;
    updateChangeCount(Change::Cleared);
    return {};
}

vx::Result<vx::Bytes> VXDocument::documentData() const {
    auto self = const_cast<VXDocument*>(this);
    return vx::KeyedArchiver::archivedDataWithRootObject(self->layerController().get());
}

vx::Status VXDocument::setDocumentData(const vx::Bytes& data) {
    auto controller = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayerController>(data);
    if (!controller) {
        // The host's data is not ours to trust: the document keeps a fresh edit.
        VX_LOG_ERROR("The host's stored edit cannot be read: %s", controller.error().toString().c_str());
        return controller.error();
    }
    setLayerController(std::move(*controller));
    restoredEdit_ = true;
    return {};
}

std::string VXDocument::sanitizedExtension(const std::string& extension) {
    if (extension.empty() || extension.size() > kMaxExtensionLength) return {};
    for (unsigned char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    return extension;
}

std::string VXDocument::stringFromSize(double width, double height) {
    return "{" + formatNumber(width) + ", " + formatNumber(height) + "}";
}

int VXDocument::thumbnailRotationForOrientation(int orientation) {
    switch (orientation) {
    case 3: return 180;
    case 6: return 270;
    case 8: return 90;
    default: return 0;
    }
}

// --- State ---

std::shared_ptr<VXLayerController> VXDocument::layerController() {
    if (!layerController_) setLayerController(VXLayerController::create());
    return layerController_;
}

void VXDocument::setLayerController(std::shared_ptr<VXLayerController> controller) {
    unsubscribe();
    layerController_ = std::move(controller);
    exportCache_->invalidate();
    subscribe();
}

void VXDocument::subscribe() {
    if (!layerController_) return;
    auto& center = vx::NotificationCenter::defaultCenter();
    const void* sender = layerController_.get();
    observations_.push_back(center.addObserver(VXLayerControllerDidGenerateImagesNotification, sender,
                                               [this](const vx::Notification& n) {
                                                   thumbnail_ = n.objectForKey<VXImage>(VXLayerControllerThumbnailKey);
                                               }));
    // Whatever changes the pixels of the full-size render arrives as one of these.
    for (const char* name : {VXLayerControllerDidChangeStateNotification, VXLayerControllerNewCroppedImageIsSetNotification})
        observations_.push_back(
            center.addObserver(name, sender, [this](const vx::Notification&) { exportCache_->invalidate(); }));
}

void VXDocument::unsubscribe() {
    for (auto token : observations_) vx::NotificationCenter::defaultCenter().removeObserver(token);
    observations_.clear();
}

void VXDocument::generateImageForExport(std::function<void(vx::Result<std::shared_ptr<const vx::Bitmap>>)> callback) {
    // A host gets its transparency back.
    exportCache_->generateImageForExport(layerController_, VXSPluginModeManager::sharedManager().isPluginMode(),
                                         std::move(callback));
}

std::shared_ptr<const vx::Bitmap> VXDocument::exportImage() const { return exportCache_->exportImage(); }

void VXDocument::setFileURL(const std::string& path) {
    fileURL_ = path;
    documentPath_ = path;
    if (windowController_ && windowController_->document().get() == this)
        windowController_->synchronizeWindowTitleWithDocumentName();
}

bool VXDocument::canReadOriginalImage(vx::Error* error) const {
    if (!filePath_) return true;
    // What the early decode has read needs no second look in a helper.
    if (loading_ && (loading_->standIn || (loading_->finished && !loading_->failure))) return true;
    return VXImage::canReadImageAtURL(*filePath_, error);
}

std::string VXDocument::displayName() const {
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode() && plugin.pluginOwner() != 0) return plugin.originalImageName().value_or("");
    if (documentPath_.empty()) return "Untitled";
    return fs::path(documentPath_).filename().string();
}

std::string VXDocument::generateTempURLWithExtention(const std::string& extension) {
    vx::Error error;
    const std::string folder = VXCachesFolder::processFolder(&error);
    if (folder.empty()) {
        VX_LOG_ERROR("No temporary copy: %s", error.localizedDescription().c_str());
        copyError_ = error;
        originalImageURL_.reset();
        return {};
    }
    copyError_.reset();
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char name[64];
    std::snprintf(name, sizeof name, "%f_tmp.", seconds);
    std::string path = folder + "/" + name + extension;
    // Two copies named in the same microsecond keep apart.
    for (int n = 2; fs::exists(path); ++n) path = folder + "/" + name + std::to_string(n) + "." + extension;
    originalImageURL_ = path;
    return path;
}

// --- Edited state ---

void VXDocument::updateChangeCount(Change change) {
    switch (change) {
    case Change::Done:
        // Below zero the saved state is in the redo history, which a new step clears.
        if (changeCount_ < 0) savedStateLost_ = true;
        ++changeCount_;
        break;
    case Change::Redone: ++changeCount_; break;
    case Change::Undone: --changeCount_; break;
    case Change::Cleared:
        changeCount_ = 0;
        savedStateLost_ = false;
        break;
    }
}

// --- Saving from the menu ---

bool VXDocument::showAlertBeforeSaving() {
    auto defaults = vx::UserDefaults::standard();
    if (defaults->boolForKey(kSaveWarningWasShowKey)) return true;
    defaults->setObjectForKey(vx::Value(true), kSaveWarningWasShowKey);
    defaults->synchronize();
    VXDialogService::Alert alert;
    alert.messageText = "Important notice!";
    alert.defaultButton = "Continue";
    alert.alternateButton = "Cancel";
    alert.informativeText =
        "\"Save As...\" will save your image as .vxq (Quenara native format). This will save the progress and will "
        "let you continue editing the same image.\n\nIf you are finished with editing and want to keep the file as "
        "it is, go to \"Export\" and save image in traditional format (.png, .tiff, .jpeg, etc).";
    return VXDialogService::shared().runModalAlert(alert) == VXDialogService::kDefaultReturn;
}

bool VXDocument::saveDocument() {
    if (!showAlertBeforeSaving()) return false;
    if (fileURL_ && fileType_ == VXDocumentSavingIdentifier) {
        vx::Status saved = saveToURL(*fileURL_, fileType_);
        if (!saved) VXDialogService::shared().presentError(saved.error());
        return saved.ok();
    }
    return runSavePanelAndSave().ok();
}

bool VXDocument::saveDocumentAs() {
    if (!showAlertBeforeSaving()) return false;
    return runSavePanelAndSave().ok();
}

std::string VXDocument::proposedSaveName() const { return fs::path(displayName()).stem().string(); }

vx::Status VXDocument::runSavePanelAndSave() {
    std::string folder;
    if (fileURL_)
        folder = fs::path(*fileURL_).parent_path().string();
    else if (filePath_)
        folder = fs::path(*filePath_).parent_path().string();
    auto chosen = VXDialogService::shared().runSavePanel(folder, proposedSaveName(), kProjectExtension);
    if (!chosen) return vx::Error(vx::kVXErrorDomain, vx::kErrorCancelled, "Cancelled");
    std::string path = *chosen;
    if (fs::path(path).extension() != std::string(".") + kProjectExtension) path += std::string(".") + kProjectExtension;
    vx::Status saved = saveToURL(path, VXDocumentSavingIdentifier);
    if (!saved) VXDialogService::shared().presentError(saved.error());
    return saved;
}
