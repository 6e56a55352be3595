/*
 * Answers a request from the single stored bitmap when the source's depth and colour space match
 * its key, and otherwise renders on a serial queue and stores the result back on the main queue. A
 * generation number taken at the start of a render and raised by each invalidation decides whether
 * a finished render may still be stored. The mutex guards the stored state and is released before
 * a callback runs.
 */
#include "app/export/VXExportImageCache.h"

#include "app/export/VXExportRenderer.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"

VXExportImageCache::VXExportImageCache() : renderer_(&VXExportRenderer::renderBitmap) {}

VXExportImageCache::~VXExportImageCache() { *alive_ = false; }

// The queue is allocated once and never freed, so a render still running at exit does not lose it
// to static destruction.
vx::DispatchQueuePtr VXExportImageCache::renderQueue() {
    static const auto* queue = new vx::DispatchQueuePtr(vx::DispatchQueue::serial("com.veltrix.quenara.export"));
    return *queue;
}

void VXExportImageCache::generateImageForExport(const std::shared_ptr<VXLayerController>& controller,
                                                bool restoreAlpha, Callback callback) {
    if (!callback) return;
    auto source = controller ? controller->image() : nullptr;
    const std::int64_t depth = source ? source->exportDepth() : 0;
    const VXExportColorSpace colorSpace = source ? source->colorSpaceType() : VXExportColorSpace::Working;
    std::uint64_t generation = 0;
    Image hit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.image && state_.depth == depth && state_.colorSpace == colorSpace) hit = state_.image;
        // Taken under the same lock as the hit test. If it is 4 here and an edit raises it to 5
        // during the render, the finished image is delivered but not stored.
        generation = state_.generation;
    }
    if (hit) {
        callback(std::move(hit));
        return;
    }
    ++renderCount_;
    // Expires with the cache, so the main-queue block can leave the members alone yet still answer
    // the caller.
    std::weak_ptr<bool> alive = alive_;
    Renderer renderer = renderer_;
    renderQueue()->async([this, alive, renderer, controller, restoreAlpha, depth, colorSpace, generation,
                          callback = std::move(callback)] {
        vx::Result<std::shared_ptr<vx::Bitmap>> made = renderer(controller, restoreAlpha);
        vx::DispatchQueue::main()->async([this, alive, made = std::move(made), depth, colorSpace, generation,
                                          callback = std::move(callback)]() mutable {
            vx::Result<Image> answer = made ? vx::Result<Image>(Image(std::move(*made))) : vx::Result<Image>(made.error());
            if (!alive.expired()) {
                std::lock_guard<std::mutex> lock(mutex_);
                // An edit made while rendering has already dropped the cache:
                // this image shows the edit before it and is handed out once.
                if (state_.generation == generation) {
                    // A failed render stores null, so the next request misses and renders again.
                    state_.image = answer ? *answer : nullptr;
                    state_.depth = depth;
                    state_.colorSpace = colorSpace;
                }
            }
            callback(std::move(answer));
        });
    });
}

void VXExportImageCache::invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.image = nullptr;
    ++state_.generation;
}

VXExportImageCache::Image VXExportImageCache::exportImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.image;
}

std::int64_t VXExportImageCache::depth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.depth;
}

VXExportColorSpace VXExportImageCache::imageColorSpace() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.colorSpace;
}
