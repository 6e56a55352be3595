#pragma once
// The navigator's thumbnail: the whole photo fitted into the view, with a
// white-and-grey frame around the region the canvas shows; dragging the frame
// reports the move in photo pixels. The thumbnail arrives in working-space
// colours and is shown in display colours, converted again when the display
// profile changes.

#include "platform/NotificationCenter.h"
#include "ui/canvas/RotatedSurface.h"
#include "ui/canvas/overlays/ZoomViewCore.h"

#include <QImage>
#include <QWidget>

namespace vx::canvas {

class VXZoomView : public QWidget {
public:
    explicit VXZoomView(QWidget* parent = nullptr);

    // Synchronised with the widget's size first (a hidden widget gets its resize event only when shown).
    ZoomViewCore& core() {
        syncSize();
        return core_;
    }
    const QImage& image() const { return image_; }
    // A size of (0, 0) replaces only the image; a null image empties the view.
    void setImage(const QImage& workingSpaceImage, Size originalSize);
    void setRealRegion(Rect region) { core().setRealRegion(region); }
    Rect realRegion() const { return core_.realRegion(); }
    void clear();
    bool isDragging() const { return core_.isDragging(); }
    void setCallback(ZoomViewCore::Callback callback) { core_.setCallback(std::move(callback)); }

    void setFrameCenterRotation(double degrees);
    int frameCenterRotation() const { return surface_.rotation(); }
    QPointF widgetPoint(Point logical) const;
    Point logicalPoint(QPointF widgetPoint) const;

    // The thumbnail as drawn (display colours); converted on demand.
    const QImage& displayImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void syncSize();

    ZoomViewCore core_;
    RotatedSurface surface_;
    QImage image_;
    QImage display_;
    ObserverToken profileObserver_;
};

}  // namespace vx::canvas
