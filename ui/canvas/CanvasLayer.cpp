/*
 * Does the layer tree's arithmetic: placement, conversion between layers and the values shown
 * while an animation runs. A point reaches the superlayer by subtracting the anchor, applying the
 * transform and adding the position; longer conversions chain this step and its reverse through
 * the root. Parents own their sublayers while superlayer_ is a raw back pointer, so adding,
 * removing and destroying must keep both sides in step. Callers pass the time in, and animations
 * leave the model values alone.
 */
#include "ui/canvas/CanvasLayer.h"

#include <algorithm>
#include <cmath>

namespace vx::canvas {

bool CanvasTransform::isInvertible() const {
    const double det = m11 * m22 - m12 * m21;
    return std::isfinite(det) && det != 0;
}

CanvasTransform CanvasTransform::inverted() const {
    const double det = m11 * m22 - m12 * m21;
    // A singular transform, such as scale(0, 1), comes back unchanged; isInvertible() tells the
    // two cases apart.
    if (!std::isfinite(det) || det == 0) return *this;
    CanvasTransform r;
    r.m11 = m22 / det;
    r.m12 = -m12 / det;
    r.m21 = -m21 / det;
    r.m22 = m11 / det;
    // The translation must cancel the original one after the inverse linear part: scale 2 with m41
    // = 10 gives m11 = 0.5 and m41 = -5, so 1 maps to 12 and 12 back to 1.
    r.m41 = -(r.m11 * m41 + r.m21 * m42);
    r.m42 = -(r.m12 * m41 + r.m22 * m42);
    return r;
}

namespace {

// One coordinate of a cubic Bézier whose ends are fixed at 0 and 1, so the term for the start
// point drops out; a and b are that coordinate of the two control points.
double bezier(double a, double b, double u) {
    const double v = 1 - u;
    return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
}

}  // namespace

double animationProgress(AnimationTiming timing, double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (timing == AnimationTiming::Linear) return t;
    // x(u) is monotonic for these control points: bisection finds u exactly enough.
    double lo = 0, hi = 1, u = t;
    for (int i = 0; i < 60; ++i) {
        u = 0.5 * (lo + hi);
        if (bezier(0.25, 0.25, u) < t) lo = u;
        else hi = u;
    }
    // The u found on the x curve is put into the y curve: t = 0.5 gives u of about 0.70 and a
    // progress of about 0.80.
    return bezier(0.1, 1.0, u);
}

CanvasLayer::CanvasLayer(std::string name) : name_(std::move(name)) {}

CanvasLayer::~CanvasLayer() {
    // A sublayer that is also held elsewhere outlives this layer and must not keep a pointer to
    // it.
    for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
}

Point CanvasLayer::anchorOffset() const {
    return {bounds_.x() + anchorPoint_.x * bounds_.width(), bounds_.y() + anchorPoint_.y * bounds_.height()};
}

Point CanvasLayer::convertPointToSuperlayer(Point p) const {
    const Point a = anchorOffset();
    const Point d = transform_.apply({p.x - a.x, p.y - a.y});
    return {position_.x + d.x, position_.y + d.y};
}

Point CanvasLayer::convertPointFromSuperlayer(Point p) const {
    const Point a = anchorOffset();
    const Point d = transform_.inverted().apply({p.x - position_.x, p.y - position_.y});
    return {d.x + a.x, d.y + a.y};
}

namespace {

Rect boundingBox(const Point (&c)[4]) {
    double x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
    for (const Point& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

Rect CanvasLayer::frame() const {
    const Rect b = bounds_;
    // Under rotation any corner can become an extreme, so all four are converted.
    const Point corners[4] = {
        convertPointToSuperlayer({b.minX(), b.minY()}), convertPointToSuperlayer({b.maxX(), b.minY()}),
        convertPointToSuperlayer({b.minX(), b.maxY()}), convertPointToSuperlayer({b.maxX(), b.maxY()})};
    return boundingBox(corners);
}

void CanvasLayer::setFrame(Rect frame) {
    bounds_.size = frame.size;
    // With the default anchor, a frame at (10, 20) of size 100 by 50 puts the position at (60,
    // 45). The bounds origin can stay as it is, because anchorOffset() subtracts it again.
    position_ = {frame.x() + anchorPoint_.x * frame.width(), frame.y() + anchorPoint_.y * frame.height()};
}

void CanvasLayer::addSublayer(const std::shared_ptr<CanvasLayer>& layer) {
    if (!layer || layer.get() == this) return;
    // Detaching first keeps a layer in one list at a time; adding it again to the same parent
    // moves it to the end.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(layer);
}

void CanvasLayer::removeFromSuperlayer() {
    CanvasLayer* parent = superlayer_;
    if (!parent) return;
    // Keep this layer alive while it leaves the parent's list.
    auto keep = shared_from_this();
    auto& list = parent->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    superlayer_ = nullptr;
}

namespace {

// The chain from a layer up to its root, the layer first.
std::vector<const CanvasLayer*> chainToRoot(const CanvasLayer* layer) {
    std::vector<const CanvasLayer*> chain;
    for (const CanvasLayer* l = layer; l; l = l->superlayer()) chain.push_back(l);
    return chain;
}

}  // namespace

Point CanvasLayer::convertPointToLayer(Point p, const CanvasLayer* layer) const {
    // Up to the root, then down into the target.
    for (const CanvasLayer* l : chainToRoot(this))
        if (l->superlayer()) p = l->convertPointToSuperlayer(p);
    // The root's own position and transform are not applied, so a null target means the root's
    // coordinate space.
    if (!layer) return p;
    auto down = chainToRoot(layer);
    for (auto it = down.rbegin(); it != down.rend(); ++it)
        if ((*it)->superlayer()) p = (*it)->convertPointFromSuperlayer(p);
    return p;
}

Point CanvasLayer::convertPointFromLayer(Point p, const CanvasLayer* layer) const {
    if (layer) return layer->convertPointToLayer(p, this);
    auto down = chainToRoot(this);
    for (auto it = down.rbegin(); it != down.rend(); ++it)
        if ((*it)->superlayer()) p = (*it)->convertPointFromSuperlayer(p);
    return p;
}


Rect CanvasLayer::convertRectToLayer(Rect r, const CanvasLayer* layer) const {
    // The box can be larger than the turned shape, so a round trip may grow it: a unit square
    // converted through a 45 degree turn and back comes out 2 wide.
    const Point c[4] = {convertPointToLayer({r.minX(), r.minY()}, layer),
                        convertPointToLayer({r.maxX(), r.minY()}, layer),
                        convertPointToLayer({r.minX(), r.maxY()}, layer),
                        convertPointToLayer({r.maxX(), r.maxY()}, layer)};
    return boundingBox(c);
}

Rect CanvasLayer::convertRectFromLayer(Rect r, const CanvasLayer* layer) const {
    const Point c[4] = {convertPointFromLayer({r.minX(), r.minY()}, layer),
                        convertPointFromLayer({r.maxX(), r.minY()}, layer),
                        convertPointFromLayer({r.minX(), r.maxY()}, layer),
                        convertPointFromLayer({r.maxX(), r.maxY()}, layer)};
    return boundingBox(c);
}

void CanvasLayer::addAnimation(const Animation& animation, const std::string& key) {
    // Reusing a key replaces the animation stored under it.
    animations_[key] = animation;
}

bool CanvasLayer::isAnimating(double now) const {
    for (const auto& [key, a] : animations_)
        if (now < a.beginTime + a.duration) return true;
    return false;
}

void CanvasLayer::pruneAnimations(double now) {
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (now >= it->second.beginTime + it->second.duration) it = animations_.erase(it);
        else ++it;
    }
}

namespace {

double lerp(double a, double b, double p) { return a + (b - a) * p; }

// The running animation of a key path at `now`, and its progress.
const CanvasLayer::Animation* running(const std::map<std::string, CanvasLayer::Animation>& animations,
                                      const std::string& keyPath, double now, double* progress) {
    // The map is sorted by key, so if two running animations share a key path, the one with the
    // lower key wins, not the one added last.
    for (const auto& [key, a] : animations) {
        if (a.keyPath != keyPath || now >= a.beginTime + a.duration) continue;
        // Before beginTime the fraction is negative and gets clamped to 0, so the from value
        // already shows. A zero duration skips the division.
        const double t = a.duration > 0 ? (now - a.beginTime) / a.duration : 1;
        *progress = animationProgress(a.timing, t);
        return &a;
    }
    return nullptr;
}

}  // namespace

CanvasTransform CanvasLayer::presentationTransform(double now) const {
    double p = 0;
    const Animation* a = running(animations_, "transform", now, &p);
    if (!a) return transform_;
    const CanvasTransform& f = a->fromTransform;
    const CanvasTransform& t = a->toTransform;
    // Elements are blended one by one: a scale from 1 to 2 shows 1.5 at p = 0.5, whereas a half
    // turn would shrink through zero instead of rotating.
    return {lerp(f.m11, t.m11, p), lerp(f.m12, t.m12, p), lerp(f.m21, t.m21, p),
            lerp(f.m22, t.m22, p), lerp(f.m41, t.m41, p), lerp(f.m42, t.m42, p)};
}

Point CanvasLayer::presentationPosition(double now) const {
    double p = 0;
    const Animation* a = running(animations_, "position", now, &p);
    if (!a) return position_;
    return {lerp(a->fromPosition.x, a->toPosition.x, p), lerp(a->fromPosition.y, a->toPosition.y, p)};
}

std::shared_ptr<CanvasLayer> CanvasLayer::presentation(double now) const {
    // The copy shares the contents picture but gets no superlayer, sublayers or animations. A new
    // field that affects how the layer looks has to be copied here as well.
    auto copy = std::make_shared<CanvasLayer>(name_);
    copy->bounds_ = bounds_;
    copy->position_ = presentationPosition(now);
    copy->anchorPoint_ = anchorPoint_;
    copy->transform_ = presentationTransform(now);
    copy->hidden_ = hidden_;
    copy->opacity_ = opacity_;
    copy->contentsScale_ = contentsScale_;
    copy->masksToBounds_ = masksToBounds_;
    copy->shadow_ = shadow_;
    copy->contents_ = contents_;
    copy->pixelAnchor_ = pixelAnchor_;
    return copy;
}

void SetAnchorPointAdjustingPosition(CanvasLayer& layer, Point anchor) {
    const Rect b = layer.bounds();
    const Point a0 = layer.anchorPoint();
    const CanvasTransform& t = layer.transform();
    // Position must shift by the anchor's move as seen through the linear part; translation and
    // bounds origin cancel in the difference. With width 100, scale 2 and anchor x going from 0.5
    // to 0, older is 100 and newer 0, so position x drops by 100.
    const Point newer = t.applyLinear({b.width() * anchor.x, b.height() * anchor.y});
    const Point older = t.applyLinear({b.width() * a0.x, b.height() * a0.y});
    const Point p = layer.position();
    RunNoAnimationBlock([&] {
        layer.setPosition({p.x - older.x + newer.x, p.y - older.y + newer.y});
        layer.setAnchorPoint(anchor);
    });
}

}  // namespace vx::canvas
