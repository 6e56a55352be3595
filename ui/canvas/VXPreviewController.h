#pragma once
// The photo area's controller, core side: two paired canvases (the main one
// shows the processed preview and takes every gesture, the compare one shows
// the original), the compare layouts that arrange them, and the preview road
// between the main canvas and the document's layer stack.
//
// The preview road: a region report of the main canvas empties the engine's
// process rectangle and marks state renders stale; the canvas's request 1.0 s
// later sets the rectangle and asks for a render, whose answer goes to the
// canvas (which keeps it only while the request is its latest). A state
// change of the layer stack re-renders whatever rectangle was set last.
// Answers that come back for a document, region or zoom that is no longer
// shown are dropped: each answer carries the binding and region epoch it was
// asked for, and is checked against them when it arrives.
//
// Coordinates are the root view's, y up. Main thread only. No widget lives
// here: the host (VXPreviewView) places widgets where the layout says and
// stands in for the accessories (curtain, navigator, gradient handle).

#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "ui/canvas/MaskStrokePhase.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXImageViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PreviewEngine;
class VXImage;
class VXCropDescription;

namespace vx {
class DelayedBlock;
}

namespace vx::canvas {

class VXPreviewController : public VXImageViewDelegate {
public:
    // Compare modes.
    enum Mode : std::int8_t { kSingle = 0, kSideBySide = 1, kStacked = 2, kCurtain = 3 };
    // Action states.
    enum ActionState : std::int8_t { kNone = 0, kBrush = 1, kErase = 2, kGradient = 3, kCrop = 4 };

    static constexpr double kSynchronizeDelay = 0.1;
    static constexpr double kSeparatorWidth = 4;
    static constexpr Size kTagSize{80, 20};
    static constexpr double kTopShadowHeight = 6;
    static constexpr const char* kZoomPreviewPositionKey = "VXZoomPreviewPositionKey";

    using BackgroundClickCallback = std::function<void(const CanvasPointerEvent& event, bool insidePreview)>;
    using ZoomCallback = std::function<void(int percent)>;
    using DrawCallback = std::function<void(MaskStrokePhase phase, double x, double y, double scale, double pressure)>;
    using ActionClickCallback = std::function<void(const std::shared_ptr<void>& context, double x, double y)>;
    using CursorCallback = std::function<CanvasCursor()>;
    using RadiusRequestCallback = std::function<double()>;
    using CropCallback = std::function<void(const std::shared_ptr<VXCropDescription>&)>;
    // tilt (radians), relative height, relative origin x and y.
    using GradientCallback = std::function<void(double tilt, double height, double x, double y)>;

    // What the widgets around the canvases do; the default does nothing (the
    // navigator never drags, the gradient handle keeps its tilt). The host
    // implements it.
    class Host {
    public:
        virtual ~Host() = default;
        // The layout changed: place the widgets where layout() says.
        virtual void layoutChanged() {}
        virtual void canvasesHiddenChanged(bool /*hidden*/) {}
        // Both canvases turn about their centres (0, 90, 180 or 270 degrees).
        virtual void setCanvasRotation(double /*degrees*/) {}
        virtual void curtainSetBoundingRect(Rect /*rect*/, bool /*animateSeparator*/) {}
        virtual void curtainSetSplitFactor(double /*factor*/) {}
        virtual void navigatorClear() {}
        virtual void navigatorSetScale(double /*scale*/) {}
        virtual void navigatorSetVisibleRegion(Rect /*region*/) {}
        virtual void navigatorSetMinMaxCurrentScale(double /*min*/, double /*max*/, double /*current*/) {}
        virtual void navigatorSetPreviewImage(const std::shared_ptr<VXImage>& /*thumbnail*/, Size /*originalSize*/) {}
        virtual void navigatorSetOrientation(std::int32_t /*exifOrientation*/) {}
        virtual bool navigatorIsDragging() const { return false; }
        virtual void gradientReset() {}
        virtual void gradientSendCallback() {}
        virtual void gradientSetTilt(double /*radians*/) {}
        virtual double gradientTilt() const { return 0; }
        virtual void gradientSetCursorDisabled(bool /*disabled*/) {}
        // The wrapper the handle reports to changed (gradientCallback()).
        virtual void gradientCallbackChanged() {}
        virtual void pickCenter(const std::shared_ptr<void>& /*context*/, bool /*arm*/) {}
    };

