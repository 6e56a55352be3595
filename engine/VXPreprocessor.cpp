/*
 * Holds the inputs of a render and hands out image buffers of the input's size. setImage comes
 * first, since without an input no buffer can be made. makeDummyImage draws on the pool that
 * freeDummyImage fills, and cachedImageForKey keeps such a buffer under its key until the next
 * reset. Only the crop description and the mask are locked, by one mutex.
 */
#include "engine/VXPreprocessor.h"

#include "engine/VXImage.h"

#include <algorithm>

VXPreprocessor::VXPreprocessor() = default;
VXPreprocessor::~VXPreprocessor() = default;

void VXPreprocessor::setImage(std::shared_ptr<VXImage> image, std::shared_ptr<VXImage> blendImage,
                              vx::Size originalSize, vx::Rect cropRect, const CamData& camData) {
    // Has to precede the assignments, as it clears the same fields.
    resetCache();
    camData_ = camData;
    image_ = std::move(image);
    blendImage_ = std::move(blendImage);
    originalSize_ = originalSize;
    cropRect_ = cropRect;
}

void VXPreprocessor::resetCache() {
    cache_.clear();
    image_.reset();
    blendImage_.reset();
    cropRect_ = vx::Rect();
    originalSize_ = vx::Size();
    recycledImages_.clear();
}

std::shared_ptr<VXImage> VXPreprocessor::makeDummyImage() {
    if (!recycledImages_.empty()) {
        // A recycled image still shows the pixels of its last use.
        auto image = std::move(recycledImages_.back());
        recycledImages_.pop_back();
        return image;
    }
    if (!image_) return nullptr;
    // The input's description with storage of its own: the caller overwrites
    // every pixel, so copying the input's would only be thrown away.
    auto image = image_->copyNoData();
    image->makeEmptyData();
    if (!image->data()) return nullptr;
    return image;
}

void VXPreprocessor::freeDummyImage(std::shared_ptr<VXImage> image) {
    if (!image || !image_) return;
    // Keeps the pool to one size: with a 4000 x 3000 input, a 2000 x 1500 image is let go.
    if (image->imageWidth() != image_->imageWidth() || image->imageHeight() != image_->imageHeight()) return;
    // Handing one buffer out twice would let two effects write the same pixels.
    if (std::find(recycledImages_.begin(), recycledImages_.end(), image) != recycledImages_.end()) return;
    recycledImages_.push_back(std::move(image));
}

std::shared_ptr<VXImage> VXPreprocessor::cachedImageForKey(std::string_view key, bool createIfNotExist) {
    // An existing image is returned even with keepsScratchImages_ off; the flag only stops new
    // ones.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (!createIfNotExist || !keepsScratchImages_) return nullptr;
    auto image = makeDummyImage();
    // A failed attempt is not stored, so the next call tries again.
    if (image) cache_.emplace(std::string(key), image);
    return image;
}

std::shared_ptr<VXCropDescription> VXPreprocessor::cropDescription() const {
    std::lock_guard lock(sharedFieldsMutex_);
    return cropDescription_;
}

void VXPreprocessor::setCropDescription(std::shared_ptr<VXCropDescription> cropDescription) {
    std::lock_guard lock(sharedFieldsMutex_);
    cropDescription_ = std::move(cropDescription);
}

std::shared_ptr<VXMask> VXPreprocessor::mask() const {
    std::lock_guard lock(sharedFieldsMutex_);
    return mask_;
}

void VXPreprocessor::setMask(std::shared_ptr<VXMask> mask) {
    std::lock_guard lock(sharedFieldsMutex_);
    mask_ = std::move(mask);
}
