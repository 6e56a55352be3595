#pragma once
// The rectangle a crop is edited with: any rotation, held as its four corners
// in the image's unrotated plane, resized from one of nine zones with or
// without a locked aspect ratio, and pulled back inside the image.
//
// A value type: copying it is the way to keep a rectangle while trying a
// change on another. One instance lives for one editing gesture, on the main
// thread.
//
// Own frame: x axis (cos, sin), y axis (-sin, cos). Corner a sits at the
// minimum of both own axes, b at minimum x and maximum y, c at the maximum of
// both, d at maximum x and minimum y. Width is |a d|, height |a b|.
//
// Zones (pointAtZone, anchorPoint): 0..3 the corners a..d; 4 the midpoint of
// a and b (minimum-x edge), 5 of b and c (maximum-y edge), 6 of c and d
// (maximum-x edge), 7 of a and d (minimum-y edge), 8 the centre.

#include "platform/Geometry.h"

#include <cfloat>
#include <cstdint>

// (0, 0): free. (FLT_MAX, FLT_MAX): the proportions of the rectangle a YGRect
// is made from.
inline constexpr vx::Size YGAspectRatioFreeform{0, 0};
inline constexpr vx::Size YGAspectRatioOriginal{FLT_MAX, FLT_MAX};

class YGRect {
public:
    // The ratio is stored with its larger component scaled to 1; a ratio that
    // is not two positive finite numbers is taken as free.
    YGRect(const vx::Rect& rect, vx::Size aspectRatio);
    static YGRect rectWithCGRect(const vx::Rect& rect, vx::Size aspectRatio) { return YGRect(rect, aspectRatio); }

    vx::Point a() const { return a_; }
    vx::Point b() const { return b_; }
    vx::Point c() const { return c_; }
    vx::Point d() const { return d_; }
    vx::Size aspectRatio() const { return aspectRatio_; }
    std::int32_t anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(std::int32_t zone) { anchorPoint_ = zone; }
    double rotation() const { return rotation_; }

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    vx::Rect boundingRect() const;

    // Grows by offset.width and offset.height in the own frame with the anchor
    // zone held in place; a locked ratio picks the target size (and, for a
    // corner anchor, turns between landscape and portrait with the shape).
    void addOffset(vx::Size offset);
    // ascending: (smaller, larger); otherwise (larger, smaller). Ignored
    // while constrainByRectMinSide runs.
    void swapAspectRatioAscending(bool ascending);
    // Moves by t given in the own frame.
    void addTranslation(vx::Size t);
    // Moves by t given in the plane.
    void addSimpleTranslation(vx::Size t);

    static constexpr double kDefaultMinSide = 18.0;
    void constrainByRect(const vx::Rect& bounds) { constrainByRectMinSide(bounds, kDefaultMinSide); }
    // Pulls the rectangle inside bounds. With the centre anchor it shrinks
    // about the centre and moves; with any other anchor it only shrinks, the
    // anchor zone staying put. minSide weights how a corner drag splits its
    // correction between width and height; it does not clamp the size, so
    // callers keep their own minimum before addOffset.
    void constrainByRectMinSide(const vx::Rect& bounds, double minSide);

    // Turns about the centre to the angle, kept in [0, 2*pi]. A non-finite
    // angle is ignored.
    void setRotation(double radians);
    // Turns the four corners about the centre without touching rotation().
    void rotatePoints(double radians);

    // Zones outside 0..8 answer the centre.
    vx::Point pointAtZone(std::int32_t zone) const;
    static vx::Point pointBetweenPoint1(vx::Point p1, vx::Point p2);
    static double distanceBetweenPoint1(vx::Point p1, vx::Point p2);
    static vx::Point rotatePointOriginSineCosine(vx::Point p, vx::Point origin, double sine, double cosine);
    vx::Point rotatePointOrigin(vx::Point p, vx::Point origin) const;

    // The unrotated rectangle with the same centre and size, and the rotation;
    // either pointer may be null.
    void getCGRect(vx::Rect* rect, double* rotation) const;

private:
    enum class Axis { X, Y };
    struct Bounds {
        double x0, y0, x1, y1;
    };

    vx::Point corner(int k) const;
    vx::Point ownX() const { return {cos_, sin_}; }
    vx::Point ownY() const { return {-sin_, cos_}; }
    double width() const { return distanceBetweenPoint1(a_, d_); }
    double height() const { return distanceBetweenPoint1(a_, b_); }
    bool hasFixedRatio() const { return !(aspectRatio_ == YGAspectRatioFreeform); }

    void constrainAboutCentre(const Bounds& bounds);
    vx::Size resizeCorrection(const Bounds& bounds, double minSide);
    void edgeLimit(const Bounds& bounds, int k, Axis axis, double f, double& v) const;
    void ratioLimit(const Bounds& bounds, int k, Axis axis, double f, vx::Point zone, double width,
                    double height, double& v) const;
    vx::Size cornerSplit(const Bounds& bounds, int k1, int k2, int k3, double minSide);

    vx::Point a_, b_, c_, d_;
    double sin_ = 0;
    double cos_ = 1;
    bool aspectRatioLocked_ = false;
    std::int32_t anchorPoint_ = 8;
    double rotation_ = 0;
    vx::Size aspectRatio_;
};
