/*
 * Follows one drag of the curtain line from press to release, asking the delegate for the grab
 * zone and passing the events on while dragging_ is set.
 */
#include "ui/canvas/overlays/SplitDragTracker.h"

#include "ui/canvas/overlays/VXSplitDragViewDelegate.h"

namespace vx::canvas {

namespace {
// Half-open, as hit tests on rectangles are everywhere in the canvas.
bool contains(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}
}  // namespace

bool SplitDragTracker::mouseDown(Point p) {
    // The zone is asked for at each press, since it moves with the line.
    if (!delegate_ || !contains(delegate_->cursorForDraggingInSplitDragView(owner_), p)) return false;
    dragging_ = true;
    delegate_->splitDragViewDidBeginDragging(owner_);
    return true;
}

bool SplitDragTracker::mouseDragged(Point p) {
    if (!dragging_) return false;
    // A drag whose delegate was removed still takes its events.
    if (delegate_) delegate_->splitDragViewDidDrag(owner_, p);
    return true;
}

bool SplitDragTracker::mouseUp(int clickCount) {
    if (!dragging_) return false;
    dragging_ = false;
    if (delegate_) {
        if (clickCount == 2)
            delegate_->splitDragViewWantsReset(owner_);
        else
            delegate_->splitDragViewDidEndDragging(owner_);
    }
    return true;
}

std::optional<Rect> SplitDragTracker::cursorRect(Size bounds) const {
    // The pointer can outrun the line, so during a drag the cursor shows beyond the grab zone.
    if (dragging_) return Rect({0, 0}, bounds);
    if (!delegate_) return std::nullopt;
    return delegate_->cursorForDraggingInSplitDragView(owner_);
}

}  // namespace vx::canvas
