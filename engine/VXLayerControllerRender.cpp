// The road from the layer stack to pixels: the process rectangle and its cut,
// preview requests, the preview render with its overlays, the full-size
// render, and the road by which a change becomes a redisplay request.

#include "engine/VXLayerController.h"

#include "engine/CamData.h"
#include "engine/VXEVWBFilter.h"
#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "engine/VXParameter.h"
#include "engine/VXProgress.h"
#include "engine/VXSliderInterface.h"
#include "platform/BufferPool.h"
#include "platform/Log.h"
#include "platform/ProgressCounters.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kClipLimits[2] = {0.01f, 0.99f};

// Ends background progress however the render leaves.
struct BackgroundProgress {
    explicit BackgroundProgress(std::int64_t work) {
        VXProgressReset();
        VXProgressSetMax(work);
        VXProgress::beginBackgroundProgress();
    }
    ~BackgroundProgress() { VXProgress::endBackgroundProgress(); }
    BackgroundProgress(const BackgroundProgress&) = delete;
    BackgroundProgress& operator=(const BackgroundProgress&) = delete;
};

vx::Error renderError(VXLayerController::ErrorCode code, const std::string& why) {
    return vx::Error("VXLayerController", int(code), why);
}

// Whether the layer's next render reads the image it blends over: the final
// effect mixes towards it and the flat-area filter may take it as its
// reference. The same questions the layer asks before running an effect.
bool readsBlendImage(VXLayer& layer, const CamData& record) {
    for (const auto& group : layer.groups()) {
        if (!group->needsProcessingForData(record)) continue;
        for (const auto& e : group->effects()) {
            if (e->bypassOnDefaultParametersForCamData(record) && !e->hasChangedValues()) continue;
            // An effect of a class nobody registered may read anything.
            const std::string name = VXEngineClasses::classNameOf(typeid(*e));
            if (name.empty() || name == "VXFinalEffect" || name == "VXHMSFilterEffect") return true;
        }
    }
    return false;
}

}  // namespace

// A first layer blends over the photograph itself, white-balanced as shot
// when it is a RAW file. The render only reads it, so a standard photograph
// is handed over as it is, and a RAW one is copied only for a chain that reads it.
std::shared_ptr<VXImage> VXLayerController::firstLayerBlend(VXLayer& layer, const std::shared_ptr<VXImage>& below,
                                                            const CamData& record) {
    if (!below || !VXIsRawCamData(record)) return below;
    if (!readsBlendImage(layer, record)) return nullptr;
    auto blend = below->copyWithZone();
    if (blend) whiteBalanceInPlace(*blend, record.default_temperature, record.default_green);
    return blend;
}

vx::DispatchQueuePtr VXLayerController::imageLoadQueue() {
    auto queue = imageLoadQueue_.load();
    if (queue) return queue;
    auto made = vx::DispatchQueue::serial("ilq");
    // Two first uses at once keep the one stored first.
    if (imageLoadQueue_.compare_exchange_strong(queue, made)) return made;
    return queue;
}

void VXLayerController::whiteBalanceInPlace(VXImage& image, float temperature, float tint) {
    evFilter()->filterRawImage(image, image, temperature, tint, 1.0f);
}

// --- Process rectangle ---

void VXLayerController::setProcessRect(vx::Rect rect, vx::Size fitToSize) {
    auto self = shared_from_this();
    imageProcessingQueue()->async([self, rect, fitToSize] { self->cutProcessRectOnQueue(rect, fitToSize); });
}

void VXLayerController::cutProcessRectOnQueue(vx::Rect rect, vx::Size fitToSize) {
    cropRect_.store(std::make_shared<const vx::Rect>(rect));
    fitSize_.store(std::make_shared<const vx::Size>(fitToSize));
    auto source = sourceImage_.load();
    if (rect == vx::Rect() || !source) {
        cutImage_.store(nullptr);
    } else {
        imageLoadQueue()->sync([&] { source->load(); });
        cutImage_.store(source->VXImageFromRectConstrainedToSizeHighQuality(rect, fitToSize, true));
    }
    for (const auto& layer : layers_) layer->resetCache();
}

// --- Preview requests ---

void VXLayerController::getOutputImages(PreviewCallback callback) {
    if (queuedCallbacks_.size() >= kMaxWaitingRequests) queuedCallbacks_.pop_front();
    queuedCallbacks_.push_back(std::make_shared<PreviewCallback>(std::move(callback)));
    executeNextRequest();
}

