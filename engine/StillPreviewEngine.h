#pragma once
// A preview engine over one finished picture, with no layers and no edit:
// it lets the canvas show a photograph's quick stand-in (a reduced decode)
// while the real decode and the layer stack are still being made. Previews
// it is asked for are answered with nothing, so the canvas keeps the whole
// picture it was configured with; tiles are cut from the picture.

#include "engine/PreviewEngine.h"

#include <memory>

class StillPreviewEngine : public PreviewEngine {
public:
    explicit StillPreviewEngine(std::shared_ptr<VXImage> picture) : picture_(std::move(picture)) {}

    const void* previewNotificationSender() const override { return this; }
    std::shared_ptr<VXImage> image() const override { return picture_; }
    std::shared_ptr<VXImage> sourceImage() const override { return picture_; }
    std::shared_ptr<VXCropDescription> cropDescription() const override { return nullptr; }
    // The picture's pixels are already upright.
    std::int32_t orientation() const override { return 1; }
    void setProcessRect(vx::Rect, vx::Size) override {}
    void getOutputImages(PreviewCallback callback) override;
    std::shared_ptr<VXImage> originalCutImageGrayscaled(bool) override { return nullptr; }
    std::shared_ptr<VXImage> previewTileForRect(vx::Rect rect, vx::Size fitToSize, bool originalSource) override;
    // The picture never changes, so any thread may cut it.
    bool previewTilesOffMainThread() const override { return true; }

private:
    std::shared_ptr<VXImage> picture_;
};
