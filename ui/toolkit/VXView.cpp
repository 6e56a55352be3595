/*
 * Paints, lays out and converts coordinates for the views built on it. The style setters copy the
 * current style, change their own fields and pass it to setLayerStyle, which repaints only when
 * something differs. A paint draws the layer style and then drawRect under one opacity. Layout
 * requests raise a flag and post one event; the event, layoutIfNeeded or a resize lowers the flag
 * and lays out.
 */
#include "ui/toolkit/VXView.h"

#include "ui/toolkit/ModelGeometry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vx::ui {

VXView::VXView(QWidget* parent) : QWidget(parent) {}

VXView::~VXView() = default;

void VXView::setAlphaValue(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    alpha_ = alpha;
    updateSubtree();
}

double VXView::effectiveAlpha() const {
    double alpha = alpha_;
    // Plain Qt widgets are stepped over, not stopped at, so views above them still count: 0.5
    // inside 0.5 gives 0.25.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* view = dynamic_cast<VXView*>(w)) alpha *= view->alpha_;
    return alpha;
}

void VXView::updateSubtree() {
    update();
    // Descendants read this alpha only when they paint, so the whole subtree has to repaint;
    // findChildren searches recursively.
    for (auto* child : findChildren<QWidget*>()) child->update();
}

void VXView::setLayerStyle(const LayerStyle& style) {
    if (style == style_) return;
    style_ = style;
    update();
}

void VXView::setBackgroundColor(const QColor& color) {
    LayerStyle s = style_;
    s.backgroundColor = color;
    setLayerStyle(s);
}

void VXView::setBorder(const QColor& color, double width) {
    LayerStyle s = style_;
    s.borderColor = color;
    s.borderWidth = width;
    setLayerStyle(s);
}

void VXView::setCornerRadius(double radius) {
    LayerStyle s = style_;
    s.cornerRadius = radius;
    setLayerStyle(s);
}

void VXView::setShadow(const QColor& color, QPointF offset, double radius) {
    LayerStyle s = style_;
    s.shadowColor = color;
    s.shadowOffset = offset;
    s.shadowRadius = radius;
    setLayerStyle(s);
}

QRectF VXView::layerBodyRect() const {
    QRectF body(0, 0, width(), height());
    if (!style_.shadowColor.isValid() || style_.shadowColor.alpha() == 0) return body;
    // Radius 4 with offset (0, -2) takes 4 from the left and right and 6 from the top and bottom.
    const double mx = style_.shadowRadius + std::abs(style_.shadowOffset.x());
    const double my = style_.shadowRadius + std::abs(style_.shadowOffset.y());
    return body.adjusted(mx, my, -mx, -my);
}

QRectF VXView::modelFrame() const {
    const QWidget* p = parentWidget();
    const QRectF qt(geometry());
    return p ? ModelGeometry::flipRect(qt, p->height()) : qt;
}

void VXView::setModelFrame(const QRectF& frame) {
    const QWidget* p = parentWidget();
    const QRectF qt = p ? ModelGeometry::flipRect(frame, p->height()) : frame;
    // Position and size are rounded separately to whole units, so a fractional frame does not come
    // back unchanged from modelFrame.
    setGeometry(QRect(qRound(qt.x()), qRound(qt.y()), qRound(qt.width()), qRound(qt.height())));
}

QPointF VXView::modelPointFromQt(const QPointF& point) const { return ModelGeometry::flipPoint(point, height()); }

QRectF VXView::qtRectFromModel(const QRectF& rect) const { return ModelGeometry::flipRect(rect, height()); }

void VXView::setNeedsLayout() {
    needsLayout_ = true;
    // One posted event serves repeated calls. If a resize lays out before it arrives, the event
    // finds needsLayout_ false and does nothing.
    if (layoutPosted_) return;
    layoutPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void VXView::layoutIfNeeded() {
    if (!needsLayout_) return;
    // Lowered before the call, so that a setNeedsLayout made inside layoutSubviews is kept for a
    // later pass.
    needsLayout_ = false;
    layoutSubviews();
}

void VXView::drawRect(QPainter&) {}

void VXView::layoutSubviews() {}

void VXView::paintLayerStyle(QPainter& painter) const {
    const QRectF body = layerBodyRect();
    const double radius = std::max(0.0, style_.cornerRadius);
    // The offset's y is negated below because it is kept y up, while the painter's y runs down.
    if (style_.shadowColor.isValid() && style_.shadowColor.alpha() > 0) {
        // A soft edge from a few widening rounded rectangles of falling opacity.
        const QPointF offset(style_.shadowOffset.x(), -style_.shadowOffset.y());
        const int steps = std::max(1, int(std::ceil(style_.shadowRadius)));
        QColor c = style_.shadowColor;
        const double baseAlpha = c.alphaF();
        for (int i = steps; i >= 1; --i) {
            const double grow = style_.shadowRadius * i / steps;
            // With radius 4, rectangles grown by 4, 3, 2 and 1 each paint a fifth of the shadow's
            // alpha; their overlap darkens towards the core.
            c.setAlphaF(float(baseAlpha / (steps + 1)));
            QPainterPath path;
            path.addRoundedRect(body.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow,
                                radius + grow);
            painter.fillPath(path, c);
        }
        c.setAlphaF(float(baseAlpha));
        QPainterPath core;
        core.addRoundedRect(body.translated(offset), radius, radius);
        painter.fillPath(core, c);
    }
    if (style_.backgroundColor.isValid()) {
        QPainterPath path;
        path.addRoundedRect(body, radius, radius);
        painter.fillPath(path, style_.backgroundColor);
    }
    if (style_.borderColor.isValid() && style_.borderWidth > 0) {
        // The border lies inside the bounds, as a layer's border does.
        const double half = style_.borderWidth / 2;
        QPainterPath path;
        // A pen is centred on its path, so a border of 2 moves the path in by 1 and takes 1 off
        // the corner radius.
        path.addRoundedRect(body.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
        painter.strokePath(path, QPen(style_.borderColor, style_.borderWidth));
    }
}

void VXView::paintEvent(QPaintEvent*) {
    ++paintCount_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(effectiveAlpha());
    paintLayerStyle(painter);
    drawRect(painter);
}

void VXView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    needsLayout_ = false;
    layoutSubviews();
}

bool VXView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && layoutPosted_) {
        // Qt posts LayoutRequest for its own layouts too, so the event still goes on to QWidget.
        layoutPosted_ = false;
        layoutIfNeeded();
    }
    return QWidget::event(event);
}

}  // namespace vx::ui
