#pragma once
// The document's model of one edit: the photograph in its working forms (as
// loaded, cropped and rotated, and as a small thumbnail), the stack of layers
// that process it (bottom first, at most 8), the crop and orientation, the
// preview overlay switches and the hash of the document's preset.
//
// Every change to the layer stack, every render and every cut is ordered by one
// process-wide serial queue, so the engine needs no locks of its own: the
// stack, the source images and the crop change only while the image-processing
// queue is held (synchronously, from the main thread), and the render reads
// them on that queue. Flags the render reads while the main thread sets them
// are atomics or immutable snapshots.
//
// A controller always lives in a std::shared_ptr (create() or decoding): its
// layers point back to it weakly. Main thread unless stated; notifications
// are posted on the main thread with the controller as object.

#include "engine/PreviewEngine.h"
#include "engine/VXLayer.h"
#include "engine/VXShowMaskEffect.h"
#include "platform/Coding.h"
#include "platform/DispatchQueue.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class VXCropDescription;
class VXEffect;
class VXEVWBFilter;
class VXImage;
class VXPreset;

namespace vx {
class ClassRegistry;
class FaceDetector;
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace vx

// Queue-specific key of the image-processing queue; its address is the key.
extern const char VXImageProcessingQueueKey[];

extern const char VXLayerControllerNewImageIsSetNotification[];
// Also after a crop has been applied.
extern const char VXLayerControllerNewCroppedImageIsSetNotification[];
extern const char VXLayerControllerDidChangeOrientationNotification[];
extern const char VXLayerControllerClippingModeChangedNotification[];
// userInfo VXChangedIndexKey: the inserted layer's index, or the removed
// layer's index minus 1 (the layer to select afterwards), as a number.
extern const char VXLayerControllerLayerCountDidChangeNotification[];
extern const char VXChangedIndexKey[];
extern const char VXLayerControllerApplyingCropDescriptionDidStart[];
extern const char VXLayerControllerApplyingCropDescriptionDidFinish[];
// Render results: objects VXLayerControllerImageKey, VXLayerControllerThumbnailKey.
extern const char VXLayerControllerDidGenerateImagesNotification[];
extern const char VXLayerControllerImageKey[];
extern const char VXLayerControllerThumbnailKey[];
// Coalesced redisplay request (setNeedsDisplay).
extern const char VXLayerControllerDidChangeStateNotification[];
// Posted by sliders (object the slider as a VXSliderInterface, "value": state
// 0 idle, 1 pressed, 2 a change begins, 3 the change continues, 4 ended);
// every controller observes it and reads the parameter from the posting
// slider. States of sliders that edit no parameter are not its business.
extern const char VXSliderDidChangeStateNotification[];

class VXLayerController : public VXLayerOwner,
                          public PreviewEngine,
                          public vx::Coding,
                          public vx::Observable,
                          public std::enable_shared_from_this<VXLayerController> {
public:
    using LayerList = std::vector<std::shared_ptr<VXLayer>>;
    static constexpr std::size_t kMaxLayers = 8;
    // Observable key.
    static constexpr const char* kShowMaskKey = "showMask";
    // The codes of the errors it reports (domain "VXLayerController").
    enum class ErrorCode : int { UnreadableArchive = 1, NoImageRendered = 2, NoPhotograph = 3 };

    // Orientation 1, notifications on, observing slider states and the active layer.
    static std::shared_ptr<VXLayerController> create();
    // Use create(): the observers are installed there.
    VXLayerController();
    ~VXLayerController() override;

    // --- Queues ---

    static vx::DispatchQueuePtr imageProcessingQueue();
    static vx::DispatchQueuePtr previewGenerationQueue();
    // Face detection ("fdq"): off the main thread and off the image-processing
    // queue, so neither opening nor cropping waits for it.
    static vx::DispatchQueuePtr faceDetectionQueue();
    // Lets go of a stack on a queue of its own: when that is the last
    // reference, the photograph, its layers and their caches (hundreds of
    // megabytes for a large photograph) are freed off the calling thread.
    static void releaseInBackground(std::shared_ptr<VXLayerController> controller);
    // Returns once the work already queued on the shared queues has run. The
    // program calls it on its way out: a render still running while static
    // objects are destroyed would use allocators that are gone.
    static void waitForBackgroundWork();
    vx::DispatchQueuePtr queue() const;

    // --- The photograph ---

    // Installs the photograph: orientation, crop (the decoded one, else the
    // identity), thumbnail, every layer re-aimed at it. Null is ignored.
    void setImage(std::shared_ptr<VXImage> image);
    // The same, without holding the calling (main) thread: the work runs on the
    // image-processing queue, and `done` runs on the main queue once the
    // photograph is installed and announced.
    void setImageThen(std::shared_ptr<VXImage> image, std::function<void()> done);
    // None while a photograph given to setImageThen is still being installed:
    // it is the stack's once it is announced.
    std::shared_ptr<VXImage> image() const override { return installs_.load() ? nullptr : image_.load(); }
    // The cropped and rotated photograph; image() itself while the crop is the identity.
    std::shared_ptr<VXImage> sourceImage() const override { return sourceImage_.load(); }
    // sourceImage() fitted within 500 × 500 (a copy when it already fits).
    std::shared_ptr<VXImage> thumbnail() const { return thumbnail_.load(); }
    std::shared_ptr<VXImage> cutImage() const { return cutImage_.load(); }

    // --- The stack ---

    // Bottom first; made with one default layer on first use. Written only
    // while the image-processing queue is held.
    const LayerList& layers();
    bool canAddLayer();
    // A default layer for the image's camera record, directly above below; undoable.
    std::shared_ptr<VXLayer> addLayerAboveLayer(const std::shared_ptr<VXLayer>& below);
    // Directly above below (null or not in the stack: at the bottom). Callers
    // ask canAddLayer() first; this does not check.
    void insertLayer(const std::shared_ptr<VXLayer>& layer, const std::shared_ptr<VXLayer>& below, bool prepareUndo);
    // A copy named "<name> copy", directly above below; undoable. Null when
    // the layer cannot be copied.
    std::shared_ptr<VXLayer> insertCopiedLayer(const std::shared_ptr<VXLayer>& layer,
                                               const std::shared_ptr<VXLayer>& below);
    // Ends directly above the layer that was at aboveIndex. Not undoable.
    void moveLayer(const std::shared_ptr<VXLayer>& layer, std::int64_t aboveIndex);
    // Undoable. The bottom layer and layers not in the stack are refused (logged).
    void removeLayer(const std::shared_ptr<VXLayer>& layer);
    // Every parameter of every group of every layer back to its default, undoable.
    void resetParameters();

    // --- Crop and orientation ---

    std::shared_ptr<VXCropDescription> cropDescription() const override { return cropDescription_.load(); }
    // Undoable; applied on the next main-queue turn. Treat the description as
    // immutable once handed over.
    void setCropDescription(std::shared_ptr<VXCropDescription> description);
    // Applies at once; the very description already applied does nothing.
    void setCropDescriptionPostNotification(std::shared_ptr<VXCropDescription> description, bool postNotification);
    void resetCropDescription();
    // EXIF orientation (1 to 8; 0 from an archive that lacks it).
    std::int32_t orientation() const override { return orientation_.load(); }
    const void* previewNotificationSender() const override { return static_cast<const VXLayerController*>(this); }
    void setOrientation(std::int32_t orientation);

    // --- Overlay switches (read by the render on the image-processing queue) ---

    bool showShadowsClipping() const { return showShadowsClipping_.load(); }
    void setShowShadowsClipping(bool show);
    bool showHighlightsClipping() const { return showHighlightsClipping_.load(); }
    void setShowHighlightsClipping(bool show);
    bool showAlternateMode() const { return showAlternateMode_.load(); }
    void setShowAlternateMode(bool show);
    // Observable under kShowMaskKey.
    bool showMask() const { return showMask_.load(); }
    void setShowMask(bool show);
    std::shared_ptr<const std::vector<int>> visibleIntensityZones() const {
        return visibleIntensityZones_.load();
    }
    void setVisibleIntensityZones(std::vector<int> zones);
    std::shared_ptr<const std::vector<VXZoneColor>> intensityZoneColors() const { return intensityZoneColors_.load(); }
    void setIntensityZoneColors(std::vector<VXZoneColor> colors);

    // --- Plain state ---

    std::uint64_t presetHash() const { return presetHash_.load(); }
    void setPresetHash(std::uint64_t hash) { presetHash_.store(hash); }
    bool shouldPostNotifications() const { return shouldPostNotifications_.load(); }
    void setShouldPostNotifications(bool shouldPost) { shouldPostNotifications_.store(shouldPost); }
    std::shared_ptr<VXLayer> layerBeingChanged() const { return layerBeingChanged_.load(); }
    void setLayerBeingChanged(std::shared_ptr<VXLayer> layer) { layerBeingChanged_.store(std::move(layer)); }
    // Made on first use.
    std::shared_ptr<VXEVWBFilter> evFilter();
    void setEvFilter(std::shared_ptr<VXEVWBFilter> filter);
    vx::Size presetPreviewSize() const;
    // A different size drops the preset-preview layer.
    void setPresetPreviewSize(vx::Size size);
    vx::Point preferedFacePoint() const;
    void displayMasksIfNeeded() {}

    // --- Render scheduling state (filled in by the render road) ---

    bool isModifying() const { return isModifying_.load(); }
    VXAlternateView alternateEffect() const { return alternateEffect_.load(); }
    std::shared_ptr<VXEffect> lastChangedEffect() const { return lastChangedEffect_.load(); }
    vx::Rect lastChangedRect() const { return *lastChangedRect_.load(); }
    vx::Rect cropRect() const { return *cropRect_.load(); }
    vx::Size fitSize() const { return *fitSize_.load(); }
    bool notificationPending() const { return notificationPending_.load(); }
    // Coalesces redisplay requests: one VXLayerControllerDidChangeStateNotification
    // 0.1 s after the first request of a burst.
    void setNeedsDisplay();
    // Observer of VXSliderDidChangeStateNotification.
    void sliderChanged(const vx::Notification& notification);
    // Change reports of the layers.
    void childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary* info) override;

