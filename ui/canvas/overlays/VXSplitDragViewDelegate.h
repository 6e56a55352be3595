#pragma once
// What the curtain's drag layer asks of its owner: where the line can be
// grabbed, and the drag itself as it begins, moves, ends or asks for a reset.

#include "platform/Geometry.h"

namespace vx::canvas {

class VXSplitDragView;

class VXSplitDragViewDelegate {
public:
    virtual ~VXSplitDragViewDelegate() = default;
    // The zone (drag view coordinates, y up) in which a press grabs the line.
    virtual Rect cursorForDraggingInSplitDragView(VXSplitDragView* view) = 0;
    virtual void splitDragViewDidDrag(VXSplitDragView* view, Point point) = 0;
    virtual void splitDragViewDidBeginDragging(VXSplitDragView* view) = 0;
    virtual void splitDragViewDidEndDragging(VXSplitDragView* view) = 0;
    virtual void splitDragViewWantsReset(VXSplitDragView* view) = 0;
};

}  // namespace vx::canvas
