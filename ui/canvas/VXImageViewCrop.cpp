// Crop mode of the image canvas: the uncropped original fitted into the view
// and turned by the crop's rotation under an upright crop frame centred in
// the view. Drags move the picture under the frame or resize the frame; every
// step is computed from the crop saved at mouse-down.

#include "ui/canvas/VXImageView.h"

#include "engine/VXCropDescription.h"
#include "platform/BuildVariant.h"

#include <algorithm>
#include <cmath>

namespace vx::canvas {

namespace {

// Keeps one crop as a rectangle relative to the original image plus a rotation, and converts it
// for display, hit-testing, dragging and export. mouseMoved picks the active side, beginCropDrag
// saves the crop, and each cropDragStep builds a candidate from that saved crop, checks that it
// fits the image and stores it through setSessionCropRect; endCropDrag then saves the result. View
// points become image pixels by dividing by originalLayerFitScale, which is usable only while
// hasCropLayout holds. Drawing and hit-testing both start from cropRectInViewCoordinates, so the
// visible frame and its pointer zones stay together.
bool isFinitePoint(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Half-open: the minimum edges belong to the rectangle and the maximum edges do not, so a point on
// the border of two adjoining zones falls in only one.
bool rectContains(Rect r, Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

// Exact comparison suits the marker constants for original and freeform; ratios that come out of
// arithmetic can differ in their last bits.
bool sameRatio(Size a, Size b) { return a.width == b.width && a.height == b.height; }

constexpr CanvasColor kBlack{0, 0, 0, 1};
constexpr CanvasColor kWhite{1, 1, 1, 1};
constexpr CanvasColor kLightGrey{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1};
constexpr CanvasColor kOrange{1, 0.5, 0, 1};
constexpr CanvasColor kGrey{0.5, 0.5, 0.5, 1};

}  // namespace

// --- Geometry --------------------------------------------------------------------

Size VXImageView::originalImageSize() const {
    const Rect b = originalImageLayer_->bounds();
    if (b.width() > 0 && b.height() > 0) return b.size;
    // Before the original is configured the description's image stands in.
    return cropImageSize_;
}

// View points per image pixel, taking the tighter axis. With 800 by 600 points left after the
// margin, a 4000 by 2000 image gives min(0.2, 0.3) = 0.2. An empty image makes this infinite or
// NaN, and a view smaller than the margin makes it negative.
double VXImageView::originalLayerFitScale() const {
    const Size s = originalImageSize();
    const Rect B = bounds();
    return std::min((B.width() - kFitMargin) / s.width, (B.height() - kFitMargin) / s.height);
}

// Must hold before anything divides by the fit scale or places a layer with it.
bool VXImageView::hasCropLayout() const {
    const double f = originalLayerFitScale();
    return std::isfinite(f) && f > 0;
}

// Only the origin is rounded; the size keeps its fraction. A frame 300 points wide in a view 801
// wide starts at 251, from 250.5.
Rect VXImageView::cropRectInViewCoordinates() const {
    const Size s = originalImageSize();
    const double f = originalLayerFitScale();
    const Rect R = multiplyRectRelative(relativeCropRect_, {0, 0, s.width * f, s.height * f});
    const Rect B = bounds();
    return {std::round((B.width() - R.width()) * 0.5), std::round((B.height() - R.height()) * 0.5), R.width(),
            R.height()};
}

Size VXImageView::minimumCropSize() const {
    const Size s = originalImageSize();
    // The minimum is a length on screen, so in pixels it grows as the image is shown smaller: 90
    // points at a scale of 0.25 are 360 pixels. An image with a side under 90 pixels lowers the
    // starting value.
    const double side = std::min({s.width, s.height, kMinimumCropPoints});
    const double f = originalLayerFitScale();
    // Without a crop layout there is no display to measure 90 points in.
    const double m = hasCropLayout() ? std::ceil(side / f) : side;
    return {m, m};
}

// The relative rectangle describes the crop before it is turned, so it is scaled to pixels first
// and the rotation is set afterwards.
YGRect VXImageView::cropRectWithBaseRect(Rect relativeRect, double rotation) const {
    const Size s = originalImageSize();
    YGRect rect = YGRect::rectWithCGRect(multiplyRectRelative(relativeRect, {0, 0, s.width, s.height}),
                                         cropAspectRatio_);
    rect.setRotation(rotation);
    return rect;
}

// Writes the current crop only. The saved copy stays as it was, which lets a drag call this at
// every step and still start each step from the crop at mouse-down.
void VXImageView::setSessionCropRect(const YGRect& rect) {
    Rect r;
    double rotation = 0;
    rect.getCGRect(&r, &rotation);
    cropRotation_ = rotation;
    relativeCropRect_ = relativeRectFromRectBoundingSize(r, originalImageSize());
    // A locked ratio may have turned between landscape and portrait.
    if (!sameRatio(cropAspectRatio_, YGAspectRatioOriginal) && !sameRatio(cropAspectRatio_, YGAspectRatioFreeform))
        cropAspectRatio_ = rect.aspectRatio();
}

// --- Crop operations -----------------------------------------------------------------

void VXImageView::setCropDescription(std::shared_ptr<VXCropDescription> description) {
    if (!description) return;
    const VXCropDescription& D = *description;
    // Image size and ratio are stored first: originalImageSize falls back on the one, and the
    // rectangle built below takes the other.
    cropImageSize_ = D.imageSize();
    cropAspectRatio_ = D.aspectRatio();
    cropGuidesType_ = D.guidesType();
    const Size s = originalImageSize();
    // An image of one pixel or less in either direction leaves the current rectangle and rotation
    // untouched.
    if (s.width > 1 && s.height > 1) {
        YGRect rect = YGRect::rectWithCGRect(D.cropRect(), cropAspectRatio_);
        // The rotation has to be set before the constraint, because the turned rectangle is what
        // must fit inside the image.
        rect.setRotation(D.rotation());
        rect.constrainByRectMinSide({0, 0, s.width, s.height}, minimumCropSize().width);
        setSessionCropRect(rect);
    }
    // In crop mode the new crop is shown at once and the saved copy waits for the next drag to
    // begin; in the other modes the saved copy follows immediately.
    if (mode_ == 1) {
        performCropValidationsAndDisplay();
    } else {
        savedRelativeCropRect_ = relativeCropRect_;
        savedCropRotation_ = cropRotation_;
    }
}

std::shared_ptr<VXCropDescription> VXImageView::cropDescription() const {
    auto D = std::make_shared<VXCropDescription>();
    const Size s = originalImageSize();
    D->setGuidesType(cropGuidesType_);
    D->setRotation(cropRotation_);
    D->setAspectRatio(cropAspectRatio_);
    D->setImageSize(s);
    if (s.width > 1 && s.height > 1) {
        const Rect r = multiplyRectRelative(relativeCropRect_, {0, 0, s.width, s.height});
        // Whole pixels for the outside: the origin is rounded down and the size to nearest, so x
        // 10.7 with width 99.6 becomes 10 and 100. The session keeps its unrounded values.
        D->setCropRect({std::floor(r.x()), std::floor(r.y()), std::round(r.width()), std::round(r.height())});
    }
    return D;
}

// Takes the snapshot that the steps of a drag are measured from.
void VXImageView::prepareForCropModification() {
    savedRelativeCropRect_ = relativeCropRect_;
    savedCropRotation_ = cropRotation_;
}

// After a drag the snapshot is simply taken again, so the finished crop becomes the starting point
// of the next change.
void VXImageView::finalizeCropModification() { prepareForCropModification(); }

void VXImageView::performCropValidationsAndDisplay() {
    validateOriginalLayerPositioning();
    // The crop layer follows the view's size without an implicit animation, which would let the
    // frame lag behind the picture.
    if (cropLayer_->isInTree()) RunNoAnimationBlock([&] { cropLayer_->setFrame(rootLayer_->bounds()); });
    hidePreview();
    needsDisplay();
}

void VXImageView::validateOriginalLayerPositioning() {
    if (!originalImageLayer_->contents() || !hasCropLayout()) return;
    const Rect rel = relativeCropRect_;
    // The centre of the crop as a fraction of the image: a relative rectangle at (0.2, 0.1) sized
    // 0.5 by 0.4 gives (0.45, 0.3). With this as the anchor, the layer turns and scales about the
    // crop's centre, and placing it at the middle of the view puts that centre under the middle of
    // the frame.
    const Point anchor{rel.x() + 0.5 * rel.width(), rel.y() + 0.5 * rel.height()};
    if (!isFinitePoint(anchor)) return;
    SetAnchorPointAdjustingPosition(*originalImageLayer_, anchor);
    const double f = originalLayerFitScale();
    const double c = std::cos(-cropRotation_), s = std::sin(-cropRotation_);
    RunNoAnimationBlock([&] {
        const Rect B = rootLayer_->bounds();
        originalImageLayer_->setPosition({B.x() + 0.5 * B.width(), B.y() + 0.5 * B.height()});
        // A scale by f turned by the negative crop rotation: the crop stands upright.
        originalImageLayer_->setTransform({f * c, f * s, -f * s, f * c, 0, 0});
    });
}

// The original is positioned before the two image layers swap visibility, and the whole change
// runs without animation. The crop layer joins the tree first, since
// performCropValidationsAndDisplay resizes it only when it is there.
void VXImageView::enterCropMode() {
    mode_ = 1;
    fitToContainerAnimated(false);
    RunNoAnimationBlock([&] {
        navigationEnabled_ = false;
        cropLayer_->setFrame(rootLayer_->bounds());
        rootLayer_->addSublayer(cropLayer_);
        performCropValidationsAndDisplay();
        croppedImageLayer_->setHidden(true);
        originalImageLayer_->setHidden(false);
    });
    installMouseMovedMonitor();
}

// Undoes enterCropMode. The new mode is stored before the view is fitted again, and the active
// side is cleared so that the next crop session does not open with a highlighted handle.
void VXImageView::leaveCropMode(std::int8_t mode) {
    mode_ = mode;
    fitToContainerAnimated(false);
    RunNoAnimationBlock([&] {
        navigationEnabled_ = true;
        cropLayer_->removeFromSuperlayer();
        revalidateCroppedLayerVisibility();
        originalImageLayer_->setHidden(true);
    });
    cropActiveSide_ = kCropSideNone;
    removeMouseMovedMonitor();
}

// --- Watching the pointer --------------------------------------------------------------

void VXImageView::setMouseMovedMonitorHost(MouseMovedMonitorHost* host) {
    if (host == monitorHost_) return;
    // The monitor must be taken off the old host before the pointer is replaced. It goes onto the
    // new one if it was running, or if crop mode began while there was no host.
    const bool watching = monitorInstalled_;
    removeMouseMovedMonitor();
    monitorHost_ = host;
    if (watching || mode_ == 1) installMouseMovedMonitor();
}

void VXImageView::installMouseMovedMonitor() {
    if (!monitorHost_ || monitorInstalled_) return;
    // The callback holds a bare this pointer, so the monitor has to be removed before the view
    // goes away. The installed flag keeps a second one from being added.
    monitorHost_->addMouseMovedMonitor(kMouseMovedEventMask, vx::kExtensionBuild,
                                       [this](Point inWindow) { return mouseMovedMonitorEvent(inWindow); });
    monitorInstalled_ = true;
}

void VXImageView::removeMouseMovedMonitor() {
    if (!monitorInstalled_) return;
    // Cleared before the host is called, so a nested call returns at the check above.
    monitorInstalled_ = false;
    if (monitorHost_) monitorHost_->removeMouseMovedMonitor();
}

bool VXImageView::mouseMovedMonitorEvent(Point locationInWindow) {
    if (!monitorHost_) return true;
    if constexpr (vx::kExtensionBuild) {
        // A global monitor's event carries no place in our window: ask the
        // screen where the pointer is, and bring it through the window.
        (void)locationInWindow;
        const Point inWindow = monitorHost_->convertScreenToWindow(monitorHost_->mouseLocationOnScreen());
        mouseMoved(monitorHost_->convertWindowToView(inWindow));
        return false;
    } else {
        mouseMoved(monitorHost_->convertWindowToView(locationInWindow));
        return true;
    }
}

// --- Hit test ------------------------------------------------------------------------

std::int32_t VXImageView::sideForPoint(Point p) const {
    if (!isFinitePoint(p) || !hasCropLayout()) return kCropSideNone;
    const Rect C = cropRectInViewCoordinates();
    const double longer = std::max(C.width(), C.height());
    if (!(longer > 0)) return kCropSideNone;
    // The reach as a fraction of the longer side. If the reach were 10 points, a 400 by 200 frame
    // would give 0.025: 10 points along the width but only 5 along the height.
    const double c = kCropHandleReach / longer;
    const Rect reach{C.x() - kCropHandleReach, C.y() - kCropHandleReach, C.width() + 2 * kCropHandleReach,
                     C.height() + 2 * kCropHandleReach};
    if (!rectContains(reach, p)) return kCropSideNone;
    struct Zone {
        Rect relative;
        std::int32_t bit;
    };
    // Edge zones are bands straddling the frame's edges, in fractions of the frame with y upwards.
    // The inside zone begins where the bands end.
    const Zone zones[] = {
        {{-c, 1 - c, 1 + 2 * c, 2 * c}, kCropSideTop},   {{1 - c, -c, 2 * c, 1 + 2 * c}, kCropSideRight},
        {{-c, -c, 1 + 2 * c, 2 * c}, kCropSideBottom},   {{-c, -c, 2 * c, 1 + 2 * c}, kCropSideLeft},
        {{c, c, 1 - 2 * c, 1 - 2 * c}, kCropSideInside},
    };
    std::int32_t side = 0;
    // Bits add up, so a point in both the top and the right band gets both bits, which is how a
    // corner is recognised.
    for (const Zone& zone : zones)
        if (rectContains(multiplyRectRelative(zone.relative, C), p)) side |= zone.bit;
    return side;
}

std::int32_t VXImageView::cropSideFor(Point location) const { return sideForPoint(location); }

// The active side is frozen during a drag; otherwise a pointer crossing another zone would change
// which handle is being pulled. Redraws happen only when the side changes.
void VXImageView::mouseMoved(Point location) {
    if (mode_ != 1 || dragging_ || !isFinitePoint(location)) return;
    const std::int32_t side = cropSideFor(location);
    if (side == cropActiveSide_) return;
    cropActiveSide_ = side;
    needsDisplay();
    invalidateCursorRects();
}

void VXImageView::mouseExited() {
    if (mode_ != 1 || dragging_ || cropActiveSide_ == kCropSideNone) return;
    cropActiveSide_ = kCropSideNone;
    needsDisplay();
    invalidateCursorRects();
}

// --- Drags -----------------------------------------------------------------------------

void VXImageView::beginCropDrag(Point location) {
    startDragLocation_ = location;
    prepareForCropModification();
    dragging_ = true;
    invalidateCursorRects();
}

// Builds the crop for a movement d, given as start minus current location, without changing the
// view. That lets cropDragStep try several movements in turn.
YGRect VXImageView::cropForDragDelta(Point d, double f, double minSide) const {
    YGRect r = sessionCropRect();
    const std::int32_t a = cropActiveSide_;
    const Size s = originalImageSize();
    if (a & kCropSideInside) {
        // The crop moves against the pointer, so the picture follows it. At a scale of 0.5, a
        // pointer 30 points to the right gives d.x = -30 and moves the crop by -60 pixels.
        r.addTranslation({d.x / f, d.y / f});
        r.setAnchorPoint(8);
    } else if (a != kCropSideNone) {
        struct Handle {
            std::int32_t bits;
            double sx, sy;
            std::int32_t anchor;
        };
        // In this order: corners first, then the single edges.
        static constexpr Handle kHandles[] = {
            {kCropSideTop | kCropSideRight, -1, -1, 0}, {kCropSideTop | kCropSideLeft, 1, -1, 3},
            {kCropSideBottom | kCropSideLeft, 1, 1, 2}, {kCropSideRight | kCropSideBottom, -1, 1, 1},
            {kCropSideTop, 0, -1, 7},                   {kCropSideBottom, 0, 1, 5},
            {kCropSideLeft, 1, 0, 6},                   {kCropSideRight, -1, 0, 4},
        };
        // A corner's bits also satisfy the entries of its two edges, so the first match must be
        // the corner and the loop must stop there, or one axis of the drag would be lost.
        for (const Handle& h : kHandles) {
            if ((a & h.bits) != h.bits) continue;
            // The signs turn d into growth. Pulling the right edge 20 points outward gives d.x =
            // -20 and dd.x = 20; at a scale of 0.5 that adds 80 pixels, or 40 points on screen, 20
            // on each side, and the edge stays under the pointer.
            const Point dd{h.sx * d.x, h.sy * d.y};
            r.setAnchorPoint(h.anchor);
            // The frame stays centred: the pointer moves half the size change.
            Size o{2 * dd.x / f, 2 * dd.y / f};
            Rect saved;
            sessionCropRect().getCGRect(&saved, nullptr);
            // Limits shrinking before the offset is applied: with a saved width of 500, a minimum
            // of 100 and an offset of -450, the offset becomes -400.
            if (minSide > o.width + saved.width()) o.width = minSide - saved.width();
            if (minSide > o.height + saved.height()) o.height = minSide - saved.height();
            r.addOffset(o);
            break;
        }
    }
    r.constrainByRectMinSide({0, 0, s.width, s.height}, minSide);
    return r;
}

bool VXImageView::cropFitsImage(const YGRect& r, double minSide) const {
    const Size s = originalImageSize();
    // Tolerance for rounding in the turned corners, scaled to the image: 0.000004 pixels for a
    // 4000 pixel side.
    const double eps = 1e-9 * std::max({1.0, s.width, s.height});
    // The four turned corners are tested, since the upright rectangle says nothing about where a
    // rotated crop ends.
    for (const Point p : {r.a(), r.b(), r.c(), r.d()}) {
        if (!isFinitePoint(p)) return false;
        if (p.x < -eps || p.y < -eps || p.x > s.width + eps || p.y > s.height + eps) return false;
    }
    Rect u;
    r.getCGRect(&u, nullptr);
    return u.width() >= minSide - eps && u.height() >= minSide - eps;
}

void VXImageView::cropDragStep(Point location) {
    // A view or image too small for a layout has no scale to turn points into pixels.
    if (!hasCropLayout() || !isFinitePoint(location)) return;
    const double f = originalLayerFitScale();
    const Size s = originalImageSize();
    // The minimum cannot exceed the image itself (a very small view).
    const double m = std::min({minimumCropSize().width, s.width, s.height});
    const Point d{startDragLocation_.x - location.x, startDragLocation_.y - location.y};
    YGRect r = cropForDragDelta(d, f, m);
    if (!cropFitsImage(r, m)) {
        // The rectangle's own constraint cannot always bring a turned crop back
        // inside (two bounds crossed at once) nor hold the minimum side: take
        // the largest part of the movement that keeps both.
        std::optional<YGRect> best;
        double lo = 0, hi = 1;
        // Zero movement is tried first. If even that does not fit there is nothing to search from,
        // and the current crop is kept.
        if (YGRect z = cropForDragDelta({0, 0}, f, m); cropFitsImage(z, m)) best = z;
        // Bisection between a share that fits and one that does not. If shares up to 0.6 fit, it
        // tries 0.5 (fits), 0.75 and 0.625 (too far), then 0.5625 (fits). Thirty halvings narrow
        // the gap to about a billionth, and best only ever holds a candidate that passed the
        // check.
        for (int i = 0; i < 30 && best; ++i) {
            const double t = 0.5 * (lo + hi);
            YGRect candidate = cropForDragDelta({d.x * t, d.y * t}, f, m);
            if (cropFitsImage(candidate, m)) {
                best = candidate;
                lo = t;
            } else {
                hi = t;
            }
        }
        r = best ? *best : cropRect();
    }
    // The crop is stored before the display, the region check and the delegate, which all work
    // from the current state.
    setSessionCropRect(r);
    performCropValidationsAndDisplay();
    regionDidChange();
    if (delegate_) delegate_->imageViewDidModifyCropDescription(this, cropDescription());
}

void VXImageView::endCropDrag() {
    // Cleared before the cursor is asked for again, so the closed hand can give way to the open
    // one.
    dragging_ = false;
    finalizeCropModification();
    invalidateCursorRects();
}

// --- Drawing -----------------------------------------------------------------------------

void VXImageView::drawGrid(CanvasDrawing& g) const {
    const Rect L = cropLayer_->bounds();
    // Everything is dimmed and the frame is then cut out of the dimming. Without a layout the
    // whole view stays dimmed.
    g.fillRect(L, kBlack.withAlpha(0.75));
    if (!hasCropLayout()) return;
    const Rect C = cropRectInViewCoordinates();
    g.clearRect(C);
    double x0 = std::round(C.minX()), x1 = std::round(C.maxX());
    double y0 = std::round(C.minY()), y1 = std::round(C.maxY());
    const double xm = std::round(C.x() + 0.5 * C.width()), ym = std::round(C.y() + 0.5 * C.height());
    const CanvasColor E = cropActiveSide_ != kCropSideNone ? kWhite : kLightGrey;
    const CanvasColor K = kBlack;
    const CanvasColor G = kBlack.withAlpha(0.55);
    const CanvasColor E2 = E.withAlpha(0.75);

    // The frame: a light line outside, a dark one inside it.
    g.line({x0, y0}, {x1, y0}, E);
    g.line({x0, y0 + 1}, {x1, y0 + 1}, K);
    g.line({x0, y1}, {x1, y1}, E);
    g.line({x0, y1 - 1}, {x1, y1 - 1}, K);
    g.line({x0, y0}, {x0, y1}, E);
    g.line({x0 + 1, y0 + 1}, {x0 + 1, y1 - 1}, K);
    g.line({x1, y0}, {x1, y1 + 1}, E);
    g.line({x1 - 1, y0 + 1}, {x1 - 1, y1 - 1}, K);

    // Guides: thirds, or the golden section for type 1.
    const double a = cropGuidesType_ == 1 ? 0.375 : 1.0 / 3.0;
    const double b = cropGuidesType_ == 1 ? 0.625 : 2.0 / 3.0;
    // For a frame from 100 to 400 the guides fall at 200 and 300, or at 212.5 and 287.5 for type
    // 1.
    const double gx[2] = {x0 + (x1 - x0) * a, x0 + (x1 - x0) * b};
    const double gy[2] = {y0 + (y1 - y0) * a, y0 + (y1 - y0) * b};
    for (double x : gx) {
        g.line({x - 1, y0 + 1}, {x - 1, y1 - 1}, G);
        g.line({x + 1, y0 + 1}, {x + 1, y1 - 1}, G);
    }
    for (double y : gy) {
        g.line({x0 + 1, y - 1}, {x1 - 1, y - 1}, G);
        g.line({x0 + 1, y + 1}, {x1 - 1, y + 1}, G);
    }
    // The light guides come after their dark borders, so they stay unbroken where guides cross.
    for (double x : gx) g.line({x, y0}, {x, y1}, E2);
    for (double y : gy) g.line({x0 + 1, y}, {x1 - 1, y}, E2);

    // Handles, just outside the frame.
    x0 -= 1;
    // From here on the coordinates belong to the handles; the frame and the guides must already be
    // drawn.
    y0 -= 1;
    x1 += 2;
    y1 += 2;
    struct Handle {
        std::int32_t code;
        std::vector<Point> points;
    };
    // Codes are sums of edge bits: 16 is the x0 edge, 4 the x1 edge, 8 the y0 edge and 2 the y1
    // edge, so 24 is the corner at x0, y0.
    const Handle handles[] = {
        {24, {{x0, y0}, {x0 + 8, y0}, {x0 + 8, y0 - 3}, {x0 - 3, y0 - 3}, {x0 - 3, y0 + 8}, {x0, y0 + 8}}},
        {18, {{x0, y1}, {x0 + 8, y1}, {x0 + 8, y1 + 3}, {x0 - 3, y1 + 3}, {x0 - 3, y1 - 8}, {x0, y1 - 8}}},
        {12, {{x1, y0}, {x1 - 8, y0}, {x1 - 8, y0 - 3}, {x1 + 3, y0 - 3}, {x1 + 3, y0 + 8}, {x1, y0 + 8}}},
        {6, {{x1, y1}, {x1, y1 - 8}, {x1 + 3, y1 - 8}, {x1 + 3, y1 + 3}, {x1 - 8, y1 + 3}, {x1 - 8, y1}}},
        {16, {{x0, ym - 8}, {x0 - 3, ym - 8}, {x0 - 3, ym + 8}, {x0, ym + 8}}},
        {4, {{x1, ym - 8}, {x1 + 3, ym - 8}, {x1 + 3, ym + 8}, {x1, ym + 8}}},
        {8, {{xm - 8, y0}, {xm - 8, y0 - 3}, {xm + 8, y0 - 3}, {xm + 8, y0}}},
        {2, {{xm - 8, y1}, {xm - 8, y1 + 3}, {xm + 8, y1 + 3}, {xm + 8, y1}}},
    };
    // Equality rather than a bit test: an active corner lights only its own handle and not the two
    // edges beside it.
    for (const Handle& h : handles) g.polygon(h.points, h.code == cropActiveSide_ ? kOrange : kGrey, K);
}

}  // namespace vx::canvas
