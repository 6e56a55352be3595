#include "app/export/VXExportRenderer.h"

#include "app/VXDocument.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXOutputRenderer.h"
#include "platform/DispatchQueue.h"

namespace {

vx::Error renderError(const std::string& text) { return vx::Error(vx::kVXErrorDomain, -1, text); }

}  // namespace

void VXExportRenderer::render(const std::shared_ptr<VXDocument>& document, Completion completion) {
    // Queued, so a progress sheet begun by the caller is drawn before the render blocks.
    vx::DispatchQueue::main()->async([document, completion = std::move(completion)] {
        auto controller = document ? document->layerController() : nullptr;
        auto source = controller ? controller->image() : nullptr;
        if (!source) {
            completion(renderError("The photograph has not been loaded."));
            return;
        }
        ExportImage image;
        image.sourceType = source->type().value_or("public.tiff");
        image.properties = source->imageProperties() ? source->imageProperties()
                                                     : std::make_shared<const vx::Dictionary>();
        // The document's export image: rendered once for every road while the edit is unchanged.
        document->generateImageForExport([image = std::move(image), completion](
                                             vx::Result<std::shared_ptr<const vx::Bitmap>> bitmap) mutable {
            if (!bitmap) {
                completion(bitmap.error());
                return;
            }
            image.bitmap = std::move(*bitmap);
            completion(std::move(image));
        });
    });
}

vx::Result<std::shared_ptr<vx::Bitmap>> VXExportRenderer::renderBitmap(
    const std::shared_ptr<VXLayerController>& controller, bool restoreAlpha) {
    // The depth the export options (or the source itself) gave the photograph.
    VXOutputRenderer::Request request;
    request.depth = VXOutputRenderer::DepthRule::sourceDepth();
    request.restoreAlpha = restoreAlpha;
    return VXOutputRenderer::renderForOutput(controller, request);
}
