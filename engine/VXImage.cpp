/*
 * Loads a picture from a path or from bytes into four floats a pixel, alpha first, in the working
 * colour space, with its metadata beside the pixels. A full load reads the header, lets the raw
 * decoder try raw types, and goes on to the system decoder when the raw one could not open the
 * input. The system and thumbnail paths meet in extractBitmap, which converts colours row by row
 * and then turns the pixels upright; orientation entries therefore leave the metadata. Failed
 * loads return null, with a reason if the caller passed an error. The rest converts raw pixels
 * between two modes and copies images.
 */
#include "engine/VXImage.h"

#include "platform/BufferPool.h"

#include "platform/BundleInfo.h"
#include "platform/ColorTransform.h"
#include "platform/DecoderProcess.h"
#include "platform/ImageSource.h"
#include "platform/ImageWarp.h"
#include "platform/Log.h"
#include "platform/Parallel.h"
#include "platform/TypeIdentifiers.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/mman.h>

using vx::Dictionary;
using vx::Value;

// The length decides how a block is released: non-zero marks mapped memory, which munmap must get
// back with that same length, and zero sends the block to the buffer pool.
void VXImagePixelsFree::operator()(float* p) const {
    if (p && mappedLength)
        ::munmap(p, mappedLength);
    else
        vx::BufferPool::shared().give(p);
}

VXImage::Pixels VXImage::allocatePixels(std::uint64_t width, std::uint64_t height) {
    std::uint64_t bytes = 0;
    // Both products are checked, so a size that does not fit 64 bits gives null and not a small
    // block: 2^32 by 2^32 pixels already overflows in the first one. A 6000 x 4000 image needs
    // 384,000,000 bytes.
    if (__builtin_mul_overflow(width, height, &bytes) || __builtin_mul_overflow(bytes, std::uint64_t(16), &bytes))
        return nullptr;
    // An image without area still gets one pixel's worth of memory, so null from here keeps its
    // single meaning of failure.
    return Pixels(static_cast<float*>(vx::BufferPool::shared().take(bytes ? bytes : 16)));
}

VXImage::VXImage() : colorSpace_(vx::ColorSpace::workingSpace()), camData_(VXNeutralCamData()) {}

VXImage::VXImage(std::uint64_t width, std::uint64_t height) : VXImage() {
    setSize(width, height);
    data_ = allocatePixels(width, height);
    // The product cannot overflow here, because allocatePixels returns null when it does. The size
    // stays set even when there are no pixels.
    if (data_) std::memset(data_.get(), 0, width * height * 16);
}

VXImage::~VXImage() {
    // The pixels, which may be mapped memory, are released before the image gives up its swap
    // path.
    data_.reset();
    if (swapPath_) unregisterSwapPath(*swapPath_);
}

// Only describes the layout and leaves the pixels alone, so callers must keep the two in step.
// Rows have no padding: four 32-bit floats make 128 bits, and a width of 100 gives 1600 bytes per
// row.
void VXImage::setSize(std::uint64_t width, std::uint64_t height) {
    imageWidth_ = width;
    imageHeight_ = height;
    bitsPerComponent_ = 32;
    bitsPerPixel_ = 128;
    bytesPerRow_ = width * 16;
}

// ---------------------------------------------------------------------------
// Class operations

const std::vector<std::string>& VXImage::exceptionalImageTypes() {
    static const std::vector<std::string> types{"x3f"};
    return types;
}

const std::vector<std::string>& VXImage::librawSkippedFormats() {
    static const std::vector<std::string> formats{"raf"};
    return formats;
}

std::shared_ptr<const vx::ColorSpace> VXImage::imageColorSpace() { return vx::ColorSpace::workingSpace(); }

std::shared_ptr<VXImage> VXImage::imageWithURL(const std::string& path, vx::Error* error) {
    return initWithURL(path, error);
}

std::shared_ptr<VXImage> VXImage::imageWithURL(const std::string& path, vx::Error* error,
                                               const HeaderRead& headerRead) {
    return initWithURL(path, error, headerRead);
}

std::shared_ptr<VXImage> VXImage::imageWithPath(const std::string& path, vx::Error* error) {
    return imageWithURL(path, error);
}

std::shared_ptr<VXImage> VXImage::imageWithData(std::shared_ptr<const vx::Bytes> data, vx::Error* error) {
    return initWithData(std::move(data), error);
}

