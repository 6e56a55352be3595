#pragma once
// The drag layer's decisions without a widget: which presses start a drag of
// the curtain line, what a drag and a release report to the delegate, and
// where the resize cursor shows. Coordinates are the drag view's (y up).

#include "platform/Geometry.h"

#include <optional>

namespace vx::canvas {

class VXSplitDragView;
class VXSplitDragViewDelegate;

class SplitDragTracker {
public:
    explicit SplitDragTracker(VXSplitDragView* owner = nullptr) : owner_(owner) {}

    VXSplitDragViewDelegate* delegate() const { return delegate_; }
    void setDelegate(VXSplitDragViewDelegate* delegate) { delegate_ = delegate; }
    bool dragging() const { return dragging_; }

    // Each answers whether the event was taken; an event not taken goes on to
    // the next responder.
    bool mouseDown(Point p);
    bool mouseDragged(Point p);
    bool mouseUp(int clickCount);

    // Where the left-right resize cursor shows: the whole bounds while
    // dragging, otherwise the delegate's zone (nothing without a delegate).
    std::optional<Rect> cursorRect(Size bounds) const;

private:
    VXSplitDragView* owner_;
    VXSplitDragViewDelegate* delegate_ = nullptr;
    bool dragging_ = false;
};

}  // namespace vx::canvas
