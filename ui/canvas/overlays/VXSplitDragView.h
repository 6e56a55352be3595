#pragma once
// The curtain's transparent drag layer: it covers the whole curtain, grabs
// presses on the line (a double click centres it) and lets every other press
// go on to the view below it in the responder chain. Below it lie the two
// canvases, which are not its ancestors, so the layer is hit only inside the
// line's zone (its mask): anywhere else a press, a drag, a double click, a
// right click or the wheel reaches the canvas under the pointer, and the
// canvas's cursor shows.

#include "ui/canvas/overlays/SplitDragTracker.h"
#include "ui/toolkit/ClickCounter.h"

#include <QWidget>

namespace vx::canvas {

class VXSplitDragView : public QWidget {
public:
    explicit VXSplitDragView(QWidget* parent = nullptr);

    bool dragging() const { return tracker_.dragging(); }
    VXSplitDragViewDelegate* delegate() const { return tracker_.delegate(); }
    void setDelegate(VXSplitDragViewDelegate* delegate) {
        tracker_.setDelegate(delegate);
        updateHitZone();
    }
    const SplitDragTracker& tracker() const { return tracker_; }

    // Follows the line's zone; the owner calls it whenever the line or the
    // bounds move. While a drag runs the pointer is grabbed anyway.
    void updateHitZone();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Point modelPoint(QPointF qtPoint) const;
    void updateCursor(Point p);

    SplitDragTracker tracker_{this};
    ui::ClickCounter clicks_;
};

}  // namespace vx::canvas
