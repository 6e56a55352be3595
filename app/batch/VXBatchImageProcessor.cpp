#include "app/batch/VXBatchImageProcessor.h"

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXOutputRenderer.h"
#include "engine/VXPreset.h"
#include "platform/UndoManager.h"

#include <algorithm>

const char kVXBatchSettingsPathAutoNoiseReduction[] = "autoNoiseReduction";
const char kVXBatchSettingsNoiseReductionPresetName[] = "noiseReductionPresetName";

namespace {

constexpr const char* kBatchErrorDomain = "com.veltrix.corvane";

vx::Error batchError(const std::string& text) { return vx::Error(kBatchErrorDomain, -1, text); }

}  // namespace

VXBatchImageProcessor::VXBatchImageProcessor() { VXEffectCatalogue::registerClasses(); }

VXExportColorSpace VXBatchImageProcessor::colorSpaceTypeForRequest(std::int64_t requested) {
    return std::uint64_t(requested) <= 2 ? VXExportColorSpace(std::int32_t(requested) + 1)
                                         : VXExportColorSpace::Working;
}

vx::Rect VXBatchImageProcessor::regionForRequest(vx::Size imageSize, vx::Size wanted, bool isThumbnail) {
    if (!isThumbnail) return vx::Rect(0, 0, imageSize.width, imageSize.height);
    const double w = std::min(wanted.width, imageSize.width);
    const double h = std::min(wanted.height, imageSize.height);
    return vx::Rect((imageSize.width - w) * 0.5, (imageSize.height - h) * 0.5, w, h);
}

bool VXBatchImageProcessor::isAutomaticForSettings(const vx::Dictionary& settings) {
    const vx::Value* automatic = settings.find(kVXBatchSettingsPathAutoNoiseReduction);
    return automatic && automatic->toBool();
}

std::string VXBatchImageProcessor::presetNameForSettings(const vx::Dictionary& settings) {
    if (isAutomaticForSettings(settings)) return {};
    const vx::Value* name = settings.find(kVXBatchSettingsNoiseReductionPresetName);
    return name && name->string() ? *name->string() : std::string();
}

bool VXBatchImageProcessor::isRawTypeIdentifier(const std::string& typeIdentifier) {
    return typeIdentifier.find("raw") != std::string::npos;
}

vx::Result<VXBatchImageProcessor::Result> VXBatchImageProcessor::process(const Request& request) const {
    const VXExportColorSpace colorSpace = colorSpaceTypeForRequest(request.colorSpaceType);

    vx::Size wanted = request.imageSize;
    vx::Error loadError;
    std::shared_ptr<VXImage> loaded;
    if (request.isThumbnail) {
        wanted = vx::Size(wanted.width * backingScaleFactor_, wanted.height * backingScaleFactor_);
        loaded = VXImage::thumbImageWithURL(request.imageUrl, wanted, &loadError);
    } else {
        loaded = VXImage::imageWithURL(request.imageUrl, &loadError);
    }
    // An unreadable file gives no image; the caller names the file.
    if (!loaded || !loaded->data())
        return loadError.localizedDescription().empty() ? batchError("The image cannot be read.") : loadError;
    if (!request.isThumbnail && !(wanted.width > 0 && wanted.height > 0)) wanted = loaded->size();

    Result result;
    // The same answer that made the stack's layer a RAW one: a RAW file's type is empty.
    result.isRaw = VXPresetManager::isRawPhoto(*loaded);
    std::shared_ptr<VXImage> rendered = loaded;
    if (request.shouldProcess) {
        result.presetName = presetNameForSettings(request.imageProcessingSettings);
        // Lives only for the render.
        auto controller = VXLayerController::create();
        controller->setShouldPostNotifications(false);
        // Faces only centre preset thumbnails, which a batch never makes.
        controller->setFindsFaces(false);
        controller->setImage(loaded);
        std::shared_ptr<VXPreset> preset;
        if (!result.presetName.empty()) {
            // A name that no longer exists keeps the new layer's defaults.
            preset = VXPresetManager::sharedManager().presetWithNameForImage(result.presetName, *loaded);
            if (!preset) result.presetName.clear();
        } else if (isAutomaticForSettings(request.imageProcessingSettings)) {
            // A new layer reduces no noise at all; automatic noise reduction
            // takes the preset the editor proposes for this photo's ISO speed.
            preset = VXPresetManager::sharedManager().defaultPresetForImage(*loaded);
            if (preset) result.presetName = preset->name();
        }
        if (preset) {
            auto parameters = preset->parameters();
            // The stack is thrown away after the render: its changes are
            // no undo steps of whatever document is open.
            vx::UndoManager* undo = vx::currentUndoManager();
            if (undo) undo->disableUndoRegistration();
            controller->layers().front()->activateParameters(parameters.get());
            if (undo) undo->enableUndoRegistration();
        }
        vx::Error renderError;
        if (!controller->getFullsizeOutputImage(rendered, &renderError)) return renderError;
    }

    const vx::Rect region = regionForRequest(rendered->size(), wanted, request.isThumbnail);
    result.properties = loaded->imageProperties() ? std::make_shared<const vx::Dictionary>(*loaded->imageProperties())
                                                  : std::make_shared<const vx::Dictionary>();
    const std::int64_t sourceDepth = loaded->exportDepth();
    const VXExportColorSpace sourceColorSpace = loaded->colorSpaceType();
    // The source and the stack's caches go before the copies are made; the
    // render is then this function's alone, and a whole-image cut takes its pixels over.
    loaded.reset();
    VXOutputRenderer::Request output;
    output.depth = exportDepth_ > 0 ? VXOutputRenderer::DepthRule::fixed(exportDepth_)
                                    : VXOutputRenderer::DepthRule::sourceDepthAtMost(maximumExportDepth_);
    output.colorSpace = colorSpace;
    output.region = region;
    output.size = wanted;
    auto bitmap = VXOutputRenderer::bitmapForOutput(std::move(rendered), sourceDepth, sourceColorSpace, output);
    if (!bitmap) return bitmap.error();
    result.image = std::move(*bitmap);
    return result;
}
