/*
 * Shows a photo on a zoomable, pannable canvas by moving one photo layer inside a root layer and
 * laying a sharper preview of the visible region over it. Zooming, panning and resizing change
 * that layer's transform, anchor and position, then reach regionDidChange, which drops the old
 * preview and asks for a new one after a delay. Whole-photo pictures are built on a serial queue
 * and handed back on the main queue, where request numbers discard superseded ones. Two views can
 * be paired: the one last acted on sends its geometry to the other. Work that comes back later
 * holds a weak pointer to the view, so it may outlive it.
 */
#include "ui/canvas/VXImageView.h"

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "platform/Bitmap.h"
#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/display/PlainDisplayLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

namespace vx::canvas {

namespace {

// Edges may touch: a rectangle contains itself, so a photo exactly as large as the view counts as
// wholly visible.
bool rectContainsRect(Rect outer, Rect inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

Point rectCenter(Rect r) { return {r.x() + 0.5 * r.width(), r.y() + 0.5 * r.height()}; }

double now() { return MainQueue::now(); }

// The once-per-process probe of the graphics hardware.
struct ProbeState {
    std::mutex mutex;
    VXImageView::GraphicsModelProbe probe;
    std::optional<bool> limit;
};

ProbeState& probeState() {
    static ProbeState state;
    return state;
}

// Asks the probe at the first call and keeps the answer for later ones. The probe runs with the
// mutex held, so it must not call the probe setters or resetGraphicsProbe, which lock the same
// mutex.
bool pictureSizeLimit() {
    auto& state = probeState();
    std::lock_guard lock(state.mutex);
    if (!state.limit) {
        std::optional<std::vector<std::string>> models;
        if (state.probe) models = state.probe();
        state.limit = VXImageView::pictureSizeLimitForModels(models);
    }
    return *state.limit;
}

}  // namespace

// alive_ holds a pointer to this view. Delayed and queued callbacks keep a weak reference to it
// and give up when it has expired or holds null.
VXImageView::VXImageView()
    : pictureRequests_(std::make_shared<PictureRequests>()), alive_(std::make_shared<VXImageView*>(this)) {
    commonInit();
}

// The pointer in alive_ is nulled as well as released, so a callback that still holds a locked
// reference sees that the view is gone. The partner's link back is cut here too, or it would go on
// calling a destroyed view.
VXImageView::~VXImageView() {
    removeMouseMovedMonitor();
    if (pendingRequest_) pendingRequest_->cancel();
    *alive_ = nullptr;
    if (syncView_ && syncView_->syncView_ == this) syncView_->syncView_ = nullptr;
}

void VXImageView::commonInit() {
    navigationEnabled_ = true;
    std::weak_ptr<VXImageView*> alive = alive_;
    cursorObservation_ = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        VXCursorDidChangeNotification, nullptr, [alive](const Notification&) {
            if (auto self = alive.lock(); self && *self) (*self)->cursorDidChange();
        }));
    cropLayer_ = std::make_shared<CanvasLayer>("crop");
    rootLayer_ = std::make_shared<CanvasLayer>("root");
    rootLayer_->setAnchorPoint({0, 0});
    originalImageLayer_ = std::make_shared<CanvasLayer>("originalImage");
    rootLayer_->addSublayer(originalImageLayer_);
    originalImageLayer_->setHidden(true);
    croppedImageLayer_ = std::make_shared<CanvasLayer>("croppedImage");
    rootLayer_->addSublayer(croppedImageLayer_);
    // The preview layer is made but not added to the tree. Being in the tree is what the rest of
    // the code reads as "a preview is shown".
    previewLayer_ = std::make_shared<CanvasLayer>("preview");
    displayLayer_ = std::make_shared<PlainDisplayLayer>();
    for (const auto& layer : {croppedImageLayer_, originalImageLayer_, previewLayer_}) {
        CanvasShadow shadow = layer->shadow();
        shadow.opacity = 1;
        layer->setShadow(shadow);
    }
    updateShadow();
    rootLayer_->setMasksToBounds(true);
    rootLayer_->addSublayer(croppedImageLayer_);
}

// A new display layer takes over the contents scale and the shown state of the preview. Null
// leaves the present one in place, so the other methods use displayLayer_ without a check.
void VXImageView::setDisplayLayer(std::shared_ptr<DisplayLayer> layer) {
    if (!layer) return;
    displayLayer_ = std::move(layer);
    displayLayer_->setContentsScale(previewLayer_->contentsScale());
    displayLayer_->setHidden(!previewLayer_->isInTree());
}

void VXImageView::needsDisplay() {
    // Every change shown goes through here: the picture's anchor follows the
    // region shown at once (a drag moves it without a region check).
    updatePixelAnchor();
    if (needsDisplay_) needsDisplay_();
}

void VXImageView::invalidateCursorRects() {
    if (ignoresInvalidateCursor_) return;
    ++cursorInvalidations_;
    if (cursorInvalidated_) cursorInvalidated_();
}

bool VXImageView::hasPendingPreviewRequest() const { return pendingRequest_ && !pendingRequest_->isCancelled(); }

// --- Geometry ----------------------------------------------------------------

Rect VXImageView::visibleRegion() const {
    // The result is in image pixels, found for each axis by undoing the photo layer's offset and
    // scale. Take a view 800 wide with its origin at 0 and a 4000 pixel image at scale 0.5, its
    // frame starting at -600: the region starts at 600 / 0.5 = 1200 and is 800 / 0.5 = 1600 wide.
    const Rect B = bounds();
    const Rect F = croppedImageLayer_->frame();
    const double w = croppedImageLayer_->bounds().width();
    const double h = croppedImageLayer_->bounds().height();
    if (rectContainsRect(B, F)) return {0, 0, w, h};
    const CanvasTransform& t = croppedImageLayer_->transform();
    auto axis = [](double bOrigin, double bExtent, double fOrigin, double fExtent, double s, double n,
                   double* origin, double* extent) {
        *origin = std::max(0.0, bOrigin - fOrigin / s);
        *extent = bExtent > fExtent ? n : bExtent / s;
        // Near the far edge the view reaches past the image. With the frame of the example at
        // -1500 the region starts at 3000, and its 1600 pixels are cut to the 1000 that are left.
        if (*origin + *extent > n) *extent = n - *origin;
    };
    Rect region;
    axis(B.x(), B.width(), F.x(), F.width(), t.m11, w, &region.origin.x, &region.size.width);
    axis(B.y(), B.height(), F.y(), F.height(), t.m22, h, &region.origin.y, &region.size.height);
    return region;
}

