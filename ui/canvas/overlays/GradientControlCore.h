#pragma once
// The linear-gradient handle without a widget: tilt, origin and height, the
// hover hit test, the move, rotate and edge drags, the lines to draw and the
// report after each drag step. The handle's view coordinates (y up); relative
// values are fractions of the view's width (x) and height (y).

#include "platform/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vx::canvas {

class GradientControlCore {
public:
    enum State { None = 0, Move = 1, Rotate = 2, UpperEdge = 3, LowerEdge = 4 };
    // Half the width of the zones around the thumb and the lines.
    static constexpr double kHitDistance = 15;

    // What the host does with the pointer's cursor.
    struct Cursor {
        enum Kind { Unchanged, Arrow, OpenHand, ClosedHand, Rotation };
        Kind kind = Unchanged;
        double angle = 0;  // for Rotation: the angle to turn the rotation image by
        bool operator==(const Cursor&) const = default;
    };

    // A 1-pt line in view coordinates, white or black with alpha 0.2.
    struct Line {
        Point from, to;
        bool white = true;
    };

    using Callback = std::function<void(double tilt, double relativeHeight, double originX, double originY)>;

    GradientControlCore();
    ~GradientControlCore();

    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    // The view's frame rotation in degrees (turns the rotation cursor).
    void setFrameRotation(double degrees) { frameRotation_ = degrees; }

    double tilt() const { return tilt_; }
    void setTilt(double radians);
    Point relativeOrigin() const { return relativeOrigin_; }
    void setRelativeOrigin(Point origin);
    double relativeHeight() const { return relativeHeight_; }
    void setRelativeHeight(double height);
    void reset();

    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    void sendCallback();
    bool cursorDisabled() const { return cursorDisabled_; }
    void setCursorDisabled(bool disabled) { cursorDisabled_ = disabled; }
    int state() const { return state_; }
    Point lastDragLocation() const { return lastDragLocation_; }
    double lastAngle() const { return lastAngle_; }

    // The origin in view points.
    Point origin() const;
    // backwards false: the handle's frame to the view; true: the view to the handle's frame.
    Point tiltedPoint(Point p, bool backwards) const;

    // A pointer move anywhere in the application; nullopt: the view has no window.
    Cursor hover(std::optional<Point> p);
    Cursor mouseDown(Point p);
    Cursor mouseDragged(Point p);
    Cursor mouseUp();

    // The nine lines of the three triple lines, in drawing order.
    std::vector<Line> lines() const;
    // The lower-left corner of the move thumb image of the given size.
    Point thumbOrigin(Size image) const;

    // Called when the handle must be redrawn.
    void setNeedsDisplayHandler(std::function<void()> handler) { needsDisplay_ = std::move(handler); }

private:
    Cursor rotationCursor(Point p) const;
    void needsDisplay() {
        if (needsDisplay_) needsDisplay_();
    }

    Size size_;
    double frameRotation_ = 0;
    double tilt_ = 0;
    double tiltSin_ = 0, tiltCos_ = 1, invSin_ = 0, invCos_ = 1;
    Point relativeOrigin_{0.5, 0.5};
    double relativeHeight_ = 0.1;
    Callback callback_;
    bool cursorDisabled_ = false;
    int state_ = None;
    Point lastDragLocation_;
    double lastAngle_ = 0;
    std::function<void()> needsDisplay_;
    // Queued reports hold it weakly: a handle gone before its report sends nothing.
    std::shared_ptr<GradientControlCore*> self_;
};

}  // namespace vx::canvas
