#pragma once
// Everything an effect needs besides its own parameters while one render of
// one layer runs: the input, the image the layer blends over, where the input
// lies in the photograph, the camera record, the crop and the mask. It also
// keeps the layer's scratch images (by key) and a pool of recycled buffers of
// the input's size for effect outputs; both empty whenever a new input is set.
//
// Used on the image-processing queue. The crop description and the mask also
// arrive from the main thread, so those two are guarded.

#include "engine/CamData.h"
#include "platform/Geometry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class VXCropDescription;
class VXImage;
class VXMask;

// Scratch-image keys shared by the effects of one layer.
inline constexpr const char VXDenoisedColorPixelsKey[] = "VXDenoisedColorPixels";
inline constexpr const char VXRawPreprocessedPixelsKey[] = "VXRawPreprocessedPixels";

class VXPreprocessor {
public:
    VXPreprocessor();
    ~VXPreprocessor();
    VXPreprocessor(const VXPreprocessor&) = delete;
    VXPreprocessor& operator=(const VXPreprocessor&) = delete;

    // resetCache(), then the new input and what goes with it.
    void setImage(std::shared_ptr<VXImage> image, std::shared_ptr<VXImage> blendImage, vx::Size originalSize,
                  vx::Rect cropRect, const CamData& camData);
    // Drops the scratch images, recycled buffers, input, blend image, rectangle
    // and size; keeps the crop description, the mask and the camera record.
    void resetCache();

    // An image of the input's size and properties whose pixels the caller
    // overwrites: a recycled one, else a new one with uninitialised pixels;
    // null without input.
    std::shared_ptr<VXImage> makeDummyImage();
    // Keeps the image for reuse when it has the input's size.
    void freeDummyImage(std::shared_ptr<VXImage> image);
    // The scratch image under key; made with makeDummyImage when missing and
    // create is set, unless scratch images are not kept (then null).
    std::shared_ptr<VXImage> cachedImageForKey(std::string_view key, bool createIfNotExist);
    // Whether cachedImageForKey makes missing scratch images (set by default).
    // A render in which no effect that runs reads them turns it off: each is a
    // copy of the whole input.
    bool keepsScratchImages() const { return keepsScratchImages_; }
    void setKeepsScratchImages(bool keeps) { keepsScratchImages_ = keeps; }

    const std::shared_ptr<VXImage>& image() const { return image_; }
    const std::shared_ptr<VXImage>& blendImage() const { return blendImage_; }
    vx::Size originalSize() const { return originalSize_; }
    vx::Rect cropRect() const { return cropRect_; }
    CamData camData() const { return camData_; }

    std::shared_ptr<VXCropDescription> cropDescription() const;
    void setCropDescription(std::shared_ptr<VXCropDescription> cropDescription);
    std::shared_ptr<VXMask> mask() const;
    void setMask(std::shared_ptr<VXMask> mask);

    // For tests and diagnostics.
    std::size_t recycledImageCount() const { return recycledImages_.size(); }

private:
    std::shared_ptr<VXImage> image_;
    vx::Rect cropRect_;
    vx::Size originalSize_;
    std::map<std::string, std::shared_ptr<VXImage>, std::less<>> cache_;
    std::vector<std::shared_ptr<VXImage>> recycledImages_;
    bool keepsScratchImages_ = true;
    CamData camData_{};
    std::shared_ptr<VXImage> blendImage_;
    mutable std::mutex sharedFieldsMutex_;
    std::shared_ptr<VXCropDescription> cropDescription_;
    std::shared_ptr<VXMask> mask_;
};
