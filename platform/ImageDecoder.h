#pragma once
// The decoders themselves (OpenImageIO, with LibRaw for camera RAW files),
// run inside the decoder process only: the program reaches them through
// ImageSource, which asks that process. Properties come in the decoder
// dictionary layout described in ImageSource.h.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx {

class ImageDecoder {
public:
    // kErrorUnsupported when no decoder reads the header, kErrorCorruptData
    // for an embedded profile whose lengths and offsets reach beyond its
    // data. Any declared size opens; decode refuses more than kMaxDecodedPixels.
    static Result<std::unique_ptr<ImageDecoder>> openURL(const std::string& path);
    // The bytes must outlive the decoder.
    static Result<std::unique_ptr<ImageDecoder>> openData(const std::uint8_t* data, std::size_t size);
    ~ImageDecoder();

    const std::optional<std::string>& type() const;
    Dictionary properties() const;
    std::shared_ptr<const Bytes> iccProfile() const;
    // Bytes of the stored image as decode gives it (before any reduction).
    std::uint64_t decodedByteCount() const;

    // Image 0 as stored, reduced so its longer side is at most maxPixelSize
    // when that is not 0. The result's pixels come from `allocate`.
    using Allocator = std::function<Bitmap::Data(std::size_t bytes)>;
    Result<Bitmap> decode(std::size_t maxPixelSize, const Allocator& allocate) const;
    // A quick stand-in for image 0 whose longer side is about minimumSide or
    // more (ReducedDecoder for JPEG and camera RAW files; others are decoded
    // whole and reduced to minimumSide). Not rotated.
    Result<Bitmap> decodeReduced(std::size_t minimumSide, const Allocator& allocate) const;

    // The decoders' own list: each format they read ("jpeg", "raw", ...) with
    // the file extensions they read it by, lower case and without the dot.
    // Only the list is asked for; nothing is decoded.
    static std::vector<std::pair<std::string, std::vector<std::string>>> formatExtensions();

    // Decoders that read only files get a private copy of bytes handed over,
    // in the temporary folder under this prefix (then six random characters
    // and the format's extension). The decoder process is given one that
    // names its program and itself (DecoderProcess), so the program can remove
    // what a helper it ended left; "quenara-source-" by default.
    static void setTemporaryCopyPrefix(const std::string& prefix);

    struct Impl;

private:
    explicit ImageDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
