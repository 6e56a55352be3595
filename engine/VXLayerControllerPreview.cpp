// The side images of the layer-stack controller: preset thumbnails (a private
// copy of the active layer on the preset-preview queue), canvas tiles and the
// before image.

#include "engine/VXLayerController.h"

#include "engine/CamData.h"
#include "engine/VXCropDescription.h"
#include "engine/VXEVWBFilter.h"
#include "engine/VXEffect.h"
#include "engine/VXImage.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "engine/VXWhiteBalanceEffectInterface.h"
#include "platform/FaceDetector.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

// --- Preset-preview layer ---

void VXLayerController::resetPreviewCache() {
    // Waiting on the preview queue puts the drop between thumbnail jobs, so a job that is already
    // rendering keeps its layer to the end and the next one starts without it.
    previewGenerationQueue()->sync([this] { dropPresetPreviewLayer(); });
}

// Returns the largest rectangle with the thumbnail's proportions that fits the source, centred or
// moved towards the face. A 4000x3000 source and a 100x100 thumbnail give s = 30 and a 3000x3000
// rectangle at (500, 0). The thumbnail's sides must be above zero, which
// preparePresetPreviewCopies checks.
vx::Rect VXLayerController::presetPreviewRect(vx::Size source, vx::Size thumbnail, vx::Point facePoint) {
    const double W = source.width;
    const double H = source.height;
    const double s = std::min(W / thumbnail.width, H / thumbnail.height);
    const double w = std::round(thumbnail.width * s);
    const double h = std::round(s * thumbnail.height);
    double x = std::round((W - w) * 0.5);
    double y = std::round((H - h) * 0.5);
    // A point of (0, 0) means no face and leaves the rectangle centred.
    if (facePoint.x != 0 || facePoint.y != 0) {
        // The face point is relative to the source, so 0.5 means no shift. In the example above, a
        // face at x = 0.9 adds 1600 to 500; 2100 + 3000 passes the right edge by 1100, and x ends
        // at 1000.
        x += std::round((facePoint.x - 0.5) * (W - 1));
        y += std::round((facePoint.y - 0.5) * (H - 1));
        if (x < 0)
            x = 0;
        else if (x + w > W)
            x -= x + w - W;
        if (y < 0)
            y = 0;
        else if (y + h > H)
            y -= y + h - H;
    }
    return vx::Rect(x, y, w, h);
}

// Carries the layer settings from the main thread to the preview queue. The index is the layer's
// place in the full stack: disabled layers are skipped, so the position in the vector can differ
// from it.
struct VXLayerController::PresetPreviewCopies {
    struct Copy {
        std::shared_ptr<VXLayer> layer;
        std::int64_t index;
    };
    std::vector<Copy> copies;
    std::shared_ptr<VXImage> source;
    vx::Size thumbnailSize;
    std::uint64_t generation = 0;
};

void VXLayerController::dropPresetPreviewLayer() {
    // The new generation makes copies prepared earlier stale, including those held by jobs still
    // in the queue; these compare the number before they cut and before they store.
    ++presetPreviewGeneration_;
    presetPreviewLayer_.store(nullptr);
    // Main thread only: the pending copies belong to the main thread.
    if (vx::isMainThread()) pendingPresetPreview_.reset();
}

// Makes the layer on the calling thread if none is stored. A failed build is not stored, so the
// next call tries again.
std::shared_ptr<VXLayer> VXLayerController::presetPreviewLayer() {
    if (auto cached = presetPreviewLayer_.load()) return cached;
    auto made = buildPresetPreviewLayer();
    if (made) presetPreviewLayer_.store(made);
    return made;
}

std::shared_ptr<VXLayer> VXLayerController::buildPresetPreviewLayer() {
    auto copies = preparePresetPreviewCopies();
    return copies ? cutPresetPreviewLayer(*copies) : nullptr;
}

