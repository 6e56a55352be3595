#pragma once
// What the canvas's preview controller asks of a document's layer stack: the
// photograph and its crop, the process rectangle and the preview requests, the
// before image and whole-image pictures. The layer-stack controller is the
// implementation; tests drive the preview road with a scripted one.
//
// Contract of the request list: at most kMaxWaitingRequests requests wait
// while one is served; a newer one drops the oldest waiting request, whose
// callback is never called; answers come on the main queue in request order,
// each after VXLayerControllerDidGenerateImagesNotification. Without a source
// image a request is answered with (null, null) inside getOutputImages.
// Main thread unless stated.

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

class VXImage;
class VXCropDescription;

class PreviewEngine {
public:
    using PreviewCallback = std::function<void(std::shared_ptr<VXImage> image, std::shared_ptr<VXImage> thumbnail)>;

    virtual ~PreviewEngine() = default;

    // The object the engine's notifications carry (compared by address).
    virtual const void* previewNotificationSender() const = 0;

    virtual std::shared_ptr<VXImage> image() const = 0;
    virtual std::shared_ptr<VXImage> sourceImage() const = 0;
    virtual std::shared_ptr<VXCropDescription> cropDescription() const = 0;
    // EXIF orientation code.
    virtual std::int32_t orientation() const = 0;

    // Returns at once; the zero rectangle drops the cut, so a render that
    // starts before the next real rectangle yields no image.
    virtual void setProcessRect(vx::Rect rect, vx::Size fitToSize) = 0;
    virtual void getOutputImages(PreviewCallback callback) = 0;
    // Synchronous: the unprocessed counterpart of the current cut (null without one).
    virtual std::shared_ptr<VXImage> originalCutImageGrayscaled(bool grayscaled) = 0;
    // The same cut, taken where the call stands in the engine's work: `done`
    // is called (on any thread) before the answer to a preview request made
    // after this call. Unless overridden, at once.
    using CutCallback = std::function<void(std::shared_ptr<VXImage>)>;
    virtual void takeOriginalCutGrayscaled(bool grayscaled, CutCallback done) {
        done(originalCutImageGrayscaled(grayscaled));
    }
    // Synchronous: a picture of rect (of the uncropped photograph when
    // originalSource, else of the source image) fitted to size.
    virtual std::shared_ptr<VXImage> previewTileForRect(vx::Rect rect, vx::Size fitToSize, bool originalSource) = 0;
    // Whether previewTileForRect may also be called from a background queue
    // (it then never waits on the main queue).
    virtual bool previewTilesOffMainThread() const { return false; }
};
