#include "platform/ImageDestination.h"

#include "platform/FileSystem.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/TypeIdentifiers.h"
#include "platform/metadata/EncodedTIFF.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/ImageMetadataWriter.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

using OIIO::ImageSpec;
using OIIO::TypeDesc;

// Formats whose metadata the encoder writes itself (no EXIF writer takes
// them) get the orientation from it; nothing else of the source goes through
// the encoder, which would encode its values again in its own way.
void applyOrientation(ImageSpec& spec, const Dictionary& properties) {
    const Value* o = properties.find(kImagePropertyOrientation);
    if (!o)
        if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
            o = tiff->dictionary()->find(kImagePropertyTIFFOrientation);
    if (o && o->isNumber()) spec.attribute("Orientation", int(std::clamp<std::int64_t>(o->toInt64(), 1, 8)));
}

// A PNG source's text chunks that name the camera and the work, which its
// encoder wrote and the decoder keeps, go back into a PNG result as text
// chunks when no EXIF block is carried to say them. Its software was the
// source's, not the result's.
void applyPNGText(ImageSpec& spec, const Dictionary& properties) {
    if (properties.contains(kImagePropertyExifBlock)) return;
    const Value* tiff = properties.find(kImagePropertyTIFFDictionary);
    if (!tiff || !tiff->dictionary()) return;
    for (const char* name : {"Make", "Model", "DateTime", "Artist", "Copyright", "ImageDescription"})
        if (const Value* v = tiff->dictionary()->find(name); v && v->string() && !v->string()->empty())
            spec.attribute(name, *v->string());
}

double qualityOf(const Dictionary* properties, double fallback) {
    if (!properties) return fallback;
    const Value* q = properties->find(kImageDestinationLossyCompressionQuality);
    return q && q->isNumber() ? q->toDouble() : fallback;
}

std::int64_t tiffCompressionOf(const Dictionary* properties) {
    const Value* tiff = properties ? properties->find(kImagePropertyTIFFDictionary) : nullptr;
    const Value* code = tiff && tiff->dictionary() ? tiff->dictionary()->find(kImagePropertyTIFFCompression) : nullptr;
    return code && code->isNumber() ? code->toInt64() : 5;
}

TypeDesc fileTypeOf(const Dictionary* properties, TypeDesc bitmapType) {
    if (!properties || bitmapType == TypeDesc::FLOAT) return bitmapType;
    const Value* depth = properties->find(kImagePropertyDepth);
    if (depth && depth->isNumber() && depth->toInt64() == 8) return TypeDesc::UINT8;
    return bitmapType;
}

// Where the encoder writes: memory only, never the disk, whose failures would
// reach the encoders' own error handling (the JPEG library's answer to a
// failed write is to end the process). Most encoders write into a buffer
// through the library's output proxy. The TIFF encoder links the camera tags'
// directory in by reading back what it wrote, which it only does on a file it
// opens itself: it gets a file that lives in memory (memfd).
class EncodedImage {
public:
    explicit EncodedImage(bool asFile)
        : asFile_(asFile), fd_(asFile ? ::memfd_create("quenara-encoded-image", MFD_CLOEXEC) : -1), buffer_(bytes_) {}
    ~EncodedImage() {
        if (fd_ >= 0) ::close(fd_);
    }
    EncodedImage(const EncodedImage&) = delete;
    EncodedImage& operator=(const EncodedImage&) = delete;

    // Opens the encoder on the memory; false with the encoder's error kept.
    bool open(OIIO::ImageOutput& out, const ImageSpec& spec, std::string_view extension) {
        if (asFile_) return fd_ >= 0 && out.open("/proc/self/fd/" + std::to_string(fd_), spec);
        if (!out.supports("ioproxy") || !out.set_ioproxy(&buffer_)) return false;
        return out.open("memory." + std::string(extension), spec);
    }

    // The file the encoder wrote (-1 for the encoders that write into memory).
    int fd() const { return fd_; }

    Result<Bytes> contents() {
        if (!asFile_) {
            if (bytes_.empty()) return Error(kVXErrorDomain, kErrorWriteFailed, "The encoder produced no data.");
            return Bytes(std::move(bytes_));
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_size <= 0)
            return Error(kVXErrorDomain, kErrorWriteFailed, "The encoder produced no data.");
        Bytes bytes(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Error(kVXErrorDomain, kErrorWriteFailed, "The encoded image cannot be read back.");
            done += std::size_t(n);
        }
        return bytes;
    }

private:
    bool asFile_;
    int fd_ = -1;
    std::vector<unsigned char> bytes_;
    OIIO::Filesystem::IOVecOutput buffer_;
};

bool isSRGB(const Bitmap& bitmap) {
    if (!bitmap.colorSpace) return true;
    static const auto srgb = ColorSpace::sRGB();
    return srgb && bitmap.colorSpace->iccProfile() == srgb->iccProfile();
}

