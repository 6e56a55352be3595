/*
 * Runs a main and a compare canvas from a preview engine's notifications and the canvases' own
 * reports, and works out the frames that a host object applies. A region report from the main
 * canvas empties the engine's process rectangle; the canvas's preview request then sets it again,
 * and the engine's answer goes back to both canvases. State changes ask for a render too, but show
 * it only while the rectangle still belongs to the shown region. Answers arrive later, so they
 * hold the controller weakly through alive_, and the counters binding_, regionEpoch_ and
 * curtainCutRequest_ tell an outdated one. A mode change runs validateViews(), then layoutViews(),
 * which fills layout_ and ends by telling the host.
 */
#include "ui/canvas/VXPreviewController.h"

#include "engine/PreviewEngine.h"
#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"

#include <cmath>

namespace vx::canvas {

namespace {

// Written as negated comparisons so that a NaN width or height counts as empty too.
bool isEmpty(Rect r) { return !(r.width() > 0) || !(r.height() > 0); }

// Exchanges width and height while the centre stays put: {0, 0, 400, 300} becomes {50, -50, 300,
// 400}, with its centre still at (200, 150).
Rect swappedAboutCentre(Rect r) {
    return {r.x() + (r.width() - r.height()) / 2, r.y() + (r.height() - r.width()) / 2, r.height(), r.width()};
}

// Degrees truncated to whole ones and taken into 0..359.
int wholeDegrees(double degrees) {
    int d = int(std::trunc(degrees)) % 360;
    // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270 here, while 450
    // has already become 90.
    return d < 0 ? d + 360 : d;
}

}  // namespace

// alive_ is a shared slot holding the plain this pointer. Callbacks take it weakly and test both
// the slot and the pointer in it. layoutViews() ends in a call on the host, so host_ must be set
// before this body runs.
VXPreviewController::VXPreviewController()
    : mainImageView_(std::make_unique<VXImageView>()),
      compareImageView_(std::make_unique<VXImageView>()),
      alive_(std::make_shared<VXPreviewController*>(this)) {
    // A non-empty size to lay out with until setRootBounds() brings the real one.
    layout_.bounds = {0, 0, 100, 100};
    mainImageView_->setDelegate(this);
    compareImageView_->setDelegate(this);
    mainImageView_->setSyncView(compareImageView_.get());
    validateViews();
    layoutViews();
}

// The slot is emptied first, so that a callback running from here on finds a null pointer and does
// nothing, even if it has locked the slot already. A canvas loses its delegate only if that is
// still this controller; one set by somebody else stays.
VXPreviewController::~VXPreviewController() {
    *alive_ = nullptr;
    engineObservers_.clear();
    if (pendingSynchronize_) pendingSynchronize_->cancel();
    for (VXImageView* view : {mainImageView_.get(), compareImageView_.get()})
        if (view->delegate() == this) view->setDelegate(nullptr);
}

// --- Binding -------------------------------------------------------------------

void VXPreviewController::observe(const char* name, void (*handler)(VXPreviewController&, const Notification&)) {
    // The subscription is tied to the sender of the engine bound at this moment. engine_ must
    // therefore be set before the call, and a new engine needs new subscriptions.
    std::weak_ptr<VXPreviewController*> alive = alive_;
    engineObservers_.emplace_back(NotificationCenter::defaultCenter().addObserver(
        name, engine_->previewNotificationSender(), [alive, handler](const Notification& n) {
            if (auto self = alive.lock(); self && *self) handler(**self, n);
        }));
}

// Binds the canvases to another engine, or to none. The order matters: pictures are held while the
// canvases still show the old document, the old subscriptions go before engine_ changes, and the
// counters move before the new engine can cause a request.
void VXPreviewController::setLayerController(std::shared_ptr<PreviewEngine> engine) {
    if (engine == engine_) return;
    // One photograph's layers replacing another's (the loaded photo its
    // stand-in): what is shown stays until the new pictures are there.
    for (VXImageView* view : {mainImageView_.get(), compareImageView_.get()}) {
        // Pictures are held only when one engine replaces another and the new one already has an
        // image. With no old engine, no new one or no image yet, those still held are let go.
        if (engine && engine_ && engine->image())
            view->holdPicturesUntilReplaced();
        else
            view->releaseHeldPictures();
    }
    mainImageView_->configureForOriginalImage(nullptr);
    compareImageView_->configureForOriginalImage(nullptr);
    engineObservers_.clear();
    engine_ = std::move(engine);
    // Renders asked of the former engine carry the older number, and their answers return without
    // touching the canvases.
    ++binding_;
    // Outdates a curtain cut still under way from the former engine.
    ++curtainCutRequest_;
    // The new document has no process rectangle of ours yet.
    ++regionEpoch_;
    // With this, stateChanged() finds that no rectangle is set and does not show its render until
    // imageViewGenerateNewPreview() copies regionEpoch_ here.
    processRectEpoch_ = 0;
    if (engine_) {
        observe(VXLayerControllerDidGenerateImagesNotification, [](VXPreviewController& c, const Notification& n) {
            c.thumbChanged(n.objectForKey<VXImage>(VXLayerControllerThumbnailKey));
        });
        observe(VXLayerControllerNewImageIsSetNotification, [](VXPreviewController& c, const Notification&) {
            c.newImage();
        });
        observe(VXLayerControllerDidChangeStateNotification, [](VXPreviewController& c, const Notification&) {
            c.stateChanged();
        });
        observe(VXLayerControllerDidChangeOrientationNotification,
                [](VXPreviewController& c, const Notification&) { c.orientationChanged(); });
        observe(VXLayerControllerNewCroppedImageIsSetNotification,
                [](VXPreviewController& c, const Notification&) { c.newCroppedImage(); });
    }
    host_->navigatorClear();
    const bool hasImage = engine_ && engine_->image();
    // An engine may have got its image before the subscriptions above existed, so the work of both
    // notifications is done by hand.
    if (hasImage) {
        newImage();
        newCroppedImage();
    }
    // Also covers a null engine and one without an image, where newImage() has not run. With an
    // image the host hears the same value twice.
    setCanvasesHidden(!hasImage);
}

void VXPreviewController::whenPicturesReady(std::function<void()> handler) {
    if (!handler) return;
    // The second canvas to be ready calls it.
    auto remaining = std::make_shared<int>(2);
    // Both canvases get a copy of the closure below, so the handler and the count are shared
    // between the copies. The count is a plain int: the two calls must come on one thread, and
    // each canvas must call just once.
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    auto once = [remaining, shared] {
        if (--*remaining == 0) (*shared)();
    };
    mainImageView_->whenPicturesReady(once);
    compareImageView_->whenPicturesReady(once);
}

bool VXPreviewController::picturesPending() const {
    return mainImageView_->picturesPending() || compareImageView_->picturesPending();
}

void VXPreviewController::setCanvasesHidden(bool hidden) {
    canvasesHidden_ = hidden;
    host_->canvasesHiddenChanged(hidden);
}

// Each call cancels the one still waiting, so a burst ends in a single synchronization,
// kSynchronizeDelay after the last call. newImage() followed by newCroppedImage() is such a burst.
void VXPreviewController::synchronizeCompareLater() {
    if (pendingSynchronize_) pendingSynchronize_->cancel();
    std::weak_ptr<VXPreviewController*> alive = alive_;
    pendingSynchronize_ = DispatchQueue::main()->after(kSynchronizeDelay, [alive] {
        if (auto self = alive.lock(); self && *self)
            (*self)->compareImageView_->synchronizeWithImageView(*(*self)->mainImageView_);
    });
}

// --- Engine notifications ---------------------------------------------------------

void VXPreviewController::newImage() {
    if (!engine_) return;
    auto image = engine_->image();
    // The image may be null; the canvas is then configured for none and both canvases are hidden
    // below.
    mainImageView_->configureForOriginalImage(image);
    synchronizeCompareLater();
    setCanvasesHidden(!image);
    // A new image starts with the curtain split in the middle, whatever the split was for the last
    // one.
    host_->curtainSetSplitFactor(0.5);
    stateChanged();
    orientationChanged();
}

void VXPreviewController::newCroppedImage() {
    if (!engine_) return;
    auto source = engine_->sourceImage();
    auto crop = engine_->cropDescription();
    mainImageView_->configureForImageCropDescriptionDisplay(source, crop, true);
    mainImageView_->setSyncView(compareImageView_.get());
    compareImageView_->configureForImageCropDescriptionDisplay(source, crop, false);
    synchronizeCompareLater();
    // Read after the canvas has been configured above, since the limits and the current scale come
    // from the canvas.
    host_->navigatorSetMinMaxCurrentScale(mainImageView_->minScale(), mainImageView_->maxScale(),
                                          mainImageView_->currentScale());
}

// The values are those of the EXIF orientation tag. Only its pure turns 3, 6 and 8 give an angle;
// the mirrored orientations 2, 4, 5 and 7 end in the default with 0, like the upright 1.
double VXPreviewController::rotationForOrientation(std::int32_t orientation) {
    switch (orientation) {
    case 3: return 180;
    case 6: return 270;
    case 8: return 90;
    default: return 0;
    }
}

void VXPreviewController::orientationChanged() {
    if (!engine_) return;
    const std::int32_t orientation = engine_->orientation();
    const double rotation = rotationForOrientation(orientation);
    mainImageView_->setFrameCenterRotation(rotation);
    compareImageView_->setFrameCenterRotation(rotation);
    host_->setCanvasRotation(rotation);
    host_->navigatorSetOrientation(orientation);
    // Comes after both canvases are turned: layoutViews() reads the main canvas's rotation to
    // decide whether width and height are exchanged.
    layoutViews();
}

// Acts only when thumbnail and source agree: both present sets the navigator's picture, both
// missing clears it. With just one of them the navigator keeps what it has.
void VXPreviewController::thumbChanged(const std::shared_ptr<VXImage>& thumbnail) {
    auto source = engine_ ? engine_->sourceImage() : nullptr;
    if (thumbnail && source)
        host_->navigatorSetPreviewImage(thumbnail, source->size());
    else if (!thumbnail && !source)
        host_->navigatorSetPreviewImage(nullptr, {0, 0});
}

// --- The preview road -----------------------------------------------------------

double VXPreviewController::mainDisplayScale() const {
    // A scale of 0.5 at a contents scale of 2 gives 1.0, which setZoom(100) takes as already
    // reached.
    return mainImageView_->currentScale() * mainImageView_->contentsScale();
}

void VXPreviewController::imageViewDidUpdateRegionScale(VXImageView* view, Rect region, double scale) {
    // The compare canvas reports here as well, but only the main one decides the engine's
    // rectangle, the navigator and the zoom shown.
    if (view != mainImageView_.get()) return;
    // From here until the next region request, the engine's rectangle is not this region's.
    ++regionEpoch_;
    if (engine_) engine_->setProcessRect({}, {});
    mainImageView_->setForceSchedulePreviewRequest(true);
    host_->navigatorSetScale(scale);
    host_->navigatorSetVisibleRegion(region);
    validateCurtainOverlayAnimated(true);
    // Rounds to the nearest percent, halves away from zero: 0.125 is reported as 13, where a cast
    // alone would give 12.
    if (zoomCallback_) zoomCallback_(int(std::lround(scale * 100)));
    discardStatePreview_ = true;
}

// Renders the visible region for the main canvas. A request is dropped, without apply being
// called, in crop mode, while the navigator is dragged, or without an engine;
// zoomViewControllerDidMoveRegionBy() asks again once the drag is over.
void VXPreviewController::imageViewGenerateNewPreview(VXImageView* view, PreviewApply apply) {
    if (view != mainImageView_.get() || actionState_ == kCrop || host_->navigatorIsDragging() || !engine_) return;
    // The visible size in device pixels, as the canvas expects the cut.
    const Size fit = mainImageView_->previewFitSize();
    discardStatePreview_ = true;
    engine_->setProcessRect(mainImageView_->visibleRegion(), fit);
    // Records that the engine's rectangle now belongs to the region last reported. From here on
    // stateChanged() may show its renders, until the next region report moves regionEpoch_.
    processRectEpoch_ = regionEpoch_;
    // The original of the same rectangle, for the compare canvas: taken where
    // the request stands in the engine's work, never waited for here (the
    // engine may be rendering for a while).
    auto original = std::make_shared<std::shared_ptr<VXImage>>();
    // The slot is written by this handler and read by the one below. It has to come after
    // setProcessRect(), so that the original is cut to the same rectangle as the render. If the
    // cut is null or has not arrived by then, the compare canvas gets null.
    engine_->takeOriginalCutGrayscaled(grayscalePreviewImage_,
                                       [original](std::shared_ptr<VXImage> cut) { *original = std::move(cut); });
    std::weak_ptr<VXPreviewController*> alive = alive_;
    const std::uint64_t binding = binding_;
    engine_->getOutputImages(
        [alive, binding, original, apply = std::move(apply)](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) {
            auto self = alive.lock();
            // The controller is gone, or the document it was asked for is no longer shown.
            if (!self || !*self || (*self)->binding_ != binding) return;
            VXPreviewController& c = **self;
            // A canvas being dragged shows a region that its last report does not
            // name yet; its release reports the new one and asks again.
            if (apply && !c.isModifyingImageView()) {
                // Set only around apply(), so that a canvas asking
                // originalPreviewImageForImageView() during it gets the original belonging to this
                // render. The reset sends later questions back to the engine.
                c.answeredOriginal_ = original;
                apply(image);
                c.answeredOriginal_.reset();
            }
            // The canvas decides whether it takes the picture. The answer counts as shown only if
            // the canvas now holds this very image, so neither a null answer nor a refused one
            // reaches previewShown_.
            if (image && c.mainImageView_->previewImage() == image) {
                ++c.regionAnswersApplied_;
                if (c.previewShown_) c.previewShown_();
            }
            // Reached also when apply() was skipped because of a drag. In single mode the compare
            // canvas's picture is cleared.
            c.compareImageView_->setPreviewImage(c.mode_ != kSingle ? *original : nullptr);
            c.discardStatePreview_ = false;
        });
}

// Renders again after an edit with the rectangle the engine already has. In contrast to a region
// request it sets no rectangle, and its picture goes straight to the canvas without an apply
// function.
void VXPreviewController::stateChanged() {
    if (!engine_) return;
    // Taken at this point of the engine's work (not waited for here), so that
    // it matches the rectangle the render will use.
    auto original = std::make_shared<std::shared_ptr<VXImage>>();
    engine_->takeOriginalCutGrayscaled(false, [original](std::shared_ptr<VXImage> cut) { *original = std::move(cut); });
    std::weak_ptr<VXPreviewController*> alive = alive_;
    const std::uint64_t binding = binding_;
    const std::uint64_t epoch = regionEpoch_;
    // Judged when the render is asked for, not when it is answered: a rectangle set in between
    // does not make this render fit. The epoch above is kept for the same reason: asked at epoch
    // 4, with a scroll bringing 5 before the answer, the picture is dropped.
    const bool rectangleSet = processRectEpoch_ == regionEpoch_;
    engine_->getOutputImages([alive, binding, epoch, rectangleSet, original](std::shared_ptr<VXImage> image,
                                                                             std::shared_ptr<VXImage>) {
        auto self = alive.lock();
        // A null image ends here too, so a failed render leaves the last picture standing.
        if (!self || !*self || (*self)->binding_ != binding || !image) return;
        VXPreviewController& c = **self;
        // Shown only when it was asked for after the shown region's rectangle
        // was set and no region report came since. A waiting region request
        // that the engine dropped therefore does not block later state renders.
        if (!rectangleSet || epoch != c.regionEpoch_ || c.isModifyingImageView()) return;
        c.mainImageView_->setPreviewImage(image);
        c.compareImageView_->setPreviewImage(c.mode_ != kSingle ? *original : nullptr);
        ++c.stateAnswersApplied_;
        if (c.previewShown_) c.previewShown_();
    });
}

// --- Canvas delegate: forwarding ---------------------------------------------------

void VXPreviewController::imageViewDidReceiveRightClickInsidePreview(VXImageView*, const CanvasPointerEvent& event,
                                                                     bool insidePreview) {
    if (backgroundClickCallback_) backgroundClickCallback_(event, insidePreview);
}

void VXPreviewController::imageViewDidDrawAtRelatedPointPressure(VXImageView* view, Point point, double pressure) {
    // The view's current scale goes along with the point. Begin and End below have no point of
    // their own and pass zeros and a scale of 1, so a receiver should read just the phase from
    // them.
    if (drawCallback_) drawCallback_(MaskStrokePhase::Point, point.x, point.y, view->currentScale(), pressure);
}

void VXPreviewController::imageViewDidBeginDrawing(VXImageView*) {
    if (drawCallback_) drawCallback_(MaskStrokePhase::Begin, 0, 0, 1.0, 0);
}

void VXPreviewController::imageViewDidEndDrawing(VXImageView*) {
    if (drawCallback_) drawCallback_(MaskStrokePhase::End, 0, 0, 1.0, 0);
}

void VXPreviewController::imageViewDidActionClickAtPointContextInfo(VXImageView*, Point point,
                                                                    const std::shared_ptr<void>& contextInfo) {
    if (actionClickCallback_) actionClickCallback_(contextInfo, point.x, point.y);
}

void VXPreviewController::imageViewDidModifyCropDescription(VXImageView*,
                                                            const std::shared_ptr<VXCropDescription>& description) {
    if (cropCallback_) cropCallback_(description);
}

std::shared_ptr<VXImage> VXPreviewController::imageViewTileForRectSizeOriginalSource(VXImageView*, Rect rect,
                                                                                     Size size, bool originalSource) {
    return engine_ ? engine_->previewTileForRect(rect, size, originalSource) : nullptr;
}

VXImageViewDelegate::TileMaker VXPreviewController::imageViewTileMakerForRectSizeOriginalSource(VXImageView*, Rect rect,
                                                                                                Size size,
                                                                                                bool originalSource) {
    // A maker is handed out only if the engine can build tiles off the main thread. Null tells the
    // canvas that there is none.
    if (!engine_ || !engine_->previewTilesOffMainThread()) return nullptr;
    // Captures the engine itself and not the controller. The maker can run on another thread after
    // setLayerController() has bound a different engine or the controller is gone, and it keeps
    // its engine alive until then.
    return [engine = engine_, rect, size, originalSource] {
        return engine->previewTileForRect(rect, size, originalSource);
    };
}

std::shared_ptr<VXImage> VXPreviewController::originalPreviewImageForImageView(VXImageView*) {
    // While a region's answer is applied, the original taken with it.
    if (answeredOriginal_) return *answeredOriginal_;
    // Outside an answer the engine is asked directly and returns the cut at once, unlike
    // takeOriginalCutGrayscaled(), which delivers through a handler.
    return engine_ ? engine_->originalCutImageGrayscaled(grayscalePreviewImage_) : nullptr;
}

CanvasCursor VXPreviewController::cursorForDrawingInImageView(VXImageView*) {
    return cursorCallback_ ? cursorCallback_() : CanvasCursor{"arrow", {}};
}

double VXPreviewController::brushRadiusForDrawingInImageView(VXImageView*) {
    // Without a callback the radius is 0, and the cursor above is the plain arrow.
    return radiusRequestCallback_ ? radiusRequestCallback_() : 0;
}

bool VXPreviewController::canSchedulePreviewRequestForImageView(VXImageView*) {
    return engine_ && engine_->image() != nullptr;
}

// --- Navigator delegate -------------------------------------------------------------

void VXPreviewController::zoomViewControllerDidMoveRegionBy(Point delta) {
    // During a drag only the region moves, since previews are refused meanwhile. A call that finds
    // the drag over ignores delta and asks for the preview that was held back.
    if (host_->navigatorIsDragging()) {
        mainImageView_->moveRegionBy(delta);
        validateCurtainOverlayAnimated(false);
    } else {
        mainImageView_->requestPreview();
    }
}

void VXPreviewController::zoomViewControllerDidChangeScale(double scale) {
    mainImageView_->setScale(scale);
    validateCurtainOverlayAnimated(false);
}

// --- Modes, zoom, action states --------------------------------------------------------

void VXPreviewController::setActionState(std::int8_t state) {
    switch (state) {
    case kNone:
        mainImageView_->setMode(0);
        layout_.gradientShown = false;
        mainImageView_->setNavigationEnabled(true);
        break;
    case kBrush:
    case kErase:
        layout_.gradientShown = false;
        mainImageView_->setMode(3);
        mainImageView_->setNavigationEnabled(true);
        break;
    case kGradient:
        // The gradient and the crop work on the main canvas alone. The switch to single mode lays
        // the canvases out again, so it comes before the image is fitted.
        if (mode_ != kSingle) setMode(kSingle);
        // Fitted without animation and before layoutGradientView(), which takes the gradient's
        // size from the image's frame at that moment.
        mainImageView_->fitToScreenAnimated(false);
        mainImageView_->setMode(0);
        mainImageView_->setNavigationEnabled(false);
        // Must be set before the next call, which returns at once while the gradient is hidden.
        layout_.gradientShown = true;
        layoutGradientView();
        host_->layoutChanged();
        host_->gradientSendCallback();
        break;
    case kCrop:
        if (mode_ != kSingle) setMode(kSingle);
        layout_.gradientShown = false;
        mainImageView_->setMode(1);
        break;
    default: break;
    }
    // The gradient case has told the host already, before sending the gradient's values.
    if (state != kGradient) host_->layoutChanged();
    if (actionState_ == kCrop) {
        mainImageView_->requestPreview();
        compareImageView_->requestPreview();
    }
    actionState_ = state;
}

void VXPreviewController::setZoom(int percent) {
    const double target = percent / 100.0;
    // An exact comparison: only a zoom that is precisely the current one is skipped.
    if (target == mainDisplayScale()) return;
    mainImageView_->setScaleAnimaged(target, true);
    validateCurtainOverlayAnimated(true);
}

void VXPreviewController::fitToScreen() {
    // The gradient's frame is computed from the fitted image and is not laid out again by a zoom,
    // so this and the zoom commands below do nothing while the gradient is active.
    if (actionState_ == kGradient) return;
    mainImageView_->fitToScreenAnimated(true);
    validateCurtainOverlayAnimated(true);
}

void VXPreviewController::zoomIn() {
    if (actionState_ == kGradient) return;
    mainImageView_->zoomIn();
    validateCurtainOverlayAnimated(true);
}

void VXPreviewController::zoomOut() {
    if (actionState_ == kGradient) return;
    mainImageView_->zoomOut();
    validateCurtainOverlayAnimated(true);
}

void VXPreviewController::actualSize() {
    if (actionState_ == kGradient) return;
    mainImageView_->actualSize();
    validateCurtainOverlayAnimated(true);
}

// A null context is passed on with false as the second argument, any other with true.
void VXPreviewController::pickCenter(std::shared_ptr<void> context) { host_->pickCenter(context, context != nullptr); }

// --- Crop forwards ---------------------------------------------------------------------

void VXPreviewController::setCropDescription(std::shared_ptr<VXCropDescription> description) {
    mainImageView_->setCropDescription(std::move(description));
}

void VXPreviewController::prepareForCropMofification() { mainImageView_->prepareForCropModification(); }

Size VXPreviewController::minimumCropSize() const { return mainImageView_->minimumCropSize(); }

// --- Gradient -------------------------------------------------------------------------

VXPreviewController::GradientReport VXPreviewController::mapGradient(GradientReport report,
                                                                     const VXCropDescription* crop) {
    // Turns a position given in fractions of the crop into fractions of the whole image. With a
    // 1001 by 801 image, an unrotated crop {100, 50, 501, 401} and a report at (0.5, 0.5), p is
    // (350, 250) and the result is (0.35, 0.3125). Without a crop, or with an identity one, the
    // report comes back as it is.
    if (!crop || crop->isIdentity()) return report;
    const Rect R = crop->cropRect();
    const Size image = crop->imageSize();
    const double r = crop->rotation();
    // One is taken off the size so that fraction 1 falls on the crop's last pixel and not one past
    // it; the division by the image's size below does the same.
    const Point p{R.x() + (R.width() - 1) * report.x, R.y() + (R.height() - 1) * report.y};
    const Point c{R.x() + R.width() / 2, R.y() + R.height() / 2};
    const Point d{p.x - c.x, p.y - c.y};
    // Turns the point about the crop's centre by r radians. At a quarter turn an offset of (10, 0)
    // becomes (0, 10).
    const Point turned{c.x + d.x * std::cos(r) - d.y * std::sin(r), c.y + d.x * std::sin(r) + d.y * std::cos(r)};
    // A point of a turned crop can lie beyond the image's edge; it is pulled back to the border.
    auto clamp01 = [](double v) {
        if (v < 0) v = 0;
        if (v > 1) v = 1;
        return v;
    };
    // The height is a fraction as well and shrinks with the crop: half of a crop 400 high in an
    // image 800 high is reported as 0.25.
    return {report.tilt - r, R.height() / image.height * report.height, clamp01(turned.x / (image.width - 1)),
            clamp01(turned.y / (image.height - 1))};
}

void VXPreviewController::setGradientCallback(GradientCallback cb) {
    if (!cb) {
        // Clearing the callback also has to reach the host, which is told in both cases after the
        // wrapper has changed.
        gradientWrapper_ = nullptr;
        host_->gradientCallbackChanged();
        return;
    }
    std::weak_ptr<VXPreviewController*> alive = alive_;
    // The engine and the crop are looked up when the gradient reports, not when the callback is
    // set, so one callback stays right across later documents and crops.
    gradientWrapper_ = [alive, cb = std::move(cb)](double t, double h, double x, double y) {
        auto self = alive.lock();
        if (!self || !*self) return;
        VXPreviewController& c = **self;
        // Identity is decided on the document's description; the mapping uses the canvas's.
        std::shared_ptr<VXCropDescription> documentCrop = c.engine_ ? c.engine_->cropDescription() : nullptr;
        if (!documentCrop || documentCrop->isIdentity()) {
            cb(t, h, x, y);
            return;
        }
        const auto mapped = mapGradient({t, h, x, y}, c.mainImageView_->cropDescription().get());
        cb(mapped.tilt, mapped.height, mapped.x, mapped.y);
    };
    host_->gradientCallbackChanged();
}

double VXPreviewController::gradientTiltCorrection() const {
    const auto& crop = mainImageView_->cropDescription();
    return crop ? crop->rotation() : 0;
}

void VXPreviewController::setGradientTiltInRadians(double radians) {
    // The host's gradient holds the tilt with the crop's rotation added, and the getter takes it
    // off again: at a crop rotation of 0.1, setting 0.5 stores 0.6 and reads back 0.5.
    host_->gradientSetTilt(radians + gradientTiltCorrection());
}

double VXPreviewController::gradientTiltInRadians() const { return host_->gradientTilt() - gradientTiltCorrection(); }

void VXPreviewController::resetGradientView() {
    host_->gradientReset();
    // The frame is worked out again after the reset, and the host is told last so that it reads
    // the finished layout.
    layoutGradientView();
    host_->layoutChanged();
}

void VXPreviewController::sendGradientCallback() { host_->gradientSendCallback(); }

void VXPreviewController::setGradientCursorDisabled(bool disabled) {
    if (disabled == gradientCursorDisabled_) return;
    gradientCursorDisabled_ = disabled;
    host_->gradientSetCursorDisabled(disabled);
}

// --- Layouts ---------------------------------------------------------------------------

void VXPreviewController::setMode(std::int8_t mode) { performTransitionToMode(mode); }

void VXPreviewController::performTransitionToMode(std::int8_t mode) {
    // Set first, because both calls below read it. The compare canvas is synchronized only after
    // the layout has given it its new bounds.
    mode_ = mode;
    validateViews();
    layoutViews();
    if (mode_ != kSingle) compareImageView_->synchronizeWithImageView(*mainImageView_);
}

void VXPreviewController::validateViews() {
    switch (mode_) {
    case kSingle:
        layout_.compareContainerShown = false;
        layout_.curtainShown = false;
        mainImageView_->becomeSendingSyncView();
        break;
    case kCurtain:
        layout_.curtainShown = true;
        layout_.compareContainerShown = true;
        showCurtainCut();
        break;
    // Side by side and stacked both show the second canvas and need no curtain.
    default:
        layout_.curtainShown = false;
        layout_.compareContainerShown = true;
        break;
    }
    // The pair forwards only to a canvas that is in the view tree.
    compareImageView_->setHasSuperview(layout_.compareContainerShown);
}

void VXPreviewController::showCurtainCut() {
    // Counted up even without an engine, so that a cut asked for earlier is outdated in any case.
    const std::uint64_t request = ++curtainCutRequest_;
    if (!engine_) return;
    std::weak_ptr<VXPreviewController*> alive = alive_;
    // Not waited for here: the engine may be busy rendering.
    engine_->takeOriginalCutGrayscaled(false, [alive, request](std::shared_ptr<VXImage> cut) {
        auto show = [alive, request, cut] {
            auto self = alive.lock();
            // By the time the cut arrives another one may have been asked for, or the curtain mode
            // may have been left; the picture is dropped then.
            if (!self || !*self || (*self)->curtainCutRequest_ != request || (*self)->mode_ != kCurtain) return;
            // A missing or zero-sized cut leaves the compare canvas with the picture it has.
            if (cut && cut->imageWidth() > 0 && cut->imageHeight() > 0)
                (*self)->compareImageView_->setPreviewImage(cut);
        };
        // The engine may deliver the cut on one of its own threads, while the canvas is touched on
        // the main thread only.
        if (isMainThread())
            show();
        else
            DispatchQueue::main()->async(show);
    });
}

// Computes the frames for the current mode and then passes the sizes to the canvases. Single and
// curtain mode leave both containers at the full bounds, so under the curtain the two canvases
// cover each other exactly.
void VXPreviewController::layoutViews() {
    const Rect B = layout_.bounds;
    Rect mainRect = B;
    Rect compareRect = B;
    layout_.separatorShown = false;
    layout_.tagsShown = false;
    switch (mode_) {
    case kSideBySide: {
        // A whole number of points, so that the canvases start on whole points when the root does:
        // a width of 1000 gives 498 for each.
        const double w = std::round(B.width() * 0.5) - 2;
        compareRect = {B.x(), B.y(), w, B.height()};
        mainRect = {B.x() + w + kSeparatorWidth, B.y(), w, B.height()};
        layout_.separator = {B.x() + w, B.y(), kSeparatorWidth, B.height()};
        layout_.separatorShown = true;
        const double y = compareRect.maxY() - kTagSize.height - 2;
        layout_.beforeTag = {compareRect.maxX() - kTagSize.width - 2, y, kTagSize.width, kTagSize.height};
        layout_.afterTag = {mainRect.maxX() - kTagSize.width - 2, y, kTagSize.width, kTagSize.height};
        layout_.tagsShown = true;
        break;
    }
    case kStacked: {
        // Rounded down to whole points: a height of 802 gives 400 and 801 gives 399. The main
        // canvas takes the part that begins at the root's own y, the compare canvas the part
        // beyond the separator.
        const double h = std::floor((B.height() - 2) * 0.5);
        mainRect = {B.x(), B.y(), B.width(), h};
        compareRect = {B.x(), B.y() + h + kSeparatorWidth, B.width(), h};
        layout_.separator = {B.x(), B.y() + h, B.width(), kSeparatorWidth};
        layout_.separatorShown = true;
        const double x = compareRect.maxX() - kTagSize.width;
        layout_.beforeTag = {x, compareRect.y() + 5, kTagSize.width, kTagSize.height};
        layout_.afterTag = {x, mainRect.maxY() - kTagSize.height - 2, kTagSize.width, kTagSize.height};
        layout_.tagsShown = true;
        break;
    }
    case kCurtain: layout_.curtain = B; break;
    default: break;
    }
    layout_.mainContainer = mainRect;
    layout_.compareContainer = compareRect;

    // A canvas turned by a quarter has its width and height exchanged about
    // its centre, so that once turned it fills its container.
    const int r = wholeDegrees(mainImageView_->frameCenterRotation());
    // The frame is relative to its container, hence the zero origin. After a quarter turn the
    // exchange can make its origin negative.
    auto canvasFrame = [r](Rect container) {
        const Rect bounds{0, 0, container.width(), container.height()};
        return r == 90 || r == 270 ? swappedAboutCentre(bounds) : bounds;
    };
    layout_.mainCanvas = canvasFrame(mainRect);
    layout_.compareCanvas = canvasFrame(compareRect);
    // The canvas itself gets only the size; its offset within the container is left to the host
    // through layout_.
    mainImageView_->setBounds({0, 0, layout_.mainCanvas.width(), layout_.mainCanvas.height()});
    compareImageView_->setBounds({0, 0, layout_.compareCanvas.width(), layout_.compareCanvas.height()});
    compareImageView_->setShadowDisabled(mode_ == kCurtain);

    // Only after the bounds are set, since the curtain's rectangle is computed from the main
    // canvas's bounds.
    if (mode_ == kCurtain) validateCurtainOverlayAnimated(false);
    layoutGradientView();
    layout_.topShadow = {0, B.height() - kTopShadowHeight, B.width(), kTopShadowHeight};
    host_->layoutChanged();
}

// Carries the image's frame O from the canvas's own axes, with bounds B, into those of the turned
// canvas. For B {0, 0, 300, 400} and O {10, 20, 200, 300}, 90 gives {20, 10, 300, 200}, 180 gives
// {90, 80, 200, 300} and 270 gives {80, 90, 300, 200}. Other angles, -90 among them, return O
// unchanged.
Rect VXPreviewController::curtainRect(Rect B, Rect O, double rotationDegrees) {
    switch (int(std::trunc(rotationDegrees))) {
    case 270: return {B.maxY() - O.maxY(), B.maxX() - O.maxX(), O.height(), O.width()};
    case 180: return {B.maxX() - O.maxX(), B.maxY() - O.maxY(), O.width(), O.height()};
    case 90: return {O.y(), O.x(), O.height(), O.width()};
    default: return O;
    }
}

void VXPreviewController::validateCurtainOverlayAnimated(bool animated) {
    // Callers do not test the mode themselves; outside the curtain mode this does nothing.
    if (mode_ != kCurtain) return;
    host_->curtainSetBoundingRect(curtainRect(mainImageView_->bounds(), mainImageView_->frameForOverlayer(),
                                              mainImageView_->frameCenterRotation()),
                                  animated);
}

void VXPreviewController::layoutGradientView() {
    if (!layout_.gradientShown) return;
    const Rect B = layout_.bounds;
    const Size size = mainImageView_->frameForOverlayer().size;
    // Centres the image's size in the root on whole points: a 601 by 400 image in a 1000 by 700
    // root is placed at (200, 150).
    layout_.gradient = {std::round((B.width() - size.width) * 0.5), std::round((B.height() - size.height) * 0.5),
                        size.width, size.height};
}

void VXPreviewController::setRootBounds(Rect bounds) {
    const Rect old = layout_.bounds;
    layout_.bounds = bounds;
    compareImageView_->synchronizeWithImageView(*mainImageView_);
    layoutViews();
    if (layout_.navigatorShown) {
        // Needs the old bounds, kept above before they were overwritten. layoutViews() has told
        // the host while the navigator still had its former frame, so the host is told once more.
        layout_.navigator = navigatorFrameAfterResize(old, bounds, layout_.navigator);
        host_->layoutChanged();
    }
}

void VXPreviewController::prepareForWindowModification() {
    if (mode_ != kSingle) compareImageView_->becomeSendingSyncView();
}

// --- Navigator placement -----------------------------------------------------------------

Point VXPreviewController::navigatorOrigin(Rect B, Size F, const std::optional<std::string>& stored) {
    // The default puts the navigator's near side at a tenth of the width and its far side at nine
    // tenths of the height: 200 by 150 in a 1000 by 800 root starts at (100, 570).
    Point origin{0.1 * B.width(), 0.9 * B.height() - F.height};
    if (stored) {
        const Point p = pointFromString(*stored);
        // A stored point is outside input: anything but two finite numbers keeps the default.
        if (std::isfinite(p.x) && std::isfinite(p.y)) origin = {p.x * B.width(), p.y * B.height()};
    }
    // A stored position is a fraction of the root, so it can overrun a smaller one: 0.9 of 1000 is
    // 900, and a navigator 200 wide is moved back to 800.
    if (origin.x + F.width > B.x() + B.width()) origin.x -= origin.x + F.width - (B.x() + B.width());
    if (origin.y + F.height > B.y() + B.height()) origin.y -= origin.y + F.height - (B.y() + B.height());
    return origin;
}

Rect VXPreviewController::navigatorFrameAfterResize(Rect oldFrame, Rect newFrame, Rect F) {
    // An empty old frame would mean dividing by zero below, so the navigator stays where it is.
    if (isEmpty(oldFrame) || isEmpty(newFrame)) return F;
    // Keeps the centre at the same fraction of the root, while the size is unchanged. When 1000 by
    // 800 shrinks to 500 by 400, {800, 600, 200, 150} has its centre moved to (450, 337.5) and its
    // origin to (350, 263), which the limits below turn into (300, 250).
    const double cx = (F.x() + F.width() / 2) * (newFrame.width() / oldFrame.width());
    const double cy = (F.y() + F.height() / 2) * (newFrame.height() / oldFrame.height());
    Point o{std::round(cx - F.width() / 2), std::round(cy - F.height() / 2)};
    if (o.x + F.width() > newFrame.width()) o.x = newFrame.width() - F.width();
    if (o.y + F.height() > newFrame.height()) o.y = newFrame.height() - F.height();
    // Checked last, so that a navigator larger than the root ends up at 0 and not at a negative
    // origin.
    if (o.x < 0) o.x = 0;
    if (o.y < 0) o.y = 0;
    return {o, F.size};
}

void VXPreviewController::toggleZoomPreviewEnabled(bool show) {
    zoomPreviewVisible_ = show;
    const Rect B = layout_.bounds;
    auto defaults = UserDefaults::standard();
    if (!show) {
        // Only a shown navigator has a position worth keeping; fractions of an
        // empty root would not be numbers.
        if (layout_.navigatorShown && !isEmpty(B)) {
            const Rect F = layout_.navigator;
            // Stored as fractions of the root, which navigatorOrigin() multiplies by the bounds in
            // force when the navigator is shown again.
            defaults->setObjectForKey(Value(stringFromPoint({F.x() / B.width(), F.y() / B.height()})),
                                      kZoomPreviewPositionKey);
            defaults->synchronize();
        }
        layout_.navigatorShown = false;
    } else {
        std::optional<std::string> stored;
        // A missing value, or one that is not a string, leaves stored empty and gives the default
        // place.
        if (const Value v = defaults->objectForKey(kZoomPreviewPositionKey); v.isString()) stored = *v.string();
        // Only the origin is computed; the navigator keeps its size.
        layout_.navigator.origin = navigatorOrigin(B, layout_.navigator.size, stored);
        layout_.navigatorShown = true;
    }
    host_->layoutChanged();
}

}  // namespace vx::canvas
