#pragma once
// Draws a display layer on the CPU exactly as the GL renderer's shaders do:
// the image's texture sampled nearest at the fragment centres (of the
// viewport, or of the content rectangle where the layer puts the image), its red,
// green and blue looked up in the colour cube with linear filtering, the rest
// of the layer transparent. The fallback where GL is missing or a picture
// exceeds the GL texture limit, and the reference the GL renderer is tested
// against. Rows in parallel.

#include <QImage>
#include <QRect>

#include <memory>

namespace vx::ui {

class ColorCube;
class VXImageDisplayLayer;

class SoftwareDisplayRenderer {
public:
    // A layer of `layerPixels` device pixels, ARGB32 premultiplied, top row first.
    static QImage render(VXImageDisplayLayer& layer, QSize layerPixels);
    // Into `target` (ARGB32 premultiplied), which is the whole layer.
    static void renderInto(VXImageDisplayLayer& layer, const std::shared_ptr<const ColorCube>& cube, QImage& target);
};

}  // namespace vx::ui