Rect VXImageView::frameForOverlayer() const {
    // Starts from the whole root rectangle and narrows it to the photo's frame, in root
    // coordinates. An axis on which the photo is smaller than the view takes the photo's own
    // extent.
    Rect R = rootLayer_->bounds();
    const Rect B = bounds();
    const Rect F = croppedImageLayer_->frame();
    auto axis = [](double bExtent, double fMin, double fMax, double* rOrigin, double* rExtent) {
        const double fExtent = fMax - fMin;
        if (bExtent > fExtent) {
            *rOrigin = fMin;
            *rExtent = fExtent;
        } else if (*rOrigin + *rExtent > fMax) {
            *rExtent -= *rOrigin + *rExtent - fMax;
        } else if (fMin > *rOrigin) {
            *rOrigin += fMin - *rOrigin;
        }
    };
    axis(B.width(), F.minX(), F.maxX(), &R.origin.x, &R.size.width);
    axis(B.height(), F.minY(), F.maxY(), &R.origin.y, &R.size.height);
    // The origin goes to the nearest whole unit and the far edge upwards, so rounding does not end
    // the overlay short of the photo. An x of 10.4 with width 100.3 becomes 10 with width 101,
    // since the far edge 110.7 goes to 111.
    const double x = std::round(R.x()), y = std::round(R.y());
    return {x, y, std::ceil(R.x() + R.width()) - x, std::ceil(R.y() + R.height()) - y};
}

// Chooses where a preview starts in the image and how far it is reduced. The scale never exceeds
// 1, because a magnified region needs no more pixels than the image has: 1600 × 1000 into 800 ×
// 500 gives 0.5, into 3200 × 2000 gives 1.
VXImageView::PreviewCut VXImageView::previewCutForRegion(Rect region, Size fit) {
    PreviewCut cut;
    cut.origin = region.origin;
    // Written as negated comparisons so that NaN sizes leave here too, before the divisions below.
    if (!(region.width() > 0) || !(region.height() > 0) || !(fit.width > 0) || !(fit.height > 0)) return cut;
    cut.scale = std::min({fit.width / region.width(), fit.height / region.height(), 1.0});
    // At full size preview pixels and image pixels are one to one, so the cut begins on a whole
    // pixel: 1200.6 becomes 1200. A reduced preview keeps the fractional origin.
    if (cut.scale >= 1) cut.origin = {std::floor(region.x()), std::floor(region.y())};
    return cut;
}

// The size the visible region takes on the display, in device pixels. It is the box that
// previewCut fits the region into, and a contents scale of 0 or less counts as 1.
Size VXImageView::previewFitSize() const {
    const double d = currentScale() * (contentsScale() > 0 ? contentsScale() : 1);
    const Rect region = visibleRegion();
    return {region.width() * d, region.height() * d};
}

VXImageView::PreviewCut VXImageView::previewCut() const { return previewCutForRegion(visibleRegion(), previewFitSize()); }

// Works backwards from the preview's pixel size to the part of the image it covers: 800 pixels cut
// at 0.5 stand for 1600 image pixels. That rectangle is then expressed relative to the preview
// layer's frame, so the frame must be up to date before this is called.
std::optional<Rect> VXImageView::previewContentFrame(const VXImage* preview) const {
    if (!preview || preview->imageWidth() == 0 || preview->imageHeight() == 0) return std::nullopt;
    const PreviewCut cut = previewCut();
    const Rect inImage(cut.origin,
                       {double(preview->imageWidth()) / cut.scale, double(preview->imageHeight()) / cut.scale});
    const Rect inRoot = croppedImageLayer_->convertRectToLayer(inImage, rootLayer_.get());
    const Rect frame = previewLayer_->frame();
    return Rect(inRoot.x() - frame.x(), inRoot.y() - frame.y(), inRoot.width(), inRoot.height());
}

// The place of the whole photo in the same overlay coordinates. When the photo extends beyond the
// overlay its origin is negative.
Rect VXImageView::previewPhotoFrame() const {
    const Rect inRoot = croppedImageLayer_->convertRectToLayer(croppedImageLayer_->bounds(), rootLayer_.get());
    const Rect frame = previewLayer_->frame();
    return {inRoot.x() - frame.x(), inRoot.y() - frame.y(), inRoot.width(), inRoot.height()};
}

// Calls the needsDisplay_ callback itself instead of needsDisplay(), because that method begins by
// calling this one.
void VXImageView::updatePixelAnchor() {
    const Point anchor = previewCut().origin;
    if (anchor == croppedImageLayer_->pixelAnchor()) return;
    croppedImageLayer_->setPixelAnchor(anchor);
    // The picture moves by a fraction of a pixel to its new anchor; what is
    // on screen must show that at once, not when the next paint happens to come.
    if (needsDisplay_) needsDisplay_();
}

// The transform comes in display pixels per image pixel, and the layer stores it divided by the
// contents scale: 1.0 at a contents scale of 2 is kept as 0.5. The partner receives the undivided
// value and divides by its own scale.
void VXImageView::setTransformAnimation(const CanvasTransform& transform, int animation,
                                        const CanvasTransform& start) {
    if (sendingSyncEvents_ && syncViewAttached()) syncView_->setTransformAnimation(transform, animation, start);
    const double cs = contentsScale();
    const double k = cs == 0 ? 1 : 1 / cs;
    RunNoAnimationBlock([&] { croppedImageLayer_->setTransform(transform.scaledBy(k, k)); });
    regionDidChange();
    // The layer already holds its final transform, so geometry read from now on is that of the end
    // state. The animation only describes the way there from the start value.
    if (animation != kNoAnimation) {
        CanvasLayer::Animation a;
        a.keyPath = "transform";
        a.fromTransform = start;
        a.toTransform = croppedImageLayer_->transform();
        a.beginTime = now();
        a.timing = animation == kLinearAnimation ? AnimationTiming::Linear : AnimationTiming::Default;
        croppedImageLayer_->addAnimation(a, "transform");
    }
    // The shadow radius is set in the layer's own units and depends on its scale, so each new
    // transform needs a new one.
    updateShadow();
    invalidateCursorRects();
    needsDisplay();
}

void VXImageView::setPositionAnimation(Point position, int animation, Point start) {
    // The partner is told before the early return below, so it receives the position even when
    // this view already stands there.
    if (sendingSyncEvents_ && syncViewAttached()) syncView_->setPositionAnimation(position, animation, start);
    if (croppedImageLayer_->position() == position) return;
    RunNoAnimationBlock([&] { croppedImageLayer_->setPosition(position); });
    regionDidChange();
    if (animation != kNoAnimation) {
        CanvasLayer::Animation a;
        a.keyPath = "position";
        a.fromPosition = start;
        a.toPosition = position;
        a.beginTime = now();
        a.timing = animation == kLinearAnimation ? AnimationTiming::Linear : AnimationTiming::Default;
        croppedImageLayer_->addAnimation(a, "position");
    }
    invalidateCursorRects();
    needsDisplay();
}