    // A preview request's answer: the image and its thumbnail, either may be null.
    using PreviewCallback = PreviewEngine::PreviewCallback;
    using FullsizeCallback = std::function<void(std::shared_ptr<VXImage> image)>;
    // Requests that wait while one is served; a newer one pushes the oldest out unanswered.
    static constexpr std::size_t kMaxWaitingRequests = 2;

    // The controller's own serial queue ("ilq") on which a source's pixels are
    // made present before a cut; made on first use, any thread.
    vx::DispatchQueuePtr imageLoadQueue();
    // Returns at once; the cut for the rectangle (sourceImage() pixels) fitted
    // to the size is made on the image-processing queue. The zero rectangle
    // drops the cut.
    void setProcessRect(vx::Rect rect, vx::Size fitToSize) override;
    // Queues a preview request (see kMaxWaitingRequests); the callback runs on
    // the main thread after VXLayerControllerDidGenerateImagesNotification.
    void getOutputImages(PreviewCallback callback) override;
    void executeNextRequest();
    // The preview render, on the image-processing queue: the stack up to the
    // active layer with the overlays. Leaves both untouched when there is
    // nothing to render.
    void getOutputImage(std::shared_ptr<VXImage>& image, std::shared_ptr<VXImage>& thumbnail);
    // Every enabled layer at full size, synchronously on the image-processing
    // queue. False with the error set when there is no photograph or no result.
    bool getFullsizeOutputImage(std::shared_ptr<VXImage>& image, vx::Error* error);
    // The same on the image-processing queue; the callback runs there (null image on failure).
    void getFullsizeOutput(FullsizeCallback callback);
    // Requests waiting and whether one is being served (main thread).
    std::size_t waitingRequestCount() const { return queuedCallbacks_.size(); }
    bool isServingRequest() const { return executingCallback_ != nullptr; }

