/*
 * Routes the drawing phases through draw(), with mask_ marking an open stroke: Begin sets it,
 * Point needs it and end() clears it. A new Begin, an End and the destructor all go through end(),
 * so an opened group is closed once. The mask is held strongly but the controller and layer
 * weakly, so the group can still be closed after the controller is gone.
 */
#include "ui/canvas/CanvasBrushStroke.h"

#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"

#include <cmath>

namespace vx::canvas {

CanvasBrushStroke::CanvasBrushStroke(std::function<std::shared_ptr<VXLayerController>()> controller)
    : controllerProvider_(std::move(controller)) {}

CanvasBrushStroke::~CanvasBrushStroke() { end(); }

void CanvasBrushStroke::draw(MaskStrokePhase phase, Point point, double scale, double pressure) {
    switch (phase) {
    case MaskStrokePhase::Begin: {
        // A begin inside an open stroke closes that one first.
        end();
        auto controller = controllerProvider_ ? controllerProvider_() : nullptr;
        auto layer = VXLayerCoordinator::activeLayer();
        if (!controller || !layer) return;
        auto mask = layer->mask();
        if (!mask) return;
        controller->setLayerBeingChanged(layer);
        mask->beginGrouping();
        controller_ = controller;
        layer_ = layer;
        mask_ = std::move(mask);
        break;
    }
    case MaskStrokePhase::Point:
        if (!mask_ || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
        mask_->updateAtRelativePointBrushScalePressure(point, scale, pressure);
        break;
    case MaskStrokePhase::End: end(); break;
    }
}

void CanvasBrushStroke::end() {
    if (!mask_) return;
    // Emptying mask_ before endGrouping() makes isStroking() false first, so a call back into
    // end() from there returns at once.
    auto mask = std::move(mask_);
    mask_.reset();
    mask->endGrouping();
    if (auto controller = controller_.lock()) {
        controller->setLayerBeingChanged(nullptr);
        controller->setNeedsDisplay();
    }
    controller_.reset();
    layer_.reset();
}

}  // namespace vx::canvas
