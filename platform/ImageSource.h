#pragma once
// Reads images and their metadata through the system decoder (OpenImageIO,
// with LibRaw for camera RAW files), which runs in the decoder process
// (DecoderProcess): a file that crashes, hangs or exhausts a decoder gives an
// error here and nothing else. Properties come in the decoder dictionary
// layout the image model expects:
//   top level "PixelWidth", "PixelHeight", "Depth", "Orientation", "ColorModel",
//   "HasAlpha", "ProfileName"; "{TIFF}" ("Make", "Model", "Software",
//   "Orientation", ...); "{Exif}" ("ExposureTime", "ISOSpeedRatings" as an
//   array, "FNumber", "ApertureValue", "FocalLength", "ColorSpace", ...);
//   "{GPS}"; the source's IPTC record and XMP packet whole ("IPTCData",
//   "XMPPacket": ImageMetadataReader.h).
// A source is read from one thread at a time.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace vx {

// Dictionary keys of the decoder layout.
inline constexpr const char* kImagePropertyOrientation = "Orientation";
inline constexpr const char* kImagePropertyPixelWidth = "PixelWidth";
inline constexpr const char* kImagePropertyPixelHeight = "PixelHeight";
inline constexpr const char* kImagePropertyDepth = "Depth";
inline constexpr const char* kImagePropertyColorModel = "ColorModel";
inline constexpr const char* kImagePropertyHasAlpha = "HasAlpha";
inline constexpr const char* kImagePropertyProfileName = "ProfileName";
inline constexpr const char* kImagePropertyTIFFDictionary = "{TIFF}";
inline constexpr const char* kImagePropertyTIFFMake = "Make";
inline constexpr const char* kImagePropertyTIFFModel = "Model";
inline constexpr const char* kImagePropertyTIFFSoftware = "Software";
inline constexpr const char* kImagePropertyTIFFOrientation = "Orientation";
inline constexpr const char* kImagePropertyExifDictionary = "{Exif}";
inline constexpr const char* kImagePropertyExifExposureTime = "ExposureTime";
inline constexpr const char* kImagePropertyExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr const char* kImagePropertyExifFNumber = "FNumber";
inline constexpr const char* kImagePropertyExifApertureValue = "ApertureValue";
inline constexpr const char* kImagePropertyExifFocalLength = "FocalLength";
inline constexpr const char* kImagePropertyExifColorSpace = "ColorSpace";
inline constexpr const char* kImagePropertyGPSDictionary = "{GPS}";

class ImageSource {
public:
    // Null when no decoder reads the file's header, the file is damaged, or
    // the image it declares is more than this computer's memory takes
    // (MemoryBudget: nothing is decoded then). Logged; the reason in the
    // user's words goes to `error` when given.
    static std::unique_ptr<ImageSource> createWithURL(const std::string& path, Error* error = nullptr);
    static std::unique_ptr<ImageSource> createWithData(std::shared_ptr<const Bytes> data, Error* error = nullptr);
    ~ImageSource();

    // The uniform type identifier, e.g. "public.jpeg"; camera RAW types contain "raw".
    const std::optional<std::string>& type() const;
    // Properties of image 0. For a camera RAW file the pixel size is the
    // decoder's unrotated visible size.
    std::optional<Dictionary> properties() const;
    // The embedded ICC profile, null when there is none.
    std::shared_ptr<const Bytes> iccProfile() const;

    // Image 0 as stored (not rotated): 8- or 16-bit integer or 32-bit float
    // samples, grey or RGB with alpha last when the file has one. A corrupt or
    // truncated file gives an error. The pixels are a mapping shared with the
    // decoder process, which has let go of them.
    Result<Bitmap> createImage() const;
    // Image 0 reduced so its longer side is at most maxPixelSize (never
    // enlarged), always made from the full image, not rotated.
    Result<Bitmap> createThumbnail(std::size_t maxPixelSize) const;
    // A quick stand-in for image 0 while the full decode goes on: a JPEG
    // decoded at 1/2, 1/4 or 1/8 of its size, a camera RAW file's embedded
    // preview or its half-size development, other formats reduced to
    // minimumSide; the longer side is at least minimumSide where the image
    // has that many pixels. Not rotated.
    Result<Bitmap> createReducedImage(std::size_t minimumSide) const;

    struct Impl;

private:
    explicit ImageSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