void VXLayerController::executeNextRequest() {
    if (executingCallback_ || queuedCallbacks_.empty()) return;
    executingCallback_ = std::move(queuedCallbacks_.front());
    queuedCallbacks_.pop_front();

    if (!sourceImage()) {
        auto callback = std::exchange(executingCallback_, nullptr);
        if (*callback) (*callback)(nullptr, nullptr);
        executeNextRequest();
        return;
    }

    auto self = shared_from_this();
    imageProcessingQueue()->async([self] {
        std::shared_ptr<VXImage> image;
        std::shared_ptr<VXImage> thumbnail;
        self->getOutputImage(image, thumbnail);
        vx::DispatchQueue::main()->async([self, image, thumbnail] {
            if (auto callback = std::exchange(self->executingCallback_, nullptr)) {
                if (self->shouldPostNotifications()) {
                    vx::Notification n;
                    n.name = VXLayerControllerDidGenerateImagesNotification;
                    n.object = self.get();
                    if (image) n.objects[VXLayerControllerImageKey] = image;
                    if (thumbnail) n.objects[VXLayerControllerThumbnailKey] = thumbnail;
                    vx::NotificationCenter::defaultCenter().post(n);
                }
                if (*callback) (*callback)(image, thumbnail);
            }
            self->executeNextRequest();
        });
    });
}

// --- The preview render ---

void VXLayerController::getOutputImage(std::shared_ptr<VXImage>& image, std::shared_ptr<VXImage>& thumbnail) {
    auto active = VXLayerCoordinator::activeLayer();
    auto cut = cutImage_.load();
    const std::int64_t a = active ? indexOfLayer(active.get()) : -1;
    if (a < 0 || !cut) return;
    const LayerList& stack = layers_;
    auto source = sourceImage_.load();
    const vx::Size originalSize = source ? source->size() : cut->size();
    const vx::Rect processRect = cropRect();

    std::int64_t work = 0;
    for (const auto& layer : stack) {
        if (!layer->enabled()) continue;
        layer->prepareForProcess();
        work += layer->estimatedWorkForImage(cut);
    }
    std::shared_ptr<VXImage> running;
    std::shared_ptr<VXImage> runningThumbnail;
    {
        BackgroundProgress progress(work);

        // The highest layer up to the active one whose cache still answers.
        std::int64_t f = -1;
        for (std::int64_t i = std::min<std::int64_t>(std::int64_t(stack.size()) - 1, a); i >= 0; --i) {
            const auto& layer = stack[std::size_t(i)];
            if (!layer->enabled()) continue;
            std::shared_ptr<VXImage> out;
            std::shared_ptr<VXImage> outThumbnail;
            layer->getOutputImage(out, &outThumbnail);
            if (out) {
                f = i;
                running = std::move(out);
                runningThumbnail = std::move(outThumbnail);
                break;
            }
        }
        if (f < 0) {
            running = cut;
            runningThumbnail = thumbnail_.load();
        }

        const CamData cutRecord = cut->camData();
        for (std::int64_t h = f + 1; h <= a; ++h) {
            const auto& layer = stack[std::size_t(h)];
            if (!layer->enabled()) continue;
            layer->prepareForProcess();
            std::shared_ptr<VXImage> input;
            std::shared_ptr<VXImage> thumbnailInput;
            std::shared_ptr<VXImage> blend = running;
            std::shared_ptr<VXImage> blendThumbnail = runningThumbnail;
            CamData record = cutRecord;
            if (h == 0) {
                input = cut;
                thumbnailInput = thumbnail_.load();
            } else if (layer->useOriginalSource()) {
                input = cut;
                thumbnailInput = thumbnail_.load();
            } else {
                input = running;
                thumbnailInput = runningThumbnail;
                record = VXNeutralCamData();
            }
            layer->prepareForCamData(record);
            if (h == 0) {
                blend = firstLayerBlend(*layer, running, cutRecord);
                blendThumbnail = firstLayerBlend(*layer, runningThumbnail, cutRecord);
            }
            layer->setInputImage(input, blend, originalSize, processRect);
            layer->setThumbnail(thumbnailInput, blendThumbnail);
            layer->getOutputImage(blend, &blendThumbnail);
            running = std::move(blend);
            runningThumbnail = std::move(blendThumbnail);
        }
    }
    if (!running) return;
    // The overlays draw in place: never into the cut or the thumbnail the
    // controller keeps (with every layer up to the active one switched off,
    // the running image is the cut itself).
    if (running == cut) running = cut->copyWithZone();
    if (runningThumbnail && runningThumbnail == thumbnail_.load()) runningThumbnail = runningThumbnail->copyWithZone();
    // A camera RAW photograph comes out of its RAW layer in the working
    // space's own encoding, which the canvas shows as it is and an export
    // writes as it is: no further encoding here.
    addOverlays(running, active);
    image = std::move(running);
    thumbnail = std::move(runningThumbnail);
}