    // Where everything sits, in the root view's coordinates (canvas frames in
    // their containers' coordinates, before the canvases' own rotation).
    struct Layout {
        Rect bounds;
        Rect mainContainer;
        Rect compareContainer;
        bool compareContainerShown = false;
        Rect mainCanvas;
        Rect compareCanvas;
        bool separatorShown = false;
        Rect separator;
        bool tagsShown = false;
        Rect beforeTag;
        Rect afterTag;
        bool curtainShown = false;
        Rect curtain;
        bool gradientShown = false;
        Rect gradient;
        bool navigatorShown = false;
        Rect navigator;
        Rect topShadow;
    };

    VXPreviewController();
    ~VXPreviewController() override;
    VXPreviewController(const VXPreviewController&) = delete;
    VXPreviewController& operator=(const VXPreviewController&) = delete;

    void setHost(Host* host) { host_ = host ? host : &defaultHost_; }
    VXImageView& mainImageView() { return *mainImageView_; }
    VXImageView& compareImageView() { return *compareImageView_; }
    const Layout& layout() const { return layout_; }
    // The root view's new bounds (a resize): the frame observer.
    void setRootBounds(Rect bounds);

    // --- Binding ---------------------------------------------------------------
    const std::shared_ptr<PreviewEngine>& layerController() const { return engine_; }
    void setLayerController(std::shared_ptr<PreviewEngine> engine);
    bool canvasesHidden() const { return canvasesHidden_; }
    // Called once both canvases hold their whole-photo pictures (they are
    // built off the main thread; at once when none is being built).
    void whenPicturesReady(std::function<void()> handler);
    bool picturesPending() const;

    // --- Callbacks -------------------------------------------------------------
    void setBackgroundClickCallback(BackgroundClickCallback cb) { backgroundClickCallback_ = std::move(cb); }
    void setZoomCallback(ZoomCallback cb) { zoomCallback_ = std::move(cb); }
    void setDrawCallback(DrawCallback cb) { drawCallback_ = std::move(cb); }
    void setActionClickCallback(ActionClickCallback cb) { actionClickCallback_ = std::move(cb); }
    void setCursorCallback(CursorCallback cb) { cursorCallback_ = std::move(cb); }
    void setRadiusRequestCallback(RadiusRequestCallback cb) { radiusRequestCallback_ = std::move(cb); }
    void setCropCallback(CropCallback cb) { cropCallback_ = std::move(cb); }
    // Installs the mapping wrapper (mapGradient) around cb.
    void setGradientCallback(GradientCallback cb);
    // The wrapper that the gradient handle reports to.
    const GradientCallback& gradientCallback() const { return gradientWrapper_; }

    // --- Modes, zoom and state ---------------------------------------------------
    std::int8_t mode() const { return mode_; }
    void setMode(std::int8_t mode);
    std::int8_t actionState() const { return actionState_; }
    void setActionState(std::int8_t state);
    void setZoom(int percent);
    void fitToScreen();
    void zoomIn();
    void zoomOut();
    void actualSize();
    bool isFitImageView() const { return mainImageView_->isFit(); }
    bool isModifyingImageView() const { return mainImageView_->isDragging() || compareImageView_->isDragging(); }
    bool isMoveModeEnabled() const { return mainImageView_->mode() == 2; }
    void setMoveModeEnabled(bool enabled) { mainImageView_->setMode(enabled ? 2 : 0); }
    void setQuickPreviewEnabled(bool enabled) { mainImageView_->setCompareVisible(enabled); }
    bool grayscalePreviewImage() const { return grayscalePreviewImage_; }
    void setGrayscalePreviewImage(bool grayscale) { grayscalePreviewImage_ = grayscale; }
    bool discardStatePreview() const { return discardStatePreview_; }
    // Arms a one-shot action click with the crosshair (null disarms).
    void pickCenter(std::shared_ptr<void> context);

