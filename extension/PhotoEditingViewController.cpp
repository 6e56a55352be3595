#include "extension/PhotoEditingViewController.h"

#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/export/VXImageFileWriter.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXOutputRenderer.h"
#include "kernels/SimdDetect.h"
#include "platform/Bitmap.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/LoggedPhoto.h"

#include <QApplication>
#include <QMainWindow>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The editor fits its picture when its window is resized; embedded, the window
// never is, so the embedded content's resizes are passed on to it.
class ResizeForwarder final : public QObject {
public:
    ResizeForwarder(QWidget* content, QWidget* window) : QObject(content), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && window_) {
            QResizeEvent forwarded(window_->size(), window_->size());
            QApplication::sendEvent(window_, &forwarded);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

struct PhotoEditingViewController::ExportImage {
    std::shared_ptr<vx::Bitmap> bitmap;
    std::shared_ptr<const vx::Dictionary> properties;
};

PhotoEditingViewController::PhotoEditingViewController(VXDocumentController* documentController)
    : documentController_(documentController),
      finishQueue_(vx::DispatchQueue::serial("com.veltrix.quenara.photoextension.finish")) {}

PhotoEditingViewController::~PhotoEditingViewController() {
    *alive_ = false;
    // A Done still running holds what it renders; wait for it before the document goes.
    finishQueue_->sync([] {});
    if (document_ && documentController_) documentController_->closeDocument(document_);
    // The embedded editor lives in the view; the view goes before the
    // controller whose widgets it holds.
    if (view_ && !view_->parentWidget()) delete view_.data();
    mainWindowController_.reset();
}

QWidget* PhotoEditingViewController::view() {
    if (!view_) {
        view_ = new QWidget;
        view_->setObjectName("PhotoEditingView");
        auto* layout = new QVBoxLayout(view_.data());
        layout->setContentsMargins(0, 0, 0, 0);
        containerView_ = new QWidget(view_.data());
        containerView_->setObjectName("containerView");
        layout->addWidget(containerView_);
        viewDidLoad();
    }
    return view_.data();
}

QWidget* PhotoEditingViewController::containerView() {
    view();
    return containerView_;
}

void PhotoEditingViewController::viewDidLoad() {
    // As at the application's start: the processor's vector units decide the kernels.
    simd_detect();
}

VXMainWindowController* PhotoEditingViewController::mainWindowController() {
    if (!mainWindowController_) mainWindowController_ = std::make_unique<VXMainWindowController>(documentController_);
    return mainWindowController_.get();
}

std::shared_ptr<VXDocument> PhotoEditingViewController::document() {
    if (!document_) document_ = VXDocument::create();
    return document_;
}

std::optional<VXContentEditingInput> PhotoEditingViewController::input() const {
    std::lock_guard lock(inputMutex_);
    return input_;
}

VXAdjustmentData PhotoEditingViewController::adjustmentData() {
    const std::string marker = kAdjustmentMarker;
    return VXAdjustmentData{kFormatIdentifier, kFormatVersion, vx::Bytes(marker.begin(), marker.end())};
}

bool PhotoEditingViewController::canHandleAdjustmentData(const VXAdjustmentData&) {
    // No record holds an edit to resume, so the host always hands the rendered photo.
    return false;
}

void PhotoEditingViewController::startContentEditingWithInput(const VXContentEditingInput& input) {
    {
        std::lock_guard lock(inputMutex_);
        input_ = input;
    }
    std::weak_ptr<bool> alive = alive_;
    vx::DispatchQueue::main()->async([this, alive, input] {
        if (alive.expired()) return;
        auto document = this->document();
        document->setURL(input.fullSizeImageURL);
        setShouldProcces(true);
        // The decode begins now and answers "is this a photograph?" from the
        // file's header, off the main thread.
        document->whenReadabilityKnown([this, alive, document, input](const vx::Error* unreadable) {
            if (alive.expired() || document != document_) return;
            if (unreadable) {
                // A pipe, a folder or a missing file is said as such, as the window says it.
                if (auto problem = vx::FileSystem::problemReading(input.fullSizeImageURL)) {
                    std::string reason = *problem + ".";
                    reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
                    mainWindowController()->showBrokenImageAlertWithImagePath(input.fullSizeImageURL, reason);
                } else {
                    mainWindowController()->showBrokenImageAlertWithImagePath(input.fullSizeImageURL, *unreadable);
                }
                setShouldProcces(false);
                settleEdit(EditState::Failed);
                return;
            }
            // Whatever record a host hands along, the edit starts from the photo.
            showMainWindowController();
            if (documentController_) documentController_->addDocument(document);
            // The window applies the proposed preset a few turns after the
            // photo decodes; the edit is ready only then.
            mainWindowController()->setLoadFinishedHandler(
                [this, alive, document](const std::shared_ptr<VXDocument>& finished, bool opened) {
                    if (alive.expired() || finished != document || document != document_) return;
                    settleEdit(opened ? EditState::Ready : EditState::Failed);
                });
            mainWindowController()->setDocument(document);
        });
    });
}

void PhotoEditingViewController::whenEditSettled(std::function<void(EditState)> handler) {
    if (!handler) return;
    if (editState_ != EditState::Loading) return handler(editState_);
    settledHandlers_.push_back(std::move(handler));
}

void PhotoEditingViewController::settleEdit(EditState state) {
    if (editState_ != EditState::Loading) return;
    editState_ = state;
    for (auto& handler : std::exchange(settledHandlers_, {})) handler(state);
}

void PhotoEditingViewController::showMainWindowController() {
    QMainWindow* window = mainWindowController()->window();
    QWidget* content = window->centralWidget();
    QWidget* container = containerView();
    if (!content || content->parentWidget() == container) return;
    // Taken out of the window, which is never put on screen, and laid edge to
    // edge in the container, following its size.
    window->takeCentralWidget();
    auto* layout = container->layout() ? container->layout() : new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(container);
    layout->addWidget(content);
    content->installEventFilter(new ResizeForwarder(content, window));
    content->show();
}

vx::Result<PhotoEditingViewController::ExportImage>
PhotoEditingViewController::renderExportImage(const std::shared_ptr<VXLayerController>& controller) {
    auto source = controller ? controller->image() : nullptr;
    if (!source) return vx::Error(vx::kVXErrorDomain, vx::kErrorReadFailed, "There is no photograph to render.");
    ExportImage result;
    result.properties = source->imageProperties() ? source->imageProperties()
                                                  : std::make_shared<const vx::Dictionary>();
    // The file handed back holds at most 16 bits per component.
    VXOutputRenderer::Request request;
    request.depth = VXOutputRenderer::DepthRule::sourceDepthAtMost(16);
    auto bitmap = VXOutputRenderer::renderForOutput(controller, request);
    if (!bitmap) return bitmap.error();
    result.bitmap = std::move(*bitmap);
    return result;
}

vx::Status PhotoEditingViewController::writeTIFFAtomically(const ExportImage& image, const std::string& path) {
    if (path.empty()) return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, "The host named no file for the photo.");
    return VXImageFileWriter::write(*image.bitmap, path, "public.tiff", image.properties.get());
}