std::shared_ptr<VXImage> VXImage::thumbImageWithURL(const std::string& path, vx::Size thumbnailSize, vx::Error* error) {
    return initWithURLThumbnailSize(path, thumbnailSize, error);
}

bool VXImage::isSupportedRAWImage(const std::string&) { return true; }

bool VXImage::checkForUnsupportedLibrawFormat(const vx::ImageSource* source) {
    if (!source || !source->type()) return false;
    // Despite the function's name, true means that the type identifier contains "raw", as in
    // "public.camera-raw-image". The loaders keep the answer in isRawImage_ and choose the decoder
    // by it.
    return source->type()->find("raw") != std::string::npos;
}

namespace {

std::string extensionOf(const std::string& path) {
    // The extension comes back without its dot and with its case unchanged; a path without one
    // gives an empty string.
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return ext;
}

std::string lowercase(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The source's dictionary as the image keeps it: no orientation at the top
// level or in "{TIFF}", always a "{TIFF}" dictionary, no EXIF colour space.
std::optional<Dictionary> extractMetadata(const vx::ImageSource* source) {
    if (!source) return std::nullopt;
    std::optional<Dictionary> props = source->properties();
    if (!props) return std::nullopt;
    props->remove(vx::kImagePropertyOrientation);
    // A "{TIFF}" entry that exists but is not a dictionary takes the else branch as well and is
    // replaced by an empty one.
    if (Value* tiff = props->find(vx::kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
        tiff->dictionary()->remove(vx::kImagePropertyTIFFOrientation);
    else
        props->set(vx::kImagePropertyTIFFDictionary, Value(Dictionary{}));
    if (Value* exif = props->find(vx::kImagePropertyExifDictionary); exif && exif->dictionary())
        exif->dictionary()->remove(vx::kImagePropertyExifColorSpace);
    return props;
}

// An orientation of -1 means the source had no dictionary, 0 that the dictionary had no
// orientation entry. orientPixels leaves the pixels alone for both.
struct DecodedProperties {
    std::optional<Dictionary> dictionary;
    int orientation = -1;
};

// The decoded source's dictionary and orientation; the orientation entries
// leave the dictionary, "{TIFF}" receives the software entry.
DecodedProperties decodedProperties(const vx::ImageSource& source) {
    DecodedProperties out;
    out.dictionary = source.properties();
    if (!out.dictionary) return out;
    Dictionary& d = *out.dictionary;
    out.orientation = 0;
    if (const Value* o = d.find(vx::kImagePropertyOrientation)) out.orientation = int(o->toInt64());
    d.remove(vx::kImagePropertyOrientation);
    Value* tiff = d.find(vx::kImagePropertyTIFFDictionary);
    if (tiff && tiff->dictionary()) {
        // The "{TIFF}" orientation wins over the top-level one read above: with 1 at the top and 6
        // here, the result is 6.
        if (const Value* o = tiff->dictionary()->find(vx::kImagePropertyTIFFOrientation)) {
            out.orientation = int(o->toInt64());
            tiff->dictionary()->remove(vx::kImagePropertyTIFFOrientation);
        }
    } else {
        d.set(vx::kImagePropertyTIFFDictionary, Value(Dictionary{}));
        // Looked up again, because the earlier pointer was null or belonged to the value just
        // replaced; the software entry below dereferences it.
        tiff = d.find(vx::kImagePropertyTIFFDictionary);
    }
    auto name = vx::BundleInfo::name();
    auto version = vx::BundleInfo::shortVersion();
    tiff->dictionary()->set(vx::kImagePropertyTIFFSoftware,
                            Value(name && version ? *name + " " + *version : std::string("Graduon")));
    return out;
}

void removeExifColorSpace(Dictionary& d) {
    if (Value* exif = d.find(vx::kImagePropertyExifDictionary); exif && exif->dictionary())
        exif->dictionary()->remove(vx::kImagePropertyExifColorSpace);
}

}  // namespace

bool VXImage::canReadImageAtURL(const std::string& path, vx::Error* error) {
    auto source = vx::ImageSource::createWithURL(path, error);
    // Judges by the header alone and decodes no pixels. An exceptional extension counts as
    // readable even when the source could not be opened, since the raw decoder may still manage
    // it.
    if (extractMetadata(source.get())) return true;
    return contains(exceptionalImageTypes(), extensionOf(path));
}

ExifData VXImage::exifDataFromProperties(const Dictionary* properties) {
    ExifData exif;
    if (!properties) return exif;
    const Value* dict = properties->find(vx::kImagePropertyExifDictionary);
    if (!dict || !dict->dictionary()) return exif;
    const Dictionary& e = *dict->dictionary();
    auto number = [&](const char* key) -> double {
        const Value* v = e.find(key);
        return v ? v->toDouble() : 0.0;
    };
    exif.shutter = float(number(vx::kImagePropertyExifExposureTime));
    if (const Value* iso = e.find(vx::kImagePropertyExifISOSpeedRatings)) {
        // A crafted file's speed may be beyond what a float holds.
        auto speed = [](double v) { return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX))); };
        // The speed may be stored as a list or as a plain number. A list gives its last entry, so
        // {100, 200} reads as 200; an empty list or another kind of value leaves the default.
        if (const auto* a = iso->array(); a && !a->empty())
            exif.iso_speed = speed(a->back().toDouble());
        else if (iso->isNumber())
            exif.iso_speed = speed(iso->toDouble());
    }
    exif.FNumber = float(number(vx::kImagePropertyExifFNumber));
    if (exif.FNumber == 0) {
        const double aperture = number(vx::kImagePropertyExifApertureValue);
        // Without an f-number it is derived from the APEX aperture value, as the square root of 2
        // raised to that value: 4 gives f/4, and 5 gives about f/5.66. When both are missing the
        // field stays 0.
        if (aperture != 0) exif.FNumber = float(std::pow(std::sqrt(2.0), aperture));
    }
    exif.focal_len = float(number(vx::kImagePropertyExifFocalLength));
    return exif;
}

