/*
 * Turns pointer events into the tilt, origin and height of a gradient handle. hover() records in
 * state_ which part lies under the pointer; mouseDown() and mouseDragged() go by that state
 * without a hit test of their own, so a hover has to come first. tiltedPoint() carries points
 * between the view and the handle's untilted frame, where hits and edge drags reduce to
 * differences in y. A drag step asks for the redraw at once but reaches the callback later,
 * through the main queue.
 */
#include "ui/canvas/overlays/GradientControlCore.h"

#include "platform/DispatchQueue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::canvas {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

GradientControlCore::GradientControlCore() : self_(std::make_shared<GradientControlCore*>(this)) { reset(); }

GradientControlCore::~GradientControlCore() = default;

// fmod keeps the sign, so tilt_ lies between -2π and 2π: 7 is stored as about 0.717, -7 as about
// -0.717. The cached sines and cosines must change together with it, or tiltedPoint() would turn
// by the old angle.
void GradientControlCore::setTilt(double radians) {
    tilt_ = std::fmod(radians, kTwoPi);
    tiltSin_ = std::sin(radians);
    tiltCos_ = std::cos(radians);
    invSin_ = std::sin(kTwoPi - radians);
    invCos_ = std::cos(kTwoPi - radians);
    needsDisplay();
}

void GradientControlCore::setRelativeOrigin(Point origin) {
    relativeOrigin_ = origin;
    needsDisplay();
}

void GradientControlCore::setRelativeHeight(double height) {
    relativeHeight_ = height;
    needsDisplay();
}

void GradientControlCore::reset() {
    setTilt(0);
    setRelativeOrigin({0.5, 0.5});
    setRelativeHeight(0.1);
}

void GradientControlCore::sendCallback() {
    if (callback_) callback_(tilt_, relativeHeight_, relativeOrigin_.x, relativeOrigin_.y);
}

Point GradientControlCore::origin() const {
    return {relativeOrigin_.x * size_.width, relativeOrigin_.y * size_.height};
}

// Rotates about origin(), clockwise in y-up space when backwards is false: at a tilt of π/2 the
// point 10 to the right goes to 10 below.
Point GradientControlCore::tiltedPoint(Point p, bool backwards) const {
    const Point o = origin();
    const double dx = p.x - o.x, dy = p.y - o.y;
    const double s = backwards ? invSin_ : tiltSin_;
    const double c = backwards ? invCos_ : tiltCos_;
    return {o.x + c * dx + s * dy, o.y + c * dy - s * dx};
}

GradientControlCore::Cursor GradientControlCore::rotationCursor(Point p) const {
    const Point o = origin();
    // With dx as the first argument the angle runs clockwise from straight up. A pointer to the
    // right gives a = π/2 and, without frame rotation, a cursor angle of 2π - π/2 + π/4 = 7π/4.
    const double a = std::atan2(p.x - o.x, p.y - o.y);
    const double pi = std::numbers::pi;
    return {Cursor::Rotation, kTwoPi - (frameRotation_ * (-pi) / 180 + a) + pi / 4};
}

GradientControlCore::Cursor GradientControlCore::hover(std::optional<Point> p) {
    if (!p || cursorDisabled_) return {};
    if (!(p->x >= 0 && p->x < size_.width && p->y >= 0 && p->y < size_.height)) {
        state_ = None;
        return {};
    }
    const Point o = origin();
    const Point q = tiltedPoint(*p, true);
    const double dy = q.y - o.y;
    // The centre line is tested first and wins where zones overlap. With h = 10 the upper edge
    // answers only for dy from 15 to below 25.
    if (std::fabs(dy) < kHitDistance) {
        if (std::fabs(float(q.x) - float(o.x)) < float(kHitDistance)) {
            state_ = Move;
            return {Cursor::OpenHand};
        }
        state_ = Rotate;
        return rotationCursor(*p);
    }
    const double h = relativeHeight_ * size_.height;
    if (std::fabs(dy - h) < kHitDistance) {
        state_ = UpperEdge;
        return {Cursor::OpenHand};
    }
    if (std::fabs(dy + h) < kHitDistance) {
        state_ = LowerEdge;
        return {Cursor::OpenHand};
    }
    state_ = None;
    return {Cursor::Arrow};
}

GradientControlCore::Cursor GradientControlCore::mouseDown(Point p) {
    switch (state_) {
    case Move:
    case UpperEdge:
    case LowerEdge:
        lastDragLocation_ = p;
        return {Cursor::ClosedHand};
    case Rotate: {
        const Point o = origin();
        lastAngle_ = std::atan2(p.x - o.x, p.y - o.y);
        return {};
    }
    default:
        return {};
    }
}

