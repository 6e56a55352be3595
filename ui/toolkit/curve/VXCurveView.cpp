/*
 * Paints the tone curve, its knots and the adjuster strip, and passes left-button events to model_
 * in model coordinates. Each change the model reports drops the cached curve and table, repaints
 * and runs the action. Both caches are refilled on demand: the table is sampled from the curve,
 * and the curve is built from the model's knots and power. Drawing reads the same geometry that
 * the model uses for hit tests, so the two must be changed together.
 */
#include "ui/toolkit/curve/VXCurveView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vx::ui {

namespace {
// Indexed by VXCurveModel::Adjuster, so the order must stay black, grey, white.
const char* const kAdjusterImages[3] = {"histogram_slider_thumb_black", "histogram_slider_thumb_grey",
                                        "histogram_slider_thumb_white"};
}

VXCurveView::VXCurveView(QWidget* parent) : VXView(parent) {
    resize(int(kWidth), int(kHeight));
    for (int i = 0; i < 3; ++i) model_.adjusterImageSize[i] = SkinProvider::shared()->sizeOf(kAdjusterImages[i]);
    model_.changed = [this] {
        // Dropped before the action runs, so an action that asks for toneCurve() gets the new
        // curve and not the cached one.
        dropCaches();
        update();
        if (action) action(this);
    };
}

void VXCurveView::dropCaches() {
    curve_.reset();
    table_.reset();
}

void VXCurveView::setToneCurve(const VXToneCurve& curve) {
    model_.setToneCurve(curve);
    // The given curve itself is cached, so it need not be rebuilt from the knots. The model does
    // not call changed here, so no action is sent.
    curve_ = curve;
    table_.reset();
    update();
}

// The reference points into the cache and holds until the next change drops or replaces it.
const VXToneCurve& VXCurveView::toneCurve() {
    if (!curve_) curve_ = model_.toneCurve();
    return *curve_;
}

const VXToneCurveTable& VXCurveView::curveTable() {
    if (!table_) table_ = toneCurve().tableWithNumberOfElements(1000);
    return *table_;
}

void VXCurveView::mousePressEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton) return;
    const int count = clicks_.press(*event);
    model_.mouseDown(modelPointFromQt(event->position()), count);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent; without
// forwarding, the model would not see a click count of 2.
void VXCurveView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void VXCurveView::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button() of its own, so the held buttons are tested.
    if (!enabled_ || !(event->buttons() & Qt::LeftButton)) return;
    model_.mouseDragged(modelPointFromQt(event->position()));
}

void VXCurveView::mouseReleaseEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton) return;
    model_.mouseUp(modelPointFromQt(event->position()));
    // Ending the press clears the active knot without a change report, so the repaint that
    // restores its full opacity is asked for here.
    update();
}

void VXCurveView::drawRect(QPainter& p) {
    const auto skins = SkinProvider::shared();
    const QImage back = skins->image("histogram_back");
    if (!back.isNull()) {
        p.save();
        // Source replaces the pixels, alpha included, instead of blending; the save and restore
        // keep the mode from what follows.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(rect(), back);
        p.restore();
    }
    const QRectF c = VXCurveModel::curveBounds();

    // The curve.
    const VXToneCurveTable& table = curveTable();
    const std::int64_t n = table.numElements();
    QPainterPath path;
    bool started = false;
    for (std::int64_t i = 0; i < n; ++i) {
        const double e = table.elements()[i];
        // The height is held at least 1 above the bottom edge, so an element of 0 is drawn at y
        // 23, not 22. With 1000 elements, x runs from 9 to about 169.8.
        QPointF point((c.width() - 1) * double(i) / double(n) + c.x(), std::max((c.height() - 1) * e + c.y(), c.y() + 1));
        // A NaN element is left out, and the line joins its valid neighbours.
        if (std::isnan(point.x()) || std::isnan(point.y())) continue;
        point = qtPointFromModel(point);
        if (!started)
            path.moveTo(point);
        else
            path.lineTo(point);
        started = true;
    }
    p.setPen(QPen(curveColor_, 1));
    p.drawPath(path);

    // The knots.
    const QImage dot = skins->image("histogram_dot");
    const auto& knots = model_.knots();
    for (std::size_t i = 0; i < knots.size(); ++i) {
        const QPointF k(std::clamp(knots[i].x(), 0.0, 1.0), std::clamp(knots[i].y(), 0.0, 1.0));
        const QPointF centre = qtPointFromModel(QPointF((c.width() - 1) * k.x() + c.x(), (c.height() - 1) * k.y() + c.y()));
        p.save();
        // The knot being held is drawn at half opacity.
        p.setOpacity(p.opacity() * (std::int64_t(i) == model_.activeKnotIndex() ? 0.5 : 1.0));
        if (!dot.isNull()) {
            const QSizeF s = dot.deviceIndependentSize();
            p.drawImage(QPointF(centre.x() - std::ceil(s.width() / 2), centre.y() - std::ceil(s.height() / 2)), dot);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            p.drawEllipse(centre, 5.5, 5.5);
        }
        p.restore();
    }

    // The adjuster strip.
    const QRectF black = model_.rectForAdjusterIndex(VXCurveModel::Black);
    const QRectF white = model_.rectForAdjusterIndex(VXCurveModel::White);
    const QImage center = skins->image("slider_center");
    if (!center.isNull()) {
        const double h = center.deviceIndependentSize().height();
        // The track runs between the centres of the black and white adjusters, centred on their
        // height: 14 high adjusters and a 6 high image put it 4 up.
        QRectF track(black.center().x(), black.y() + std::floor((black.height() - h) * 0.5),
                     white.center().x() - black.center().x(), h);
        // If white lies left of black the width is negative; this swaps the edges.
        track = track.normalized();
        QLinearGradient gradient(qtPointFromModel({track.left(), 0}), qtPointFromModel({track.right(), 0}));
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::white);
        // The gradient bar goes first, so the track image lies over it.
        p.fillRect(qtRectFromModel(QRectF(track.x(), track.y() + 2, track.width(), 3)), gradient);
        p.drawImage(qtRectFromModel(track), center);
    }
    const QColor fills[3] = {Qt::black, Qt::darkGray, Qt::white};
    for (int i = 0; i < 3; ++i) {
        const QRectF r = model_.rectForAdjusterIndex(i);
        const QImage image = skins->image(kAdjusterImages[i]);
        if (!image.isNull()) {
            p.drawImage(qtRectFromModel(r), image);
            continue;
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        // Model y points up, so this box is the lower part of the marker, and the triangle's tip
        // at r.bottom() is its top, towards the curve. A 7 x 14 marker gets a 6 x 9 box and a tip
        // from 10 to 14.
        const QRectF box(r.x(), r.y(), r.width() - 1, r.height() - 5);
        p.setPen(Qt::gray);
        p.setBrush(fills[i]);
        p.drawRect(qtRectFromModel(box));
        QPolygonF triangle;
        triangle << qtPointFromModel({box.left(), r.y() + 10}) << qtPointFromModel({box.right(), r.y() + 10})
                 << qtPointFromModel({r.center().x(), r.bottom()});
        p.setBrush(Qt::gray);
        p.drawPolygon(triangle);
        p.restore();
    }
}

}  // namespace vx::ui
