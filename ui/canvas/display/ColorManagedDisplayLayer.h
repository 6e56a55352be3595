#pragma once
// The canvas's colour-managed display layer: the preview overlay drawn
// through the display colour cube by the software renderer, and the
// whole-image pictures converted through the same cube (the process's one
// DisplayColorMapping), so that the photo keeps its colours when the overlay
// appears or hides. Main thread.

#include "ui/canvas/display/DisplayLayer.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

namespace vx::ui {
class GLDisplayRenderer;
}

#include <QImage>

#include <memory>

namespace vx::canvas {

class ColorManagedDisplayLayer : public DisplayLayer {
public:
    void setImage(std::shared_ptr<VXImage> image) override { layer_.setImage(std::move(image)); }
    std::shared_ptr<VXImage> image() const override { return layer_.image(); }
    void setScaleToFill(bool scaleToFill) override;
    bool scaleToFill() const override { return layer_.scaleToFill(); }
    void setContentsScale(double scale) override;
    double contentsScale() const override { return layer_.contentsScale(); }
    void setFrame(Rect frame) override { frame_ = frame; }
    void setHidden(bool hidden) override { hidden_ = hidden; }

    // Through DisplayColorMapping::shared()'s cube, sampled as the renderers
    // sample it. 8-bit RGB pictures of three or four samples; others are left.
    void convertPictureToDisplay(vx::Bitmap& picture) const override;
    // Holds the cube of the call's moment.
    std::function<void(vx::Bitmap&)> pictureConversion() const override;
    void paint(QPainter& painter, const QRectF& target) override;

    Rect frame() const { return frame_; }
    bool isHidden() const { return hidden_; }
    vx::ui::VXImageDisplayLayer& layer() { return layer_; }

    // A GL canvas host lends its renderer while its context lives: a painter
    // on that context then draws the layer through it (natively, between
    // beginNativePainting and endNativePainting); every other painter, a
    // turned canvas and an image beyond the texture limit use the software
    // renderer. Null takes it back.
    void setGLRenderer(vx::ui::GLDisplayRenderer* renderer) { glRenderer_ = renderer; }
    // Whether the last paint went through the GL renderer.
    bool lastPaintUsedGL() const { return lastPaintUsedGL_; }

private:
    bool paintWithGL(QPainter& painter, const QRectF& target, const std::optional<QRectF>& content);

    vx::ui::VXImageDisplayLayer layer_;
    // The last rendering, kept while the image, the cube and the size stay.
    QImage rendered_;
    std::shared_ptr<const vx::ui::ColorCube> renderedCube_;
    std::optional<QRectF> renderedContent_;
    Rect frame_;
    bool hidden_ = true;
    vx::ui::GLDisplayRenderer* glRenderer_ = nullptr;
    bool lastPaintUsedGL_ = false;
};

}  // namespace vx::canvas
