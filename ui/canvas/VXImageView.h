#pragma once
// The image canvas, core side: one photograph scaled and panned inside the
// view's bounds, kept from being pushed out of sight; it reports which region
// of the image it shows at which scale and asks its delegate for a rendered
// preview of that region once the region has stayed unchanged for 1.0 s.
// Two canvases can be paired so that the one the user drives leads.
//
// Coordinates: view points with the origin at the bottom left and y up;
// image coordinates are the cropped-image layer's own space (one unit per
// pixel); a display scale is device pixels per image pixel, the layer's scale
// times the contents scale (the backing scale factor). Main thread only.
//
// No widget lives here: the Qt host (VXImageViewWidget) feeds the bounds,
// contents scale, rotation and input in, and paints the layer tree.

#include "engine/YGRect.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "ui/canvas/CanvasDrawing.h"
#include "ui/canvas/CanvasLayer.h"
#include "ui/canvas/VXImageViewDelegate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXImage;
class VXCropDescription;

namespace vx {
class DelayedBlock;
}

namespace vx::canvas {

class DisplayLayer;

class VXImageView {
public:
    static constexpr double kMaxScale = 3.0;
    static constexpr double kPreviewRequestDelay = 1.0;
    static constexpr double kPanMargin = 30.0;
    static constexpr double kFitMargin = 60.0;
    static constexpr double kZoomInFactor = 10.0 / 7.0;
    static constexpr double kZoomOutFactor = 0.7;
    static constexpr double kPictureSizeLimit = 4000000.0;

    // Animation kinds of the transform and position setters.
    enum AnimationKind : int { kNoAnimation = 0, kLinearAnimation = 1, kDefaultAnimation = 2 };

    VXImageView();
    ~VXImageView();
    VXImageView(const VXImageView&) = delete;
    VXImageView& operator=(const VXImageView&) = delete;

    // --- Host inputs -------------------------------------------------------
    VXImageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(VXImageViewDelegate* delegate) { delegate_ = delegate; }
    // The layer that shows the preview overlay; a plain one until replaced.
    const std::shared_ptr<DisplayLayer>& displayLayer() const { return displayLayer_; }
    void setDisplayLayer(std::shared_ptr<DisplayLayer> layer);
    Rect bounds() const { return rootLayer_->bounds(); }
    // A resize: the root layer takes the new bounds and the canvas keeps the
    // image in place (or fits it again).
    void setBounds(Rect bounds);
    // The backing scale factor (device pixels per point).
    void setBackingScaleFactor(double scale);
    double contentsScale() const { return rootLayer_->contentsScale(); }
    // Whether the canvas is in a window's view tree; pairing forwards only to
    // a sync view that is.
    bool hasSuperview() const { return hasSuperview_; }
    void setHasSuperview(bool has) { hasSuperview_ = has; }
    // The pointer's current place in view coordinates, when it is known.
    void setPointerLocationProvider(std::function<std::optional<Point>()> provider) {
        pointerLocation_ = std::move(provider);
    }
    // Called whenever something shown changed.
    void setNeedsDisplayHandler(std::function<void()> handler) { needsDisplay_ = std::move(handler); }
    // Called whenever the cursor may have to change (the cursor rectangles
    // were invalidated); the host asks cursorForCurrentState again.
    void setCursorInvalidatedHandler(std::function<void()> handler) { cursorInvalidated_ = std::move(handler); }
    int cursorRectsInvalidations() const { return cursorInvalidations_; }
    // Whether a popover is shown (the arrow cursor is shown meanwhile).
    void setPopoverPresentedProvider(std::function<bool()> provider) { popoverPresented_ = std::move(provider); }

    // --- State --------------------------------------------------------------
    std::int8_t mode() const { return mode_; }
    void setMode(std::int8_t mode);
    bool isDragging() const { return dragging_; }
    void setDragging(bool dragging) { dragging_ = dragging; }
    bool isFit() const { return isFit_; }
    double minScale() const { return minScale_; }
    double maxScale() const { return kMaxScale; }
    bool navigationEnabled() const { return navigationEnabled_; }
    void setNavigationEnabled(bool enabled) { navigationEnabled_ = enabled; }
    bool ignoresInvalidateCursor() const { return ignoresInvalidateCursor_; }
    void setIgnoresInvalidateCursor(bool ignores) { ignoresInvalidateCursor_ = ignores; }
    bool shadowDisabled() const { return shadowDisabled_; }
    void setShadowDisabled(bool disabled);
    bool forceSchedulePreviewRequest() const { return forceSchedulePreviewRequest_; }
    void setForceSchedulePreviewRequest(bool force) { forceSchedulePreviewRequest_ = force; }
    // A new description of the current crop (see the crop section below).
    std::shared_ptr<VXCropDescription> cropDescription() const;
    // Null is ignored.
    void setCropDescription(std::shared_ptr<VXCropDescription> description);
    const std::shared_ptr<VXImage>& previewImage() const { return previewImage_; }
    Rect previousRegion() const { return previousRegion_; }
    Rect previousOverlayerFrame() const { return previousOverlayerFrame_; }
    double previousScale() const { return previousScale_; }
    // Whether an issued preview request may still be answered.
    bool hasValidPreviewRequest() const { return validCallback_ != 0; }
    bool hasPendingPreviewRequest() const;