std::shared_ptr<VXLayerController::PresetPreviewCopies> VXLayerController::preparePresetPreviewCopies() {
    const LayerList& stack = layers();
    auto active = VXLayerCoordinator::activeLayer();
    const std::int64_t a = active ? indexOfLayer(active.get()) : -1;
    auto source = sourceImage();
    const vx::Size thumbnailSize = presetPreviewSize();
    // With no active layer, no source or an empty thumbnail size there is nothing to cut, and
    // callers get null.
    if (a < 0 || !source || thumbnailSize.width <= 0 || thumbnailSize.height <= 0) return nullptr;
    if (!stack[std::size_t(a)]->enabled()) return nullptr;

    // The private copies take their settings here, on the main thread where
    // the setters belong; none of them registers an undo step.
    auto prepared = std::make_shared<PresetPreviewCopies>();
    prepared->source = source;
    prepared->thumbnailSize = thumbnailSize;
    prepared->generation = presetPreviewGeneration_.load();
    // Layers above the active one are left out, as a preset thumbnail shows the stack only up to
    // the layer being edited. With layer 1 disabled and layer 2 active, the copies have the
    // indices 0 and 2.
    for (std::int64_t k = 0; k <= a; ++k) {
        const auto& original = stack[std::size_t(k)];
        if (!original->enabled()) continue;
        VXLayer::GroupList groups;
        for (const auto& group : original->groups()) groups.push_back(group->copyWithZone());
        auto copy = VXLayer::initWithGroups(std::move(groups));
        copy->initUseOriginalSource(original->useOriginalSource());
        copy->setBlendMode(original->blendMode(), false);
        copy->setOpacity(original->opacity(), false);
        copy->configureWithSize(source->size());
        prepared->copies.push_back({copy, k});
    }
    return prepared;
}

// Goes through the copies from the bottom up, rendering each lower one into the image the next one
// builds on. The last copy is only given its inputs and returned, so that each preset can be
// rendered on it later without repeating the layers below.
std::shared_ptr<VXLayer> VXLayerController::cutPresetPreviewLayer(const PresetPreviewCopies& prepared) {
    const auto& copies = prepared.copies;
    const auto& source = prepared.source;
    const vx::Size thumbnailSize = prepared.thumbnailSize;
    // The cut converts the source between its modes in place: it belongs on
    // the queue that renders from the source.
    std::shared_ptr<VXLayer> result;
    runSynchronouslyOnImageProcessingQueue([&] {
        const vx::Rect rect = presetPreviewRect(source->size(), thumbnailSize, preferedFacePoint());
        // The source must be loaded before the cut reads its pixels.
        imageLoadQueue()->sync([&] { source->load(); });
        auto cut = source->VXImageFromRectConstrainedToSizeHighQuality(rect, thumbnailSize, true);
        if (!cut) return;
        cut->convertToExportMode();
        // Taken once from the cut, because both the bottom layer and the layers that use the
        // original source need the record of the untouched pixels.
        const CamData cutRecord = cut->camData();
        std::shared_ptr<VXImage> running = cut;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const auto& layer = copies[i].layer;
            const bool bottom = copies[i].index == 0;
            std::shared_ptr<VXImage> input;
            std::shared_ptr<VXImage> blend = running;
            CamData record = cutRecord;
            if (bottom) {
                input = cut;
                // White balance is applied in place, and at this point the running image is the
                // cut itself. Without a copy, the bottom layer's input and later layers that use
                // the original source would change too.
                blend = running->copyWithZone();
                if (VXIsRawCamData(cutRecord))
                    whiteBalanceInPlace(*blend, cutRecord.default_temperature, cutRecord.default_green);
            } else if (layer->useOriginalSource()) {
                input = cut;
            } else {
                input = running;
                // The running image has already passed through the layers below, so it gets the
                // neutral record instead of the one from the cut.
                record = VXNeutralCamData();
            }
            layer->prepareForCamData(record);
            // The full source size and the rectangle go along with the small images, giving the
            // layer the place of the cut in the whole photograph.
            layer->setInputImage(input, blend, source->size(), rect);
            if (i + 1 < copies.size()) {
                layer->setCachePolicy(VXLayer::kRenderWithoutCachesOnce);
                std::shared_ptr<VXImage> out;
                layer->getOutputImage(out, nullptr);
                // If a lower layer gives no output, the image from below it carries on to the next
                // layer.
                if (out) running = std::move(out);
            } else {
                layer->setCachePolicy(VXLayer::kRenderWithoutCaches);
                result = layer;
            }
        }
    });
    return result;
}