VXExportColorSpace VXImage::colorSpaceTypeForDescription(const std::string& description) {
    const std::string d = lowercase(description);
    // The tests run on the lowercased text and the first match wins, so "sRGB IEC61966-2.1" gives
    // SRGB. A description with none of the three words counts as Working.
    if (d.find("srgb") != std::string::npos) return VXExportColorSpace::SRGB;
    if (d.find("adobe") != std::string::npos) return VXExportColorSpace::AdobeRGB;
    if (d.find("prophoto") != std::string::npos) return VXExportColorSpace::ProPhoto;
    return VXExportColorSpace::Working;
}

// ---------------------------------------------------------------------------
// Initialisers

vx::Size VXImage::metadataPixelSize() const {
    if (!imageProperties_) return {};
    const Value* w = imageProperties_->find(vx::kImagePropertyPixelWidth);
    const Value* h = imageProperties_->find(vx::kImagePropertyPixelHeight);
    // Both sides must be present, otherwise the size is zero by zero. The loaders hand this size
    // to the raw decoder.
    return w && h ? vx::Size{w->toDouble(), h->toDouble()} : vx::Size{};
}

namespace {
// The reason of a failed load for the caller, when it asked for one.
std::nullptr_t failWith(vx::Error* out, vx::Error error) {
    // The nullptr_t result lets a loader fill in the reason and return null in one statement.
    if (out) *out = std::move(error);
    return nullptr;
}

vx::Error unusableImage() { return vx::Error(vx::kVXErrorDomain, vx::kErrorUnsupported, "the image cannot be used"); }
}  // namespace

std::shared_ptr<VXImage> VXImage::initWithURL(const std::string& path, vx::Error* error, const HeaderRead& headerRead) {
    auto image = std::make_shared<VXImage>();
    // A general reason is set in advance, because a source that opens but has no properties also
    // fails below and needs something to report.
    vx::Error sourceError(vx::kVXErrorDomain, vx::kErrorUnsupported, vx::kDecoderUnreadableText);
    auto source = vx::ImageSource::createWithURL(path, &sourceError);
    if (auto props = extractMetadata(source.get()))
        image->imageProperties_ = std::make_shared<const Dictionary>(std::move(*props));
    image->isRawImage_ = checkForUnsupportedLibrawFormat(source.get());
    image->exifData_ = exifDataFromProperties(image->imageProperties_.get());

    const std::string ext = extensionOf(path);
    const bool exceptional = contains(exceptionalImageTypes(), ext);
    // The same rule as canReadImageAtURL, answered by this decode's own look at the header.
    if (headerRead) headerRead(!exceptional && !image->imageProperties_ ? &sourceError : nullptr);
    if (!exceptional && !image->imageProperties_) return failWith(error, sourceError);
    // Formats on the skipped list go straight to the system decoder even when their type says raw.
    // Exceptional ones go to the raw decoder even when it does not.
    if (!contains(librawSkippedFormats(), lowercase(ext)) && (image->isRawImage_ || exceptional)) {
        vx::Error rawError = vx::DecoderProcess::errorFor(vx::kErrorCorruptData);
        // Failed ends the load with the raw decoder's reason, while NotOpened falls through to the
        // system decoder below.
        switch (image->loadWithRawDecoder(&path, nullptr, image->metadataPixelSize(), &rawError)) {
        case RawLoad::Loaded: return image;
        case RawLoad::Failed: return failWith(error, rawError);
        case RawLoad::NotOpened: break;
        }
    }
    // Still needed after the header check, because an exceptional file passes that without a
    // source and arrives here when the raw decoder did not open it.
    if (!source) return failWith(error, sourceError);
    vx::Error decodeError = unusableImage();
    if (!image->decodeWithSystemDecoder(*source, &decodeError)) {
        VX_LOG_ERROR("Cannot load the image \"%s\"", path.c_str());
        return failWith(error, decodeError);
    }
    return image;
}