void VXLayerController::addOverlays(std::shared_ptr<VXImage>& image, const std::shared_ptr<VXLayer>& active) {
    auto colors = intensityZoneColors();
    if (!colors->empty()) VXShowMaskEffect::showIntensityLevels(*image, *visibleIntensityZones(), *colors);

    if (active && showMask()) {
        if (auto mask = active->currentMask()) {
            auto source = sourceImage_.load();
            const vx::Size originalSize = source ? source->size() : vx::Size();
            auto description = cropDescription_.load();
            VXShowMaskEffect::showMask(*mask, *image, originalSize, cropRect(), description.get());
        }
    }

    const VXAlternateView kind = alternateEffect();
    if (isModifying() && kind != VXAlternateView::None && showAlternateMode()) {
        auto effect = lastChangedEffect();
        if (effect && effect->alternateEffect() == VXAlternateView::EffectImage) {
            if (auto alternate = effect->alternateImage()) image = alternate->copyWithZone();
        } else {
            VXShowMaskEffect::showClippedValuesClipLimit(
                *image, kind == VXAlternateView::HighlightClipping ? kClipLimits[1] : kClipLimits[0]);
        }
    } else {
        VXShowMaskEffect::showClippedValuesShowHighlightsShadows(*image, showHighlightsClipping(),
                                                                 showShadowsClipping());
    }
}

// --- The full-size render ---

bool VXLayerController::getFullsizeOutputImage(std::shared_ptr<VXImage>& image, vx::Error* error) {
    std::shared_ptr<VXImage> result;
    bool hadSource = false;
    runSynchronouslyOnImageProcessingQueue([&] {
        hadSource = sourceImage_.load() != nullptr;
        // Its buffers are the photograph's size: kept, they would only raise the peak.
        vx::BufferPool::Suspension fullSize(vx::BufferPool::shared());
        if (hadSource) renderFullSizeOnQueue(result);
    });
    if (!result) {
        // Callers export or hand the result back: an empty answer must not pass for a photograph.
        if (error)
            *error = hadSource ? renderError(ErrorCode::NoImageRendered, "The full-size render produced no image")
                               : renderError(ErrorCode::NoPhotograph, "There is no photograph to render");
        VX_LOG_ERROR("Full-size render: %s", hadSource ? "no image produced" : "no photograph");
        return false;
    }
    image = std::move(result);
    return true;
}

void VXLayerController::getFullsizeOutput(FullsizeCallback callback) {
    if (!callback) return;
    auto self = shared_from_this();
    imageProcessingQueue()->async([self, callback = std::move(callback)] {
        std::shared_ptr<VXImage> image;
        self->getFullsizeOutputImage(image, nullptr);
        callback(image);
    });
}

