/*
 * Produces the bitmap that gets written out, in two stages. The first gets the full-size render
 * from the controller, then hands it on together with the depth and colour space of the unrendered
 * source. The second cuts and scales it, sets the conversion choices and exports. A failure at
 * either stage comes back as an error in place of the bitmap.
 */
#include "engine/VXOutputRenderer.h"

#include "engine/VXImage.h"
#include "engine/VXLayerController.h"

namespace {

vx::Error outputError(int code, const char* text) { return vx::Error(vx::kVXErrorDomain, code, text); }

}  // namespace

vx::Result<std::shared_ptr<vx::Bitmap>> VXOutputRenderer::renderForOutput(
    const std::shared_ptr<VXLayerController>& controller, const Request& request) {
    auto source = controller ? controller->image() : nullptr;
    if (!source) return outputError(vx::kErrorReadFailed, "There is no photograph to render.");
    std::shared_ptr<VXImage> rendered;
    vx::Error error;
    // The renderer's own error is passed on when it has a text; a blank one is replaced, so the
    // caller has something to show.
    if (!controller->getFullsizeOutputImage(rendered, &error) || !rendered)
        return error.localizedDescription().empty()
                   ? outputError(vx::kErrorWriteFailed, "The photograph cannot be rendered.")
                   : error;
    return bitmapForOutput(std::move(rendered), source->exportDepth(), source->colorSpaceType(), request);
}

vx::Result<std::shared_ptr<vx::Bitmap>> VXOutputRenderer::bitmapForOutput(std::shared_ptr<VXImage>&& rendered,
                                                                          std::int64_t sourceDepth,
                                                                          VXExportColorSpace sourceColorSpace,
                                                                          const Request& request) {
    if (!rendered) return outputError(vx::kErrorWriteFailed, "The photograph cannot be rendered.");
    rendered->convertToPreviewMode();
    // Must be read before the move below gives the picture away. The requested size counts only
    // together with a region.
    const vx::Size whole = rendered->size();
    const vx::Rect region = request.region.value_or(vx::Rect(0, 0, whole.width, whole.height));
    const vx::Size size = request.region ? request.size : whole;
    auto delivered = VXImage::VXImageFromRectTakingImage(std::move(rendered), region, size, true, true);
    if (!delivered) return outputError(vx::kErrorWriteFailed, "The photograph cannot be cut to the wanted size.");
    delivered->setRestoreAlpha(request.restoreAlpha);
    delivered->setColorSpaceType(request.colorSpace.value_or(sourceColorSpace));
    // The setters have to precede the export, which reads them. With a source depth of 32, a cap
    // of 16 gives 16 and a fixed 8 gives 8.
    delivered->setExportDepth(request.depth.depthFor(sourceDepth));
    auto bitmap = delivered->exportBitmap();
    if (!bitmap) return outputError(vx::kErrorWriteFailed, "The photograph cannot be converted for export.");
    return bitmap;
}