std::shared_ptr<VXImage> VXImage::initWithData(std::shared_ptr<const vx::Bytes> data, vx::Error* error) {
    auto image = std::make_shared<VXImage>();
    vx::Error sourceError(vx::kVXErrorDomain, vx::kErrorUnsupported, vx::kDecoderUnreadableText);
    auto source = vx::ImageSource::createWithData(data, &sourceError);
    if (auto props = extractMetadata(source.get()))
        image->imageProperties_ = std::make_shared<const Dictionary>(std::move(*props));
    image->isRawImage_ = checkForUnsupportedLibrawFormat(source.get());
    image->exifData_ = exifDataFromProperties(image->imageProperties_.get());
    // Bytes have no file extension, so only the source's type chooses the decoder: the exceptional
    // and skipped lists play no part. Missing metadata does not end the load here either, unlike
    // in initWithURL.
    if (image->isRawImage_) {
        vx::Error rawError = vx::DecoderProcess::errorFor(vx::kErrorCorruptData);
        switch (image->loadWithRawDecoder(nullptr, &data, image->metadataPixelSize(), &rawError)) {
        case RawLoad::Loaded: return image;
        case RawLoad::Failed: return failWith(error, rawError);
        case RawLoad::NotOpened: break;
        }
    }
    if (!source) {
        VX_LOG_ERROR("Cannot load the image from its data: %s", sourceError.localizedDescription().c_str());
        return failWith(error, sourceError);
    }
    vx::Error decodeError = unusableImage();
    if (!image->decodeWithSystemDecoder(*source, &decodeError)) {
        VX_LOG_ERROR("Cannot load the image from its data");
        return failWith(error, decodeError);
    }
    return image;
}

// Replaces what the header pass stored: EXIF values, properties and type now come from this
// decode. That happens even when no bitmap was made, in which case the properties become null, so
// the image must be dropped after a false result.
bool VXImage::decodeWithSystemDecoder(const vx::ImageSource& source, vx::Error* error) {
    auto bitmap = source.createImage();
    DecodedProperties decoded;
    if (bitmap) {
        decoded = decodedProperties(source);
    } else {
        VX_LOG_ERROR("%s", bitmap.error().localizedDescription().c_str());
        if (error) *error = bitmap.error();
    }
    if (decoded.dictionary) {
        exifData_ = exifDataFromProperties(&*decoded.dictionary);
        removeExifColorSpace(*decoded.dictionary);
    }
    colorSpaceType_ = bitmap && bitmap->colorSpace ? colorSpaceTypeForDescription(bitmap->colorSpace->description())
                                                   : VXExportColorSpace::Working;
    imageProperties_ = decoded.dictionary ? std::make_shared<const Dictionary>(std::move(*decoded.dictionary)) : nullptr;
    type_ = source.type();
    if (!bitmap) return false;
    vx::Status extracted = extractBitmap(*bitmap, decoded.orientation);
    if (!extracted && error) *error = extracted.error();
    return extracted.ok();
}