void VXLayerController::getThumbnailPreviewForPreset(std::shared_ptr<VXPreset> preset, ThumbnailCallback callback) {
    // The preset-preview layer is made on the preset-preview queue, so the
    // main thread never waits for the cut of a large photograph: only the
    // copies of the layers' settings are taken here, once until it is made.
    auto built = presetPreviewLayer_.load();
    std::shared_ptr<PresetPreviewCopies> prepared;
    if (built) {
        pendingPresetPreview_.reset();
    } else {
        // Requests made before the first cut share one set of copies: ten thumbnails asked for in
        // a row copy the settings once. A changed generation, or an earlier attempt that returned
        // null, makes a new set.
        if (!pendingPresetPreview_ || pendingPresetPreview_->generation != presetPreviewGeneration_.load())
            pendingPresetPreview_ = preparePresetPreviewCopies();
        prepared = pendingPresetPreview_;
    }
    // The strong reference keeps the controller alive until the callback has run; the controller
    // must itself be owned by a shared pointer.
    auto self = shared_from_this();
    previewGenerationQueue()->async([self, built, prepared, preset, callback = std::move(callback)] {
        // Looked up again on the queue, since an earlier job may have made the layer after this
        // request was queued.
        auto layer = built ? built : self->presetPreviewLayer_.load();
        // Copies of an older generation are not cut; the callback then receives a null image.
        if (!layer && prepared && prepared->generation == self->presetPreviewGeneration_.load()) {
            layer = self->cutPresetPreviewLayer(*prepared);
            // Kept only when nothing has dropped it meanwhile.
            std::shared_ptr<VXLayer> none;
            if (layer && prepared->generation == self->presetPreviewGeneration_.load())
                self->presetPreviewLayer_.compare_exchange_strong(none, layer);
        }
        std::shared_ptr<VXImage> image;
        if (layer && preset) {
            auto values = preset->parameters();
            // All thumbnails share this layer, so each parameter a preset can hold is either set
            // from the preset or reset. Otherwise a value from the previous preset would show in
            // this thumbnail. For the same reason these jobs must run one after another.
            for (const auto& group : layer->groups()) {
                auto found = values->find(group->identifier());
                const auto* groupValues = found != values->end() ? &found->second : nullptr;
                for (const auto& parameter : group->parameters()) {
                    // Parameters that a preset can't hold keep the value copied from the user's
                    // layer.
                    if (!parameter->canBeAddedToPreset()) continue;
                    if (groupValues) {
                        auto stored = groupValues->find(parameter->identifier());
                        if (stored != groupValues->end()) {
                            group->applyPresetParameter(stored->second, parameter, false);
                            continue;
                        }
                    }
                    parameter->resetNoUndo();
                }
                // Groups the user has switched off are turned on here, or the preset's values in
                // them would not show.
                group->setEnabled(true, false);
            }
            // In the working space's encoding, as the main preview and an export are.
            layer->getOutputImage(image, nullptr);
        }
        // The callback runs on the main queue, also when the layer, the preset or the image is
        // missing.
        vx::DispatchQueue::main()->async([self, image, callback] {
            if (callback) callback(image, nullptr);
        });
    });
}

// --- Faces ---