// Picks the point that stays still during a zoom, as a fraction of the photo: the pointer when it
// is over the visible photo, otherwise the middle of the view. With a view 800 wide at 0 and a
// frame 2000 wide starting at -200, the middle is (400 + 200) / 2000 = 0.3.
void VXImageView::updateAnchorPointForZoomingShouldBeInCenter(bool inCenter) {
    const Rect B = bounds();
    const Rect F = croppedImageLayer_->frame();
    // An empty frame would make the fractions below divide by zero.
    if (F.width() <= 0 || F.height() <= 0) return;
    Point anchor;
    std::optional<Point> pointer;
    if (!inCenter && pointerLocation_) pointer = pointerLocation_();
    auto inside = [](Rect r, Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); };
    const Rect lb = croppedImageLayer_->bounds();
    if (pointer && inside(F, *pointer) && inside(B, *pointer) && lb.width() > 0 && lb.height() > 0) {
        const Point p = croppedImageLayer_->convertPointFromSuperlayer(*pointer);
        anchor = {p.x / lb.width(), p.y / lb.height()};
    } else {
        anchor = {(0.5 * B.width() + 2 * B.x() - F.x()) / F.width(), (0.5 * B.height() + 2 * B.y() - F.y()) / F.height()};
    }
    if (!(anchor == croppedImageLayer_->anchorPoint())) SetAnchorPointAdjustingPosition(*croppedImageLayer_, anchor);
}

// Multiplies the present zoom. The stored transform is in layer units, so the factor is taken
// times the contents scale to arrive at display units: stored 0.25 at a contents scale of 2,
// doubled, gives 1.0, which setTransformAnimation stores as 0.5.
void VXImageView::scale(double factor, bool animated, bool anchorPointInCenter) {
    const double f = factor * contentsScale();
    updateAnchorPointForZoomingShouldBeInCenter(anchorPointInCenter);
    // Sent after the anchor has moved and before the zoom, so that the partner zooms about the
    // same point.
    sendSyncEvent();
    const CanvasTransform current = croppedImageLayer_->transform();
    CanvasTransform next = current.scaledBy(f, f);
    if (next.m11 < minScale_) next = CanvasTransform::scale(minScale_, minScale_);
    else if (next.m11 > kMaxScale) next = CanvasTransform::scale(kMaxScale, kMaxScale);
    // Compared as they stand: the current transform is in layer units, the new one in display units.
    if (next == current) return;
    isFit_ = false;
    if (sendingSyncEvents_ && syncView_) syncView_->isFit_ = false;
    const int a = animated ? kDefaultAnimation : kNoAnimation;
    setTransformAnimation(next, a, croppedImageLayer_->presentationTransform(now()));
    // validatedPosition reads the photo's frame, so it has to be called after the new transform is
    // in place. The other zoom methods keep the same order.
    setPositionAnimation(validatedPosition(), a, croppedImageLayer_->position());
}

void VXImageView::zoomIn() {
    becomeSendingSyncView();
    scale(kZoomInFactor, true, true);
}

void VXImageView::zoomOut() {
    becomeSendingSyncView();
    scale(kZoomOutFactor, true, true);
}

void VXImageView::actualSize() {
    becomeSendingSyncView();
    updateAnchorPointForZoomingShouldBeInCenter(true);
    isFit_ = false;
    if (sendingSyncEvents_ && syncView_) syncView_->isFit_ = false;
    // Identity means one image pixel per display pixel. At a contents scale of 2 the layer
    // therefore holds 0.5.
    setTransformAnimation(CanvasTransform::identity(), kDefaultAnimation,
                          croppedImageLayer_->presentationTransform(now()));
    setPositionAnimation(validatedPosition(), kDefaultAnimation, croppedImageLayer_->position());
}

// Sets an absolute zoom in display pixels per image pixel, about the anchor already in use. Zero,
// negative and non-finite values are ignored, since they would leave a transform that cannot be
// inverted.
void VXImageView::setScaleAnimaged(double scale, bool animated) {
    if (!std::isfinite(scale) || scale <= 0) return;
    becomeSendingSyncView();
    isFit_ = false;
    const int a = animated ? kLinearAnimation : kNoAnimation;
    setTransformAnimation(CanvasTransform::scale(scale, scale), a, croppedImageLayer_->presentationTransform(now()));
    setPositionAnimation(validatedPosition(), a, croppedImageLayer_->presentationPosition(now()));
    // At the end the partner is given the final transform, anchor and position in one go, without
    // an animation of its own.
    sendSyncEvent();
}

void VXImageView::fitToContainerAnimated(bool animated) {
    // Set before the size check, so a canvas that has no photo yet remembers to fit the one it
    // gets.
    isFit_ = true;
    const Rect lb = croppedImageLayer_->bounds();
    if (lb.width() == 0 && lb.height() == 0) return;
    // With the anchor in the middle of the photo, placing the layer at the centre of the view
    // centres the photo.
    if (!(croppedImageLayer_->anchorPoint() == Point{0.5, 0.5}))
        SetAnchorPointAdjustingPosition(*croppedImageLayer_, {0.5, 0.5});
    sendSyncEvent();
    const Rect B = bounds();
    // The tighter axis decides, so the whole photo fits with its margin. The contents scale turns
    // the result into display units, as setTransformAnimation expects, and the cap keeps a tiny
    // photo from being magnified beyond kMaxScale.
    double v = std::min((B.width() - kFitMargin) / lb.width(), (B.height() - kFitMargin) / lb.height()) *
               contentsScale();
    v = std::min(v, kMaxScale);
    // A view not yet laid out (or smaller than the margins) has no place to
    // fit into; the next resize of a fit canvas fits again.
    fitPending_ = !std::isfinite(v) || v <= 0;
    if (fitPending_) return;
    const int a = animated ? kLinearAnimation : kNoAnimation;
    setTransformAnimation(CanvasTransform::scale(v, v), a, croppedImageLayer_->transform());
    setPositionAnimation(rectCenter(B), a, croppedImageLayer_->position());
}

// Does nothing while the canvas is already fit. Code that must fit again, such as a resize, calls
// fitToContainerAnimated directly.
void VXImageView::fitToScreenAnimated(bool animated) {
    if (isFit_) return;
    becomeSendingSyncView();
    fitToContainerAnimated(animated);
}

// --- Panning -------------------------------------------------------------------

namespace {

// Corrects a position p along one axis, given the frame the photo would have there. A photo
// smaller than the view is centred: 400 wide at 50 in a view of 800 from 0 moves by 200 - 50 =
// 150.
double validatedAxis(double bMin, double bMax, double fMin, double fMax, double p) {
    const double fExtent = fMax - fMin, bExtent = bMax - bMin;
    if (fExtent < bExtent) return p + (bExtent - fExtent) * 0.5 - fMin;
    // A larger photo may leave a gap of at most kPanMargin at either side. If its near edge lies
    // 30 beyond that, the position goes back by 30; the next line does the same for the far edge.
    if (fMin - VXImageView::kPanMargin > bMin) return p - (fMin - VXImageView::kPanMargin - bMin);
    if (bMax > fMax + VXImageView::kPanMargin) return p + bMax - fMax - VXImageView::kPanMargin;
    return p;
}

}  // namespace

// The frame passed in must be the one that belongs to oldPosition. It is shifted by the requested
// movement first, so the limits are checked where the photo would end up.
Point VXImageView::validatedPositionForFrame(Rect frame, Point oldPosition, Point newPosition) const {
    const Rect B = bounds();
    const double dx = newPosition.x - oldPosition.x, dy = newPosition.y - oldPosition.y;
    const Rect F{frame.x() + dx, frame.y() + dy, frame.width(), frame.height()};
    return {validatedAxis(B.minX(), B.maxX(), F.minX(), F.maxX(), newPosition.x),
            validatedAxis(B.minY(), B.maxY(), F.minY(), F.maxY(), newPosition.y)};
}