bool isAdobeRGB(const Bitmap& bitmap) {
    static const auto adobe = ColorSpace::adobeRGB1998();
    return bitmap.colorSpace && adobe &&
           (bitmap.colorSpace->iccProfile() == adobe->iccProfile() ||
            bitmap.colorSpace->description().starts_with("Adobe RGB (1998)"));
}

}  // namespace

const char* ImageDestination::tiffCompressionName(std::int64_t code) {
    switch (code) {
    case 1: return "none";
    case 7: return "jpeg";
    case 8:
    case 32946: return "zip";
    case 32773: return "packbits";
    default: return "lzw";
    }
}

Status ImageDestination::writeBitmap(const Bitmap& bitmap, const std::string& path, std::string_view typeIdentifier,
                                     const Dictionary* properties, double quality) {
    auto encoded = encodeBitmap(bitmap, typeIdentifier, properties, quality);
    if (!encoded) return encoded.error();
    return FileSystem::writeFileAtomically(path, *encoded, FileSystem::Access::Document);
}

Result<Bytes> ImageDestination::encodeBitmap(const Bitmap& bitmap, std::string_view typeIdentifier,
                                             const Dictionary* properties, double quality) {
    return encodeWith(bitmap, typeIdentifier, properties, quality, true);
}

namespace {

// The packing a TIFF result's strips get from the metadata writer rather
// than the encoder: a result in the other byte order than the encoder's has
// its 16- and 32-bit samples turned, strip by strip, which would decode what
// the encoder compressed and compress it again. The encoder then writes them
// uncompressed, and they are compressed once, on their way into the result,
// as the encoder would have (its predictor: differences of floating-point
// samples, else horizontal ones). None where the encoder's strips go as
// they are.
std::optional<EncodedTIFF::Packing> packingLater(const Dictionary& properties, TypeDesc fileType,
                                                 std::string_view compression) {
    if (fileType == TypeDesc::UINT8) return std::nullopt;
    const auto order = ImageMetadataWriter::tiffByteOrder(properties);
    if (!order || *order == (std::endian::native == std::endian::big)) return std::nullopt;
    const std::uint16_t difference = fileType == TypeDesc::FLOAT ? 3 : 2;
    if (compression == "lzw") return EncodedTIFF::Packing{5, difference};
    if (compression == "zip") return EncodedTIFF::Packing{8, difference};
    if (compression == "packbits") return EncodedTIFF::Packing{32773, 1};
    return std::nullopt;
}

}  // namespace