std::size_t VXImage::thumbnailMaxPixelSize(vx::Size sourceSize, int orientation, vx::Size requested) {
    double W = sourceSize.width, H = sourceSize.height;
    // Orientations 5 to 8 are shown turned by a quarter, so the request is compared with the
    // upright size. A 6000 x 4000 source with orientation 6 and a 300 x 200 request gives 450;
    // unswapped it would give 300, and the upright picture would be only 200 wide.
    if (orientation > 4) std::swap(W, H);
    // Written as negated comparisons so that NaN from the metadata is refused too, not only zero
    // and negative sizes.
    if (!(W > 0) || !(H > 0) || !(requested.width > 0) || !(requested.height > 0)) return 0;
    // The larger ratio makes the thumbnail cover the request on both sides, and the limit of 1
    // prevents enlarging. For 6000 x 4000 and 300 x 300 the ratios are 0.05 and 0.075, so the
    // result is 450 x 300 and the longer side, 450, is returned.
    const double s = std::min(1.0, std::max(requested.width / W, requested.height / H));
    return std::size_t(std::lround(std::max(W * s, H * s)));
}

std::shared_ptr<VXImage> VXImage::initWithURLThumbnailSize(const std::string& path, vx::Size thumbnailSize,
                                                           vx::Error* error) {
    return initWithSmallDecode(path, error, [&](const vx::ImageSource& source, vx::Size sourceSize, int orientation)
                                                -> vx::Result<vx::Bitmap> {
        const std::size_t maxPixelSize = thumbnailMaxPixelSize(sourceSize, orientation, thumbnailSize);
        if (maxPixelSize == 0) {
            VX_LOG_ERROR("No thumbnail for \"%s\": the source has no size", path.c_str());
            return unusableImage();
        }
        return source.createThumbnail(maxPixelSize);
    });
}

std::shared_ptr<VXImage> VXImage::reducedImageWithURL(const std::string& path, std::size_t minimumSide,
                                                      vx::Error* error) {
    return initWithSmallDecode(path, error, [&](const vx::ImageSource& source, vx::Size, int) {
        return source.createReducedImage(minimumSide);
    });
}

// Common path of the thumbnail and the reduced image, which differ only in the decode callback. It
// does not use the raw decoder and does not fill exifData_; the image is marked as not raw
// whatever the file's type.
std::shared_ptr<VXImage> VXImage::initWithSmallDecode(const std::string& path, vx::Error* error,
                                                      const SmallDecode& decode) {
    vx::Error sourceError(vx::kVXErrorDomain, vx::kErrorUnsupported, vx::kDecoderUnreadableText);
    auto source = vx::ImageSource::createWithURL(path, &sourceError);
    if (!source) return failWith(error, sourceError);
    auto image = std::make_shared<VXImage>();
    DecodedProperties decoded = decodedProperties(*source);
    vx::Size sourceSize;
    if (decoded.dictionary) {
        const Value* w = decoded.dictionary->find(vx::kImagePropertyPixelWidth);
        const Value* h = decoded.dictionary->find(vx::kImagePropertyPixelHeight);
        // A missing side becomes 0, which thumbnailMaxPixelSize answers with 0 and the thumbnail
        // callback with an error.
        sourceSize = {w ? w->toDouble() : 0.0, h ? h->toDouble() : 0.0};
    }
    // The properties are read before this call because the callback needs the size and
    // orientation; the orientation serves again below to turn the small picture.
    auto thumbnail = decode(*source, sourceSize, decoded.orientation);
    image->colorSpaceType_ = thumbnail && thumbnail->colorSpace
                                 ? colorSpaceTypeForDescription(thumbnail->colorSpace->description())
                                 : VXExportColorSpace::Working;
    image->isRawImage_ = false;
    if (decoded.dictionary) {
        removeExifColorSpace(*decoded.dictionary);
        image->imageProperties_ = std::make_shared<const Dictionary>(std::move(*decoded.dictionary));
    }
    image->type_ = source->type();
    if (!thumbnail) {
        VX_LOG_ERROR("No small picture of \"%s\": %s", path.c_str(), thumbnail.error().localizedDescription().c_str());
        return failWith(error, thumbnail.error());
    }
    if (vx::Status extracted = image->extractBitmap(*thumbnail, decoded.orientation); !extracted)
        return failWith(error, extracted.error());
    return image;
}

namespace {
// No memory for the image's pixels now: the reason, never a damaged file.
vx::Error noMemoryForPixels(std::uint64_t width, std::uint64_t height) {
    VX_LOG_ERROR("Not enough memory for an image of %llu x %llu", (unsigned long long)width,
                 (unsigned long long)height);
    return vx::DecoderProcess::outOfMemory();
}
}  // namespace