void VXLayerController::setFaceDetector(std::shared_ptr<vx::FaceDetector> detector) {
    faceDetector_.store(std::move(detector));
    // The kept answers came from the previous detector and would otherwise still be found by
    // findFaces.
    faceAnswers_.store(std::make_shared<const std::vector<FaceAnswer>>());
}

namespace {

// Answers kept per controller: the crops a user goes back and forth between.
constexpr std::size_t kKeptFaceAnswers = 8;

// Returns the centre of the first face as a fraction of the thumbnail, or (0, 0) for none. In a
// 200x100 thumbnail, a 40x40 face at (120, 20) gives (0.7, 0.4). The pixel data must not be null;
// findFaces checks this.
vx::Point facePointOfThumbnail(const VXImage& thumbnail, vx::FaceDetector& detector) {
    const std::size_t w = thumbnail.imageWidth();
    const std::size_t h = thumbnail.imageHeight();
    // Alpha, red, green, blue → red, green, blue, alpha.
    std::vector<float> rgba(w * h * 4);
    const float* argb = thumbnail.data();
    for (std::size_t i = 0; i < w * h; ++i) {
        rgba[4 * i] = argb[4 * i + 1];
        rgba[4 * i + 1] = argb[4 * i + 2];
        rgba[4 * i + 2] = argb[4 * i + 3];
        rgba[4 * i + 3] = argb[4 * i];
    }
    const auto faces = detector.detectFaces(rgba.data(), w, h);
    if (faces.empty()) return {};
    const vx::Rect& face = faces.front();
    return vx::Point((face.origin.x + face.size.width * 0.5) / double(w),
                     (face.origin.y + face.size.height * 0.5) / double(h));
}

}  // namespace

// Sets the face point that cutPresetPreviewLayer reads, from a kept answer or from a detection on
// its own queue.
void VXLayerController::findFaces() {
    // Raised before any early return, so that a detection still under way for the previous
    // thumbnail can no longer set its point.
    const std::uint64_t request = ++faceRequest_;
    // Until an answer arrives, thumbnails are centred instead of following the face of the
    // previous picture.
    preferedFacePoint_.store(std::make_shared<const vx::Point>());
    auto thumbnail = thumbnail_.load();
    auto image = image_.load();
    if (!findsFaces_.load() || !thumbnail || !thumbnail->data() || !image) return;
    auto description = cropDescription_.load();
    const vx::Rect cropRect = description ? description->cropRect() : vx::Rect();
    const double rotation = description ? description->rotation() : 0;

    auto sameThumbnail = [image, cropRect, rotation](const FaceAnswer& answer) {
        // A weak pointer to a released photograph locks to null and the image here is not null, so
        // a new photograph at the same address can't match an old answer.
        return answer.image.lock() == image && answer.cropRect == cropRect && answer.rotation == rotation;
    };
    const auto known = faceAnswers_.load();
    if (auto found = std::find_if(known->begin(), known->end(), sameThumbnail); found != known->end()) {
        preferedFacePoint_.store(std::make_shared<const vx::Point>(found->point));
        return;
    }

    auto detector = faceDetector_.load();
    if (!detector) detector = vx::FaceDetector::defaultDetector();
    // A queued detection does not keep the controller alive; if it has gone by then, the job ends
    // without detecting.
    std::weak_ptr<VXLayerController> weakSelf = weak_from_this();
    faceDetectionQueue()->async([weakSelf, request, thumbnail, image, cropRect, rotation, detector] {
        auto self = weakSelf.lock();
        // A newer photograph or crop has been set meanwhile: this thumbnail is no longer shown.
        if (!self || self->faceRequest_.load() != request) return;
        const vx::Point point = facePointOfThumbnail(*thumbnail, *detector);

        // The stored vector is not changed after it is published: a changed copy replaces it, so a
        // search running in findFaces keeps a stable list.
        auto answers = std::make_shared<std::vector<FaceAnswer>>(*self->faceAnswers_.load());
        std::erase_if(*answers, [](const FaceAnswer& a) { return a.image.expired(); });
        answers->push_back({image, cropRect, rotation, point});
        // New answers go to the end, so a ninth one pushes out the oldest.
        if (answers->size() > kKeptFaceAnswers) answers->erase(answers->begin());
        self->faceAnswers_.store(std::move(answers));
        // Checked again because the request may have changed during detection. The answer is kept
        // for a return to that crop, but the current face point stays as it is.
        if (self->faceRequest_.load() != request) return;
        self->preferedFacePoint_.store(std::make_shared<const vx::Point>(point));
        // Thumbnails built before the answer were centred.
        if (point != vx::Point()) self->resetPreviewCache();
    });
}

