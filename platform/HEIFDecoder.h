#pragma once
// HEIF and HEIC photographs read with libheif inside the decoder process: the
// primary image at its own depth (10- and 12-bit images as 16-bit samples,
// scaled to the full range), its colour (an embedded ICC profile, or one made
// from the colour primaries the file names), and its EXIF and XMP items,
// wherever the file keeps them. The image library's own HEIF reader gives 8
// bits, no profile, and misses EXIF items its parser does not expect.
// The decoded image is already turned as the file says (rotation and mirror
// boxes), so it has no orientation of its own.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx {

class HEIFDecoder {
public:
    using Allocator = std::function<Bitmap::Data(std::size_t bytes)>;

    // A file by its path, or bytes that outlive the decoder. kErrorUnsupported
    // when libheif reads no primary image.
    static Result<std::unique_ptr<HEIFDecoder>> openURL(const std::string& path);
    static Result<std::unique_ptr<HEIFDecoder>> openData(const std::uint8_t* data, std::size_t size);
    ~HEIFDecoder();

    // The size of the image as it is shown (turned).
    std::size_t width() const;
    std::size_t height() const;
    // Bits per sample of the coded image (8, 10, 12).
    int bitsPerSample() const;
    bool hasAlpha() const;
    // The embedded profile, or one made from the colour primaries; null for
    // sRGB and unknown colours.
    std::shared_ptr<const Bytes> iccProfile() const;
    // The EXIF values (ImageMetadataReader's layout) and the XMP packet.
    void addMetadata(Dictionary& properties) const;

    // RGB (alpha last when there is one), 8 bits for 8-bit images, else 16.
    Result<Bitmap> decode(const Allocator& allocate) const;

    struct Impl;

private:
    explicit HEIFDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