// Takes over the bitmap's description, converts its pixels to working-space floats and applies the
// orientation. The fields are set before the bitmap is checked, so an image that fails here is
// half filled and its callers discard it.
vx::Status VXImage::extractBitmap(const vx::Bitmap& bitmap, int orientation) {
    setSize(bitmap.width, bitmap.height);
    camData_ = VXNeutralCamData();
    colorSpace_ = vx::ColorSpace::workingSpace();
    originalAlphaInfo_ = bitmap.alphaInfo;
    originalColorSpace_ = bitmap.colorSpace;
    originalBitsPerComponent_ = std::int64_t(bitmap.bitsPerComponent);
    // The depth is clamped to 8 to 16 bits, so a source with 32-bit float samples is exported with
    // 16 by default.
    setExportDepth(originalBitsPerComponent_);

    // Whatever its depth, a source's alpha ends here: nothing in the edit carries it.
    if (bitmap.alphaInfo != vx::kAlphaNone && bitmap.alphaInfo != vx::kAlphaNoneSkipFirst &&
        bitmap.alphaInfo != vx::kAlphaNoneSkipLast)
        VX_LOG_WARNING("The image's transparency is not kept: it is edited and exported opaque");
    if (bitmap.colorModel != vx::Bitmap::ColorModel::Gray && bitmap.colorModel != vx::Bitmap::ColorModel::RGB) {
        VX_LOG_ERROR("Images in this colour model cannot be opened (only grey and RGB)");
        return unusableImage();
    }
    if (!bitmap.data || bitmap.byteCount() == 0 || !colorSpace_) return unusableImage();

    const int colour = bitmap.colorModel == vx::Bitmap::ColorModel::Gray ? 1 : 3;
    vx::PixelLayout from;
    from.colorChannels = colour;
    // Whatever a pixel holds beyond its colours counts as extra: four samples in RGB leave one,
    // two in grey leave one. A negative count means that the bitmap contradicts its colour model
    // and is refused below.
    from.extraChannels = int(bitmap.samplesPerPixel()) - colour;
    from.extraFirst = vx::alphaComesFirst(bitmap.alphaInfo);
    from.sample = bitmap.floatComponents           ? vx::SampleType::Float32
                  : bitmap.bitsPerComponent == 16 ? vx::SampleType::UInt16
                                                  : vx::SampleType::UInt8;
    // A row must hold all its pixels, or the transform would read beyond it. At four 8-bit
    // samples, a width of 100 needs at least 400 bytes per row.
    if (from.extraChannels < 0 || from.bytesPerPixel() * bitmap.width > bitmap.bytesPerRow) return unusableImage();
    auto sourceSpace = bitmap.colorSpace;
    // A bitmap without a profile is taken as sRGB, or as grey with the sRGB curve when it has one
    // colour channel.
    if (!sourceSpace) sourceSpace = colour == 1 ? vx::ColorSpace::greySRGB() : vx::ColorSpace::sRGB();
    auto transform = vx::ColorTransform::create(*sourceSpace, from, *colorSpace_, vx::PixelLayout::argb16SkipFirst());
    if (!transform) {
        VX_LOG_ERROR("%s", transform.error().localizedDescription().c_str());
        return unusableImage();
    }

    Pixels pixels = allocatePixels(imageWidth_, imageHeight_);
    if (!pixels) return noMemoryForPixels(imageWidth_, imageHeight_);
    // Each row goes through the 16-bit intermediate (alpha lane left at 0),
    // then to floats, so the whole intermediate never exists at once.
    const std::size_t w = imageWidth_;
    const vx::ColorTransform& t = *transform;
    const std::uint8_t* src = bitmap.data.get();
    const std::size_t srcRow = bitmap.bytesPerRow;
    float* dst = pixels.get();
    vx::parallelRows(imageHeight_, [&](std::size_t y) {
        // One buffer per worker thread serves all the rows it handles, which avoids an allocation
        // for each row. The assign below clears it every time, since the transform leaves the
        // alpha lane untouched.
        thread_local std::vector<std::uint16_t> row;
        row.assign(w * 4, 0);
        t.apply(src + y * srcRow, row.data(), w);
        // Lane 0 is alpha and lanes 1 to 3 are red, green and blue; the green value is copied to
        // the other two.
        if (colour == 1) {
            // Interpolation in the transform can leave one step between the
            // channels of a grey; grey stays exactly neutral.
            for (std::size_t i = 0; i < w; ++i) row[i * 4 + 1] = row[i * 4 + 3] = row[i * 4 + 2];
        }
        float* out = dst + y * w * 4;
        // This is 1/65535, which maps the 16-bit range to 0 to 1: 65535 becomes 1 and 32768 about
        // 0.50001.
        const float scale = 1.5259022e-05f;
        for (std::size_t i = 0; i < w * 4; ++i) out[i] = float(row[i]) * scale;
    });
    // Must precede orientPixels, which reads its source from data_ and leaves the turned pixels
    // there.
    data_ = std::move(pixels);
    if (!orientPixels(orientation)) return noMemoryForPixels(imageWidth_, imageHeight_);
    return {};
}

