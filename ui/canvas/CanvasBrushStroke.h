#pragma once
// Carries the canvas's drawing phases into the layer stack: the begin of a
// stroke makes the active layer the layer being changed and opens a stroke
// group on its mask, each point goes to that same mask, the end closes the
// group (one undo step), clears the layer being changed and asks for a
// redisplay.
//
// The stroke stays with the layer it began on: when the active layer changes
// in the middle of a stroke, the remaining points and the end still go to
// the first layer's mask, so no stroke is split across two masks and no mask
// is left with an open group. An end without a begin does nothing. Main
// thread only.

#include "platform/Geometry.h"
#include "ui/canvas/MaskStrokePhase.h"

#include <functional>
#include <memory>

class VXLayer;
class VXLayerController;
class VXMask;

namespace vx::canvas {

class CanvasBrushStroke {
public:
    // `controller` answers the current document's layer stack (null without a document).
    explicit CanvasBrushStroke(std::function<std::shared_ptr<VXLayerController>()> controller);
    ~CanvasBrushStroke();

    // The canvas's draw callback: phase, relative point on the uncropped
    // original, brush scale and pressure.
    void draw(MaskStrokePhase phase, Point point, double scale, double pressure);

    bool isStroking() const { return mask_ != nullptr; }
    std::shared_ptr<VXLayer> strokeLayer() const { return layer_.lock(); }

private:
    void end();

    std::function<std::shared_ptr<VXLayerController>()> controllerProvider_;
    std::weak_ptr<VXLayerController> controller_;
    std::weak_ptr<VXLayer> layer_;
    std::shared_ptr<VXMask> mask_;
};

}  // namespace vx::canvas
