// The keyed archive of VXImage: pixels and description under fixed keys.
// An archive is read from whatever file holds it, so decoding trusts no
// size, length or pointer in it.

#include "engine/VXImage.h"

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <bit>
#include <cstring>
#include <limits>

// "_data" and "_exifData" hold the in-memory floats, which the archive
// defines as little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// Faults in what the archive says share this corrupt-data code; a picture over the pixel ceiling
// or too big for memory is reported as too large instead.
vx::Error refused(const std::string& why) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "The archived image is damaged: " + why);
}

// Copies the object's bytes as they lie in memory, so the layout of CamData and ExifData is part
// of the archive format. If either struct changes size, exactData refuses archives written before
// the change.
vx::Bytes bytesOf(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return vx::Bytes(b, b + n);
}

// The bytes under key, which must be exactly `length` long.
std::shared_ptr<const vx::Bytes> exactData(vx::KeyedUnarchiver& coder, const char* key, std::uint64_t length,
                                           std::optional<vx::Error>& error) {
    // A failure inside the coder leaves error alone, because the coder keeps its own and failure()
    // in initWithCoder prefers it. For a missing key or a wrong length, error keeps the first
    // message when several keys are bad.
    auto data = coder.decodeData(key);
    if (coder.failed()) return nullptr;
    if (!data || data->size() != length) {
        if (!error) error = refused(std::string("\"") + key + "\" does not hold " + std::to_string(length) + " bytes");
        return nullptr;
    }
    return data;
}

}  // namespace

void VXImage::registerArchiveClasses(vx::ClassRegistry& registry) {
    registry.registerClass<VXImage>(kArchiveClassName);
}

void VXImage::registerArchiveClasses() { registerArchiveClasses(vx::ClassRegistry::shared()); }

void VXImage::encodeWithCoder(vx::KeyedArchiver& coder) const {
    // Written through uint32, so a type number of -1 is stored as 4294967295. initWithCoder casts
    // back through the same 32 bits, which gives -1 again.
    coder.encodeValue(vx::Value(std::uint32_t(std::int32_t(colorSpaceType_))), "_colorSpaceType");
    coder.encodeInt64(std::int64_t(imageHeight_), "_imageHeight");
    coder.encodeInt64(std::int64_t(imageWidth_), "_imageWidth");
    coder.encodeInt64(std::int64_t(bitsPerPixel_), "_bitsPerPixel");
    coder.encodeInt64(std::int64_t(bitsPerComponent_), "_bitsPerComponent");
    coder.encodeInt64(std::int64_t(bytesPerRow_), "_bytesPerRow");
    coder.encodeInt64(originalBitsPerComponent_, "_originalBitsPerComponent");
    // An image without properties or type stores a null under the key, which initWithCoder reads
    // as not set.
    coder.encodeValue(imageProperties_ ? vx::Value(*imageProperties_) : vx::Value(), "_imageProperties");
    coder.encodeValue(type_ ? vx::Value(*type_) : vx::Value(), "_type");
    coder.encodeInt64(exportDepth_, "_exportDepth");
    coder.encodeInt64(originalAlphaInfo_, "_originalAlphaInfo");
    coder.encodeBool(restoreAlpha_, "_restoreAlpha");
    coder.encodeInt32(mode_, "_mode");
    coder.encodeBool(isRawImage_, "_isRawImage");

    // A swapped-out image is archived with the pixels of its swap file, so
    // that the archive always holds the whole image.
    const std::size_t byteCount = std::size_t(bytesPerRow_ * imageHeight_);
    // The swap file is read only when the pixels are not in memory, and swapped must live until
    // bytesOf has copied from it.
    Pixels swapped = data_ ? nullptr : readSwapFile();
    const float* pixels = data_ ? data_.get() : swapped.get();
    if (!pixels && byteCount > 0) {
        // An archive without the pixels could never be decoded again.
        coder.failWithError(vx::Error(vx::kVXErrorDomain, vx::kErrorReadFailed,
                                      swapPath_ ? "The image's swap file " + *swapPath_ + " cannot be read."
                                                : std::string("The image has no pixels to archive.")));
        return;
    }
    coder.encodeData(pixels ? bytesOf(pixels, byteCount) : vx::Bytes(), "_data");

    if (colorSpace_) coder.encodeValue(vx::Value(colorSpace_->iccProfileRef()), "_colorSpace");
    if (originalColorSpace_) coder.encodeValue(vx::Value(originalColorSpace_->iccProfileRef()), "_originalColorSpace");
    // The pointer field is cleared in a copy, since this method is const and camData_ must keep
    // its own value.
    CamData camData = camData_;
    camData.raw_image = 0;
    coder.encodeData(bytesOf(&camData, sizeof camData), "_camData");
    coder.encodeData(bytesOf(&exifData_, sizeof exifData_), "_exifData");
}

