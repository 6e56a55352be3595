// Pointer modes of the image canvas: panning, drawing through the delegate,
// one-shot action clicks, right clicks, keys and the cursor of each state.
// Crop-mode gestures go to the crop part.

#include "ui/canvas/VXImageView.h"

#include "engine/VXCropDescription.h"

#include <cmath>

namespace vx::canvas {

namespace {

// Turns presses, drags and releases into panning, strokes, action clicks or crop drags, depending
// on the mode. mouseDown decides whether a gesture starts and sets dragging_, mouseDragged carries
// it on, and mouseUp ends it and reports the result. An armed action click keeps presses outside
// crop mode from starting a pan or a stroke, and a control-click claims the whole gesture until
// release. State changes ask for new cursor rectangles, and cursorForCurrentState works the cursor
// out from the same state. A sync view, when set, is given the same mode and pan state.
bool isFinitePoint(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool rectContains(Rect r, Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kEighthTurn = 0.7853981633974483;

}  // namespace

void VXImageView::setMode(std::int8_t m) {
    if (m == mode_) return;
    dragging_ = false;
    // mouseUp uses this to go back once a drag in mode 2 ends.
    lastMode_ = mode_;
    if (m == 2) {
        hidePreview();
    } else {
        // Judged by the mode still in force.
        showPreview();
    }
    if (m == 0 && mode_ == 2) {
        regionDidChange();
        if (syncViewAttached()) syncView_->regionDidChange();
    }
    // mode_ still holds the old mode here, which is how leaving is told from entering. Both calls
    // store the new mode themselves; the assignment below serves the other changes.
    if (mode_ == 1) leaveCropMode(m);
    else if (m == 1) enterCropMode();
    // The sync view only takes the value; none of its side effects run.
    if (syncView_) syncView_->mode_ = m;
    mode_ = m;
    invalidateCursorRects();
    if (syncView_) syncView_->invalidateCursorRects();
    needsDisplay();
}

void VXImageView::prepareForActionClickWithCursor(const CanvasCursor& cursor, std::shared_ptr<void> contextInfo) {
    actionContextInfo_ = std::move(contextInfo);
    // Tests the member because the argument has just been moved from. A null context disarms the
    // action and resets the cursor.
    actionCursor_ = actionContextInfo_ ? cursor : CanvasCursor{};
    invalidateCursorRects();
}

Point VXImageView::relativePointForEvent(const CanvasPointerEvent& event, bool originalSource) const {
    const Point p = croppedImageLayer_->convertPointFromLayer(event.location, rootLayer_.get());
    if (!originalSource) {
        const Rect b = croppedImageLayer_->bounds();
        // Divides by the size less one, so the last pixel maps to 1: in a layer 101 wide, x = 100
        // gives 1. Nothing is clamped, so points off the image fall outside 0 to 1.
        return {p.x / (b.width() - 1), p.y / (b.height() - 1)};
    }
    const auto D = cropDescription();
    const Rect R = D->cropRect();
    const Size S = D->imageSize();
    // Without an original the shown image is the whole photograph.
    if (!(S.width > 1 && S.height > 1)) return relativePointForEvent(event, false);
    const double t = D->rotation();
    // From the cropped picture back to the original: shift by the crop's origin, then turn about
    // the crop's centre. With a crop at (100, 50) sized 200 by 100 and a quarter turn, the point
    // (10, 20) shifts to (110, 70), lies (-90, -30) from the centre (200, 100) and turns to (230,
    // 10).
    const Point q{p.x + R.x(), p.y + R.y()};
    const Point c{R.x() + 0.5 * R.width(), R.y() + 0.5 * R.height()};
    const Point d{q.x - c.x, q.y - c.y};
    const Point turned{c.x + d.x * std::cos(t) - d.y * std::sin(t), c.y + d.x * std::sin(t) + d.y * std::cos(t)};
    return {turned.x / (S.width - 1), turned.y / (S.height - 1)};
}

void VXImageView::mouseDown(const CanvasPointerEvent& event) {
    if (!isFinitePoint(event.location)) return;
    if (event.controlKey) {
        // Set so that the drag and the release of this gesture are ignored; the release clears it.
        rightClickGesture_ = true;
        rightMouseDown(event);
        return;
    }
    rightClickGesture_ = false;
    if (mode_ == 1) {
        beginCropDrag(event.location);
        return;
    }
    // With an action armed the press does nothing, and mouseUp delivers the click.
    if (!navigationEnabled_ || actionContextInfo_) return;
    if (mode_ == 0 || mode_ == 2) {
        if (dragging_ || !canMoveImage()) return;
        dragging_ = true;
        invalidateCursorRects();
        // The sync view shares the drag state so that it shows the closed hand too.
        if (syncView_) {
            syncView_->dragging_ = true;
            syncView_->invalidateCursorRects();
        }
        return;
    }
    if (mode_ == 3) {
        if (!rectContains(currentActionRect(), event.location)) return;
        // Must be set before the call to mouseDragged below, which sends points only while a
        // stroke is running. The delegate hears of the beginning before the first point.
        dragging_ = true;
        if (delegate_) delegate_->imageViewDidBeginDrawing(this);
        invalidateCursorRects();
        // The press itself is the stroke's first point.
        mouseDragged(event);
    }
}

void VXImageView::mouseDragged(const CanvasPointerEvent& event) {
    if (!isFinitePoint(event.location) || rightClickGesture_) return;
    if (mode_ == 1) {
        if (dragging_) cropDragStep(event.location);
        return;
    }
    if (!navigationEnabled_) return;
    if (mode_ == 3 && dragging_) {
        if (delegate_)
            delegate_->imageViewDidDrawAtRelatedPointPressure(this, relativePointForEvent(event, true),
                                                              double(float(event.pressure)));
    } else if (mode_ == 2 || (mode_ == 0 && dragging_)) {
        // Mode 2 pans on a drag even when dragging_ is not set, while mode 0 needs a press that
        // started a pan.
        if (!isFinitePoint(event.delta)) return;
        hidePreview();
        becomeSendingSyncView();
        const Point a = adjustedDeltaForDeltaPoint(event.delta);
        const Point p = croppedImageLayer_->position();
        // The delta has y downwards and layer positions have y upwards, hence the minus: from
        // (300, 200), an adjusted delta of (5, 8) aims at (305, 192).
        const Point target{p.x + a.x, p.y - a.y};
        RunNoAnimationBlock(
            [&] { croppedImageLayer_->setPosition(validatedPositionForFrame(croppedImageLayer_->frame(), p, target)); });
        setPositionAnimation(validatedPosition(), kNoAnimation, croppedImageLayer_->position());
        // The region check reports nothing during a drag; the navigator and zoom display follow this.
        if (delegate_) delegate_->imageViewDidUpdateRegionScale(this, visibleRegion(), currentScale() * contentsScale());
        needsDisplay();
    }
    invalidateCursorRects();
}

void VXImageView::mouseUp(const CanvasPointerEvent& event) {
    if (rightClickGesture_) {
        rightClickGesture_ = false;
        return;
    }
    if (mode_ == 1) {
        if (dragging_) endCropDrag();
        return;
    }
    if (!navigationEnabled_) return;
    if (actionContextInfo_) {
        if (!isFinitePoint(event.location)) return;
        const Point p = relativePointForEvent(event, false);
        // A release off the image leaves the action armed for another click.
        if (p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) {
            // Copied and cleared before the delegate is called, so that the delegate can arm a new
            // action from inside the callback without losing it.
            const auto context = actionContextInfo_;
            actionContextInfo_.reset();
            actionCursor_ = {};
            if (delegate_) delegate_->imageViewDidActionClickAtPointContextInfo(this, p, context);
            invalidateCursorRects();
        }
        return;
    }
    if (mode_ == 3) {
        // Sent on every release in draw mode; a stroke may not have begun.
        if (delegate_) delegate_->imageViewDidEndDrawing(this);
        dragging_ = false;
        invalidateCursorRects();
    } else if (dragging_) {
        // Remembered because setMode below may change mode_, while the region check concerns the
        // mode the drag ran in.
        const std::int8_t mode = mode_;
        dragging_ = false;
        invalidateCursorRects();
        if (syncView_) {
            syncView_->dragging_ = false;
            syncView_->invalidateCursorRects();
        }
        if (mode_ == 2) setMode(lastMode_);
        if (mode == 0 || mode == 2) {
            const bool syncHidden = syncView_ && syncView_->previewLayerHidden();
            // Panning hides the preview, so a hidden one means the region has to be reported now
            // that the drag is over.
            if (previewLayerHidden() || (sendingSyncEvents_ && syncHidden)) {
                becomeSendingSyncView();
                regionDidChange();
            }
        }
    }
    // Reads mode_ afresh, so a double click that has just returned from mode 2 to mode 0 counts as
    // well. It switches between the fitted and the actual size.
    if (event.clickCount == 2 && mode_ == 0) {
        if (isFit_) actualSize();
        else fitToScreenAnimated(true);
    }
}

// Clicks beside the image are reported too, with the flag set to false.
void VXImageView::rightMouseDown(const CanvasPointerEvent& event) {
    if (mode_ == 1 || !isFinitePoint(event.location)) return;
    if (delegate_)
        delegate_->imageViewDidReceiveRightClickInsidePreview(this, event,
                                                              rectContains(croppedImageLayer_->frame(), event.location));
}

bool VXImageView::keyDown() const { return !(dragging_ && actionContextInfo_); }

bool VXImageView::keyUp() const { return !dragging_; }

void VXImageView::mouseEntered() { invalidateCursorRects(); }

Rect VXImageView::currentActionRect() const {
    // An armed action goes before the mode, so its area is the image without the brush margin.
    if (actionContextInfo_) return frameForOverlayer();
    if (mode_ == 1) return rootLayer_->bounds();
    if (mode_ == 3) {
        const Rect F = frameForOverlayer();
        // Lets a stroke begin beside the image as long as the brush can reach it. An image from
        // 100 to 500 with a radius of 20, in a view ending at 510, accepts 80 to 510. A negative
        // or non-finite radius counts as zero.
        double r = delegate_ ? delegate_->brushRadiusForDrawingInImageView(const_cast<VXImageView*>(this)) : 0;
        if (!std::isfinite(r) || r < 0) r = 0;
        const Rect B = bounds();
        // Limited to the view's right, top and bottom edges; a brush may start left of it.
        const double x = F.x() - r;
        const double y = std::max(F.y() - r, B.minY());
        const double maxX = std::min(F.maxX() + r, B.maxX());
        const double maxY = std::min(F.maxY() + r, B.maxY());
        return {x, y, std::max(0.0, maxX - x), std::max(0.0, maxY - y)};
    }
    return frameForOverlayer();
}

// The order is the priority: an open popover, crop mode, an armed action, panning, then drawing.
CanvasCursor VXImageView::cursorForCurrentState() const {
    if (popoverPresented_ && popoverPresented_()) return {"arrow", {}};
    if (mode_ == 1) {
        switch (cropActiveSide_) {
        case kCropSideInside: return {dragging_ ? "closedHand" : "openHand", {}};
        // Opposite corners share a diagonal and so a cursor: 6 is 4 + 2 and 24 is 16 + 8.
        // Combinations not listed, such as two opposite edges of a tiny frame, get the arrow.
        case 6:
        case 24: return {"leftright_cursor", {}, kEighthTurn};
        case 12:
        case 18: return {"leftright_cursor", {}, -kEighthTurn};
        case kCropSideRight:
        case kCropSideLeft: return {"leftright_cursor", {}, 0};
        case kCropSideTop:
        case kCropSideBottom: return {"leftright_cursor", {}, kQuarterTurn};
        default: return {"arrow", {}};
        }
    }
    if (actionContextInfo_) return actionCursor_;
    if (mode_ == 0 || mode_ == 2) {
        if (dragging_) return {"closedHand", {}};
        return {canMoveImage() ? "openHand" : "arrow", {}};
    }
    if (mode_ == 3 && delegate_) return delegate_->cursorForDrawingInImageView(const_cast<VXImageView*>(this));
    return {"arrow", {}};
}

}  // namespace vx::canvas
