/*
 * Computes the frames of a before/after curtain from the split factor, compare mode, bounding
 * rectangle and bounds. Each setter returns early when its value stays the same and otherwise runs
 * layoutViews(), which stores the new frames and hands the changed ones to the layout handler.
 * Drags arrive through the delegate methods and end in setSplitFactor(), so they obey the same
 * limits.
 */
#include "ui/canvas/overlays/SplitCompareCore.h"

#include <algorithm>
#include <cmath>

namespace vx::canvas {

void SplitCompareCore::setSplitFactor(double factor) {
    // A NaN would pass through both limits and leave the line nowhere.
    if (std::isnan(factor)) return;
    const double limited = std::max(kMinSplitFactor, std::min(kMaxSplitFactor, factor));
    // Compares the limited value, so dragging on past 0.95 causes no further layouts.
    if (limited == splitFactor_) return;
    splitFactor_ = limited;
    layoutViews();
}

void SplitCompareCore::setCompareMode(int mode) {
    if (mode == compareMode_) return;
    compareMode_ = mode;
    layoutViews();
}

void SplitCompareCore::setBoundingRect(Rect rect, bool animateSeparator) {
    if (rect == boundingRect_) return;
    boundingRect_ = rect;
    // The flag holds for this one layout; left set, it would animate the separator during later
    // drags and resizes too.
    animateSeparator_ = animateSeparator;
    layoutViews();
    animateSeparator_ = false;
}

void SplitCompareCore::setBounds(Size size) {
    if (size == bounds_) return;
    bounds_ = size;
    layoutViews();
}

Rect SplitCompareCore::effectiveBoundingRect() const {
    if (boundingRect_ == Rect()) return Rect({0, 0}, bounds_);
    return boundingRect_;
}

double SplitCompareCore::splitX() const {
    const Rect r = effectiveBoundingRect();
    // Only the offset is rounded: x 10, width 301 and factor 0.5 give 10 + 151 = 161.
    return r.x() + std::round(splitFactor_ * r.width());
}

void SplitCompareCore::layoutViews() {
    ++layoutCount_;
    const double w = bounds_.width, h = bounds_.height;
    const double x = splitX();
    Layout out;
    out.animateSeparator = animateSeparator_;

    // With w = 400 and x = 200, mode 0 clips 0 to 200 with the separator at 198; other modes clip
    // 200 to 400 with the separator at 200. clipping_ must be updated before the compare frame,
    // which is offset by its origin.
    const Rect clipping = compareMode_ == 0 ? Rect(0, clipping_.y(), x, h) : Rect(x, clipping_.y(), w - x, h);
    if (clipping != clipping_) out.clipping = clipping_ = clipping;

    const Rect separator(compareMode_ == 0 ? std::floor(x - 2) : x, 0, kSeparatorWidth, h);
    if (separator != separator_) out.separator = separator_ = separator;

    // The compare view stays where it is while the window over it moves.
    const Rect compare(-clipping_.x(), -clipping_.y(), w, h);
    if (compare != compare_) out.compare = compare_ = compare;

    const Rect background(0, 0, w, h);
    if (background != background_) out.background = background_ = background;

    // Runs even when no frame changed, with the optionals empty.
    if (layoutHandler_) layoutHandler_(out);
}

Rect SplitCompareCore::cursorForDraggingInSplitDragView(VXSplitDragView*) {
    return Rect(separator_.x() - kGrabMargin, separator_.y(), separator_.width() + 2 * kGrabMargin,
                separator_.height());
}

void SplitCompareCore::splitDragViewDidDrag(VXSplitDragView*, Point point) {
    const Rect r = effectiveBoundingRect();
    // A collapsed picture has no width to take a fraction of.
    if (!(r.width() > 0)) return;
    // The line goes to the pointer itself, not by the distance dragged: x 200 in a rectangle at
    // 100 of width 200 gives 0.5.
    setSplitFactor(std::max(0.0, std::min(r.x() + r.width(), point.x - r.x())) / r.width());
}

void SplitCompareCore::splitDragViewDidBeginDragging(VXSplitDragView*) {
    if (draggingCallback_) draggingCallback_(true);
}

void SplitCompareCore::splitDragViewDidEndDragging(VXSplitDragView*) {
    if (draggingCallback_) draggingCallback_(false);
}

void SplitCompareCore::splitDragViewWantsReset(VXSplitDragView*) { setSplitFactor(0.5); }

}  // namespace vx::canvas
