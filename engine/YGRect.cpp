/*
 * Edits a rectangle held as four corner points: grows it, moves it, turns it and pulls it inside
 * bounds. The own axes come from a cached sine and cosine that setRotation keeps in step with the
 * corners. Size changes run through addOffset, which puts the anchor zone back where it was, so
 * the anchor must be set before resizing or constraining. Constraining works out a correction and
 * feeds it to addOffset; with a fixed ratio and an anchor other than the centre it corrects one
 * dimension and addOffset derives the other.
 */
#include "engine/YGRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSizeTolerance = 1e-9;

vx::Point operator+(vx::Point p, vx::Point q) { return {p.x + q.x, p.y + q.y}; }
vx::Point operator-(vx::Point p, vx::Point q) { return {p.x - q.x, p.y - q.y}; }
vx::Point operator*(double s, vx::Point p) { return {s * p.x, s * p.y}; }

// Outward signs of corners a, b, c, d along the own x and y axes.
constexpr int kSigmaX[4] = {-1, -1, +1, +1};
constexpr int kSigmaY[4] = {-1, +1, +1, -1};
enum Corner { A = 0, B = 1, C = 2, D = 3 };

bool isUsableRatio(vx::Size r) {
    return std::isfinite(r.width) && std::isfinite(r.height) && r.width > 0 && r.height > 0;
}

// How much of an extent fits into a bound; an empty extent always fits.
double fitScale(double bound, double extent) {
    return extent > 0 ? bound / extent : std::numeric_limits<double>::infinity();
}

}  // namespace

YGRect::YGRect(const vx::Rect& rect, vx::Size ratio) {
    a_ = {rect.minX(), rect.minY()};
    b_ = {rect.minX(), rect.maxY()};
    c_ = {rect.maxX(), rect.maxY()};
    d_ = {rect.maxX(), rect.minY()};
    // Has to come before the usability test: FLT_MAX is finite and positive, so the marker would
    // otherwise pass as a square ratio. An empty rectangle yields a zero side here and ends up
    // free.
    if (ratio == YGAspectRatioOriginal) ratio = {rect.maxX() - rect.minX(), rect.maxY() - rect.minY()};
    if (ratio == YGAspectRatioFreeform || !isUsableRatio(ratio)) {
        aspectRatio_ = YGAspectRatioFreeform;
    } else {
        const double larger = std::max(ratio.width, ratio.height);
        aspectRatio_ = {ratio.width / larger, ratio.height / larger};
    }
}

double YGRect::minX() const { return std::min({a_.x, b_.x, c_.x, d_.x}); }
double YGRect::maxX() const { return std::max({a_.x, b_.x, c_.x, d_.x}); }
double YGRect::minY() const { return std::min({a_.y, b_.y, c_.y, d_.y}); }
double YGRect::maxY() const { return std::max({a_.y, b_.y, c_.y, d_.y}); }

vx::Rect YGRect::boundingRect() const {
    return vx::Rect(minX(), minY(), maxX() - minX(), maxY() - minY());
}

vx::Point YGRect::corner(int k) const {
    switch (k) {
    case A: return a_;
    case B: return b_;
    case C: return c_;
    default: return d_;
    }
}

vx::Point YGRect::pointAtZone(std::int32_t zone) const {
    switch (zone) {
    case 0: return a_;
    case 1: return b_;
    case 2: return c_;
    case 3: return d_;
    case 4: return pointBetweenPoint1(a_, b_);
    case 5: return pointBetweenPoint1(b_, c_);
    case 6: return pointBetweenPoint1(c_, d_);
    case 7: return pointBetweenPoint1(a_, d_);
    default: return pointBetweenPoint1(a_, c_);
    }
}

vx::Point YGRect::pointBetweenPoint1(vx::Point p1, vx::Point p2) {
    return {p1.x + (p2.x - p1.x) * 0.5, p1.y + (p2.y - p1.y) * 0.5};
}