    // --- Geometry and zoom --------------------------------------------------
    Rect visibleRegion() const;
    Rect frameForOverlayer() const;
    Size visibleSize() const { return frameForOverlayer().size; }
    // Where the preview of `region` cut at `fit` device pixels starts (image
    // coordinates) and its pixels per image pixel, as the engine cuts it
    // (VXImage::VXImageFromRect): a reduced cut from the region's corner, a
    // cut at full size from the whole pixel at or below it.
    struct PreviewCut {
        Point origin;
        double scale = 1;
    };
    static PreviewCut previewCutForRegion(Rect region, Size fit);
    // The size in device pixels the preview of the region shown is asked at:
    // the region at the display scale. The overlay's frame, rounded out to
    // whole points, would ask a photo smaller than the view for a preview a
    // little larger than the picture it replaces.
    Size previewFitSize() const;
    // The cut of the region shown, at previewFitSize (what the preview
    // controller asks the engine for).
    PreviewCut previewCut() const;
    // Where `preview`, the cut of the region shown, lies in the preview layer
    // (points, from its lower-left corner): on the photo's own place, which
    // the picture under it takes too.
    std::optional<Rect> previewContentFrame(const VXImage* preview) const;
    // Where the photo itself lies in the preview layer (points, from its
    // lower-left corner): a preview reaches past the photo's edges by up to a
    // pixel of its own, which is not drawn.
    Rect previewPhotoFrame() const;
    double currentScale() const { return croppedImageLayer_->transform().m11; }
    void zoomIn();
    void zoomOut();
    void actualSize();
    void fitToScreenAnimated(bool animated);
    void fitToContainerAnimated(bool animated);
    void setScale(double scale) { setScaleAnimaged(scale, false); }
    // Sets the display scale without clamping; a value that is not a positive
    // number is ignored (it would make the layer transform singular).
    void setScaleAnimaged(double scale, bool animated);
    void scale(double factor, bool animated, bool anchorPointInCenter);
    void updateAnchorPointForZoomingShouldBeInCenter(bool inCenter);
    void setTransformAnimation(const CanvasTransform& transform, int animation, const CanvasTransform& start);
    void setPositionAnimation(Point position, int animation, Point start);

    // --- Panning --------------------------------------------------------------
    Point validatedPosition() const;
    Point validatedPositionForFrame(Rect frame, Point oldPosition, Point newPosition) const;
    bool canMoveInOffsetDirection(Point offset) const;
    bool canMoveImage() const;
    Point adjustedDeltaForDeltaPoint(Point delta) const;
    // Precise scrolling deltas, positive x to the right, positive y upward.
    void scrollWheel(Point delta);
    void moveRegionBy(Point offset);

    // --- Region road --------------------------------------------------------
    void regionDidChange();
    void schedulePreviewRequest();
    void requestPreview();

    // --- Pairing and rotation ------------------------------------------------
    VXImageView* syncView() const { return syncView_; }
    void setSyncView(VXImageView* view);
    bool isSendingSyncEvents() const { return sendingSyncEvents_; }
    void becomeSendingSyncView();
    void sendSyncEvent();
    void synchronizeWithImageView(const VXImageView& other);
    double frameCenterRotation() const { return frameCenterRotation_; }
    void setFrameCenterRotation(double degrees);

    // --- Window events --------------------------------------------------------
    void viewDidChangeBackingProperties(double scale) { setBackingScaleFactor(scale); }
    // Before entering or leaving full screen: the zoom anchor moves to the
    // visible centre so that the window's resize keeps it in place.
    void windowWillChangeFullScreen();

