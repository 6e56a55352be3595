/*
 * Holds the knots, the power and the current press, and turns mouse positions into edits of them.
 * mouseDown picks a knot or an adjuster or makes a knot, mouseDragged moves what was picked, and
 * mouseUp may remove a knot and ends the press. Edits report through performChanges. The knot
 * vector has at least two entries, since its first and last are the curve's ends, and activeKnot_
 * is an index into it that must follow any reordering.
 */
#include "ui/toolkit/curve/VXCurveModel.h"

#include <algorithm>
#include <cmath>

namespace vx::ui {

namespace {
// Lets a knot stored outside the unit square be hit at the square's edge.
QPointF clampUnit(QPointF p) { return QPointF(std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0)); }
}  // namespace

QPointF VXCurveModel::convertRelativePointToRect(QPointF rel, const QRectF& r) {
    return QPointF(std::round(rel.x() * (r.width() - 1)) + r.x(), std::round(rel.y() * (r.height() - 1)) + r.y());
}

QPointF VXCurveModel::convertPointFromRect(QPointF p, const QRectF& r) {
    return QPointF((p.x() - r.x()) / (r.width() - 1), (p.y() - r.y()) / (r.height() - 1));
}

void VXCurveModel::setKnots(std::vector<QPointF> knots) {
    // Other methods call front() and back() unchecked and need two ends, so a shorter list becomes
    // the straight diagonal.
    if (knots.size() < 2) knots = {{0, 0}, {1, 1}};
    knots_ = std::move(knots);
}

void VXCurveModel::setPower(double p) {
    if (p == power_) return;
    const double eNew = VXToneCurvePowerFunction(p), eOld = VXToneCurvePowerFunction(power_);
    if (knots_.size() > 2) {
        const double x0 = knots_.front().x(), x1 = knots_.back().x();
        for (std::size_t i = 1; i + 1 < knots_.size(); ++i) {
            const double t = (knots_[i].x() - x0) / (x1 - x0);
            // Within the span of the end knots, the root undoes the old exponent and the power
            // applies the new one: going from exponent 1 to 2 moves t = 0.5 to 0.25. The ends and
            // all y values stay.
            knots_[i].setX(std::pow(std::pow(t, 1.0 / eOld), eNew) * (x1 - x0) + x0);
        }
    }
    power_ = p;
}

void VXCurveModel::setToneCurve(const VXToneCurve& curve) {
    // Set directly, not through setPower, which would remap the old knots; the incoming points
    // already belong to this power.
    power_ = curve.power();
    std::vector<QPointF> knots;
    for (const auto& p : curve.controlPoints()) knots.emplace_back(p.x, p.y);
    setKnots(std::move(knots));
}

VXToneCurve VXCurveModel::toneCurve() const {
    std::vector<vx::Point> points;
    for (const auto& k : knots_) points.push_back({k.x(), k.y()});
    return VXToneCurve::curveWithPoints(std::move(points), power_);
}

double VXCurveModel::adjusterPosition(std::int64_t adjuster) const {
    const double x0 = knots_.front().x(), x1 = knots_.back().x();
    if (adjuster == Black) return x0;
    if (adjuster == White) return x1;
    // The power is the grey adjuster's share of the span: ends at 0.2 and 0.8 with power 0.5 put
    // it at 0.5.
    return x0 + power_ * (x1 - x0);
}

QRectF VXCurveModel::rectForAdjusterIndex(std::int64_t adjuster) const {
    const QRectF a = adjustersBounds();
    const double x = std::round(adjusterPosition(adjuster) * a.width()) + a.x();
    const QSizeF size = adjusterImageSize[std::clamp<std::int64_t>(adjuster, 0, 2)];
    if (!size.isValid()) return QRectF(x - 3, a.y(), 7, 14);
    // Centres the image on the position: at x 90, an image 9 wide starts at 90 - 4 = 86.
    return QRectF(x - std::floor(size.width() * 0.5), a.y(), size.width(), size.height());
}

