#pragma once
// A document's export image: the full-size render of its edit, kept while
// nothing that affects it changes, so export, sharing and printing of an
// unchanged edit render once. The key is the source image's export depth and
// colour-space type; any other change reaches the cache as an invalidation
// (the document calls invalidate() on a state change of the edit and on a new
// cropped source).
//
// The bitmap is shared and immutable: the cache and every caller that got it
// hold a reference, so replacing or dropping the cache never frees pixels a
// writer on another thread is still reading. The fields are written on the
// main queue only; the hit test may run on any thread and takes the lock.

#include "engine/VXExportColorSpace.h"
#include "platform/Bitmap.h"
#include "platform/DispatchQueue.h"
#include "platform/Error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class VXLayerController;

class VXExportImageCache {
public:
    using Image = std::shared_ptr<const vx::Bitmap>;
    // Gets the image, or the reason there is none.
    using Callback = std::function<void(vx::Result<Image>)>;
    // Renders the controller's stack into a new bitmap (on the render queue).
    using Renderer =
        std::function<vx::Result<std::shared_ptr<vx::Bitmap>>(const std::shared_ptr<VXLayerController>&, bool restoreAlpha)>;

    VXExportImageCache();
    ~VXExportImageCache();
    VXExportImageCache(const VXExportImageCache&) = delete;
    VXExportImageCache& operator=(const VXExportImageCache&) = delete;

    // A hit calls back at once on the caller's thread, before returning.
    // A miss renders on the render queue and calls back later on the main
    // queue, with the image or with the render's error (a failed render is
    // reported to the caller, never left unanswered). `restoreAlpha` keeps the
    // source's transparency (plug-in mode).
    void generateImageForExport(const std::shared_ptr<VXLayerController>& controller, bool restoreAlpha,
                                Callback callback);
    // Drops the image (main thread).
    void invalidate();

    // The cached image and its key; null before the first render.
    Image exportImage() const;
    std::int64_t depth() const;
    VXExportColorSpace imageColorSpace() const;
    // Renders started since creation (a miss each).
    int renderCount() const { return renderCount_.load(); }

    void setRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
    // The queue renders run on (a serial queue of the program's own).
    static vx::DispatchQueuePtr renderQueue();

private:
    struct State {
        Image image;
        std::int64_t depth = 0;
        VXExportColorSpace colorSpace = VXExportColorSpace::Working;
        std::uint64_t generation = 0;
    };
    mutable std::mutex mutex_;
    State state_;
    Renderer renderer_;
    std::atomic<int> renderCount_{0};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