    // --- Preset thumbnails, tiles and the before image ---

    using ThumbnailCallback = PreviewCallback;
    // Drops the preset-preview layer once any thumbnail render in progress is done.
    void resetPreviewCache();
    // The private copy of the active layer fed with a face-centred cut of the
    // source run through the layers below it; built on first use (main
    // thread; the cut and the lower renders run on the image-processing
    // queue). Null when the active layer is disabled or not in this stack.
    std::shared_ptr<VXLayer> presetPreviewLayer();
    // Renders the preset's look on the preset-preview queue; the callback runs
    // on the main thread with the image and no thumbnail. The image is null
    // without a preset-preview layer, and when the layer was dropped between
    // the request and its turn (a new size, resetPreviewCache): such a request
    // belongs to pictures no longer shown. The first request after a drop
    // makes the layer on the preset-preview queue, not on the caller's thread.
    void getThumbnailPreviewForPreset(std::shared_ptr<VXPreset> preset, ThumbnailCallback callback);
    // Image-processing queue: preferedFacePoint from the thumbnail (relative,
    // origin bottom-left; (0, 0) when no face is found). Returns at once: the
    // detector runs on faceDetectionQueue() on the thumbnail (at most 500
    // pixels a side), once per photograph and crop; the point stays (0, 0)
    // until the answer is in, and a later crop or photograph drops an answer
    // still pending. An answer that moves the point drops the preset-preview
    // layer, so the next preset thumbnails centre on the face.
    void findFaces();
    // The face detector findFaces uses (the process default when none is
    // set); answers of the previous one are forgotten.
    void setFaceDetector(std::shared_ptr<vx::FaceDetector> detector);
    // Off for controllers that never make preset thumbnails (batch processing).
    void setFindsFaces(bool findsFaces) { findsFaces_.store(findsFaces); }
    // The rectangle of the source cut for a preset thumbnail of size thumbnail
    // from a source of size source, centred on the face point when it is not (0, 0).
    static vx::Rect presetPreviewRect(vx::Size source, vx::Size thumbnail, vx::Point facePoint);
    // A cut of the uncropped photograph (originalSource) or of sourceImage(),
    // white-balanced when the photograph is RAW. Any thread but the image-load queue.
    std::shared_ptr<VXImage> previewTileForRect(vx::Rect rect, vx::Size fitToSize, bool originalSource) override;
    // The tile is cut on the image-processing queue from the image stored at the call.
    bool previewTilesOffMainThread() const override { return true; }
    // The unprocessed counterpart of the preview: a copy of the cut,
    // white-balanced with the bottom layer's settings when RAW; null without a
    // cut. The argument has no effect.
    std::shared_ptr<VXImage> originalCutImageGrayscaled(bool grayscaled) override;
    // Taken on the image-processing queue, so the main thread does not wait for it.
    void takeOriginalCutGrayscaled(bool grayscaled, CutCallback done) override;
    std::shared_ptr<VXImage> originalCutImage() { return originalCutImageGrayscaled(true); }
    // The bottom layer's white balance (Kelvin, green multiplier) when its
    // first group is on and starts with a white-balance effect; otherwise the
    // outputs are left as they are. Image-processing queue.
    void actualTemperature(float& temperature, float& tint);