Result<Bytes> ImageDestination::encodeWith(const Bitmap& bitmap, std::string_view typeIdentifier,
                                           const Dictionary* properties, double quality, bool mayPackLater) {
    auto format = TypeIdentifiers::formatFor(typeIdentifier);
    if (!format || *format == "raw")
        return Error(kVXErrorDomain, kErrorUnsupported, "Images of this type cannot be written.");
    if (!bitmap.data || !bitmap.width || !bitmap.height)
        return Error(kVXErrorDomain, kErrorWriteFailed, "The image has no pixels.");
    const std::size_t samples = bitmap.samplesPerPixel();
    const bool hasAlpha = bitmap.alphaInfo != kAlphaNone && samples == 4;
    const bool alphaFirst = alphaComesFirst(bitmap.alphaInfo);
    const bool keepsAlpha = hasAlpha && bitmap.alphaInfo != kAlphaNoneSkipFirst && bitmap.alphaInfo != kAlphaNoneSkipLast;

    const TypeDesc type = bitmap.floatComponents ? TypeDesc::FLOAT
                          : bitmap.bitsPerComponent == 16 ? TypeDesc::UINT16
                                                         : TypeDesc::UINT8;
    // Declared before the encoder, which may still write to it as it goes.
    EncodedImage encoded(*format == "tiff");
    auto out = OIIO::ImageOutput::create(std::string("x.") + *TypeIdentifiers::preferredExtension(typeIdentifier));
    if (!out) return Error(kVXErrorDomain, kErrorUnsupported, "No encoder writes this type: " + OIIO::geterror());
    const int colour = samples >= 3 ? 3 : 1;
    int channels = colour + (keepsAlpha && out->supports("alpha") ? 1 : 0);
    ImageSpec spec(int(bitmap.width), int(bitmap.height), channels, fileTypeOf(properties, type));
    if (channels == colour + 1) spec.alpha_channel = colour;
    const bool tagged = properties && ImageMetadataWriter::canWriteFormat(*format);
    if (properties && !tagged) applyOrientation(spec, *properties);
    if (properties && *format == "png") applyPNGText(spec, *properties);
    if (bitmap.colorSpace) {
        const Bytes& icc = bitmap.colorSpace->iccProfile();
        spec.attribute("ICCProfile", TypeDesc(TypeDesc::UINT8, int(icc.size())), icc.data());
    }
    quality = qualityOf(properties, quality);
    spec.attribute("CompressionQuality", int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    std::optional<EncodedTIFF::Packing> packing;
    if (*format == "tiff") {
        const char* compression = tiffCompressionName(tiffCompressionOf(properties));
        if (tagged && mayPackLater) packing = packingLater(*properties, spec.format, compression);
        spec.attribute("compression", packing ? "none" : compression);
    }
    // TIFF requires a resolution, and the metadata writer cannot give the
    // pixels' own directory one: the encoder writes it. A JPEG's own header
    // says what its EXIF says. A PNG's chunk is written with the metadata.
    const auto resolution =
        properties ? ImageMetadataWriter::resolution(*properties) : ImageMetadataWriter::Resolution();
    if (*format == "tiff" || (*format == "jpeg" && tagged)) {
        spec.attribute("XResolution", float(resolution.x));
        spec.attribute("YResolution", float(resolution.y));
        spec.attribute("ResolutionUnit", resolution.unit == 3 ? "cm" : resolution.unit == 1 ? "none" : "in");
    }
    if (!encoded.open(*out, spec, *TypeIdentifiers::preferredExtension(typeIdentifier)))
        return Error(kVXErrorDomain, kErrorWriteFailed, "The image cannot be encoded: " + out->geterror());

    // Reorder each row into colour then alpha, as files store it.
    const std::size_t bytesPerSample = bitmap.bitsPerComponent / 8;
    const std::size_t outPixel = std::size_t(channels) * bytesPerSample;
    std::vector<std::uint8_t> row(bitmap.width * outPixel);
    bool ok = true;
    for (std::size_t y = 0; y < bitmap.height && ok; ++y) {
        const std::uint8_t* in = bitmap.data.get() + y * bitmap.bytesPerRow;
        for (std::size_t x = 0; x < bitmap.width; ++x) {
            const std::uint8_t* p = in + x * samples * bytesPerSample;
            std::uint8_t* q = row.data() + x * outPixel;
            const std::size_t colourStart = (hasAlpha && alphaFirst) ? 1 : 0;
            std::memcpy(q, p + colourStart * bytesPerSample, std::size_t(colour) * bytesPerSample);
            if (channels > colour) {
                const std::size_t alphaAt = alphaFirst ? 0 : std::size_t(colour);
                std::memcpy(q + std::size_t(colour) * bytesPerSample, p + alphaAt * bytesPerSample, bytesPerSample);
            }
        }
        ok = out->write_scanline(int(y), 0, type, row.data());
    }
    if (!ok) {
        std::string message = out->geterror();
        out->close();
        return Error(kVXErrorDomain, kErrorWriteFailed, "The image cannot be encoded: " + message);
    }
    if (!out->close()) return Error(kVXErrorDomain, kErrorWriteFailed, "The image cannot be encoded: " + out->geterror());
    out.reset();
    // The pixels are complete; tags that cannot be added leave a usable file.
    ImageMetadataWriter::Written written;
    written.width = bitmap.width;
    written.height = bitmap.height;
    written.exifColorSpace =
        isSRGB(bitmap) ? ImageMetadataWriter::kColorSpaceSRGB : ImageMetadataWriter::kColorSpaceUncalibrated;
    written.iccProfile = bitmap.colorSpace ? &bitmap.colorSpace->iccProfile() : nullptr;
    written.interoperabilityIndex = isSRGB(bitmap) ? "R98" : isAdobeRGB(bitmap) ? "R03" : nullptr;
    auto leftOut = [](const Error& error) {
        VX_LOG_NOTICE("The photo's metadata is left out of the result: %s", error.localizedDescription().c_str());
    };
    Bytes file;
    bool taggedTIFF = false;
    if (tagged && *format == "tiff") {
        // The TIFF's tags are written apart from its pixels, which go from
        // the encoder's file into the result once, never read whole first.
        auto read = EncodedTIFF::read(encoded.fd(), packing);
        auto result = read ? ImageMetadataWriter::writeTIFF(*read, *properties, written) : Result<Bytes>(read.error());
        if (result) {
            file = std::move(*result);
            taggedTIFF = true;
        } else if (packing) {
            // The strips left uncompressed are not the result's: the encoder
            // writes them as they are to be, and the metadata is tried on
            // that file (and said where it fails again).
            return encodeWith(bitmap, typeIdentifier, properties, quality, false);
        } else {
            leftOut(result.error());
        }
    }
    if (!taggedTIFF) {
        auto contents = encoded.contents();
        if (!contents) return contents.error();
        file = std::move(*contents);
    }
    if (tagged && *format != "tiff")
        if (Status status = ImageMetadataWriter::write(file, *properties, written); !status) leftOut(status.error());
    if (*format == "tiff" || (*format == "png" && tagged)) ImageMetadataWriter::stateResolution(file, resolution);
    return file;
}

}  // namespace vx