    // --- Layers, pictures, preview ------------------------------------------
    void configureForImageCropDescriptionDisplay(const std::shared_ptr<VXImage>& image,
                                                 std::shared_ptr<VXCropDescription> description, bool display);
    void configureForOriginalImage(const std::shared_ptr<VXImage>& image);
    // The same for an image of the given pixel size (only its size matters).
    void configureForImageSize(Size size, std::shared_ptr<VXCropDescription> description);
    void configureForOriginalImageSize(Size size);
    // Whether a whole-photo picture of either layer is still being built
    // off the main thread; until it arrives its layer shows nothing.
    bool picturesPending() const { return pictureWaiting_[0] || pictureWaiting_[1]; }
    // Called once no picture is pending (at once when none is).
    void whenPicturesReady(std::function<void()> handler);
    // Pictures asked for so far are not set when they arrive.
    void dropPictures();
    // The canvas is about to be given another photograph's layers (the
    // loaded photo replacing its stand-in): the picture shown now stays on
    // screen, where it is, until the new photograph's picture or preview is
    // there to replace it, so that the canvas is never blank in between.
    void holdPicturesUntilReplaced();
    void releaseHeldPictures();
    // What is held: a detached root (the bounds it had) holding a copy of
    // the image layer as it was shown, painted under the live tree with the
    // rotation it had; null when nothing is held.
    const std::shared_ptr<CanvasLayer>& heldPictures() const { return heldPictures_; }
    double heldRotation() const { return heldRotation_; }
    Size fittingSizeForSize(Size size) const;
    // The display profile changed: the whole-image pictures, converted for the
    // old profile, are asked for again and converted for the new one.
    void reloadPictures();
    void setPreviewImage(std::shared_ptr<VXImage> image) { setPreviewImageChangedRect(std::move(image), Rect()); }
    void setPreviewImageChangedRect(std::shared_ptr<VXImage> image, Rect changedRect);
    void setCompareVisible(bool visible);
    bool previewLayerHidden() const;
    void updateShadow();

    // The informative overlay's placement: centre and size relative to the image.
    struct InformativeOverlay {
        Point relativePosition;
        Size relativeSize;
    };
    void setInformativeOverlayView(std::optional<InformativeOverlay> overlay);
    // The overlay's layer while one is set (its frame is where the host puts the view).
    const std::shared_ptr<CanvasLayer>& informativeLayer() const { return informativeLayer_; }

    // The drawing callback, for a layer whose contents are drawn on demand.
    struct DrawContext {
        Rect clip;  // in the layer's coordinates
        bool highQualityInterpolation = false;
        bool antialias = false;
        std::function<void(const std::shared_ptr<VXImage>&, Rect)> drawPicture;
        // Where a drawn layer (the crop layer) records its picture.
        CanvasDrawing* drawing = nullptr;
    };
    void drawLayerInContext(const CanvasLayer& layer, DrawContext& context);

    // The layer tree (read by the painter and by tests).
    const std::shared_ptr<CanvasLayer>& rootLayer() const { return rootLayer_; }
    const std::shared_ptr<CanvasLayer>& originalImageLayer() const { return originalImageLayer_; }
    const std::shared_ptr<CanvasLayer>& croppedImageLayer() const { return croppedImageLayer_; }
    const std::shared_ptr<CanvasLayer>& previewLayer() const { return previewLayer_; }
    const std::shared_ptr<CanvasLayer>& cropLayer() const { return cropLayer_; }
    bool isAnimating(double now) const;

    // The multiplier (mx, my) of the shadow offset for a rotation in degrees.
    static Point shadowOffsetMultiplier(double rotationDegrees);
    // The size limit of whole-image pictures: on unless some graphics device
    // reports a model outside the Intel HD Graphics 3x00 family. A failed
    // lookup (no answer) leaves it on.
    static bool pictureSizeLimitForModels(const std::optional<std::vector<std::string>>& models);
    // The probe asked once per process (the first fittingSizeForSize); the
    // default asks the graphics driver through the Qt host.
    using GraphicsModelProbe = std::function<std::optional<std::vector<std::string>>()>;
    static void setGraphicsModelProbe(GraphicsModelProbe probe);
    // Sets the probe only when none was set.
    static void setDefaultGraphicsModelProbe(GraphicsModelProbe probe);
    // Forgets the probe's answer so that the next call asks again (tests).
    static void resetGraphicsProbe();
    static Size fittingSizeForSizeWithLimit(Size size, bool limit);

    // --- Crop mode (mode 1) -----------------------------------------------------
    // Handle bits of the crop frame.
    enum CropSide : std::int32_t {
        kCropSideNone = 0,
        kCropSideTop = 2,
        kCropSideRight = 4,
        kCropSideBottom = 8,
        kCropSideLeft = 16,
        kCropSideInside = 32,
    };
    static constexpr double kCropHandleReach = 30.0;
    static constexpr double kMinimumCropPoints = 90.0;