// --- Tiles and the before image ---

std::shared_ptr<VXImage> VXLayerController::previewTileForRect(vx::Rect rect, vx::Size fitToSize, bool originalSource) {
    auto source = originalSource ? image() : sourceImage();
    if (!source) return nullptr;
    imageLoadQueue()->sync([&] { source->load(); });
    std::shared_ptr<VXImage> tile;
    runSynchronouslyOnImageProcessingQueue([&] {
        tile = source->VXImageFromRectConstrainedToSizeHighQuality(rect, fitToSize, true);
        if (!tile) return;
        const CamData record = tile->camData();
        // A raw tile gets its record's default white balance, the same treatment as the bottom
        // layer's blend image in the preset cut.
        if (VXIsRawCamData(record)) whiteBalanceInPlace(*tile, record.default_temperature, record.default_green);
    });
    return tile;
}

std::shared_ptr<VXImage> VXLayerController::originalCutImageGrayscaled(bool) {
    std::shared_ptr<VXImage> copy;
    runSynchronouslyOnImageProcessingQueue([&] {
        auto cut = cutImage_.load();
        if (!cut) return;
        // The stored cut is shared, so the white balance below works on a copy.
        copy = cut->copyWithZone();
        const CamData record = copy->camData();
        if (!VXIsRawCamData(record)) return;
        // The defaults are starting values: actualTemperature replaces only those the first layer
        // provides.
        float temperature = record.default_temperature;
        float tint = record.default_green;
        actualTemperature(temperature, tint);
        whiteBalanceInPlace(*copy, temperature, tint);
    });
    return copy;
}

// The callback runs on the image-processing queue, not on the main thread. The call inside it asks
// for that same queue synchronously, so runSynchronouslyOnImageProcessingQueue has to cope with
// being on it already.
void VXLayerController::takeOriginalCutGrayscaled(bool grayscaled, CutCallback done) {
    if (!done) return;
    auto self = shared_from_this();
    imageProcessingQueue()->async(
        [self, grayscaled, done = std::move(done)] { done(self->originalCutImageGrayscaled(grayscaled)); });
}

// Replaces the two values with those of the bottom layer's white balance. That effect must come
// first in an enabled first group; otherwise both arguments stay as the caller set them.
void VXLayerController::actualTemperature(float& temperature, float& tint) {
    if (layers_.empty() || layers_.front()->groups().empty()) return;
    const auto& group = layers_.front()->groups().front();
    if (!group->enabled() || group->effects().empty()) return;
    auto* whiteBalance = dynamic_cast<VXWhiteBalanceEffectInterface*>(group->effects().front().get());
    if (!whiteBalance) return;
    if (auto kelvin = whiteBalance->getRealTemperatureParameter()) temperature = kelvin->value();
    if (auto tintParameter = whiteBalance->getRealTintParameter()) {
        // Maps a tint of -100 to 100 onto 0 to 1, then onto a falling line in two parts that meet
        // at 1 for a tint of 0. A tint of -100 gives 2.5, 50 gives u = 0.75 and 0.6, and 100 gives
        // 0.2.
        const float u = (tintParameter->value() + 100.f) * 0.005f;
        tint = u <= 0.5f ? 2.5f - 3.f * u : 1.f - 1.6f * (u - 0.5f);
    }
}