double YGRect::distanceBetweenPoint1(vx::Point p1, vx::Point p2) {
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Turns the x axis towards the y axis: with s = 1 and k = 0, (1, 0) about the origin goes to (0,
// 1). Negating s alone undoes the turn.
vx::Point YGRect::rotatePointOriginSineCosine(vx::Point p, vx::Point o, double s, double k) {
    return {o.x + (p.x - o.x) * k - (p.y - o.y) * s, o.y + (p.y - o.y) * k + (p.x - o.x) * s};
}

vx::Point YGRect::rotatePointOrigin(vx::Point p, vx::Point origin) const {
    return rotatePointOriginSineCosine(p, origin, sin_, cos_);
}

// Grows with c fixed, then shifts all corners so the anchor zone returns to its old place. For a
// free 10 x 10 square at the origin, anchor 0 and offset (2, 0) first put a at (-2, 0); the shift
// of (2, 0) leaves a at the origin and c at (12, 10). Width and height are distances and never
// read negative, so an offset must not take off more than a side has.
void YGRect::addOffset(vx::Size offset) {
    if (anchorPoint_ < 0 || anchorPoint_ > 8) return;
    const vx::Point before = pointAtZone(anchorPoint_);
    const vx::Point ex = ownX();
    const vx::Point ey = ownY();

    a_ = a_ - (offset.width * ex + offset.height * ey);
    b_ = b_ - offset.width * ex;
    d_ = d_ - offset.height * ey;
    const double w = width();
    const double h = height();

    if (hasFixedRatio()) {
        double targetW = w;
        double targetH = h;
        if (anchorPoint_ <= 3) {
            // The ratio's orientation follows the dragged shape; the target is
            // the largest rectangle of the ratio inside w x h.
            if (w >= h) {
                swapAspectRatioAscending(false);
                // With ratio (1, 0.75), 100 x 60 gives w1 = 80 and k = 1, so the target is 80 x
                // 60; 70 x 60 gives w1 = 80 and k = 0.875, so it is 70 x 52.5.
                const double w1 = aspectRatio_.width * h / aspectRatio_.height;
                const double k = w1 > 0 ? std::min(w / w1, 1.0) : 1.0;
                targetW = w1 * k;
                targetH = h * k;
            } else {
                swapAspectRatioAscending(true);
                const double h1 = aspectRatio_.height * w / aspectRatio_.width;
                const double k = h1 > 0 ? std::min(h / h1, 1.0) : 1.0;
                targetW = w * k;
                targetH = h1 * k;
            }
        } else if (anchorPoint_ == 4 || anchorPoint_ == 6) {
            // On an edge anchor the dragged dimension leads and the other follows, growing if need
            // be. The centre anchor matches no branch, so its ratio is left to
            // constrainAboutCentre.
            targetH = w * aspectRatio_.height / aspectRatio_.width;
        } else if (anchorPoint_ == 5 || anchorPoint_ == 7) {
            targetW = h * aspectRatio_.width / aspectRatio_.height;
        }
        // At most one dimension really differs from its target. The tolerance keeps a rounding
        // difference in the width from taking this branch and skipping a real change of height.
        if (std::fabs(w - targetW) > kSizeTolerance) {
            a_ = a_ + (w - targetW) * ex;
            b_ = b_ + (w - targetW) * ex;
        } else if (std::fabs(h - targetH) > kSizeTolerance) {
            b_ = b_ - (h - targetH) * ey;
            c_ = c_ - (h - targetH) * ey;
        }
    }

    const vx::Point shift = before - pointAtZone(anchorPoint_);
    a_ = a_ + shift;
    b_ = b_ + shift;
    c_ = c_ + shift;
    d_ = d_ + shift;
}

void YGRect::swapAspectRatioAscending(bool ascending) {
    if (aspectRatioLocked_) return;
    const double smaller = std::min(aspectRatio_.width, aspectRatio_.height);
    const double larger = std::max(aspectRatio_.width, aspectRatio_.height);
    aspectRatio_ = ascending ? vx::Size{smaller, larger} : vx::Size{larger, smaller};
}

void YGRect::addTranslation(vx::Size t) {
    addSimpleTranslation({t.width * cos_ - t.height * sin_, t.height * cos_ + t.width * sin_});
}

void YGRect::addSimpleTranslation(vx::Size t) {
    const vx::Point move{t.width, t.height};
    a_ = a_ + move;
    b_ = b_ + move;
    c_ = c_ + move;
    d_ = d_ + move;
}

void YGRect::setRotation(double radians) {
    if (radians == rotation_) return;
    // Without this an infinite angle would never leave the loops below, and a
    // huge one would take ages to.
    if (!std::isfinite(radians)) return;
    if (std::fabs(radians) > 1024 * kTwoPi) radians = std::fmod(radians, kTwoPi);
    while (radians < 0) radians += kTwoPi;
    while (radians > kTwoPi) radians -= kTwoPi;
    // Undoes the old angle before applying the new one, so rotation_ must still hold the old value
    // here. The cached sine and cosine are updated right after, because ownX and ownY have to
    // match the corners.
    rotatePoints(-rotation_);
    rotatePoints(radians);
    rotation_ = radians;
    sin_ = std::sin(radians);
    cos_ = std::cos(radians);
}

void YGRect::rotatePoints(double radians) {
    // The centre is derived from a_ and c_, so it is read once before any corner moves.
    const vx::Point centre = pointAtZone(8);
    const double s = std::sin(radians);
    const double k = std::cos(radians);
    a_ = rotatePointOriginSineCosine(a_, centre, s, k);
    b_ = rotatePointOriginSineCosine(b_, centre, s, k);
    c_ = rotatePointOriginSineCosine(c_, centre, s, k);
    d_ = rotatePointOriginSineCosine(d_, centre, s, k);
}

void YGRect::getCGRect(vx::Rect* rect, double* rotation) const {
    if (rect) {
        const vx::Point origin = rotatePointOriginSineCosine(a_, pointAtZone(8), -sin_, cos_);
        *rect = vx::Rect(origin, {width(), height()});
    }
    if (rotation) *rotation = rotation_;
}

void YGRect::constrainByRectMinSide(const vx::Rect& rect, double minSide) {
    if (anchorPoint_ < 0 || anchorPoint_ > 8) return;
    const Bounds bounds{rect.minX(), rect.minY(), rect.maxX(), rect.maxY()};
    // Keeps addOffset from flipping the ratio during the correction: 100 x 75 narrowed by 30 is
    // briefly 70 x 75, which would turn a landscape ratio to portrait instead of giving 70 x 52.5.
    aspectRatioLocked_ = true;
    if (anchorPoint_ == 8) {
        constrainAboutCentre(bounds);
    } else {
        addOffset(resizeCorrection(bounds, minSide));
    }
    aspectRatioLocked_ = false;
}

// Since addOffset applies no ratio at the centre anchor, the side that is shorter in the ratio is
// first set from the other. Shrinking comes before moving, because a box larger than the bounds
// cannot be moved inside them.
void YGRect::constrainAboutCentre(const Bounds& bounds) {
    if (hasFixedRatio()) {
        const double w = width();
        const double h = height();
        const vx::Size r = aspectRatio_;
        if (r.width > r.height) {
            addOffset({0, w * r.height / r.width - h});
        } else {
            addOffset({h * r.width / r.height - w, 0});
        }
    }

    // The bounding box scales with the sides, so one factor serves both axes and keeps the
    // proportions. A box 120 wide in bounds 90 wide, with its height fitting, gives s = 0.75, and
    // each side loses a quarter.
    const double s = std::min({fitScale(bounds.x1 - bounds.x0, maxX() - minX()),
                               fitScale(bounds.y1 - bounds.y0, maxY() - minY()), 1.0});
    if (s != 1) {
        const double w = width();
        const double h = height();
        addOffset({-w * (1 - s), -h * (1 - s)});
    }

    const double tx = std::max(bounds.x0 - minX(), 0.0) - std::max(maxX() - bounds.x1, 0.0);
    const double ty = std::max(bounds.y0 - minY(), 0.0) - std::max(maxY() - bounds.y1, 0.0);
    if (tx != 0 || ty != 0) addSimpleTranslation({tx, ty});
}

// Lowers v to the growth along the axis that brings corner k back onto every
// bound it overshoots; f turns a move of the corner into a change of v.
void YGRect::edgeLimit(const Bounds& bounds, int k, Axis axis, double f, double& v) const {
    const vx::Point p = corner(k);
    const vx::Point u = axis == Axis::X ? double(kSigmaX[k]) * ownX() : double(kSigmaY[k]) * ownY();
    const double excess[4] = {p.x - bounds.x1, p.y - bounds.y1, bounds.x0 - p.x, bounds.y0 - p.y};
    const double rate[4] = {u.x, u.y, -u.x, -u.y};
    for (int i = 0; i < 4; ++i) {
        // A positive rate means growth pushes the corner further over that bound. An overshoot of
        // 5 on x with the axis at 60 degrees has rate 0.5 and needs a growth of -10. A negative
        // rate gives a limit of zero or more, which cannot lower v because callers start it at 0.
        if (rate[i] != 0) v = std::min(v, -std::max(excess[i], 0.0) / rate[i] * f);
    }
}

// With a locked ratio the corner opposite the anchor moves diagonally: solve
// for the size at which it meets each bound it now lies beyond.
void YGRect::ratioLimit(const Bounds& bounds, int k, Axis axis, double f, vx::Point zone, double w,
                        double h, double& v) const {
    const vx::Size r = aspectRatio_;
    const double qx = r.width / r.height;
    const double qy = r.height / r.width;
    // The corner's position relative to the zone, per unit of the free variable.
    const double ownDx = axis == Axis::X ? kSigmaX[k] * qx : kSigmaX[k] / f;
    const double ownDy = axis == Axis::X ? kSigmaY[k] / f : kSigmaY[k] * qy;
    // The free variable is the height when axis is X and the width when it is Y; f is 2 where the
    // zone is an edge midpoint, half a side from the corner. With ratio (1, 0.75), no rotation, a
    // at the origin as zone and a 100 x 75 shape, a bound at x = 80 gives c u = 60, width 80 and v
    // = -20.
    const vx::Point g = ownDx * ownX() + ownDy * ownY();
    const vx::Point p = corner(k);

    auto solve = [&](double bound, double zoneCoord, double gCoord) {
        if (gCoord == 0) return;
        const double u = (bound - zoneCoord) / gCoord;
        v = std::min(v, axis == Axis::X ? u * qx - w : u * qy - h);
    };
    if (p.x > bounds.x1) solve(bounds.x1, zone.x, g.x);
    if (p.x < bounds.x0) solve(bounds.x0, zone.x, g.x);
    if (p.y > bounds.y1) solve(bounds.y1, zone.y, g.y);
    if (p.y < bounds.y0) solve(bounds.y0, zone.y, g.y);
}

// A free corner drag: the neighbours of the anchor are fixed first, then the
// opposite corner by a blend of width and height weighted by the rotation and
// by how far each side is above the minimum.
vx::Size YGRect::cornerSplit(const Bounds& bounds, int k1, int k2, int k3, double minSide) {
    double x = 0;
    edgeLimit(bounds, k1, Axis::X, 1, x);
    double y = 0;
    edgeLimit(bounds, k2, Axis::Y, 1, y);
    // Applied at once, because the opposite corner's overshoot must be measured after the
    // neighbours are back. The caller receives only the remaining correction.
    addOffset({x, y});

    x = 0;
    edgeLimit(bounds, k3, Axis::X, 1, x);
    y = 0;
    edgeLimit(bounds, k3, Axis::Y, 1, y);

    const double sin2 = sin_ * sin_;
    const double t = x * sin2 == 0 ? 0.5 : sin2;
    const double w = width();
    const double h = height();
    double share;
    // A side already at the minimum gives nothing and the other takes the whole correction; these
    // tests also keep the divisors below from being zero. With t = 0.5 and a minimum of 18, a 38 x
    // 58 shape gets share 0.5 * 20 / 40 = 0.25: a quarter of x and three quarters of y.
    if (h == minSide) {
        share = 1;
    } else if (w == minSide) {
        share = 0;
    } else if (h > w) {
        share = t * (w - minSide) / (h - minSide);
    } else {
        share = t + (1 - t) * (1 - (h - minSide) / (w - minSide));
    }
    return {x * share, y * (1 - share)};
}

vx::Size YGRect::resizeCorrection(const Bounds& bounds, double minSide) {
    const double w = width();
    const double h = height();
    const vx::Point zone = pointAtZone(anchorPoint_);

    if (!hasFixedRatio()) {
        double v = 0;
        switch (anchorPoint_) {
        case 0: return cornerSplit(bounds, D, B, C, minSide);
        case 1: return cornerSplit(bounds, C, A, D, minSide);
        case 2: return cornerSplit(bounds, B, D, A, minSide);
        case 3: return cornerSplit(bounds, A, C, B, minSide);
        case 4:
            edgeLimit(bounds, C, Axis::X, 1, v);
            edgeLimit(bounds, D, Axis::X, 1, v);
            return {v, 0};
        case 5:
            edgeLimit(bounds, A, Axis::Y, 1, v);
            edgeLimit(bounds, D, Axis::Y, 1, v);
            return {0, v};
        case 6:
            edgeLimit(bounds, A, Axis::X, 1, v);
            edgeLimit(bounds, B, Axis::X, 1, v);
            return {v, 0};
        default:
            edgeLimit(bounds, B, Axis::Y, 1, v);
            edgeLimit(bounds, C, Axis::Y, 1, v);
            return {0, v};
        }
    }

    // A needed change of height becomes the matching change of width through
    // qx (a corner beside an edge anchor moves by half of it), and back through qy.
    const double qx = aspectRatio_.width / aspectRatio_.height;
    const double qy = aspectRatio_.height / aspectRatio_.width;
    double v = 0;
    auto L = [&](int k, Axis axis, double f) { edgeLimit(bounds, k, axis, f, v); };
    auto R = [&](int k, Axis axis, double f) { ratioLimit(bounds, k, axis, f, zone, w, h, v); };
    switch (anchorPoint_) {
    // L tests the corners beside the anchor and R the ones across from it. They all lower the same
    // v, so the tightest limit wins whatever the order. The other component stays 0, as addOffset
    // derives that side from the ratio.
    case 0: L(B, Axis::Y, qx); L(D, Axis::X, 1); R(C, Axis::X, 1); return {v, 0};
    case 1: L(C, Axis::X, 1); L(A, Axis::Y, qx); R(D, Axis::X, 1); return {v, 0};
    case 2: L(B, Axis::X, 1); L(D, Axis::Y, qx); R(A, Axis::X, 1); return {v, 0};
    case 3: L(A, Axis::X, 1); L(C, Axis::Y, qx); R(B, Axis::X, 1); return {v, 0};
    case 4:
        // An overshoot of 3 along the own y axis with qx = 4/3 asks for 3 * 2 * 4/3 = 8 less
        // width: the height then shrinks by 6, which is 3 at each end.
        L(A, Axis::Y, 2 * qx); L(B, Axis::Y, 2 * qx); R(C, Axis::X, 2); R(D, Axis::X, 2);
        return {v, 0};
    case 5:
        L(B, Axis::X, 2 * qy); L(C, Axis::X, 2 * qy); R(A, Axis::Y, 2); R(D, Axis::Y, 2);
        return {0, v};
    case 6:
        L(C, Axis::Y, 2 * qx); L(D, Axis::Y, 2 * qx); R(A, Axis::X, 2); R(B, Axis::X, 2);
        return {v, 0};
    default:
        L(A, Axis::X, 2 * qy); L(D, Axis::X, 2 * qy); R(B, Axis::Y, 2); R(C, Axis::Y, 2);
        return {0, v};
    }
}
