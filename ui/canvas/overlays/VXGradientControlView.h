#pragma once
// The on-canvas handle of a linear gradient mask: a centre line through the
// origin with the move thumb, and two edge lines. The thumb moves the handle,
// the centre line turns it, an edge widens or narrows it while the other edge
// stays; after each step the handle reports tilt, relative height and origin.
// Scroll and gesture events over it go nowhere, so the canvas below keeps still.

#include "ui/canvas/RotatedSurface.h"
#include "ui/canvas/overlays/GradientControlCore.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

namespace vx::canvas {

class VXGradientControlView : public QWidget {
public:
    explicit VXGradientControlView(QWidget* parent = nullptr);

    // Synchronised with the widget's size first (a hidden widget gets its resize event only when shown).
    GradientControlCore& core() {
        syncSize();
        return core_;
    }
    double tilt() const { return core_.tilt(); }
    void setTilt(double radians) { core_.setTilt(radians); }
    Point relativeOrigin() const { return core_.relativeOrigin(); }
    void setRelativeOrigin(Point origin) { core_.setRelativeOrigin(origin); }
    double relativeHeight() const { return core_.relativeHeight(); }
    void setRelativeHeight(double height) { core_.setRelativeHeight(height); }
    void reset() { core_.reset(); }
    void setCallback(GradientControlCore::Callback callback) { core_.setCallback(std::move(callback)); }
    void sendCallback() { core_.sendCallback(); }
    bool cursorDisabled() const { return core_.cursorDisabled(); }
    void setCursorDisabled(bool disabled) { core_.setCursorDisabled(disabled); }

    // 0, 90, 180 or 270 degrees; the widget becomes the bounding box.
    void setFrameCenterRotation(double degrees);
    double frameCenterRotation() const { return surface_.rotation(); }
    // The widget point of a logical (y-up) point, and back.
    QPointF widgetPoint(Point logical) const;
    Point logicalPoint(QPointF widgetPoint) const;

    // The cursor for a rotation cursor angle (radians, counter-clockwise).
    static QCursor rotationCursor(double radians);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply(const GradientControlCore::Cursor& cursor);
    void syncSize();

    GradientControlCore core_;
    RotatedSurface surface_;
    QImage thumb_;
};

}  // namespace vx::canvas