Point VXImageView::validatedPosition() const {
    const Point p = croppedImageLayer_->position();
    return validatedPositionForFrame(croppedImageLayer_->frame(), p, p);
}

// Tells whether the photo has room to move along at least one axis of d. A positive component
// looks at the near edge and a negative one at the far edge, while a zero component gives no room.
// A photo wholly inside the view cannot move.
bool VXImageView::canMoveInOffsetDirection(Point d) const {
    const Rect B = bounds();
    const Rect F = croppedImageLayer_->frame();
    if (rectContainsRect(B, F)) return false;
    bool vertical = false, horizontal = false;
    if (d.y > 0) vertical = F.minY() <= B.minY() + kPanMargin;
    else if (d.y < 0) vertical = F.maxY() >= B.maxY() - kPanMargin;
    if (d.x > 0) horizontal = F.minX() <= B.minX() + kPanMargin;
    else if (d.x < 0) horizontal = F.maxX() >= B.maxX() - kPanMargin;
    return vertical || horizontal;
}

bool VXImageView::canMoveImage() const {
    return canMoveInOffsetDirection({1, 0}) || canMoveInOffsetDirection({-1, 0}) ||
           canMoveInOffsetDirection({0, 1}) || canMoveInOffsetDirection({0, -1});
}

// Turns a wheel movement into the axes of the rotated canvas: at 90 degrees (10, 0) becomes (0,
// 10), at 270 it becomes (0, -10). The angle is cut to whole degrees, -90 counts as 270, and an
// angle that is not a quarter turn leaves the movement as it is.
Point VXImageView::adjustedDeltaForDeltaPoint(Point d) const {
    int r = int(frameCenterRotation_) % 360;
    if (r < 0) r += 360;
    switch (r) {
    case 90: return {-d.y, d.x};
    case 270: return {d.y, -d.x};
    case 180: return {-d.x, -d.y};
    default: return d;
    }
}

void VXImageView::scrollWheel(Point d) {
    if (!navigationEnabled_) return;
    if (!canMoveInOffsetDirection(d)) return;
    becomeSendingSyncView();
    const Point a = adjustedDeltaForDeltaPoint(d);
    if (canMoveInOffsetDirection(a)) regionDidChange();
    const Point p = croppedImageLayer_->position();
    // x is added and y subtracted: a turned movement of (5, 8) shifts the position by +5 and -8.
    const Point target{p.x + a.x, p.y - a.y};
    const Point next = validatedPositionForFrame(croppedImageLayer_->frame(), p, target);
    RunNoAnimationBlock([&] { croppedImageLayer_->setPosition(next); });
    // At the edge of its range the photo stays where it was, and neither the partner nor the
    // preview is troubled.
    if (!(next == p)) {
        sendSyncEvent();
        regionDidChange();
    }
    invalidateCursorRects();
    needsDisplay();
}

// The movement is given in image pixels and multiplied by the layer's scale to get root units: 100
// pixels at 0.5 move the photo by 50.
void VXImageView::moveRegionBy(Point d) {
    becomeSendingSyncView();
    const Point p = croppedImageLayer_->position();
    const double s = croppedImageLayer_->transform().m11;
    const Point target{p.x + d.x * s, p.y + d.y * s};
    if (target == p) return;
    RunNoAnimationBlock([&] {
        croppedImageLayer_->setPosition(validatedPositionForFrame(croppedImageLayer_->frame(), p, target));
    });
    const Point v = validatedPosition();
    if (!(v == target)) setPositionAnimation(v, kNoAnimation, croppedImageLayer_->position());
    regionDidChange();
    sendSyncEvent();
    needsDisplay();
}

// --- Region road ---------------------------------------------------------------

void VXImageView::regionDidChange() {
    updatePixelAnchor();
    const Rect region = visibleRegion();
    const Rect overlay = frameForOverlayer();
    const double scale = currentScale() * contentsScale();
    // The flag forces one pass even if nothing moved, and is used up by it. Otherwise an unchanged
    // region, overlay and scale end here, which lets callers report a change freely without losing
    // a valid preview.
    if (forceSchedulePreviewRequest_) {
        forceSchedulePreviewRequest_ = false;
    } else if (region == previousRegion_ && overlay == previousOverlayerFrame_ && scale == previousScale_) {
        return;
    }
    // Mode 1 shows no preview, so there is none to drop or request.
    if (mode_ == 1) return;
    if (sendingSyncEvents_ && syncViewAttached()) syncView_->regionDidChange();
    if (pendingRequest_) {
        pendingRequest_->cancel();
        pendingRequest_.reset();
    }
    // Zero marks every answer still under way as out of date: the callback in
    // schedulePreviewRequest refuses its image when this is 0 or not its own token.
    validCallback_ = 0;
    previewImage_.reset();
    hidePreview();
    // Left before the previous values are recorded. The first call after a drag therefore still
    // sees a difference and asks for the preview.
    if (dragging_ || (syncView_ && syncView_->dragging_)) return;
    if (delegate_) delegate_->imageViewDidUpdateRegionScale(this, region, scale);
    previousOverlayerFrame_ = overlay;
    previousRegion_ = region;
    previousScale_ = scale;
    std::weak_ptr<VXImageView*> alive = alive_;
    // Each further change cancels this request and starts the delay again, so a burst of zoom
    // steps leads to one preview, for the place where it stops.
    pendingRequest_ = DispatchQueue::main()->after(kPreviewRequestDelay, [alive] {
        if (auto self = alive.lock(); self && *self) {
            (*self)->pendingRequest_.reset();
            (*self)->schedulePreviewRequest();
        }
    });
}

void VXImageView::schedulePreviewRequest() {
    if (!delegate_ || !delegate_->canSchedulePreviewRequestForImageView(this)) return;
    // Every request gets its own number. If two are under way, the answer to the older one no
    // longer matches validCallback_ and is dropped, whichever arrives first.
    const std::uint64_t token = ++lastCallback_;
    validCallback_ = token;
    std::weak_ptr<VXImageView*> alive = alive_;
    delegate_->imageViewGenerateNewPreview(this, [alive, token](std::shared_ptr<VXImage> image) {
        auto self = alive.lock();
        if (!self || !*self) return;
        VXImageView* view = *self;
        if (view->validCallback_ == 0 || view->validCallback_ != token) return;
        view->setPreviewImage(std::move(image));
        // The partner shows the original beside this view's result, so its preview is replaced
        // along with this one.
        if (view->syncView_ && view->delegate_)
            view->syncView_->setPreviewImage(view->delegate_->originalPreviewImageForImageView(view));
    });
}

// Clearing the remembered values makes the comparison in regionDidChange fail, so a preview is
// requested though the view has not moved.
void VXImageView::requestPreview() {
    previousScale_ = 0;
    previousRegion_ = Rect();
    previousOverlayerFrame_ = Rect();
    regionDidChange();
}

// --- Pairing -------------------------------------------------------------------

