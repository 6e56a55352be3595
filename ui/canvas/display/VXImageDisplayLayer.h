#pragma once
// The layer on which the canvas shows the rendered preview. It keeps an 8-bit
// copy of the image (made once per image, rows in parallel) and is drawn by
// one of two renderers that look every pixel up in the display colour cube:
// GLDisplayRenderer on a GL context, SoftwareDisplayRenderer otherwise (and
// when the image exceeds the GL texture limit). Main thread.

#include "platform/NotificationCenter.h"
#include "ui/canvas/display/ColorCube.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class VXImage;

namespace vx::ui {

class VXImageDisplayLayer {
public:
    VXImageDisplayLayer();
    ~VXImageDisplayLayer();
    VXImageDisplayLayer(const VXImageDisplayLayer&) = delete;
    VXImageDisplayLayer& operator=(const VXImageDisplayLayer&) = delete;

    const std::shared_ptr<VXImage>& image() const { return image_; }
    // A different object than the current one is converted into the texture
    // buffer (reused while the size stays); the same object again is not.
    // Always marks the layer for display.
    void setImage(std::shared_ptr<VXImage> image);

    bool scaleToFill() const { return scaleToFill_; }
    void setScaleToFill(bool fill) { scaleToFill_ = fill; }

    // Device pixels per layer point (the window's device pixel ratio).
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale; }
    double imageContentScale() const { return imageContentScale_; }

    // The display profile changed: the cube is dropped and built anew at the
    // next draw; the texture buffer stays.
    void screenProfileChanged();

    // The cube the renderers use, taken from DisplayColorMapping on first use.
    std::shared_ptr<const ColorCube> colorCube();
    // Tests and the screen gallery draw with a cube of their own.
    void setColorCube(std::shared_ptr<const ColorCube> cube) { cube_ = std::move(cube); }

    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay() { needsDisplay_ = true; }
    void displayed() { needsDisplay_ = false; }

    // width × height × 4 bytes (alpha, red, green, blue), 16-byte aligned; null without an image.
    const std::uint8_t* textureBuffer() const { return textureBuffer_.get(); }
    std::uint64_t textureWidth() const { return bufferWidth_; }
    std::uint64_t textureHeight() const { return bufferHeight_; }

    // The texture buffer's texels through `cube` as 0xAARRGGBB words (alpha
    // from the cube), for the software renderer: the colour of a texel does
    // not depend on where it is drawn, so it is looked up once per image and
    // cube, not once per frame. Null without an image.
    const std::uint32_t* displayTexels(const std::shared_ptr<const ColorCube>& cube);

    // Where the image goes in a layer of `layerPixels`, in GL window
    // coordinates (origin at the bottom left): the whole layer when it scales
    // to fill, else its pixel size times contentsScale / imageContentScale
    // from the bottom-left corner.
    QRect viewport(QSize layerPixels) const;
    // Where the whole image lies in the layer instead, in its device pixels
    // from the lower-left corner (fractions allowed): the renderers then draw
    // it over that rectangle, each pixel whose centre it covers showing the
    // texel under that centre. None places it by viewport().
    void setContentRect(std::optional<QRectF> rect) { contentRect_ = rect; }
    const std::optional<QRectF>& contentRect() const { return contentRect_; }

    // Float to byte: clamp(rint(v·255), 0, 255), halves to even; NaN and
    // products of 2^31 or more give 0. Rows of `width` packed pixels.
    static void prepareTextureBuffer(const float* source, std::size_t width, std::size_t height,
                                     std::uint8_t* destination);
    static void prepareTextureRow(const float* source, std::size_t width, std::uint8_t* destination);

private:
    struct FreeAligned {
        void operator()(std::uint8_t* p) const;
    };
    std::shared_ptr<VXImage> image_;
    bool scaleToFill_ = false;
    double contentsScale_ = 1.0;
    double imageContentScale_ = 1.0;
    std::optional<QRectF> contentRect_;
    std::unique_ptr<std::uint8_t[], FreeAligned> textureBuffer_;
    std::uint64_t bufferWidth_ = 0, bufferHeight_ = 0;
    std::shared_ptr<const ColorCube> cube_;
    std::unique_ptr<std::uint32_t[]> displayTexels_;
    std::shared_ptr<const ColorCube> displayTexelsCube_;
    bool needsDisplay_ = true;
    ObserverToken profileObserver_;
};

}  // namespace vx::ui
