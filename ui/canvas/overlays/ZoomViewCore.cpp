/*
 * Does the navigator's geometry and its drag without touching widgets. The picture is fitted by
 * its own size, while the region is scaled from photo pixels by the photo's size and then shifted
 * by the picture's corner. A press inside the region stores an offset, moves turn pointer plus
 * offset back into a photo-pixel region, and the release ends the drag.
 */
#include "ui/canvas/overlays/ZoomViewCore.h"

#include <algorithm>
#include <cmath>

namespace vx::canvas {

void ZoomViewCore::setImage(Size imagePixels, Size originalSize) {
    if (originalSize != Size()) {
        originalSize_ = originalSize;
        // With no region yet, the whole photo counts as visible.
        if (realRegion_ == Rect()) realRegion_.size = originalSize;
    }
    imagePixels_ = imagePixels;
    needsDisplay();
}

void ZoomViewCore::clear() {
    if (!hasImage()) return;
    imagePixels_ = {};
    needsDisplay();
}

void ZoomViewCore::setRealRegion(Rect region) {
    // During a drag the pointer decides; a region the owner sends back meanwhile must not move the
    // frame.
    if (mouseDragInProgress_) return;
    if (region != realRegion_) updateRealRegion(region);
}

void ZoomViewCore::updateRealRegion(Rect region) {
    realRegion_ = region;
    needsDisplay();
}

double ZoomViewCore::scale() const {
    // A photo or a view without a size has no scale between them.
    if (!(originalSize_.width > 0) || !(originalSize_.height > 0)) return 0;
    if (!(bounds_.width > 0) || !(bounds_.height > 0)) return 0;
    return std::min(bounds_.width / originalSize_.width, bounds_.height / originalSize_.height);
}

Rect ZoomViewCore::imageRect() const {
    if (!hasImage()) return {};
    const double k = std::min(bounds_.width / imagePixels_.width, bounds_.height / imagePixels_.height);
    const double w = std::floor(imagePixels_.width * k), h = std::floor(imagePixels_.height * k);
    // A 400 by 400 picture in a 200 by 100 view has k 0.25, so it is 100 by 100 at (50, 0).
    return Rect(std::floor((bounds_.width - w) * 0.5), std::floor((bounds_.height - h) * 0.5), w, h);
}

Rect ZoomViewCore::scaledRegion() const {
    const double k = scale();
    return Rect(realRegion_.x() * k, realRegion_.y() * k, realRegion_.width() * k, realRegion_.height() * k);
}

Rect ZoomViewCore::regionFrame() const {
    const Rect image = imageRect();
    const Rect s = scaledRegion();
    // The size stays one below the bounds, because a one-wide outline covers one more than its
    // rectangle.
    return Rect(std::floor(image.x() + s.x()), std::floor(image.y() + s.y()),
                std::min(std::floor(s.width()), bounds_.width - 1), std::min(std::floor(s.height()), bounds_.height - 1));
}

void ZoomViewCore::mouseDown(Point p) {
    if (!hasImage()) return;
    const Rect image = imageRect();
    const Rect s = scaledRegion();
    const Rect r(s.x() + image.x(), s.y() + image.y(), s.width(), s.height());
    if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY())
        dragOffset_ = {s.x() - p.x, s.y() - p.y};
}

void ZoomViewCore::mouseDragged(Point p) {
    if (dragOffset_ == Point()) return;
    const double k = scale();
    // Without a scale the move could not be taken back to photo pixels.
    if (!(k > 0) || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    mouseDragInProgress_ = true;
    const Rect b(0, 0, bounds_.width, bounds_.height);
    const Rect image = imageRect();
    const Rect s = scaledRegion();
    // Take a 200 by 100 view, a 1600 by 1600 photo (scale 0.0625) drawn from x 50, and a region at
    // x 400, 800 wide: scaled, it starts at 25 and is 50 wide. A press at x 80 stores -55. Dragged
    // to x 120 it would start at 65, but 65 + 50 passes 200 - 2 * 50 = 100, so it stops at 50,
    // which is photo x 800.
    Point n{p.x + dragOffset_.x, p.y + dragOffset_.y};
    const Size size{std::min(b.width(), s.width()), std::min(b.height(), s.height())};
    if (n.x < b.x())
        n.x = b.x();
    else if (n.x + size.width > b.x() + b.width() - 2 * image.x())
        n.x = b.x() + b.width() - 2 * image.x() - size.width;
    if (n.y < b.y())
        n.y = b.y();
    else if (n.y + size.height > b.y() + b.height() - 2 * image.y())
        n.y = b.y() + b.height() - 2 * image.y() - size.height;
    const Rect r(n.x / k, n.y / k, size.width / k, size.height / k);
    // Old minus new, so a move to the right reports a negative x. This must come before the
    // update, or the difference would be zero.
    if (callback_) callback_(realRegion_.x() - r.x(), realRegion_.y() - r.y());
    updateRealRegion(r);
}

void ZoomViewCore::mouseUp() {
    if (!mouseDragInProgress_) {
        // A press on the region without a drag must not leave its offset
        // behind for the next press, wherever that lands.
        dragOffset_ = {};
        return;
    }
    // Cleared before the callback, so a region set from inside it is accepted again.
    mouseDragInProgress_ = false;
    if (callback_) callback_(0, 0);
    dragOffset_ = {};
}

}  // namespace vx::canvas