    // --- Archive ---

    std::string className() const override { return "VXLayerController"; }
    // "_cropDescription", "_layers", "_orientation" (32-bit), "_presetHash" (unsigned number).
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    // Decoded with undo registration off: opening a document records nothing.
    // Refuses a "_layers" that is not a list of 1 to 8 layers.
    static vx::Result<std::shared_ptr<VXLayerController>> initWithCoder(vx::KeyedUnarchiver& coder);
    static void registerArchiveClasses(vx::ClassRegistry& registry);

private:
    // setProcessRect's work, on the image-processing queue.
    void cutProcessRectOnQueue(vx::Rect rect, vx::Size fitToSize);
    void installObservers();
    // The stack exists (decoded, or made with its bottom layer).
    void ensureLayers();
    // A bottom layer made before any photograph (the stack asked for while the
    // photograph still loads) is one for ordinary pixels; a camera RAW
    // photograph gets the RAW layer, which develops it, in its place.
    // Answers whether the bottom layer was replaced.
    bool replaceBottomLayerMadeWithoutImage(const std::shared_ptr<VXImage>& image);
    // setImage's work on the image-processing queue: the photograph and the
    // stack made for it (true when the bottom layer was replaced), then its
    // crop, thumbnail and every layer's masks.
    bool adoptImageOnQueue(const std::shared_ptr<VXImage>& image);
    void prepareImageOnQueue(const std::shared_ptr<VXImage>& image, std::shared_ptr<VXCropDescription> description);
    void announceNewImage(bool replacedBottomLayer);
    void post(const char* name, vx::Dictionary userInfo = {});
    std::int64_t indexOfLayer(const VXLayer* layer) const;
    void registerUndo(std::function<void(VXLayerController&)> action);
    void applyCropOnQueue(const std::shared_ptr<VXCropDescription>& description);

