#pragma once
// The curtain's state and layout without widgets: the split factor, the
// bounding rectangle it refers to, the frames of the clipping window, the
// separator and the compare view, and the answers to the drag layer. All in
// the curtain's own coordinates (y up). The host applies the frames.

#include "platform/Geometry.h"
#include "ui/canvas/overlays/VXSplitDragViewDelegate.h"

#include <functional>
#include <optional>

namespace vx::canvas {

class SplitCompareCore : public VXSplitDragViewDelegate {
public:
    static constexpr double kMinSplitFactor = 0.05;
    static constexpr double kMaxSplitFactor = 0.95;
    static constexpr double kSeparatorWidth = 4;
    // The grab zone widens the separator by this much on each side.
    static constexpr double kGrabMargin = 5;

    // Frames to set after a layout; a frame that did not change is left empty.
    struct Layout {
        std::optional<Rect> clipping;
        std::optional<Rect> separator;
        // In the clipping window's coordinates.
        std::optional<Rect> compare;
        std::optional<Rect> background;
        bool animateSeparator = false;
    };

    double splitFactor() const { return splitFactor_; }
    // Limited to [0.05, 0.95]; a NaN is ignored. Lays out when the value changes.
    void setSplitFactor(double factor);
    int compareMode() const { return compareMode_; }
    void setCompareMode(int mode);

    Rect boundingRect() const { return boundingRect_; }
    // An equal rectangle changes nothing.
    void setBoundingRect(Rect rect, bool animateSeparator = false);
    bool animateSeparator() const { return animateSeparator_; }

    Size bounds() const { return bounds_; }
    // A resize: lays out when the size changed.
    void setBounds(Size size);

    const std::function<void(bool)>& draggingCallback() const { return draggingCallback_; }
    void setDraggingCallback(std::function<void(bool)> callback) { draggingCallback_ = std::move(callback); }
    // Called with the frames that changed on every layout.
    void setLayoutHandler(std::function<void(const Layout&)> handler) { layoutHandler_ = std::move(handler); }

    void layoutViews();
    int layoutCount() const { return layoutCount_; }
    // The bounding rectangle, or the bounds when it is the zero rectangle.
    Rect effectiveBoundingRect() const;
    double splitX() const;

    Rect clippingFrame() const { return clipping_; }
    Rect separatorFrame() const { return separator_; }
    Rect compareFrame() const { return compare_; }
    Rect backgroundFrame() const { return background_; }

    Rect cursorForDraggingInSplitDragView(VXSplitDragView* view) override;
    void splitDragViewDidDrag(VXSplitDragView* view, Point point) override;
    void splitDragViewDidBeginDragging(VXSplitDragView* view) override;
    void splitDragViewDidEndDragging(VXSplitDragView* view) override;
    void splitDragViewWantsReset(VXSplitDragView* view) override;

private:
    double splitFactor_ = 0.5;
    int compareMode_ = 0;
    Rect boundingRect_;
    Size bounds_;
    bool animateSeparator_ = false;
    std::function<void(bool)> draggingCallback_;
    std::function<void(const Layout&)> layoutHandler_;
    int layoutCount_ = 0;
    Rect clipping_, separator_, compare_, background_;
};

}  // namespace vx::canvas
