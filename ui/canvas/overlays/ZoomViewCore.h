#pragma once
// The navigator's thumbnail without a widget: the photo's size, the region
// the canvas shows (photo pixels), the fitted thumbnail rectangle, the region
// in view points and the drag that moves it. View coordinates, y up.

#include "platform/Geometry.h"

#include <functional>

namespace vx::canvas {

class ZoomViewCore {
public:
    using Callback = std::function<void(double dx, double dy)>;

    Size bounds() const { return bounds_; }
    void setBounds(Size size) { bounds_ = size; }

    // The thumbnail's pixel size (zero: no image) and the photo's size; a
    // zero photo size leaves the stored one as it is.
    void setImage(Size imagePixels, Size originalSize);
    bool hasImage() const { return imagePixels_.width > 0 && imagePixels_.height > 0; }
    Size imagePixels() const { return imagePixels_; }
    Size originalSize() const { return originalSize_; }
    void clear();

    Rect realRegion() const { return realRegion_; }
    // Ignored while dragging, so the canvas's echoes do not fight the pointer.
    void setRealRegion(Rect region);

    Point dragOffset() const { return dragOffset_; }
    bool isDragging() const { return mouseDragInProgress_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    // Points per photo pixel; 0 while the photo or the view has no size.
    double scale() const;
    Rect imageRect() const;
    Rect scaledRegion() const;
    // The frame to stroke around the visible region (view points).
    Rect regionFrame() const;

    void mouseDown(Point p);
    void mouseDragged(Point p);
    void mouseUp();

    void setNeedsDisplayHandler(std::function<void()> handler) { needsDisplay_ = std::move(handler); }

private:
    void updateRealRegion(Rect region);
    void needsDisplay() {
        if (needsDisplay_) needsDisplay_();
    }

    Size bounds_;
    Size imagePixels_;
    Size originalSize_;
    Rect realRegion_;
    Point dragOffset_;
    bool mouseDragInProgress_ = false;
    Callback callback_;
    std::function<void()> needsDisplay_;
};

}  // namespace vx::canvas
