#pragma once
// What the canvas reports to and asks of its owner (the preview controller).
// Every call comes on the main thread.

#include "platform/Geometry.h"

#include <functional>
#include <memory>
#include <string>

class VXImage;
class VXCropDescription;

// Posted (object nil) by the brush bar whenever the brush cursor must change;
// every canvas asks for its cursor again.
inline constexpr char VXCursorDidChangeNotification[] = "VXCursorDidChangeNotification";

class QCursor;

namespace vx::canvas {

class VXImageView;

// A pointer event as the canvas sees it: location in view points, y up;
// delta the pointer's movement since the previous event in screen axes (y
// down, not turned with the view), as the platform reports drag deltas.
struct CanvasPointerEvent {
    Point location;
    Point delta;
    double pressure = 1.0;
    bool controlKey = false;
    int clickCount = 1;
};

// A cursor by name, with its hot spot in points. The names "arrow",
// "openHand" and "closedHand" are the system's cursors; any other name is a
// cursor image (such as "leftright_cursor") turned by `angle` radians,
// counter-clockwise. An empty name means the arrow. A drawn cursor (the
// brush's circle) replaces the name; cursors compare by that drawing's identity.
struct CanvasCursor {
    std::string name;
    Point hotSpot;
    double angle = 0;
    std::shared_ptr<const QCursor> drawn = nullptr;
    bool operator==(const CanvasCursor&) const = default;
};

class VXImageViewDelegate {
public:
    using PreviewApply = std::function<void(std::shared_ptr<VXImage>)>;

    virtual ~VXImageViewDelegate() = default;

    virtual void imageViewDidUpdateRegionScale(VXImageView* view, Rect region, double scale) = 0;
    // `apply` may be called at most once, on the main thread, or never.
    virtual void imageViewGenerateNewPreview(VXImageView* view, PreviewApply apply) = 0;
    virtual void imageViewDidReceiveRightClickInsidePreview(VXImageView* view, const CanvasPointerEvent& event,
                                                            bool insidePreview) = 0;
    virtual void imageViewDidDrawAtRelatedPointPressure(VXImageView* view, Point point, double pressure) = 0;
    virtual void imageViewDidBeginDrawing(VXImageView* view) = 0;
    virtual void imageViewDidEndDrawing(VXImageView* view) = 0;
    virtual void imageViewDidActionClickAtPointContextInfo(VXImageView* view, Point point,
                                                           const std::shared_ptr<void>& contextInfo) = 0;
    virtual void imageViewDidModifyCropDescription(VXImageView* view,
                                                   const std::shared_ptr<VXCropDescription>& description) = 0;
    // A picture of `rect` (image coordinates) rendered at `size` pixels; null draws nothing.
    virtual std::shared_ptr<VXImage> imageViewTileForRectSizeOriginalSource(VXImageView* view, Rect rect, Size size,
                                                                            bool originalSource) = 0;
    // The same picture made by a function that may run on a background queue
    // (the canvas's whole-photo pictures are built there); null when it can
    // only be made on the main thread.
    using TileMaker = std::function<std::shared_ptr<VXImage>()>;
    virtual TileMaker imageViewTileMakerForRectSizeOriginalSource(VXImageView*, Rect, Size, bool) { return nullptr; }
    virtual std::shared_ptr<VXImage> originalPreviewImageForImageView(VXImageView* view) = 0;
    virtual CanvasCursor cursorForDrawingInImageView(VXImageView* view) = 0;
    virtual double brushRadiusForDrawingInImageView(VXImageView* view) = 0;
    virtual bool canSchedulePreviewRequestForImageView(VXImageView* view) = 0;
};

}  // namespace vx::canvas
