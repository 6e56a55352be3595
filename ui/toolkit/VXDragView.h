#pragma once
// A panel the user moves inside its parent by grabbing the strip at its top.
// The frame stays inside the parent and on whole points.

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXDragView : public VXView {
public:
    static constexpr double kDefaultStripHeight = 31;

    explicit VXDragView(QWidget* parent = nullptr);

    // In the view's model space; the empty rectangle stands for the top strip.
    QRectF dragArea() const { return dragArea_; }
    void setDragArea(const QRectF& area) { dragArea_ = area; }
    // Turns an unset drag area into the top strip of the present size (done once, as at loading).
    void awakeFromNib();

    bool isDragging() const { return dragging_; }
    // The frame clamped into the parent's bounds, origin rounded halves away from zero.
    QRectF validateFrame(const QRectF& frame) const;
    static QRectF validateFrame(const QRectF& frame, const QRectF& superBounds);

    // The gesture in model points of the view (the widget's events come here).
    void dragMouseDown(QPointF modelPoint);
    void dragMouseDragged(QPointF modelPoint);
    void dragMouseUp() { dragging_ = false; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF dragArea_;
    bool dragging_ = false;
    QPointF dragOrigin_;
};

}  // namespace vx::ui
