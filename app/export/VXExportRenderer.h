#pragma once
// The full-size export image of a loaded document: its edit rendered over the
// whole photograph, in the source's export depth and colour space (with its
// transparency in plug-in mode), plus the source's metadata and type for the
// file it goes into. What the plug-in result and the copies handed to other
// applications are made of; the document keeps the image for the next road
// while the edit is unchanged.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <string>

class VXDocument;
class VXLayerController;

class VXExportRenderer {
public:
    struct ExportImage {
        std::shared_ptr<const vx::Bitmap> bitmap;
        std::shared_ptr<const vx::Dictionary> properties;
        std::string sourceType;
    };
    using Completion = std::function<void(vx::Result<ExportImage>)>;

    // Calls back exactly once, on the main queue (after the current turn, so
    // a progress sheet begun by the caller is up first), with the image or
    // the reason there is none: a failed render never leaves a caller waiting.
    static void render(const std::shared_ptr<VXDocument>& document, Completion completion);

    // The render itself, on the calling thread (which must not hold the
    // image-processing queue): VXOutputRenderer's whole picture in the
    // source's export depth and colour-space type. `restoreAlpha` gives the
    // source's transparency back.
    static vx::Result<std::shared_ptr<vx::Bitmap>> renderBitmap(const std::shared_ptr<VXLayerController>& controller,
                                                                bool restoreAlpha);
};