    // --- Crop forwards ------------------------------------------------------------
    void setCropDescription(std::shared_ptr<VXCropDescription> description);
    std::shared_ptr<VXCropDescription> cropDescription() const { return mainImageView_->cropDescription(); }
    void prepareForCropMofification();
    Size minimumCropSize() const;

    // --- Gradient -----------------------------------------------------------------
    double gradientTiltCorrection() const;
    void setGradientTiltInRadians(double radians);
    double gradientTiltInRadians() const;
    void resetGradientView();
    void sendGradientCallback();
    bool gradientCursorDisabled() const { return gradientCursorDisabled_; }
    void setGradientCursorDisabled(bool disabled);

    // --- Navigator ------------------------------------------------------------------
    bool zoomPreviewVisible() const { return zoomPreviewVisible_; }
    void setZoomPreviewVisible(bool visible) { toggleZoomPreviewEnabled(visible); }
    void toggleZoomPreviewEnabled(bool show);
    // The navigator's size (its view's frame size).
    void setNavigatorSize(Size size) { layout_.navigator.size = size; }

    // --- Engine notifications (also called directly) ------------------------------
    void newImage();
    void newCroppedImage();
    // The curtain's before image of the current cut, once the engine has it.
    void showCurtainCut();
    void orientationChanged();
    void thumbChanged(const std::shared_ptr<VXImage>& thumbnail);
    void stateChanged();

    // --- Window events ---------------------------------------------------------------
    void prepareForWindowModification();
    void windowDidChangeState() { validateCurtainOverlayAnimated(false); }

    // --- Layouts ----------------------------------------------------------------------
    void validateViews();
    void layoutViews();
    void validateCurtainOverlayAnimated(bool animated);
    void layoutGradientView();

    // --- Navigator delegate ------------------------------------------------------------
    void zoomViewControllerDidMoveRegionBy(Point delta);
    void zoomViewControllerDidChangeScale(double scale);

    // --- Canvas delegate ---------------------------------------------------------------
    void imageViewDidUpdateRegionScale(VXImageView* view, Rect region, double scale) override;
    void imageViewGenerateNewPreview(VXImageView* view, PreviewApply apply) override;
    void imageViewDidReceiveRightClickInsidePreview(VXImageView* view, const CanvasPointerEvent& event,
                                                    bool insidePreview) override;
    void imageViewDidDrawAtRelatedPointPressure(VXImageView* view, Point point, double pressure) override;
    void imageViewDidBeginDrawing(VXImageView* view) override;
    void imageViewDidEndDrawing(VXImageView* view) override;
    void imageViewDidActionClickAtPointContextInfo(VXImageView* view, Point point,
                                                   const std::shared_ptr<void>& contextInfo) override;
    void imageViewDidModifyCropDescription(VXImageView* view,
                                           const std::shared_ptr<VXCropDescription>& description) override;
    std::shared_ptr<VXImage> imageViewTileForRectSizeOriginalSource(VXImageView* view, Rect rect, Size size,
                                                                    bool originalSource) override;
    TileMaker imageViewTileMakerForRectSizeOriginalSource(VXImageView* view, Rect rect, Size size,
                                                          bool originalSource) override;
    std::shared_ptr<VXImage> originalPreviewImageForImageView(VXImageView* view) override;
    CanvasCursor cursorForDrawingInImageView(VXImageView* view) override;
    double brushRadiusForDrawingInImageView(VXImageView* view) override;
    bool canSchedulePreviewRequestForImageView(VXImageView* view) override;