    Rect relativeCropRect() const { return relativeCropRect_; }
    double cropRotation() const { return cropRotation_; }
    Size cropAspectRatio() const { return cropAspectRatio_; }
    std::int32_t cropGuidesType() const { return cropGuidesType_; }
    Rect savedRelativeCropRect() const { return savedRelativeCropRect_; }
    double savedCropRotation() const { return savedCropRotation_; }
    std::int32_t cropActiveSide() const { return cropActiveSide_; }
    // The original image's pixel size (the original-image layer's bounds).
    Size originalImageSize() const;
    // min((B.w - 60) / W, (B.h - 60) / H); not finite or not positive while
    // the view or the image is too small, and then crop mode neither lays
    // out nor drags.
    double originalLayerFitScale() const;
    bool hasCropLayout() const;
    Rect cropRectInViewCoordinates() const;
    // 90 points of the crop-mode display in image pixels, or the image's
    // shorter side when that is under 90 pixels.
    Size minimumCropSize() const;
    YGRect cropRectWithBaseRect(Rect relativeRect, double rotation) const;
    YGRect cropRect() const { return cropRectWithBaseRect(relativeCropRect_, cropRotation_); }
    YGRect sessionCropRect() const { return cropRectWithBaseRect(savedRelativeCropRect_, savedCropRotation_); }
    void setSessionCropRect(const YGRect& rect);
    void prepareForCropModification();
    void finalizeCropModification();
    void performCropValidationsAndDisplay();
    void validateOriginalLayerPositioning();
    std::int32_t sideForPoint(Point p) const;
    // The crop layer's picture: dimming, frame, guides and handles.
    void drawGrid(CanvasDrawing& drawing) const;
    // The pointer moved (no button) or left the view: crop mode follows the handle under it.
    void mouseMoved(Point location);
    void mouseExited();

    // --- Watching the pointer while cropping -----------------------------------------
    // In crop mode the canvas watches mouse-moved events (event mask 32)
    // through a monitor its host installs, and follows the handle under the
    // pointer. The application's monitor is local: it sees the moves the
    // program delivers to its windows and takes the event's place. The
    // extension's is global, since its view lives inside another program's
    // window: it reads the pointer's place on the screen instead.
    static constexpr std::uint64_t kMouseMovedEventMask = 32;
    class MouseMovedMonitorHost {
    public:
        virtual ~MouseMovedMonitorHost() = default;
        // The handler gets the event's place in the view's window and answers
        // whether the event goes on (a local monitor drops it otherwise).
        virtual void addMouseMovedMonitor(std::uint64_t mask, bool global,
                                          std::function<bool(Point locationInWindow)> handler) = 0;
        virtual void removeMouseMovedMonitor() = 0;
        virtual Point mouseLocationOnScreen() const = 0;
        virtual Point convertScreenToWindow(Point onScreen) const = 0;
        virtual Point convertWindowToView(Point inWindow) const = 0;
    };
    // The host stays set until replaced or cleared (null).
    void setMouseMovedMonitorHost(MouseMovedMonitorHost* host);
    bool hasMouseMovedMonitor() const { return monitorInstalled_; }
    // What the monitor does with one event.
    bool mouseMovedMonitorEvent(Point locationInWindow);

    // --- Pointer modes ------------------------------------------------------------
    // Arms a one-shot action click (a null context disarms it).
    void prepareForActionClickWithCursor(const CanvasCursor& cursor, std::shared_ptr<void> contextInfo);
    bool isActionClickArmed() const { return actionContextInfo_ != nullptr; }
    // The event's place relative to the shown image, or to the uncropped original.
    Point relativePointForEvent(const CanvasPointerEvent& event, bool originalSource) const;
    // Events with a location that is not a finite point are ignored.
    void mouseDown(const CanvasPointerEvent& event);
    void mouseDragged(const CanvasPointerEvent& event);
    void mouseUp(const CanvasPointerEvent& event);
    void rightMouseDown(const CanvasPointerEvent& event);
    // Whether the key event passes on to the next handler.
    bool keyDown() const;
    bool keyUp() const;
    void mouseEntered();
    Rect currentActionRect() const;
    CanvasCursor cursorForCurrentState() const;
    void cursorDidChange() { invalidateCursorRects(); }
    std::int8_t lastMode() const { return lastMode_; }

