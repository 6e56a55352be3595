/*
 * Calls the preview callback before returning, and ignores the original-source flag because source
 * and result are the same picture.
 */
#include "engine/StillPreviewEngine.h"

#include "engine/VXImage.h"

void StillPreviewEngine::getOutputImages(PreviewCallback callback) {
    if (callback) callback(nullptr, nullptr);
}

std::shared_ptr<VXImage> StillPreviewEngine::previewTileForRect(vx::Rect rect, vx::Size fitToSize, bool) {
    return picture_ ? picture_->VXImageFromRectConstrainedToSizeHighQuality(rect, fitToSize, true) : nullptr;
}