void VXLayerController::renderFullSizeOnQueue(std::shared_ptr<VXImage>& result) {
    auto source = sourceImage_.load();
    auto original = image_.load();
    cutImage_.store(nullptr);
    for (const auto& layer : layers_) layer->resetCache();
    source->convertToExportMode();

    std::int64_t work = 0;
    for (const auto& layer : layers_) {
        if (!layer->enabled()) continue;
        layer->prepareForProcess();
        work += layer->estimatedWorkForImage(original ? original : source);
    }
    {
        BackgroundProgress progress(work);
        const CamData sourceRecord = source->camData();
        std::shared_ptr<VXImage> running = source;
        bool first = true;
        for (const auto& layer : layers_) {
            if (!layer->enabled()) continue;
            layer->setCachePolicy(VXLayer::kRenderWithoutCachesOnce);
            layer->setThumbnail(nullptr, nullptr);
            std::shared_ptr<VXImage> input;
            std::shared_ptr<VXImage> blend;
            CamData record = sourceRecord;
            const bool firstLayer = first;
            if (first) {
                input = source;
            } else if (layer->useOriginalSource()) {
                input = source;
                blend = running;
            } else {
                input = running;
                blend = running;
                record = VXNeutralCamData();
            }
            first = false;
            layer->prepareForCamData(record);
            const bool chained = !firstLayer && !layer->useOriginalSource();
            if (firstLayer) {
                blend = firstLayerBlend(*layer, running, sourceRecord);
            } else if (chained && !readsBlendImage(*layer, record)) {
                blend.reset();
            }
            const vx::Size size = blend ? blend->size() : source->size();
            layer->setInputImage(std::move(input), std::move(blend), size, vx::Rect(0, 0, size.width, size.height));
            // The layer below's result is now this layer's alone, unless it is
            // also the image blended over: the layer may then work on it in place.
            if (chained) running.reset();
            std::shared_ptr<VXImage> out;
            layer->getOutputImage(out, nullptr);
            running = std::move(out);
            layer->setCachePolicy(VXLayer::kRenderThroughCaches);
            if (!running) break;
        }
        // With every layer off the photograph itself is the result; hand out
        // a copy so the caller cannot change the source.
        if (running == source) running = source->copyWithZone();
        result = std::move(running);
    }
    source->convertToPreviewMode();
    // The cut comes back for the region the canvas shows when this block
    // runs: one it asked for while the render ran is queued before it, and
    // the region of the render's start would put a stale picture on the canvas.
    auto self = shared_from_this();
    imageProcessingQueue()->async([self] { self->cutProcessRectOnQueue(self->cropRect(), self->fitSize()); });
}

// --- Change reports, slider states, redisplay ---

void VXLayerController::childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary* info) {
    auto layer = std::dynamic_pointer_cast<VXLayer>(child);
    if (!layer) return;
    auto effect = layer->lastChangedEffect();
    lastChangedEffect_.store(effect);
    lastChangedRect_.store(std::make_shared<const vx::Rect>(layer->lastChangedRect()));
    alternateEffect_.store(effect ? effect->alternateEffect() : VXAlternateView::None);

    if (info) {
        if (const vx::Value* useOriginal = info->find("useOriginalSource")) {
            if (useOriginal->toBool()) {
                auto source = sourceImage();
                CamData record;
                if (source) {
                    record = source->camData();
                } else {
                    std::memset(static_cast<void*>(&record), 0, sizeof record);
                }
                layer->prepareForCamData(record);
            } else {
                layer->prepareForCamData(VXNeutralCamData());
            }
        }
    }

    auto self = shared_from_this();
    imageProcessingQueue()->async([self, layer] {
        const std::int64_t index = self->indexOfLayer(layer.get());
        if (index < 0) return;
        for (std::int64_t i = std::int64_t(self->layers_.size()) - 1; i > index; --i)
            self->layers_[std::size_t(i)]->resetCache();
    });

    if (!isModifying()) setNeedsDisplay();
}

void VXLayerController::sliderChanged(const vx::Notification& notification) {
    const VXSliderInterface* slider = VXSliderInterface::sliderForSender(notification.object);
    if (!slider) return;
    auto parameter = slider->representedParameter();
    if (!parameter) return;
    // The state is under "value"; a poster that adds more keys is still heard,
    // and one that names its only entry otherwise still gives its state.
    const vx::Value* value = notification.userInfo.find("value");
    if (!value && notification.userInfo.size() == 1) value = &notification.userInfo.begin()->second;
    if (!value) return;
    using State = VXSliderGestureState;
    const State state = VXSliderInterface::gestureStateForNumber(value->toInt64());
    isModifying_.store(state == State::ChangeBegins || state == State::ChangeContinues);
    if (state == State::ChangeBegins) ++dragCount_;

    if (showAlternateMode()) {
        auto self = shared_from_this();
        const std::uint64_t drag = dragCount_;
        imageProcessingQueue()->async([self, parameter, state, drag] {
            if (auto effect = self->lastChangedEffect())
                effect->keepAlternateImageForParameter(state == State::ChangeBegins ? parameter : nullptr);
            if (state != State::Ended) return;
            // Main-thread state: handed back rather than written here. By then
            // the next drag may have begun, and its flag is not this one's to clear.
            vx::DispatchQueue::main()->async([self, drag] {
                if (self->dragCount_ == drag) self->isModifying_.store(false);
                self->setNeedsDisplay();
            });
        });
    }
    if (state == State::Ended) setNeedsDisplay();
}