void VXImageView::setSyncView(VXImageView* view) {
    // Keeps the pairing mutual. With A paired to B and C to D, pairing A with C leaves B and D
    // without a partner, so no view points at one that does not point back.
    if (syncView_ == view) return;
    if (syncView_ && syncView_->syncView_ == this) syncView_->syncView_ = nullptr;
    syncView_ = view;
    if (view) {
        if (view->syncView_ && view->syncView_ != this && view->syncView_->syncView_ == view)
            view->syncView_->syncView_ = nullptr;
        view->syncView_ = this;
    }
}

// Called at the start of a user's action. Of a pair just one view sends afterwards, which keeps
// the forwarded calls from echoing back and forth.
void VXImageView::becomeSendingSyncView() {
    sendingSyncEvents_ = true;
    if (syncView_) syncView_->sendingSyncEvents_ = false;
}

void VXImageView::sendSyncEvent() {
    if (sendingSyncEvents_ && syncViewAttached()) syncView_->synchronizeWithImageView(*this);
}

// Writes the layer directly instead of using setTransformAnimation and setPositionAnimation, so
// nothing is sent on. Transform, anchor and position belong together: with one of them missing the
// photo would stand elsewhere than in the sender.
void VXImageView::synchronizeWithImageView(const VXImageView& other) {
    const auto& o = *other.croppedImageLayer_;
    RunNoAnimationBlock([&] {
        croppedImageLayer_->setTransform(o.transform());
        croppedImageLayer_->setAnchorPoint(o.anchorPoint());
        croppedImageLayer_->setPosition(o.position());
    });
    isFit_ = other.isFit_;
    updateShadow();
    needsDisplay();
}

void VXImageView::setFrameCenterRotation(double degrees) {
    frameCenterRotation_ = degrees;
    updateShadow();
    needsDisplay();
}

// --- Window --------------------------------------------------------------------

void VXImageView::keepPlace(Rect O, Rect N) {
    // Keeps the photo at the same share of the view: position 300 in a width of 600 becomes 450 in
    // a width of 900. An old extent of 0 counts as 1 to avoid dividing by zero.
    const Point p = croppedImageLayer_->position();
    const double ow = O.width() == 0 ? 1 : O.width();
    const double oh = O.height() == 0 ? 1 : O.height();
    const Point target{p.x / ow * N.width(), p.y / oh * N.height()};
    RunNoAnimationBlock([&] {
        croppedImageLayer_->setPosition(validatedPositionForFrame(croppedImageLayer_->frame(), p, target));
    });
    setPositionAnimation(validatedPosition(), kNoAnimation, croppedImageLayer_->position());
}

void VXImageView::setBounds(Rect newBounds) {
    const Rect oldBounds = rootLayer_->bounds();
    if (oldBounds == newBounds) return;
    RunNoAnimationBlock([&] { rootLayer_->setBounds(newBounds); });
    validateOriginalLayerPositioning();
    // At the first layout there is no old rectangle, and the new one stands in for it, so
    // keepPlace scales by 1.
    const Rect O = oldBounds == Rect() ? newBounds : oldBounds;
    const Rect F = croppedImageLayer_->frame();
    if (isFit_) {
        // A fit that failed for lack of room is made up for here, now that the view has a new
        // size.
        if (rectContainsRect(O, F) || fitPending_) fitToContainerAnimated(false);
        else keepPlace(O, newBounds);
    } else {
        keepPlace(O, newBounds);
        const Rect F2 = croppedImageLayer_->frame();
        // The photo was wholly visible and still is, so its region has not changed. The preview
        // stays valid and is just moved, which spares a new request.
        if (rectContainsRect(newBounds, F2) && rectContainsRect(O, F2)) {
            // The frame goes first, because both the content frame and the photo frame below are
            // measured from it.
            RunNoAnimationBlock([&] { previewLayer_->setFrame(frameForOverlayer()); });
            displayLayer_->setFrame(previewLayer_->frame());
            // The photo keeps its region; its place in the moved overlay follows.
            displayLayer_->setContentFrame(previewContentFrame(displayLayer_->image().get()));
            displayLayer_->setPhotoFrame(previewPhotoFrame());
        } else {
            regionDidChange();
        }
    }
    if (mode_ == 1) performCropValidationsAndDisplay();
    std::weak_ptr<VXImageView*> alive = alive_;
    // Done once more on a later turn of the main queue, with the bounds and frame that hold by
    // then.
    DispatchQueue::main()->async([alive] {
        if (auto self = alive.lock(); self && *self) {
            VXImageView* view = *self;
            view->updateShadow();
            view->setPositionAnimation(view->validatedPosition(), kNoAnimation,
                                       view->croppedImageLayer_->position());
        }
    });
    needsDisplay();
}

// Zero, negative and non-finite factors are ignored, as the scale is used as a divisor elsewhere.
// The layers get the new factor before the region check.
void VXImageView::setBackingScaleFactor(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return;
    for (const auto& layer : {rootLayer_, previewLayer_, originalImageLayer_, croppedImageLayer_})
        layer->setContentsScale(scale);
    displayLayer_->setContentsScale(scale);
    regionDidChange();
    needsDisplay();
}

void VXImageView::windowWillChangeFullScreen() {
    if (!isFit_) updateAnchorPointForZoomingShouldBeInCenter(true);
}

// The partner's animation counts as well, so a caller that repaints while this is true covers both
// views.
bool VXImageView::isAnimating(double t) const {
    return croppedImageLayer_->isAnimating(t) || (syncView_ && syncView_->croppedImageLayer_->isAnimating(t));
}

// --- Pictures ------------------------------------------------------------------

std::shared_ptr<const CanvasPicture> VXImageView::pictureFor(const std::shared_ptr<VXImage>& image) const {
    if (!image) return nullptr;
    // The 8-bit picture is all the layer keeps; the float image goes with this scope.
    auto bitmap = image->CGImage();
    if (!bitmap) return nullptr;
    // The bitmap is converted in place before the picture is made, since the reduced levels are
    // built from the converted pixels.
    displayLayer_->convertPictureToDisplay(*bitmap);
    return CanvasPicture::fromBitmap(*bitmap);
}

namespace {

// Builds the canvases' whole-photo pictures, one after the other, so that a
// 24 MP photograph's pictures never hold the main thread.
const DispatchQueuePtr& pictureQueue() {
    // Allocated once and never deleted, so the queue is still there for work that is under way
    // when the process ends.
    static const auto* queue = new DispatchQueuePtr(DispatchQueue::serial("canvas pictures"));
    return *queue;
}

// A whole photo's picture is a hundred megabytes in a few large blocks, and
// handing them back to the system waits for the process's memory map, which
// the decoding and rendering threads hold often (a second on a busy
// machine): the last owner lets go of it on the picture queue instead.
void letGoOffMainThread(std::shared_ptr<const CanvasPicture> picture) {
    // With another owner left, dropping this reference frees nothing. The last one moves into the
    // queue's task, so the memory is released there.
    if (!picture || picture.use_count() > 1) return;
    pictureQueue()->async([picture = std::move(picture)]() mutable { picture.reset(); });
}

// The layer gives up its reference before the old picture is passed on. Otherwise the layer itself
// would count as another owner and the picture would not go to the queue.
void replaceContents(CanvasLayer& layer, std::shared_ptr<const CanvasPicture> picture) {
    auto old = layer.contents();
    layer.setContents(std::move(picture));
    letGoOffMainThread(std::move(old));
}

}  // namespace