void PhotoEditingViewController::finishContentEditingWithCompletionHandler(CompletionHandler completionHandler) {
    auto output = std::make_shared<VXContentEditingOutput>(input().value_or(VXContentEditingInput{}));
    const std::string photo = input() ? input()->fullSizeImageURL : std::string();
    const bool process = shouldProcces();
    const EditState state = editState_;
    // The layer stack is taken here, on the thread that owns the document;
    // the render, the file and the answer follow on the finish queue.
    std::shared_ptr<VXLayerController> controller = process ? document()->layerController() : nullptr;
    // Why the photo could not be loaded, in the decoder's words, for the line Done leaves.
    std::string unloaded = "The photo could not be loaded; there is no edit to hand back.";
    if (state == EditState::Failed && document() && document()->loadError())
        unloaded = "The photo " + photo + " could not be loaded: " + document()->loadError()->localizedDescription() +
                   "; there is no edit to hand back.";
    finishQueue_->async([output, process, state, controller, completionHandler, photo, unloaded] {
        if (!process) return completionHandler(output);
        const vx::LoggedPhoto named(photo);
        if (state != EditState::Ready) {
            output->error =
                vx::Error(vx::kVXErrorDomain, vx::kErrorReadFailed,
                          state == EditState::Loading ? "The photo is still loading; there is no edit to hand back yet."
                                                      : unloaded);
            return completionHandler(output);
        }
        auto image = renderExportImage(controller);
        if (!image) {
            // The host must hear back: a bare output, with the reason.
            output->error = image.error();
            return completionHandler(output);
        }
        if (vx::Status written = writeTIFFAtomically(*image, output->renderedContentURL); !written) {
            output->error = written.error();
            return completionHandler(output);
        }
        output->adjustmentData = adjustmentData();
        completionHandler(output);
    });
}

void PhotoEditingViewController::renderEditedPicture(const std::function<void(std::optional<QImage>)>& handler) {
    auto image = renderExportImage(document()->layerController());
    if (!image || image->bitmap->bitsPerComponent != 8) return handler(std::nullopt);
    const vx::Bitmap& b = *image->bitmap;
    const QImage::Format format = b.samplesPerPixel() == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    handler(QImage(b.data.get(), int(b.width), int(b.height), int(b.bytesPerRow), format).copy());
}
