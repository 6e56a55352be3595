#pragma once
// What the canvas needs of the layer that shows the rendered preview over the
// photo (the colour-managed display layer): an image in the working colour
// space, whether it is stretched over the layer, the contents scale, where the
// overlay sits and whether it is shown, and one conversion of 8-bit working
// space pictures to the display, so that the whole-image pictures under the
// overlay go through the same transform as the preview and the photo does not
// change colour when the overlay appears or hides.
//
// Frames are in the canvas's view points (origin bottom-left, y up).

#include "platform/Geometry.h"

#include <QPoint>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class VXImage;
class QPainter;

namespace vx {
struct Bitmap;
}

namespace vx::canvas {

class DisplayLayer {
public:
    virtual ~DisplayLayer() = default;

    // The image shown (four floats per pixel: alpha, red, green, blue, in the
    // working space); null shows nothing.
    virtual void setImage(std::shared_ptr<VXImage> image) = 0;
    virtual std::shared_ptr<VXImage> image() const = 0;
    // Stretched over the whole layer, or drawn at its pixel size adjusted to
    // the contents scale, from the lower-left corner.
    virtual void setScaleToFill(bool scaleToFill) = 0;
    virtual bool scaleToFill() const = 0;
    virtual void setContentsScale(double scale) = 0;
    virtual double contentsScale() const = 0;

    // Placement and visibility, told by the canvas as the overlay enters or
    // leaves its layer tree.
    virtual void setFrame(Rect frame) = 0;
    virtual void setHidden(bool hidden) = 0;

    // Where the whole image lies in the layer (points from the layer's
    // lower-left corner, y up): the photo's own place, told by the canvas.
    // Given, it takes the place of scaleToFill and the contents scale: the
    // image is drawn over that rectangle, its corner on the whole device pixel
    // nearest (CanvasPainter::onWholePixel, as the picture under it), also
    // where the rectangle passes the layer's frame by a fraction of a point.
    void setContentFrame(std::optional<Rect> frame) { contentFrame_ = frame; }
    const std::optional<Rect>& contentFrame() const { return contentFrame_; }
    // Where the photo itself lies in the layer (same coordinates), moved with
    // the content frame's corner: the image is drawn on the device pixels
    // whose centres the photo covers, as the picture under it is, and on no
    // other. A preview reaches past the photo's far edges by a fraction of
    // one of its pixels; drawn, that fraction would add a row or a column
    // where the photo's edge ends between two device pixels.
    void setPhotoFrame(std::optional<Rect> frame) { photoFrame_ = frame; }
    const std::optional<Rect>& photoFrame() const { return photoFrame_; }
    // Where the painter's device pixel (0, 0) lies on the window's device
    // pixels (a GL surface's frame is its own device): the whole pixel a
    // corner halfway between two goes to is chosen on the window's pixels, as
    // the picture under it chooses it (CanvasPainter::paint).
    void setDeviceOrigin(QPoint origin) { deviceOrigin_ = origin; }
    QPoint deviceOrigin() const { return deviceOrigin_; }

    // Converts an 8-bit RGB picture in the working space to the display, in
    // place. The identity unless the layer is colour-managed.
    virtual void convertPictureToDisplay(vx::Bitmap& picture) const { (void)picture; }
    // The same conversion as it stands now (the display it names may change
    // later), for a picture made on another thread; null for the identity.
    virtual std::function<void(vx::Bitmap&)> pictureConversion() const { return nullptr; }

    // Raster hosts: paints the image into `target`, a rectangle in the
    // painter's current (y-down) coordinates whose top edge shows the image's
    // first row. A host that draws the layer itself may leave this empty.
    virtual void paint(QPainter& painter, const QRectF& target) = 0;

protected:
    // The content frame in the painter's coordinates, for `target`.
    std::optional<QRectF> contentIn(const QRectF& target) const { return frameIn(contentFrame_, target); }
    // The photo frame in the painter's coordinates, for `target`.
    std::optional<QRectF> photoIn(const QRectF& target) const { return frameIn(photoFrame_, target); }

private:
    static std::optional<QRectF> frameIn(const std::optional<Rect>& frame, const QRectF& target) {
        if (!frame) return std::nullopt;
        const Rect& c = *frame;
        return QRectF(target.x() + c.x(), target.bottom() - c.y() - c.height(), c.width(), c.height());
    }

    std::optional<Rect> contentFrame_;
    std::optional<Rect> photoFrame_;
    QPoint deviceOrigin_;
};

}  // namespace vx::canvas