    // --- Pure rules ----------------------------------------------------------------------
    // The canvas rotation (degrees) for an EXIF orientation code.
    static double rotationForOrientation(std::int32_t orientation);
    // The handle's report (t, h, x, y) on the cropped picture mapped to the
    // uncropped image; unchanged for no crop or an identity crop.
    struct GradientReport {
        double tilt, height, x, y;
        bool operator==(const GradientReport&) const = default;
    };
    static GradientReport mapGradient(GradientReport report, const VXCropDescription* crop);
    // The rectangle handed to the curtain, for canvas bounds B, picture frame O
    // and the canvas rotation in degrees.
    static Rect curtainRect(Rect canvasBounds, Rect overlayFrame, double rotationDegrees);
    // Where the navigator shows in root bounds B: the stored fractions when
    // given (and finite), else a tenth in from the left and top; pulled back
    // inside at the right and top.
    static Point navigatorOrigin(Rect bounds, Size navigator, const std::optional<std::string>& stored);
    // The navigator's frame after the root frame went from oldFrame to newFrame.
    static Rect navigatorFrameAfterResize(Rect oldFrame, Rect newFrame, Rect navigator);

    // Render requests made and answers applied (for tests and the benchmark).
    std::uint64_t regionAnswersApplied() const { return regionAnswersApplied_; }
    std::uint64_t stateAnswersApplied() const { return stateAnswersApplied_; }
    // Called whenever a rendered preview has been handed to the main canvas.
    void setPreviewShownHandler(std::function<void()> handler) { previewShown_ = std::move(handler); }

private:
    void performTransitionToMode(std::int8_t mode);
    void observe(const char* name, void (*handler)(VXPreviewController&, const Notification&));
    void setCanvasesHidden(bool hidden);
    void synchronizeCompareLater();
    double mainDisplayScale() const;

    std::unique_ptr<VXImageView> mainImageView_;
    std::unique_ptr<VXImageView> compareImageView_;
    Host defaultHost_;
    Host* host_ = &defaultHost_;
    Layout layout_;

    std::shared_ptr<PreviewEngine> engine_;
    std::vector<ObserverToken> engineObservers_;
    // Bumped at every binding: answers of an earlier document are dropped.
    std::uint64_t binding_ = 0;
    // The latest before image the curtain asked for; an older answer is not shown.
    std::uint64_t curtainCutRequest_ = 0;
    // Bumped at every region report; processRectEpoch_ is the epoch whose
    // rectangle the engine was last given (0: none since the last report).
    std::uint64_t regionEpoch_ = 1;
    std::uint64_t processRectEpoch_ = 0;

    std::int8_t mode_ = kSingle;
    std::int8_t actionState_ = kNone;
    bool discardStatePreview_ = false;
    bool grayscalePreviewImage_ = true;
    // The original cut taken with the region answer being applied.
    std::shared_ptr<std::shared_ptr<VXImage>> answeredOriginal_;
    bool zoomPreviewVisible_ = false;
    bool gradientCursorDisabled_ = false;
    bool canvasesHidden_ = false;
    bool navigatorPlaced_ = false;

    BackgroundClickCallback backgroundClickCallback_;
    ZoomCallback zoomCallback_;
    DrawCallback drawCallback_;
    ActionClickCallback actionClickCallback_;
    CursorCallback cursorCallback_;
    RadiusRequestCallback radiusRequestCallback_;
    CropCallback cropCallback_;
    GradientCallback gradientWrapper_;

    std::shared_ptr<vx::DelayedBlock> pendingSynchronize_;
    std::function<void()> previewShown_;
    std::uint64_t regionAnswersApplied_ = 0;
    std::uint64_t stateAnswersApplied_ = 0;
    // Lets answers and delayed blocks find out that the controller is gone.
    std::shared_ptr<VXPreviewController*> alive_;
};

}  // namespace vx::canvas
