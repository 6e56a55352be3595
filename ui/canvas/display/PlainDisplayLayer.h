#pragma once
// A display layer without colour management: the working-space image is
// shown as it stands, converted once per image to 8 bits. The canvas uses it
// until a colour-managed layer is given, and tests use it as a fixed reference.

#include "ui/canvas/display/DisplayLayer.h"

#include <QImage>

namespace vx::canvas {

class PlainDisplayLayer : public DisplayLayer {
public:
    void setImage(std::shared_ptr<VXImage> image) override;
    std::shared_ptr<VXImage> image() const override { return image_; }
    void setScaleToFill(bool scaleToFill) override { scaleToFill_ = scaleToFill; }
    bool scaleToFill() const override { return scaleToFill_; }
    void setContentsScale(double scale) override { contentsScale_ = scale; }
    double contentsScale() const override { return contentsScale_; }
    void setFrame(Rect frame) override { frame_ = frame; }
    void setHidden(bool hidden) override { hidden_ = hidden; }
    void paint(QPainter& painter, const QRectF& target) override;

    Rect frame() const { return frame_; }
    bool isHidden() const { return hidden_; }
    const QImage& picture() const { return picture_; }

    // One float sample as a byte: rounded half to even and saturated, so that
    // super-white shows white and not a number shows black.
    static unsigned char byteFromSample(float value);
    // The image as 8-bit RGB rows, top row first.
    static QImage pictureFromImage(const VXImage& image);

private:
    std::shared_ptr<VXImage> image_;
    QImage picture_;
    bool scaleToFill_ = false;
    double contentsScale_ = 1;
    double imageContentScale_ = 1;
    Rect frame_;
    bool hidden_ = true;
};

}  // namespace vx::canvas