std::int64_t VXCurveModel::knotIndexAtPoint(QPointF p) const {
    for (std::size_t i = 0; i < knots_.size(); ++i) {
        const QPointF c = convertRelativePointToRect(clampUnit(knots_[i]), curveBounds());
        // The box reaches 8 points left and below the centre and 9 right and above. Where boxes
        // overlap, the lowest index wins.
        if (QRectF(c.x() - 8, c.y() - 8, 17, 17).contains(p)) return std::int64_t(i);
    }
    return kNone;
}

std::int64_t VXCurveModel::adjusterIndexAtPoint(QPointF p) const {
    for (std::int64_t i : {Black, Grey, White})
        if (rectForAdjusterIndex(i).contains(p)) return i;
    return kNone;
}

std::int64_t VXCurveModel::addKnot(QPointF p) {
    const QPointF r = convertPointFromRect(p, curveBounds());
    if (r.x() < 0 || r.x() > 1 || r.y() < 0 || r.y() > 1) return kNone;
    // Staying strictly between the ends keeps the first and last knots in place through the sort
    // below.
    if (!(r.x() > knots_.front().x() && r.x() < knots_.back().x())) return kNone;
    if (knots_.size() >= kMaxKnots) return kNone;
    if (std::find(knots_.begin(), knots_.end(), r) != knots_.end()) return kNone;
    knots_.push_back(r);
    std::stable_sort(knots_.begin(), knots_.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    // Sorting may have moved the new knot, so its index is looked up; the duplicate test above
    // makes the match unique.
    return std::int64_t(std::find(knots_.begin(), knots_.end(), r) - knots_.begin());
}

void VXCurveModel::resetKnotAtIndex(std::int64_t index) {
    // kNone is the largest int64, so it fails this range test too.
    if (index < 0 || index > last()) return;
    if (index == 0)
        knots_.front() = QPointF(0, 0);
    else if (index == last())
        knots_.back() = QPointF(1, 1);
    else
        knots_.erase(knots_.begin() + index);
    performChanges();
}

void VXCurveModel::moveActiveAdjusterToPointX(double x) {
    const QRectF a = adjustersBounds();
    double r = (x - a.x()) / (a.width() - 1);
    const double x0 = knots_.front().x(), x1 = knots_.back().x();
    if (activeAdjuster_ == Grey) {
        // Grey stays 0.08 away from both ends: with ends at 0 and 1, a drag to the far right stops
        // at 0.92, which becomes the power.
        r = std::max(std::min(r, x1 - 0.08), x0 + 0.08);
        setPower((r - x0) / (x1 - x0));
    } else if (activeAdjuster_ == Black || activeAdjuster_ == White) {
        // Black and White move the end knot's x through moveActiveKnotToPoint, which works on
        // activeKnot_; the index is lent for the call and cleared after it. The knot's y is passed
        // back in to hold its height.
        activeKnot_ = activeAdjuster_ == Black ? 0 : last();
        const QPointF knot = knots_[std::size_t(activeKnot_)];
        moveActiveKnotToPoint(convertRelativePointToRect(QPointF(r, knot.y()), curveBounds()));
        activeKnot_ = kNone;
    }
    performChanges();
}

void VXCurveModel::moveActiveKnotToPoint(QPointF p) {
    if (activeKnot_ < 0 || activeKnot_ > last()) return;
    const QRectF c = curveBounds();
    p.setX(std::clamp(p.x(), c.x() + 1, c.x() + c.width() - 1));
    p.setY(std::clamp(p.y(), c.y() + 1, c.y() + c.height() - 1));
    const QPointF r = convertPointFromRect(p, c);
    const std::int64_t i = activeKnot_;
    if (i != 0 && i != last()) {
        std::int64_t m = kNone;
        for (std::int64_t j = 0; j <= last(); ++j) {
            if (j == i) continue;
            const QPointF v = convertRelativePointToRect(knots_[std::size_t(j)], c);
            // Too close to another knot's column, the move is dropped: a knot at 90 blocks 85 to
            // 96.
            if (p.x() >= v.x() - 5 && p.x() <= v.x() + 6) return;
            const bool passed = (j < i && knots_[std::size_t(j)].x() > r.x()) || (j > i && knots_[std::size_t(j)].x() < r.x());
            // Keeps the highest index passed: dragging knot 1 right beyond 2 and 3 gives m = 3,
            // and after the erase an insert at 3 puts it behind both.
            if (passed) m = (m == kNone) ? j : std::max(m, j);
        }
        if (m == kNone) {
            knots_[std::size_t(i)] = r;
        } else {
            if (m == 0 || m == last()) return;
            knots_.erase(knots_.begin() + i);
            knots_.insert(knots_.begin() + m, r);
            // The drag goes on with the same knot under its new index.
            activeKnot_ = m;
        }
    } else {
        const QPointF oldStart = knots_.front(), oldEnd = knots_.back();
        const QPointF newStart = i == 0 ? r : oldStart, newEnd = i == 0 ? oldEnd : r;
        const double x0 = newStart.x(), x1 = newEnd.x();
        const double g = x0 + power_ * (x1 - x0);
        // The move is refused if the grey adjuster would come within 0.08 of an end. With power
        // 0.5, ends at 0.9 and 1 put grey at 0.95, only 0.05 away.
        if (std::fabs(x0 - g) < 0.08 || x0 > x1 || std::fabs(x1 - g) < 0.08) return;
        // Inner knots keep their relative place between the ends: moving black from x 0 to 0.2
        // with white at 1 takes a knot from 0.5 to 0.6. Ends that share a coordinate give no span
        // to divide by, so that coordinate is left alone.
        for (std::size_t k = 1; k + 1 < knots_.size(); ++k) {
            if (oldStart.x() != oldEnd.x())
                knots_[k].setX((knots_[k].x() - oldStart.x()) / (oldEnd.x() - oldStart.x()) * (newEnd.x() - newStart.x()) +
                               newStart.x());
            if (oldStart.y() != oldEnd.y())
                knots_[k].setY((knots_[k].y() - oldStart.y()) / (oldEnd.y() - oldStart.y()) * (newEnd.y() - newStart.y()) +
                               newStart.y());
        }
        knots_[std::size_t(i)] = r;
    }
    performChanges();
}

// One mouse event can get here more than once, since the move methods and the mouse handlers both
// call it; the callback must bear repeats.
void VXCurveModel::performChanges() {
    if (changed) changed();
}

void VXCurveModel::mouseDown(QPointF p, int clickCount) {
    activeKnot_ = knotIndexAtPoint(p);
    activeAdjuster_ = adjusterIndexAtPoint(p);
    if (activeKnot_ != kNone) {
        if (clickCount == 2) {
            resetKnotAtIndex(activeKnot_);
            // After the reset this index may name another knot, so it is dropped before a drag can
            // move that one.
            activeKnot_ = kNone;
        }
    } else if (activeAdjuster_ != kNone) {
        if (clickCount == 2) {
            if (activeAdjuster_ == Black)
                resetKnotAtIndex(0);
            else if (activeAdjuster_ == White)
                resetKnotAtIndex(last());
            else
                setPower(0.5);
        }
    } else {
        activeKnot_ = lastCreated_ = addKnot(p);
    }
    performChanges();
}

void VXCurveModel::mouseDragged(QPointF p) {
    // A press that took nothing (no knot made, no adjuster hit) drags nothing.
    if (activeKnot_ == kNone && activeAdjuster_ == kNone) return;
    // Set before the move, so the changed callback sees isDragging() as true.
    dragging_ = true;
    if (activeAdjuster_ != kNone)
        moveActiveAdjusterToPointX(p.x());
    else
        moveActiveKnotToPoint(p);
    performChanges();
}

void VXCurveModel::mouseUp(QPointF p) {
    // Cleared first, so a removal below is reported as a change outside a drag.
    dragging_ = false;
    // An inner knot is pulled off the curve by releasing it more than 15 points outside: x below
    // -6 or above 186, y below 7 or above 196.
    if (activeKnot_ != kNone && !curveBounds().adjusted(-15, -15, 15, 15).contains(p) && activeKnot_ != lastCreated_ &&
        activeKnot_ != 0 && activeKnot_ != last()) {
        knots_.erase(knots_.begin() + activeKnot_);
        // The removal is a change like any other: the cell must store the new curve.
        performChanges();
    }
    activeKnot_ = activeAdjuster_ = lastCreated_ = kNone;
}

}  // namespace vx::ui