    // Relative rectangles with the size-minus-one rule.
    static Rect multiplyRectRelative(Rect relative, Rect into);
    static Rect relativeRectFromRectBoundingSize(Rect rect, Size boundingSize);

private:
    void enterCropMode();
    void leaveCropMode(std::int8_t mode);
    void installMouseMovedMonitor();
    void removeMouseMovedMonitor();
    void beginCropDrag(Point location);
    void cropDragStep(Point location);
    void endCropDrag();
    // The crop of one drag step for the movement d (view points), constrained.
    YGRect cropForDragDelta(Point d, double f, double minSide) const;
    bool cropFitsImage(const YGRect& rect, double minSide) const;
    std::int32_t cropSideFor(Point location) const;
    void commonInit();
    void keepPlace(Rect oldBounds, Rect newBounds);
    void showPreview();
    void hidePreview();
    void revalidateCroppedLayerVisibility();
    void setPreviewLayerImage(const std::shared_ptr<VXImage>& image);
    void updatePixelAnchor();
    void invalidateCursorRects();
    void needsDisplay();
    bool syncViewAttached() const { return syncView_ && syncView_->hasSuperview_; }
    std::shared_ptr<const class CanvasPicture> pictureFor(const std::shared_ptr<VXImage>& image) const;
    // Sets the whole-photo picture of the cropped (or the original) image
    // layer, of an image of imageSize: at once when the delegate can only make
    // it here, else when it arrives from the picture queue, unless another was
    // asked for that layer since.
    void requestPicture(bool original, Size imageSize);
    void picturesMaybeReady();

    VXImageViewDelegate* delegate_ = nullptr;
    std::shared_ptr<DisplayLayer> displayLayer_;

    std::shared_ptr<CanvasLayer> rootLayer_;
    std::shared_ptr<CanvasLayer> originalImageLayer_;
    std::shared_ptr<CanvasLayer> croppedImageLayer_;
    std::shared_ptr<CanvasLayer> previewLayer_;
    std::shared_ptr<CanvasLayer> cropLayer_;
    std::shared_ptr<CanvasLayer> informativeLayer_;

    std::int8_t mode_ = 0;
    std::int8_t lastMode_ = 0;
    bool dragging_ = false;
    bool isFit_ = false;
    // A fit found no room (a view smaller than its margins); the next resize fits.
    bool fitPending_ = false;
    double minScale_ = 1;
    bool navigationEnabled_ = false;
    bool ignoresInvalidateCursor_ = false;
    bool shadowDisabled_ = false;
    bool forceSchedulePreviewRequest_ = false;
    VXImageView* syncView_ = nullptr;
    bool sendingSyncEvents_ = false;
    Rect previousRegion_;
    Rect previousOverlayerFrame_;
    double previousScale_ = 0;
    // Identity of the latest preview request (a generation number; 0 = none).
    std::uint64_t validCallback_ = 0;
    std::uint64_t lastCallback_ = 0;
    std::shared_ptr<VXImage> previewImage_;
    // Crop state, relative to the original image.
    Rect relativeCropRect_{0, 0, 1, 1};
    double cropRotation_ = 0;
    Size cropAspectRatio_;
    std::int32_t cropGuidesType_ = 0;
    Rect savedRelativeCropRect_{0, 0, 1, 1};
    double savedCropRotation_ = 0;
    std::int32_t cropActiveSide_ = 0;
    MouseMovedMonitorHost* monitorHost_ = nullptr;
    bool monitorInstalled_ = false;
    Point startDragLocation_;
    // The image size of the last description, for a canvas without an original yet.
    Size cropImageSize_;

    // Pointer modes.
    CanvasCursor actionCursor_;
    std::shared_ptr<void> actionContextInfo_;
    // The press was taken as a right click; its release does nothing.
    bool rightClickGesture_ = false;
    double frameCenterRotation_ = 0;
    bool hasSuperview_ = true;

    std::shared_ptr<CanvasLayer> heldPictures_;
    double heldRotation_ = 0;

    std::shared_ptr<vx::DelayedBlock> pendingRequest_;
    // The latest picture request of the cropped [0] and the original [1]
    // layer, read by the picture queue to skip superseded ones.
    struct PictureRequests {
        std::atomic<std::uint64_t> latest[2] = {};
    };
    std::shared_ptr<PictureRequests> pictureRequests_;
    bool pictureWaiting_[2] = {false, false};
    std::vector<std::function<void()>> picturesReady_;
    // Lets queued blocks and preview answers find out that the canvas is gone.
    std::shared_ptr<VXImageView*> alive_;
    std::function<std::optional<Point>()> pointerLocation_;
    std::function<void()> needsDisplay_;
    std::function<void()> cursorInvalidated_;
    ObserverToken cursorObservation_;
    std::function<bool()> popoverPresented_;
    int cursorInvalidations_ = 0;
};

}  // namespace vx::canvas