GradientControlCore::Cursor GradientControlCore::mouseUp() {
    if (state_ == Move || state_ == UpperEdge || state_ == LowerEdge) return {Cursor::OpenHand};
    return {};
}

GradientControlCore::Cursor GradientControlCore::mouseDragged(Point p) {
    const double w = size_.width, h = size_.height;
    // Every step divides by the view's size: a collapsed view cannot be dragged in.
    if (!(w > 0) || !(h > 0) || !std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    Cursor cursor;
    Point stored = p;
    switch (state_) {
    case Move: {
        // With w = 200, origin x 0.9 and a step from 180 to 220, m.x is 1.1 and c.x is 1, so
        // stored.x becomes 220 - 20 = 200, where the limit was reached.
        const Point m{relativeOrigin_.x + (p.x - lastDragLocation_.x) / w,
                      relativeOrigin_.y + (p.y - lastDragLocation_.y) / h};
        const Point c{std::max(0.0, std::min(1.0, m.x)), std::max(0.0, std::min(1.0, m.y))};
        setRelativeOrigin(c);
        // What the limit held back is taken off the stored pointer, so moving
        // back starts the handle at once.
        stored = {p.x - (m.x - c.x) * w, p.y - (m.y - c.y) * h};
        break;
    }
    case Rotate: {
        const Point o = origin();
        const double a = std::atan2(p.x - o.x, p.y - o.y);
        // Straight below the origin the angle jumps between π and -π. The tilt is then off by a
        // full turn, which leaves its sine and cosine alone.
        setTilt(tilt_ + (a - lastAngle_));
        lastAngle_ = a;
        cursor = rotationCursor(p);
        break;
    }
    case UpperEdge:
    case LowerEdge: {
        const Point o = origin();
        const Point q = tiltedPoint(p, true);
        double d, c;
        // d is how far the pointer lies beyond the edge; the centre moves by half of it so that
        // the opposite edge stays. With tilt 0, h = 100, origin y 50 and height 0.1, pulling the
        // upper edge from 60 to 70 gives d = 10, c = 55 and height 0.15, hence edges at 40 and 70.
        if (state_ == UpperEdge) {
            d = q.y - (relativeOrigin_.y + relativeHeight_) * h;
            c = o.y + 0.5 * d;
        } else {
            d = (relativeOrigin_.y - relativeHeight_) * h - q.y;
            c = o.y - 0.5 * d;
        }
        Point n = tiltedPoint({o.x, c}, false);
        n.x = std::min(std::max(float(n.x), 0.0f), float(w));
        n.y = std::min(std::max(float(n.y), 0.0f), float(h));
        // Needs the old tilt and origin, so it comes before both are changed. r.y - c is the shift
        // along the height caused by keeping the centre inside the view.
        const Point r = tiltedPoint(n, true);
        relativeHeight_ += ((r.y - c) * (-2) + d) / h * 0.5;
        if (relativeHeight_ < 0) {
            // An edge dragged across the other: the handle turns over.
            relativeHeight_ = -relativeHeight_;
            // Half a turn swaps the edges, so state_ still names the one being dragged.
            setTilt(tilt_ + std::numbers::pi);
        }
        setRelativeOrigin({n.x / w, n.y / h});
        break;
    }
    default:
        break;
    }
    lastDragLocation_ = stored;
    if (state_ != None) {
        std::weak_ptr<GradientControlCore*> weak = self_;
        // The values are read when the task runs, so reports that queued up all send the newest
        // ones.
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) (*self)->sendCallback();
        });
    }
    return cursor;
}

std::vector<GradientControlCore::Line> GradientControlCore::lines() const {
    std::vector<Line> out;
    const Point o = origin();
    const double w = size_.width;
    const double h = relativeHeight_ * size_.height;
    const double x0 = -2 * w, x1 = 3 * w;
    for (double y : {o.y, o.y + h, o.y - h}) {
        const std::pair<double, bool> strokes[] = {{y, true}, {y - 1, false}, {y + 1, false}};
        for (const auto& [ly, white] : strokes)
            out.push_back({tiltedPoint({x0, ly}, false), tiltedPoint({x1, ly}, false), white});
    }
    return out;
}

Point GradientControlCore::thumbOrigin(Size image) const {
    const Point o = origin();
    // The detour through float lifts a y such as 49.99999999 to 50 before floor, which would
    // otherwise give 49.
    return {std::floor(o.x - image.width * 0.5), double(std::floor(float(o.y - image.height * 0.5)))};
}

}  // namespace vx::canvas