void VXImageView::requestPicture(bool original, Size imageSize) {
    // Raising the number makes earlier requests for the same layer stale. The arrays are indexed
    // by `original`: 0 for the cropped picture, 1 for the original.
    const std::uint64_t request = pictureRequests_->latest[original].fetch_add(1) + 1;
    pictureWaiting_[original] = false;
    const Rect rect{0, 0, imageSize.width, imageSize.height};
    const Size size = fittingSizeForSize(imageSize);
    const auto& layer = original ? originalImageLayer_ : croppedImageLayer_;
    VXImageViewDelegate::TileMaker maker;
    if (delegate_) maker = delegate_->imageViewTileMakerForRectSizeOriginalSource(this, rect, size, original);
    // Without a maker the tile is fetched and converted at once on the calling thread, and the
    // layer has its picture, or none, on return.
    if (!maker) {
        std::shared_ptr<VXImage> tile;
        if (delegate_) tile = delegate_->imageViewTileForRectSizeOriginalSource(this, rect, size, original);
        replaceContents(*layer, pictureFor(tile));
        // The original layer is the one that matters in mode 1, the cropped layer in the others. A
        // picture for the layer not shown must not end the hold.
        if (original == (mode_ == 1)) releaseHeldPictures();
        picturesMaybeReady();
        return;
    }
    pictureWaiting_[original] = true;
    std::weak_ptr<VXImageView*> alive = alive_;
    // The display's conversion is taken here: the display may change meanwhile.
    pictureQueue()->async([alive, requests = pictureRequests_, request, original, maker = std::move(maker),
                           convert = displayLayer_->pictureConversion()]() mutable {
        // This part runs off the main thread and leaves the view alone. It reads the request
        // counters, which are shared so that they outlive the view.
        std::shared_ptr<const CanvasPicture> picture;
        // One superseded while it waited (a newer photograph, another crop) is not built.
        if (requests->latest[original].load() == request) {
            // The 8-bit picture is all the layer keeps; the float image goes with this scope.
            if (auto tile = maker())
                if (auto bitmap = tile->CGImage()) {
                    if (convert) convert(*bitmap);
                    picture = CanvasPicture::fromBitmap(*bitmap);
                }
        }
        // What the maker holds (the engine) is let go on the main thread.
        DispatchQueue::main()->async([alive, request, original, picture = std::move(picture), maker = std::move(maker),
                                      convert = std::move(convert)] {
            auto self = alive.lock();
            if (!self || !*self) return;
            VXImageView* view = *self;
            // Checked again, as a newer request may have come while this picture was being built.
            // The waiting flag then belongs to that request and is left set.
            if (view->pictureRequests_->latest[original].load() != request) return;
            view->pictureWaiting_[original] = false;
            replaceContents(*(original ? view->originalImageLayer_ : view->croppedImageLayer_), picture);
            // The picture of the layer shown replaces what was held (nothing
            // else would come for a picture that could not be made).
            if (original == (view->mode_ == 1)) view->releaseHeldPictures();
            view->needsDisplay();
            view->picturesMaybeReady();
        });
    });
}

// Runs the handler at once, before returning, when no picture is pending. Otherwise it is kept
// until picturesMaybeReady finds nothing left to wait for.
void VXImageView::whenPicturesReady(std::function<void()> handler) {
    if (!handler) return;
    if (!picturesPending()) {
        handler();
        return;
    }
    picturesReady_.push_back(std::move(handler));
}

// Raising the numbers without starting a request makes answers under way count as superseded.
// Handlers that waited for them run now, since those pictures will not come.
void VXImageView::dropPictures() {
    for (int original = 0; original < 2; ++original) {
        pictureRequests_->latest[original].fetch_add(1);
        pictureWaiting_[original] = false;
    }
    picturesMaybeReady();
}

void VXImageView::holdPicturesUntilReplaced() {
    const double t = now();
    std::shared_ptr<CanvasLayer> shown;
    for (const auto& layer : {croppedImageLayer_, originalImageLayer_})
        if (layer->contents() && !layer->isHidden() && layer->isInTree()) {
            shown = layer;
            break;
        }
    // Under a preview the cropped-image layer is hidden, but its picture is of the same photo.
    if (!shown && croppedImageLayer_->contents()) shown = croppedImageLayer_;
    // With nothing to show, an earlier hold stays as it is.
    if (!shown) return;
    auto root = std::make_shared<CanvasLayer>("held");
    root->setBounds(rootLayer_->bounds());
    root->setContentsScale(rootLayer_->contentsScale());
    root->setMasksToBounds(true);
    // The copy is taken as the layer appears at this moment, so a photo caught in the middle of an
    // animation is held where the eye last saw it.
    auto copy = shown->presentation(t);
    copy->setHidden(false);
    root->addSublayer(copy);
    heldPictures_ = std::move(root);
    // The rotation is kept with the picture, because the canvas may be turned for the next photo
    // while this one is still shown.
    heldRotation_ = frameCenterRotation_;
    needsDisplay();
}

void VXImageView::releaseHeldPictures() {
    if (!heldPictures_) return;
    // The picture is taken out before the held layers are destroyed, so that its last reference
    // can go to the picture queue. holdPicturesUntilReplaced puts exactly one sublayer there,
    // which makes front() valid.
    auto picture = heldPictures_->sublayers().front()->contents();
    heldPictures_.reset();
    letGoOffMainThread(std::move(picture));
    needsDisplay();
}

void VXImageView::picturesMaybeReady() {
    if (picturesPending() || picturesReady_.empty()) return;
    // The list is emptied before the handlers run, so a handler may register another one without
    // disturbing this loop.
    auto handlers = std::exchange(picturesReady_, {});
    for (auto& handler : handlers) handler();
}

void VXImageView::reloadPictures() {
    if (!delegate_) return;
    bool reloaded = false;
    for (const bool original : {false, true}) {
        const auto& layer = original ? originalImageLayer_ : croppedImageLayer_;
        // A layer that has no picture and expects none was never configured or has been cleared,
        // so it is skipped. One still waiting is requested again, and the new request replaces the
        // old.
        if (!layer->contents() && !pictureWaiting_[original]) continue;
        // The picture shown stays until its replacement arrives.
        requestPicture(original, layer->bounds().size);
        reloaded = true;
    }
    if (reloaded) needsDisplay();
}

void VXImageView::configureForImageCropDescriptionDisplay(const std::shared_ptr<VXImage>& image,
                                                          std::shared_ptr<VXCropDescription> description, bool) {
    if (!image) return;
    configureForImageSize({double(image->imageWidth()), double(image->imageHeight())}, std::move(description));
}