bool VXImage::orientPixels(int orientation) {
    // Orientation 1 is already upright. Values outside 1 to 8, including the 0 and -1 of
    // DecodedProperties, are treated the same way and count as success.
    if (orientation < 2 || orientation > 8) return true;
    const std::size_t w = imageWidth_, h = imageHeight_;
    Pixels first = allocatePixels(w, h);
    if (!first) return false;
    Pixels second;
    const float* src = data_.get();
    switch (orientation) {
    case 2: vx::mirrorLeftRightARGBFFFF(src, w, h, first.get()); break;
    case 3: vx::rotate180ARGBFFFF(src, w, h, first.get()); break;
    case 4: vx::mirrorTopBottomARGBFFFF(src, w, h, first.get()); break;
    case 6: vx::rotate90ClockwiseARGBFFFF(src, w, h, first.get()); break;
    case 8: vx::rotate90CounterClockwiseARGBFFFF(src, w, h, first.get()); break;
    case 5:
    case 7:
        // Reflect into the first buffer, then rotate back into the pixel buffer.
        if (orientation == 5)
            vx::mirrorLeftRightARGBFFFF(src, w, h, first.get());
        else
            vx::mirrorTopBottomARGBFFFF(src, w, h, first.get());
        // The old pixel buffer can be the target, because its contents are already in the first
        // one and a turned image has as many floats. For orientation 5, pixel (x, y) moves to
        // (w-1-x, y) and then to (y, x), which is a transposition.
        vx::rotate90CounterClockwiseARGBFFFF(first.get(), w, h, data_.get());
        setSize(h, w);
        return true;
    }
    data_ = std::move(first);
    // Of the cases that reach this line, 6 and 8 are quarter turns and exchange width and height;
    // 2 to 4 keep the size.
    if (orientation > 4) setSize(h, w);
    return true;
}

// ---------------------------------------------------------------------------
// Description and metadata

void VXImage::setExportDepth(std::int64_t depth) { exportDepth_ = std::clamp<std::int64_t>(depth, 8, 16); }

void VXImage::getCamData(CamData* out) const {
    if (out) std::memcpy(out, &camData_, sizeof(CamData));
}

std::int32_t VXImage::orientation() const {
    // The dictionary helpers above strip this entry when they read a source, so 0 is the usual
    // answer until setOrientation puts a value in.
    if (!imageProperties_) return 0;
    const Value* o = imageProperties_->find(vx::kImagePropertyOrientation);
    return o ? std::int32_t(o->toInt64()) : 0;
}

void VXImage::setOrientation(std::int32_t orientation) {
    // Copies of an image share one constant dictionary, so the change is made in a new one;
    // editing in place would alter the other images too. This records a value and does not turn
    // the pixels.
    auto copy = imageProperties_ ? std::make_shared<Dictionary>(*imageProperties_) : std::make_shared<Dictionary>();
    copy->set(vx::kImagePropertyOrientation, Value(orientation));
    imageProperties_ = std::move(copy);
}

bool VXImage::isAppleMobileImage() const {
    if (!imageProperties_) return false;
    const Value* tiff = imageProperties_->find(vx::kImagePropertyTIFFDictionary);
    const Value* make = tiff ? tiff->get(vx::kImagePropertyTIFFMake) : nullptr;
    return make && make->string() && *make->string() == "Apple";
}

std::string VXImage::description() const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%li x %li, %li bytes per row, %li bits per pixel, %li bits per component",
                  long(imageWidth_), long(imageHeight_), long(bytesPerRow_), long(bitsPerPixel_),
                  long(bitsPerComponent_));
    return buf;
}

// ---------------------------------------------------------------------------
// Mode conversion

void VXImage::raiseToPower(float* buffer, std::size_t width, std::size_t height, float power) {
    const std::size_t rowFloats = width * 4;
    vx::parallelRows(height, [&](std::size_t y) {
        float* row = buffer + y * rowFloats;
        // The alpha lane is raised along with the colours, which does no harm to the 0 that
        // extractBitmap stores there: 0 to a positive power stays 0.
        for (std::size_t i = 0; i < rowFloats; ++i) row[i] = std::pow(row[i], power);
    });
}

