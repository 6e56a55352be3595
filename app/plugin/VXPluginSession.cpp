#include "app/plugin/VXPluginSession.h"

#include "app/VXDocument.h"
#include "app/export/VXImageFileWriter.h"
#include "app/plugin/VXDBusPluginNotifier.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/Log.h"
#include "platform/LoggedPhoto.h"

#include <QCoreApplication>

#include <utility>

VXPluginSession::VXPluginSession(const VXSPluginModeManager& manager, std::shared_ptr<VXPluginNotifier> notifier)
    : manager_(manager), notifier_(std::move(notifier)), renderer_(&VXExportRenderer::render) {}

VXPluginSession::~VXPluginSession() = default;

namespace {

VXPluginSession* installedSession = nullptr;

}  // namespace

VXPluginSession& VXPluginSession::shared() {
    if (installedSession) return *installedSession;
    static VXPluginSession session = [] {
        VXPluginSession s(VXSPluginModeManager::sharedManager(), std::make_shared<VXDBusPluginNotifier>());
        s.setTerminateHandler([](int status) { QCoreApplication::exit(status); });
        return s;
    }();
    return session;
}

VXPluginSession* VXPluginSession::setShared(VXPluginSession* session) {
    return std::exchange(installedSession, session);
}

int VXPluginSession::exitStatus() const {
    switch (ending_) {
    case Ending::None:
    case Ending::Applied: return kExitOk;
    case Ending::Cancelled: return kExitCancelled;
    case Ending::Failed: return kExitFailed;
    }
    return kExitFailed;
}

std::string VXPluginSession::resultTypeFor(const std::string& sourceType, bool hasExtrasPath) {
    if (hasExtrasPath || !VXImageFileWriter::isWritableType(sourceType)) return "public.tiff";
    return sourceType;
}

void VXPluginSession::finish(Ending ending) {
    if (ending_ != Ending::None) return;
    ending_ = ending;
    if (ending != Ending::Applied) notifier_->post(VXPluginNotifier::kCancelNotification);
    notifier_->post(VXPluginNotifier::kOkNotification);
    notifier_->flush();
    VX_LOG_INFO("Plug-in run ended: %s", ending == Ending::Applied     ? "applied"
                                         : ending == Ending::Cancelled ? "cancelled"
                                                                       : "the result could not be written");
    if (terminate_) terminate_(exitStatus());
}

void VXPluginSession::writeResult(const ExportImage& image, std::function<void(vx::Status)> done, bool report) {
    // A render that finishes after the run ended (the host quit it) is
    // nobody's result: the host was told there is none. The caller still
    // hears of it, to take its progress down.
    if (hasEnded()) {
        if (done) done(vx::Error(vx::kVXErrorDomain, vx::kErrorCancelled, "The run has ended."));
        return;
    }
    vx::Status status;
    if (!manager_.savePath()) {
        status = vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, "The host named no file for the result.");
    } else {
        const std::string type = resultTypeFor(image.sourceType, manager_.lightroomExtrasResPath().has_value());
        const vx::LoggedPhoto named(manager_.imagePath().value_or(""));
        status = VXImageFileWriter::write(*image.bitmap, *manager_.savePath(), type, image.properties.get());
    }
    if (!status) {
        VX_LOG_ERROR("The result cannot be written: %s", status.error().localizedDescription().c_str());
        if (report && writeFailed_) writeFailed_(status.error());
    }
    finish(status ? Ending::Applied : Ending::Failed);
    if (done) done(status);
}

void VXPluginSession::applyPlugin(const std::shared_ptr<VXDocument>& document, std::function<void(vx::Status)> done) {
    if (hasEnded() || applying_) return;
    applying_ = true;
    if (document) {
        if (auto data = document->documentData()) {
            // Only hosts that keep the edit name a place for it.
            if (vx::Status stored = manager_.storeSmartPressetData(*data); !stored)
                VX_LOG_INFO("The edit cannot be handed back: %s", stored.error().localizedDescription().c_str());
        }
    }
    renderer_(document, [this, done = std::move(done)](vx::Result<ExportImage> image) {
        applying_ = false;
        if (!image) {
            // The window reports it; the user may try again or cancel.
            VX_LOG_ERROR("The result cannot be rendered: %s", image.error().localizedDescription().c_str());
            if (done) done(image.error());
            return;
        }
        writeResult(*image, done, true);
    });
}

void VXPluginSession::cancelPlugin() { finish(Ending::Cancelled); }

void VXPluginSession::cancelWithoutResult(const std::string& reason) {
    if (hasEnded()) return;
    VX_LOG_ERROR("No result for the host: %s", reason.c_str());
    finish(Ending::Cancelled);
}

bool VXPluginSession::asksForNoWindow() const {
    return manager_.isPluginMode() && manager_.pluginOwner() == 0 && manager_.isHideWindow();
}

void VXPluginSession::endIfNeeded() { finish(Ending::Cancelled); }

bool VXPluginSession::runHiddenIfAsked(const std::shared_ptr<VXDocument>& document) {
    if (!asksForNoWindow() || !document) return false;
    if (!manager_.presetName()) {
        VX_LOG_ERROR("Error: Preset name does not specified.");
        return false;
    }
    if (!manager_.presetID()) {
        VX_LOG_ERROR("Error: Preset id does not specified.");
        return false;
    }
    auto preset = VXPresetManager::sharedManager().presetWithName(*manager_.presetName(), *manager_.presetID());
    if (!preset) {
        VX_LOG_ERROR("Error: Could not find preset with name %s.", manager_.presetName()->c_str());
        return false;
    }
    auto controller = document->layerController();
    if (controller->layers().size() != 1) {
        VX_LOG_ERROR("Error: number of layers at this state should be 1.");
        return false;
    }
    VXLayerCoordinator::applyPreset(preset, controller->layers().front());
    std::weak_ptr<VXDocument> weak = document;
    document->load([this, weak, preset](std::shared_ptr<VXImage> image) {
        auto document = weak.lock();
        if (!image || !document) {
            // Named as the roads name a photo that cannot be opened, with the decoder's reason.
            std::string reason = manager_.imagePath() ? *manager_.imagePath() + " cannot be opened"
                                                      : std::string("the photograph cannot be loaded");
            if (document && document->loadError()) reason += ": " + document->loadError()->localizedDescription();
            cancelWithoutResult(reason);
            return;
        }
        // The identifier names one group's preset; the photograph gets the
        // preset of that name for its kind, as a batch run given the name
        // does: the RAW group's for a camera RAW file, the standard one for
        // any other. A RAW photograph's bottom layer also gave way to the RAW
        // layer that develops it, which knows nothing of the preset given to
        // the layer made before.
        auto named = VXPresetManager::sharedManager().presetWithNameForImage(preset->name(), *image);
        if (!named) named = preset;
        if (named != preset || VXPresetManager::isRawPhoto(*image))
            VXLayerCoordinator::applyPreset(named, document->layerController()->layers().front());
        renderer_(document, [this](vx::Result<ExportImage> result) {
            if (!result) {
                cancelWithoutResult("the result cannot be rendered: " + result.error().localizedDescription());
                return;
            }
            writeResult(*result, {}, false);
        });
    });
    return true;
}