    std::atomic<std::shared_ptr<VXImage>> image_;
    std::atomic<std::shared_ptr<VXImage>> sourceImage_;
    std::atomic<std::shared_ptr<VXImage>> cutImage_;
    std::atomic<std::shared_ptr<VXImage>> thumbnail_;
    std::atomic<std::shared_ptr<const vx::Rect>> cropRect_{std::make_shared<const vx::Rect>()};
    std::atomic<std::shared_ptr<const vx::Size>> fitSize_{std::make_shared<const vx::Size>()};
    LayerList layers_;
    std::atomic<bool> layersMade_{false};
    // Photographs given to setImageThen and not yet announced.
    std::atomic<int> installs_{0};
    bool makingLayers_ = false;  // while the image-processing queue is held
    // The bottom layer ensureLayers made before a photograph was set (image-processing queue).
    std::shared_ptr<VXLayer> bottomLayerWithoutImage_;
    std::atomic<std::shared_ptr<VXEVWBFilter>> evFilter_;
    std::atomic<bool> isModifying_{false};
    // Slider gestures begun so far (main thread): a delayed end-of-drag step
    // clears isModifying_ only while no later gesture has begun.
    std::uint64_t dragCount_ = 0;
    std::atomic<std::shared_ptr<VXEffect>> lastChangedEffect_;
    std::atomic<VXAlternateView> alternateEffect_{VXAlternateView::None};
    std::atomic<std::shared_ptr<VXLayer>> presetPreviewLayer_;
    // Bumped whenever the preset-preview layer is dropped: a layer built from
    // settings taken before the drop is not kept.
    std::atomic<std::uint64_t> presetPreviewGeneration_{0};
    struct PresetPreviewCopies;
    // The copies waiting to be cut on the preset-preview queue (main thread).
    std::shared_ptr<PresetPreviewCopies> pendingPresetPreview_;
    std::shared_ptr<VXCropDescription> unarchivedDescription_;
    std::atomic<std::shared_ptr<const vx::Point>> preferedFacePoint_{std::make_shared<const vx::Point>()};
    std::atomic<bool> notificationPending_{false};
    std::atomic<bool> showShadowsClipping_{false};
    std::atomic<bool> showHighlightsClipping_{false};
    std::atomic<bool> showAlternateMode_{false};
    std::atomic<bool> showMask_{false};
    std::atomic<bool> shouldPostNotifications_{true};
    std::atomic<std::int32_t> orientation_{1};
    std::atomic<std::shared_ptr<const std::vector<int>>> visibleIntensityZones_{
        std::make_shared<const std::vector<int>>()};
    std::atomic<std::shared_ptr<const std::vector<VXZoneColor>>> intensityZoneColors_{
        std::make_shared<const std::vector<VXZoneColor>>()};
    std::atomic<std::shared_ptr<VXLayer>> layerBeingChanged_;
    std::atomic<std::shared_ptr<VXCropDescription>> cropDescription_;
    std::atomic<std::uint64_t> presetHash_{0};
    std::atomic<std::shared_ptr<const vx::Size>> presetPreviewSize_{std::make_shared<const vx::Size>()};
    std::atomic<std::shared_ptr<const vx::Rect>> lastChangedRect_{std::make_shared<const vx::Rect>()};

    // --- Render road (VXLayerControllerRender.cpp, VXLayerControllerPreview.cpp) ---
    void renderFullSizeOnQueue(std::shared_ptr<VXImage>& image);
    // Draws the overlays into the preview; may replace it (the alternate image).
    void addOverlays(std::shared_ptr<VXImage>& image, const std::shared_ptr<VXLayer>& active);
    std::shared_ptr<VXLayer> buildPresetPreviewLayer();
    // The two halves of building it: the private copies of the layers up to the
    // active one take their settings on the main thread; the cut of the source
    // and the renders of the lower layers (the slow part) run on any queue but
    // the image-processing one.
    std::shared_ptr<PresetPreviewCopies> preparePresetPreviewCopies();
    std::shared_ptr<VXLayer> cutPresetPreviewLayer(const PresetPreviewCopies& copies);
    void dropPresetPreviewLayer();
    // White-balances a RAW image in place with the record's defaults (or the given values).
    void whiteBalanceInPlace(VXImage& image, float temperature, float tint);
    std::shared_ptr<VXImage> firstLayerBlend(VXLayer& layer, const std::shared_ptr<VXImage>& below,
                                             const CamData& record);

    // Main thread only.
    std::deque<std::shared_ptr<PreviewCallback>> queuedCallbacks_;
    std::shared_ptr<PreviewCallback> executingCallback_;
    std::atomic<std::shared_ptr<vx::DispatchQueue>> imageLoadQueue_;
    std::atomic<std::shared_ptr<vx::FaceDetector>> faceDetector_;
    // Face points already found, by photograph and crop (written on the face
    // detection queue and by setFaceDetector; read on the image-processing queue).
    struct FaceAnswer {
        std::weak_ptr<VXImage> image;
        vx::Rect cropRect;
        double rotation = 0;
        vx::Point point;
    };
    std::atomic<std::shared_ptr<const std::vector<FaceAnswer>>> faceAnswers_{
        std::make_shared<const std::vector<FaceAnswer>>()};
    // Bumped by every findFaces: an answer for an older thumbnail is not stored as the point.
    std::atomic<std::uint64_t> faceRequest_{0};
    std::atomic<bool> findsFaces_{true};

    vx::ObserverToken sliderObservation_;
    vx::ObserverToken activeLayerObservation_;
};

// Runs the block inline when the calling code already runs on the
// image-processing queue (a sync onto it would deadlock), otherwise synchronously
// on that queue. Returns once the block has run.
void runSynchronouslyOnImageProcessingQueue(const vx::Block& block);