// Builds a fresh image and returns it only after all checks have passed, so a caller gets either a
// complete image or an error.
vx::Result<std::shared_ptr<VXImage>> VXImage::initWithCoder(vx::KeyedUnarchiver& coder) {
    auto image = std::make_shared<VXImage>();
    std::optional<vx::Error> error;
    // Call this only when the coder has failed or error is set; otherwise it would dereference an
    // empty optional.
    auto failure = [&]() -> vx::Error { return coder.failed() ? *coder.error() : *error; };

    const std::int64_t colorSpaceType = coder.decodeInt64("_colorSpaceType");
    const std::int64_t width = coder.decodeInt64("_imageWidth");
    const std::int64_t height = coder.decodeInt64("_imageHeight");
    if (coder.failed()) return failure();
    // Spans signed and unsigned 32-bit values, since encodeWithCoder writes the unsigned form;
    // anything wider would be cut by the casts below.
    if (colorSpaceType < std::numeric_limits<std::int32_t>::min() ||
        colorSpaceType > std::numeric_limits<std::uint32_t>::max())
        return refused("the colour-space type does not fit");
    image->colorSpaceType_ = VXExportColorSpace(std::int32_t(std::uint32_t(colorSpaceType)));

    // The stored row length and pixel sizes are not read: they follow from
    // the width, and a forged row length must not steer the copy below.
    std::uint64_t pixelCount = 0;
    // Signs are tested first, as a negative number would turn into a huge unsigned one. The
    // overflow test must come before the ceiling: 4294967296 × 4294967296 wraps to 0, which the
    // ceiling alone would let through.
    if (width < 0 || height < 0 || __builtin_mul_overflow(std::uint64_t(width), std::uint64_t(height), &pixelCount) ||
        pixelCount > kMaxArchivedPixels)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge,
                         "The archived image's size " + std::to_string(width) + " × " + std::to_string(height) +
                             " is not allowed.");
    image->setSize(std::uint64_t(width), std::uint64_t(height));

    image->originalBitsPerComponent_ = coder.decodeInt64("_originalBitsPerComponent");
    vx::Value properties = coder.decodeValue("_imageProperties");
    if (properties.isDictionary())
        image->imageProperties_ = std::make_shared<const vx::Dictionary>(*properties.dictionary());
    else if (!properties.isNull())
        return refused("\"_imageProperties\" is not a dictionary");
    vx::Value type = coder.decodeValue("_type");
    if (type.isString())
        image->type_ = *type.string();
    else if (!type.isNull())
        return refused("\"_type\" is not a string");
    image->setExportDepth(coder.decodeInt64("_exportDepth"));
    const std::int64_t alphaInfo = coder.decodeInt64("_originalAlphaInfo");
    if (alphaInfo < 0 || alphaInfo > std::numeric_limits<std::uint32_t>::max())
        return refused("the alpha layout does not fit");
    image->originalAlphaInfo_ = std::uint32_t(alphaInfo);
    image->restoreAlpha_ = coder.decodeBool("_restoreAlpha");
    image->mode_ = coder.decodeInt32("_mode");
    image->isRawImage_ = coder.decodeBool("_isRawImage");
    // The decodes since the size check share this one test of the coder, before the large keys are
    // read.
    if (coder.failed()) return failure();

    // Four floats of 4 bytes make 16 bytes a pixel, so a 100 × 50 image must bring exactly 80000.
    // These length checks keep the fixed-size copies at the end inside their sources.
    auto pixels = exactData(coder, "_data", pixelCount * 16, error);
    auto camData = exactData(coder, "_camData", sizeof(CamData), error);
    auto exifData = exactData(coder, "_exifData", sizeof(ExifData), error);
    if (!pixels || !camData || !exifData) return failure();

    // "_originalColorSpace" is absent (or null) for an image without one.
    auto profile = [&](const char* key, bool required) -> std::shared_ptr<const vx::ColorSpace> {
        auto icc = coder.decodeData(key);
        // An optional profile may be missing, but one that is present and unreadable still fails
        // the decode.
        if (!icc && !required) return nullptr;
        auto space = icc ? vx::ColorSpace::withICCProfile(icc) : nullptr;
        if (!space && !error) error = refused(std::string("\"") + key + "\" holds no readable colour profile");
        return space;
    };
    image->colorSpace_ = profile("_colorSpace", true);
    image->originalColorSpace_ = profile("_originalColorSpace", false);
    if (coder.failed() || error) return failure();

    // Pixel memory is requested only once everything else in the archive has been accepted.
    image->data_ = allocatePixels(image->imageWidth_, image->imageHeight_);
    if (!image->data_)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "There is not enough memory for the archived image.");
    std::memcpy(image->data_.get(), pixels->data(), pixels->size());
    std::memcpy(&image->camData_, camData->data(), sizeof(CamData));
    // A pointer from another process means nothing here.
    image->camData_.raw_image = 0;
    std::memcpy(&image->exifData_, exifData->data(), sizeof(ExifData));
    return image;
}
