#pragma once
// The tone-curve editor's behaviour without widgets: up to 10 knots in the unit
// square (the first is the black point, the last the white point) and the grey
// adjuster's power, edited by presses, drags and double clicks in the editor's
// model space (points, y up). VXCurveView paints it and feeds it events.

#include "engine/VXToneCurve.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace vx::ui {

class VXCurveModel {
public:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    enum Adjuster : std::int64_t { Black = 0, Grey = 1, White = 2 };
    static constexpr std::size_t kMaxKnots = 10;
    static QRectF curveBounds() { return QRectF(9, 22, 162, 159); }
    static QRectF adjustersBounds() { return QRectF(9, 3, 162, 16); }

    static QPointF convertRelativePointToRect(QPointF relative, const QRectF& r);
    static QPointF convertPointFromRect(QPointF point, const QRectF& r);

    const std::vector<QPointF>& knots() const { return knots_; }
    void setKnots(std::vector<QPointF> knots);
    double power() const { return power_; }
    // Remaps the inner knots' x so they keep their place under the new power.
    void setPower(double p);
    void setToneCurve(const VXToneCurve& curve);
    VXToneCurve toneCurve() const;

    std::int64_t activeKnotIndex() const { return activeKnot_; }
    std::int64_t activeAdjusterIndex() const { return activeAdjuster_; }
    std::int64_t lastCreatedKnotIndex() const { return lastCreated_; }
    bool isDragging() const { return dragging_; }

    // Sizes of the adjusters' images (invalid: none, a 7 x 14 box).
    QSizeF adjusterImageSize[3];
    // Called by performChanges: the cell stores the curve (with undo unless dragging).
    std::function<void()> changed;

    double adjusterPosition(std::int64_t adjuster) const;
    QRectF rectForAdjusterIndex(std::int64_t adjuster) const;
    std::int64_t knotIndexAtPoint(QPointF p) const;
    std::int64_t adjusterIndexAtPoint(QPointF p) const;
    // The index of the new knot, or kNone when the point takes none.
    std::int64_t addKnot(QPointF p);
    void resetKnotAtIndex(std::int64_t index);
    void moveActiveAdjusterToPointX(double x);
    void moveActiveKnotToPoint(QPointF p);
    void performChanges();

    void mouseDown(QPointF p, int clickCount);
    void mouseDragged(QPointF p);
    void mouseUp(QPointF p);

private:
    std::int64_t last() const { return std::int64_t(knots_.size()) - 1; }

    std::vector<QPointF> knots_{{0, 0}, {1, 1}};
    double power_ = 0.5;
    std::int64_t activeKnot_ = kNone;
    std::int64_t activeAdjuster_ = kNone;
    std::int64_t lastCreated_ = kNone;
    bool dragging_ = false;
};

}  // namespace vx::ui
