#pragma once
// The canvas's own small layer tree. Geometry is in the program's coordinates
// (origin bottom-left, y up). A layer is placed in its superlayer by position,
// anchor point and an affine transform about the anchor; model values change
// at once (there are no implicit animations), and explicit animations of
// "transform" and "position" are kept per key and interpolated by
// presentation(now). Painting belongs to the Qt host (CanvasPainter).

#include "platform/Geometry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::canvas {

class CanvasPicture;

// An affine transform with the element names of a 4x4 layer transform whose
// third row and column are the identity: x' = m11 x + m21 y + m41,
// y' = m12 x + m22 y + m42.
struct CanvasTransform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, m41 = 0, m42 = 0;

    static CanvasTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CanvasTransform identity() { return {}; }
    // This transform followed by a scale (the layer transform's "scale by").
    CanvasTransform scaledBy(double sx, double sy) const {
        return {m11 * sx, m12 * sx, m21 * sy, m22 * sy, m41, m42};
    }
    Point apply(Point p) const { return {m11 * p.x + m21 * p.y + m41, m12 * p.x + m22 * p.y + m42}; }
    // The linear part only.
    Point applyLinear(Point p) const { return {m11 * p.x + m21 * p.y, m12 * p.x + m22 * p.y}; }
    bool isInvertible() const;
    CanvasTransform inverted() const;
    bool operator==(const CanvasTransform&) const = default;
};

enum class AnimationTiming {
    Linear,
    // The platform's default curve: cubic Bézier (0.25, 0.1) (0.25, 1.0).
    Default,
};

// The progress of a timing curve at time fraction t in [0, 1].
double animationProgress(AnimationTiming timing, double t);

struct CanvasShadow {
    double opacity = 0;
    double radius = 3;
    Point offset{0, -3};
    // The shadow is cast by the bounds rectangle (the layer's shadow path).
    bool pathIsBounds = false;
    bool operator==(const CanvasShadow&) const = default;
};

class CanvasLayer : public std::enable_shared_from_this<CanvasLayer> {
public:
    static constexpr double kAnimationDuration = 0.2;

    explicit CanvasLayer(std::string name = {});
    virtual ~CanvasLayer();

    const std::string& name() const { return name_; }

    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds) { bounds_ = bounds; }
    Point position() const { return position_; }
    void setPosition(Point position) { position_ = position; }
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point anchor) { anchorPoint_ = anchor; }
    const CanvasTransform& transform() const { return transform_; }
    void setTransform(const CanvasTransform& t) { transform_ = t; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double opacity() const { return opacity_; }
    void setOpacity(double opacity) { opacity_ = opacity; }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
    const CanvasShadow& shadow() const { return shadow_; }
    void setShadow(const CanvasShadow& shadow) { shadow_ = shadow; }
    const std::shared_ptr<const CanvasPicture>& contents() const { return contents_; }
    void setContents(std::shared_ptr<const CanvasPicture> contents) { contents_ = std::move(contents); }
    // The point of the layer's own space that painting puts on a whole device
    // pixel, moving the layer's picture by less than a pixel: where the
    // preview that replaces the picture starts, so that both land alike.
    Point pixelAnchor() const { return pixelAnchor_; }
    void setPixelAnchor(Point anchor) { pixelAnchor_ = anchor; }

    // The bounding box of the transformed bounds in the superlayer's space.
    Rect frame() const;
    // Sets bounds size and position so that frame() becomes the rectangle
    // (for an untransformed layer).
    void setFrame(Rect frame);

    // Tree. Adding a layer that already has a superlayer moves it, on top.
    CanvasLayer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<CanvasLayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CanvasLayer>& layer);
    void removeFromSuperlayer();
    bool isInTree() const { return superlayer_ != nullptr; }

    // Point and rectangle conversion between layers of one tree.
    Point convertPointToSuperlayer(Point p) const;
    Point convertPointFromSuperlayer(Point p) const;
    Point convertPointToLayer(Point p, const CanvasLayer* layer) const;
    Point convertPointFromLayer(Point p, const CanvasLayer* layer) const;
    Rect convertRectToLayer(Rect r, const CanvasLayer* layer) const;
    Rect convertRectFromLayer(Rect r, const CanvasLayer* layer) const;

    // Explicit animations, stored per key ("transform" or "position").
    struct Animation {
        std::string keyPath;
        CanvasTransform fromTransform, toTransform;
        Point fromPosition, toPosition;
        double beginTime = 0;
        double duration = kAnimationDuration;
        AnimationTiming timing = AnimationTiming::Default;
    };
    void addAnimation(const Animation& animation, const std::string& key);
    void removeAllAnimations() { animations_.clear(); }
    const std::map<std::string, Animation>& animations() const { return animations_; }
    // Whether an animation still runs at the given time.
    bool isAnimating(double now) const;
    // Drops the animations that have ended by `now`.
    void pruneAnimations(double now);

    // The values shown at time `now` (MainQueue time): the model values with
    // running animations applied. Only transform and position animate.
    CanvasTransform presentationTransform(double now) const;
    Point presentationPosition(double now) const;
    // A detached copy of this layer's own values (no tree) as shown at `now`.
    std::shared_ptr<CanvasLayer> presentation(double now) const;

private:
    Point anchorOffset() const;

    std::string name_;
    Rect bounds_;
    Point position_;
    Point anchorPoint_{0.5, 0.5};
    CanvasTransform transform_;
    bool hidden_ = false;
    double opacity_ = 1;
    double contentsScale_ = 1;
    bool masksToBounds_ = false;
    CanvasShadow shadow_;
    std::shared_ptr<const CanvasPicture> contents_;
    Point pixelAnchor_;
    CanvasLayer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<CanvasLayer>> sublayers_;
    std::map<std::string, Animation> animations_;
};

// Layer changes in this system are never implicitly animated; the block runs
// as it stands. Kept as a name so that callers say where the platform's
// transaction would be.
template <class F>
void RunNoAnimationBlock(F&& block) {
    block();
}

// Changes the anchor point while the layer stays where it is on screen.
void SetAnchorPointAdjustingPosition(CanvasLayer& layer, Point anchor);

}  // namespace vx::canvas