void VXImage::convertToPreviewMode() {
    // The mode check keeps the curve from being applied twice, and images whose camera data is not
    // raw are left as they are.
    if (!VXIsRawCamData(camData_) || mode_ != 0) return;
    // The exponent is 1/2.4, which lifts the dark tones: 0.18 becomes about 0.49. An image without
    // pixels only changes its mode.
    if (data_) raiseToPower(data_.get(), imageWidth_, imageHeight_, 0.41666666f);
    mode_ = 1;
}

void VXImage::convertToExportMode() {
    if (!VXIsRawCamData(camData_) || mode_ != 1) return;
    // The inverse power, 2.4, brings 0.49 back to about 0.18. It applies only in mode 1, so it
    // undoes convertToPreviewMode and nothing else.
    if (data_) raiseToPower(data_.get(), imageWidth_, imageHeight_, 2.4000001f);
    mode_ = 0;
}

// ---------------------------------------------------------------------------
// Copies

std::shared_ptr<VXImage> VXImage::copyNoData() const {
    // The new image starts without pixels but with this one's size and mode, so whoever fills it
    // must supply pixels in that layout and mode. The properties are shared, which is sound
    // because the dictionary is constant.
    auto c = std::make_shared<VXImage>();
    c->imageWidth_ = imageWidth_;
    c->imageHeight_ = imageHeight_;
    c->bytesPerRow_ = bytesPerRow_;
    c->bitsPerComponent_ = bitsPerComponent_;
    c->bitsPerPixel_ = bitsPerPixel_;
    c->camData_ = camData_;
    c->exifData_ = exifData_;
    c->type_ = type_;
    c->imageProperties_ = imageProperties_;
    c->originalBitsPerComponent_ = originalBitsPerComponent_;
    c->exportDepth_ = exportDepth_;
    c->originalAlphaInfo_ = originalAlphaInfo_;
    c->restoreAlpha_ = restoreAlpha_;
    c->mode_ = mode_;
    c->colorSpaceType_ = colorSpaceType_;
    c->shareSwapPathOf(*this);
    // Each copy gets a colour space object of its own, built from the same ICC profile; a missing
    // one stays missing.
    c->colorSpace_ = colorSpace_ ? vx::ColorSpace::withICCProfile(colorSpace_->iccProfileRef()) : nullptr;
    c->originalColorSpace_ =
        originalColorSpace_ ? vx::ColorSpace::withICCProfile(originalColorSpace_->iccProfileRef()) : nullptr;
    return c;
}

std::shared_ptr<VXImage> VXImage::copyWithZone() const {
    auto c = copyNoData();
    if (data_) {
        c->data_ = allocatePixels(imageWidth_, imageHeight_);
        // Null means that there was no memory. An image that has no pixels is still copied
        // successfully, also without any.
        if (!c->data_) return nullptr;
        copyPixelRows(c->data_.get(), data_.get(), bytesPerRow_, imageHeight_);
    }
    return c;
}

void VXImage::copyPixelRows(float* dst, const float* src, std::uint64_t bytesPerRow, std::uint64_t height) {
    // Bands of rows: a copy is bound by memory bandwidth, which one core does not fill.
    constexpr std::uint64_t kBandBytes = std::uint64_t(1) << 20;
    // A band is about 1 MiB of whole rows. At 6000 pixels a row takes 96,000 bytes, so a band has
    // 10 rows; a row larger than 1 MiB forms a band alone. The inner maximum prevents a division
    // by zero for an empty width.
    const std::uint64_t rowsPerBand = std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(bytesPerRow, 1));
    // Rounded up so that leftover rows get a band: 4005 rows in tens make 401 bands, the last with
    // 5 rows.
    const std::uint64_t bands = (height + rowsPerBand - 1) / rowsPerBand;
    auto* to = reinterpret_cast<unsigned char*>(dst);
    const auto* from = reinterpret_cast<const unsigned char*>(src);
    vx::parallelRows(bands, [&](std::size_t b) {
        // The minimum cuts the last band off at the image's end. Bands do not overlap, so the
        // workers can write without locking.
        const std::uint64_t first = b * rowsPerBand, last = std::min(height, first + rowsPerBand);
        std::memcpy(to + first * bytesPerRow, from + first * bytesPerRow, (last - first) * bytesPerRow);
    });
}