void VXImageView::configureForImageSize(Size imageSize, std::shared_ptr<VXCropDescription> description) {
    // Saved before the reset below, so that a canvas that is not fit can show the next photo at
    // the zoom of the last one.
    const double v = previousScale_;
    previousOverlayerFrame_ = Rect();
    previousRegion_ = Rect();
    previousScale_ = 0;
    setCropDescription(std::move(description));
    previewImage_.reset();
    // The old picture leaves the layer here. To keep it on the screen until the new one arrives,
    // holdPicturesUntilReplaced has to be called before this method.
    replaceContents(*croppedImageLayer_, nullptr);
    const double w = imageSize.width, h = imageSize.height;
    // Lets the longer side shrink to 300 display pixels: 6000 × 4000 gives min(0.05, 0.075) =
    // 0.05. An image smaller than that on both sides gets 1, so it is never shrunk by scale().
    minScale_ = std::min(1.0, std::min(300.0 / w, 300.0 / h));
    RunNoAnimationBlock([&] {
        croppedImageLayer_->setTransform(CanvasTransform::identity());
        croppedImageLayer_->setBounds({0, 0, w, h});
        croppedImageLayer_->setPosition(rectCenter(bounds()));
    });
    if (isFit_) {
        fitToContainerAnimated(false);
    } else {
        // Without a remembered zoom the photo starts at 2.0.
        setScale(v > 0 ? v : 2.0);
        setPositionAnimation(validatedPosition(), kNoAnimation, croppedImageLayer_->position());
    }
    requestPicture(false, {w, h});
    CanvasShadow shadow = croppedImageLayer_->shadow();
    shadow.pathIsBounds = true;
    croppedImageLayer_->setShadow(shadow);
    needsDisplay();
}

void VXImageView::configureForOriginalImage(const std::shared_ptr<VXImage>& image) {
    if (!image) {
        replaceContents(*croppedImageLayer_, nullptr);
        dropPictures();
        needsDisplay();
        return;
    }
    configureForOriginalImageSize({double(image->imageWidth()), double(image->imageHeight())});
}

// The counterpart for the original's layer. It leaves the cropped layer's transform and the
// minimum scale alone, and clears the remembered region so that the next region check counts as a
// change.
void VXImageView::configureForOriginalImageSize(Size imageSize) {
    previousOverlayerFrame_ = Rect();
    previousRegion_ = Rect();
    previousScale_ = 0;
    previewImage_.reset();
    replaceContents(*originalImageLayer_, nullptr);
    const double w = imageSize.width, h = imageSize.height;
    RunNoAnimationBlock([&] {
        originalImageLayer_->setTransform(CanvasTransform::identity());
        originalImageLayer_->setBounds({0, 0, w, h});
        originalImageLayer_->setPosition(rectCenter(bounds()));
    });
    requestPicture(true, {w, h});
    CanvasShadow shadow = originalImageLayer_->shadow();
    shadow.pathIsBounds = true;
    originalImageLayer_->setShadow(shadow);
    needsDisplay();
}

// The limit holds unless some listed model lies outside the family. An unknown list (nullopt) and
// an empty one both give true, and one other model is enough for false.
bool VXImageView::pictureSizeLimitForModels(const std::optional<std::vector<std::string>>& models) {
    if (!models) return true;
    for (const std::string& model : *models) {
        bool family = false;
        for (int digit = 0; digit <= 9; ++digit) {
            char name[32];
            // Runs through the numbers 3000, 3100 and so on up to 3900. The name is searched for
            // inside the model string, so text around it does not matter.
            std::snprintf(name, sizeof name, "Intel HD Graphics 3%d00", digit);
            if (model.find(name) != std::string::npos) family = true;
        }
        if (!family) return false;
    }
    return true;
}

// An answer already cached stays in force until resetGraphicsProbe is called, so the probe has to
// be set before the first picture is sized.
void VXImageView::setGraphicsModelProbe(GraphicsModelProbe probe) {
    auto& state = probeState();
    std::lock_guard lock(state.mutex);
    state.probe = std::move(probe);
}

// Gives way to a probe set earlier, so the order in which default and special probe are installed
// does not matter.
void VXImageView::setDefaultGraphicsModelProbe(GraphicsModelProbe probe) {
    auto& state = probeState();
    std::lock_guard lock(state.mutex);
    if (!state.probe) state.probe = std::move(probe);
}

void VXImageView::resetGraphicsProbe() {
    auto& state = probeState();
    std::lock_guard lock(state.mutex);
    state.limit.reset();
}

// Reduces a size to about kPictureSizeLimit pixels in the same proportions: with w = sqrt(limit ×
// r) and h = w / r the area w × h is the limit again, up to rounding. Sizes at or below it come
// back unchanged.
Size VXImageView::fittingSizeForSizeWithLimit(Size size, bool limit) {
    const double wi = std::trunc(size.width), hi = std::trunc(size.height);
    // A height of 0 gives an area of 0 and returns here, so the division below has a divisor above
    // zero.
    if (!limit || !(wi * hi > kPictureSizeLimit)) return size;
    // Floating division: the proportions of a 3:2 picture are 1.5, not 1.
    const double r = wi / hi;
    const double w = std::round(std::sqrt(kPictureSizeLimit * r));
    const double h = std::round(w / r);
    return {w, h};
}

Size VXImageView::fittingSizeForSize(Size size) const { return fittingSizeForSizeWithLimit(size, pictureSizeLimit()); }

// --- Preview overlay -----------------------------------------------------------

void VXImageView::setPreviewImageChangedRect(std::shared_ptr<VXImage> image, Rect) {
    // During a drag the preview would show a region already left behind, so it is hidden, except
    // in mode 3.
    if (!image || (dragging_ && mode_ != 3)) {
        hidePreview();
        return;
    }
    previewImage_ = std::move(image);
    // In mode 2 the image is stored but not shown; a later showPreview can bring it up.
    if (mode_ != 2) showPreview();
}

void VXImageView::showPreview() {
    if (mode_ == 1 || !previewImage_) {
        hidePreview();
        return;
    }
    RunNoAnimationBlock([&] {
        // The frame is set before the image, as setPreviewLayerImage computes the content's place
        // relative to it.
        previewLayer_->setFrame(frameForOverlayer());
        CanvasShadow shadow = previewLayer_->shadow();
        shadow.pathIsBounds = true;
        previewLayer_->setShadow(shadow);
        setPreviewLayerImage(previewImage_);
    });
    if (!previewLayer_->isInTree()) rootLayer_->addSublayer(previewLayer_);
    displayLayer_->setFrame(previewLayer_->frame());
    displayLayer_->setHidden(false);
    revalidateCroppedLayerVisibility();
    // A preview covers the visible photo, so the held picture is no longer needed even if the
    // whole-photo picture has yet to arrive.
    releaseHeldPictures();
    needsDisplay();
}

// Takes the overlay off the screen but keeps previewImage_, so that showPreview can put it back.
// Callers that want it forgotten reset it themselves.
void VXImageView::hidePreview() {
    if (previewLayer_->isInTree()) {
        RunNoAnimationBlock([&] {
            displayLayer_->setImage(nullptr);
            previewLayer_->removeFromSuperlayer();
        });
        displayLayer_->setHidden(true);
        needsDisplay();
    }
    // Done even when no preview was up, since the mode may have changed and also decides whether
    // the cropped layer shows.
    revalidateCroppedLayerVisibility();
}

void VXImageView::revalidateCroppedLayerVisibility() {
    croppedImageLayer_->setHidden(previewLayer_->isInTree() || mode_ == 1);
}

void VXImageView::setPreviewLayerImage(const std::shared_ptr<VXImage>& image) {
    displayLayer_->setScaleToFill(previewLayer_->contentsScale() * currentScale() > 1);
    updatePixelAnchor();
    displayLayer_->setContentFrame(previewContentFrame(image.get()));
    displayLayer_->setPhotoFrame(previewPhotoFrame());
    // The image comes last, so the display layer already has the frames that belong to it.
    displayLayer_->setImage(image);
}

// Shows the original in the same overlay and leaves previewImage_ untouched, which is how
// switching off finds the edited preview again.
void VXImageView::setCompareVisible(bool visible) {
    RunNoAnimationBlock([&] {
        if (visible) {
            showPreview();
            setPreviewLayerImage(delegate_ ? delegate_->originalPreviewImageForImageView(this) : nullptr);
        } else if (!previewImage_) {
            hidePreview();
        } else {
            showPreview();
            setPreviewImage(previewImage_);
        }
    });
    needsDisplay();
}

bool VXImageView::previewLayerHidden() const { return previewLayer_ && !previewLayer_->isInTree(); }

// --- Shadows -------------------------------------------------------------------

Point VXImageView::shadowOffsetMultiplier(double rotationDegrees) {
    // Cuts towards zero instead of rounding, so 89 still counts as 0. 450 gives 5 and then 1, and
    // -90 gives -1 and then 3. Each quarter turn has its own pair of signs, so the offset follows
    // the turned canvas.
    int o = int(std::trunc(rotationDegrees / 90)) % 4;
    if (o < 0) o += 4;
    static constexpr Point kTable[4] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    return kTable[o];
}

void VXImageView::setShadowDisabled(bool disabled) {
    if (disabled == shadowDisabled_) return;
    shadowDisabled_ = disabled;
    updateShadow();
}

void VXImageView::updateShadow() {
    const Point m = shadowOffsetMultiplier(frameCenterRotation_);
    const double s = croppedImageLayer_->transform().m11;
    // The radius is scaled along with the layer, so dividing by the scale keeps it at 4 on the
    // screen: 8 at a scale of 0.5. A zero or non-finite scale falls back to 4. The preview layer
    // has no zoom of its own and takes 4 directly.
    const double imageRadius = s != 0 && std::isfinite(s) ? 4 / s : 4;
    RunNoAnimationBlock([&] {
        for (const auto& layer : {originalImageLayer_, croppedImageLayer_, previewLayer_}) {
            const double r = layer == previewLayer_ ? 4 : imageRadius;
            CanvasShadow shadow = layer->shadow();
            shadow.opacity = shadowDisabled_ ? 0 : 1;
            shadow.radius = r;
            shadow.offset = {r * m.x, r * m.y};
            layer->setShadow(shadow);
        }
    });
    needsDisplay();
}

// --- Informative overlay ---------------------------------------------------------

void VXImageView::setInformativeOverlayView(std::optional<InformativeOverlay> overlay) {
    std::shared_ptr<CanvasLayer> layer;
    if (overlay) {
        layer = std::make_shared<CanvasLayer>("informative");
        const Rect ib = croppedImageLayer_->bounds();
        // Relative coordinates run from the first pixel to the last, hence the 1 taken off: in an
        // image 4001 wide, 0.5 stands for 2000.
        const double W = ib.width() - 1, H = ib.height() - 1;
        const Size size{std::round(overlay->relativeSize.width * W), std::round(overlay->relativeSize.height * H)};
        // A size converts by the linear part of the layer's transform.
        const Point s = croppedImageLayer_->transform().applyLinear({size.width, size.height});
        const Point point = croppedImageLayer_->convertPointToLayer(
            {overlay->relativePosition.x * W, overlay->relativePosition.y * H}, rootLayer_.get());
        RunNoAnimationBlock([&] {
            // The position refers to the middle of the layer's edge at y = 0, so the overlay is
            // centred horizontally on the point.
            layer->setAnchorPoint({0.5, 0});
            layer->setPosition(point);
            // A transform that turns or mirrors can give negative components, and bounds need a
            // positive size.
            layer->setBounds({0, 0, std::abs(s.x), std::abs(s.y)});
            const Rect f = layer->frame();
            const Point p = layer->position();
            // Moves the layer by the fraction its frame starts with, so that it begins on whole
            // units: a frame at 10.3 shifts the position by -0.3.
            layer->setPosition({p.x - (f.x() - std::floor(f.x())), p.y - (f.y() - std::floor(f.y()))});
        });
        rootLayer_->addSublayer(layer);
    }
    // The former overlay goes in either case, so passing nullopt simply removes it.
    if (informativeLayer_) informativeLayer_->removeFromSuperlayer();
    informativeLayer_ = layer;
    needsDisplay();
}

// --- Drawing callback ------------------------------------------------------------

void VXImageView::drawLayerInContext(const CanvasLayer& layer, DrawContext& context) {
    const double cs = layer.contentsScale();
    const bool original = &layer == originalImageLayer_.get();
    const double s = original ? originalImageLayer_->transform().m11 : croppedImageLayer_->transform().m11;
    // Below one device pixel per image pixel the picture is being reduced, and the better
    // interpolation is worth its cost. When magnified it stays off.
    context.highQualityInterpolation = cs * s < 1;
    context.antialias = true;
    if (original || &layer == croppedImageLayer_.get()) {
        const Rect clip = context.clip;
        // The tile is asked for in device pixels: a clip 512 wide at a layer scale of 0.5 and a
        // contents scale of 2 needs 512.
        const Size size{std::round(clip.width() * s * cs), std::round(s * clip.height() * cs)};
        std::shared_ptr<VXImage> picture;
        if (delegate_) picture = delegate_->imageViewTileForRectSizeOriginalSource(this, clip, size, original);
        if (context.drawPicture) context.drawPicture(picture, clip);
    } else if (&layer == cropLayer_.get()) {
        if (context.drawing) drawGrid(*context.drawing);
    }
}

// --- Relative coordinates --------------------------------------------------------

Rect VXImageView::multiplyRectRelative(Rect r, Rect A) {
    // Maps 0..1 onto the first to last pixel of A: with A starting at 10 and 101 wide, 0.5 lands
    // on 10 + 100 × 0.5 = 60.
    return {A.x() + (A.width() - 1) * r.x(), A.y() + (A.height() - 1) * r.y(), (A.width() - 1) * r.width(),
            (A.height() - 1) * r.height()};
}

// The inverse of multiplyRectRelative for an area that starts at 0: 50 in a width of 101 gives
// 0.5. Both sides of the bounding size must differ from 1, or the division is by zero.
Rect VXImageView::relativeRectFromRectBoundingSize(Rect rect, Size b) {
    const double w = b.width - 1, h = b.height - 1;
    return {rect.x() / w, rect.y() / h, rect.width() / w, rect.height() / h};
}

}  // namespace vx::canvas
