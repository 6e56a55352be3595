#pragma once
// The editor's one pixel container: width × height pixels of four 32-bit
// floats (alpha, red, green, blue), rows top-down and packed, in the working
// colour space, together with what the rest of the system must know about
// the source file and how the result is to be exported.
//
// Images are handed around as std::shared_ptr<VXImage>. The class takes no
// locks: an image is mutated only where nothing else uses it.

#include "engine/CamData.h"
#include "engine/ExifData.h"
#include "engine/VXExportColorSpace.h"
#include "platform/Bitmap.h"
#include "platform/Coding.h"
#include "platform/ColorSpace.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {
class ClassRegistry;
class ImageSource;
class KeyedUnarchiver;
}  // namespace vx

// Frees an image's pixels: they come from malloc, or are a shared mapping of
// mappedLength bytes (pixels handed over by the decoder process).
struct VXImagePixelsFree {
    std::size_t mappedLength = 0;
    void operator()(float* p) const;
};

class VXImage : public vx::Coding {
public:
    using FreePixels = VXImagePixelsFree;
    // A float ARGB buffer allocated with allocatePixels; freed with its owner.
    using Pixels = std::unique_ptr<float[], FreePixels>;
    // width × height × 16 bytes, uninitialised; null when the size overflows or memory is short.
    static Pixels allocatePixels(std::uint64_t width, std::uint64_t height);

    // Class operations.
    // Outside files are decoded in the decoder process (DecoderProcess); a
    // failed load gives null and, when `error` is given, the reason in the
    // user's words ("the file is damaged", ...).
    static std::shared_ptr<VXImage> imageWithURL(const std::string& path, vx::Error* error = nullptr);
    // What a decode finds when it has read the file's header, before any
    // pixel: null when it goes on to decode the image, else why the file is no
    // image this program reads (the answer canReadImageAtURL gives). Called
    // once, on the decoding thread.
    using HeaderRead = std::function<void(const vx::Error* unreadable)>;
    // The same decode, telling `headerRead` what it found as soon as it knows.
    static std::shared_ptr<VXImage> imageWithURL(const std::string& path, vx::Error* error,
                                                 const HeaderRead& headerRead);
    static std::shared_ptr<VXImage> imageWithPath(const std::string& path, vx::Error* error = nullptr);
    static std::shared_ptr<VXImage> imageWithData(std::shared_ptr<const vx::Bytes> data, vx::Error* error = nullptr);
    static std::shared_ptr<VXImage> thumbImageWithURL(const std::string& path, vx::Size thumbnailSize,
                                                      vx::Error* error = nullptr);
    static const std::vector<std::string>& exceptionalImageTypes();
    static const std::vector<std::string>& librawSkippedFormats();
    static std::shared_ptr<const vx::ColorSpace> imageColorSpace();
    // The decoder's reason goes to `error` when the answer is NO.
    static bool canReadImageAtURL(const std::string& path, vx::Error* error = nullptr);
    static bool isSupportedRAWImage(const std::string& path);
    static bool checkForUnsupportedLibrawFormat(const vx::ImageSource* source);
    static void registerSwapPath(const std::string& path);
    static void unregisterSwapPath(const std::string& path);
    // The use count of a swap path (0 when unregistered).
    static int swapPathUseCount(const std::string& path);

    // Initialisers: the new image, or null on any failure (logged).
    static std::shared_ptr<VXImage> initWithURL(const std::string& path, vx::Error* error = nullptr,
                                                const HeaderRead& headerRead = {});
    static std::shared_ptr<VXImage> initWithData(std::shared_ptr<const vx::Bytes> data, vx::Error* error = nullptr);
    static std::shared_ptr<VXImage> initWithURLThumbnailSize(const std::string& path, vx::Size thumbnailSize,
                                                             vx::Error* error = nullptr);
    // A quick stand-in for the photograph while its full decode goes on
    // (vx::ImageSource::createReducedImage): oriented, its longer side at
    // least minimumSide where the photo has that many pixels, with the
    // photo's metadata. Never a RAW image to the engine (isRawImage false).
    static std::shared_ptr<VXImage> reducedImageWithURL(const std::string& path, std::size_t minimumSide,
                                                        vx::Error* error = nullptr);
    // Fills the pixels and the source description from a decoded bitmap,
    // applying the EXIF orientation code. Grey and RGB bitmaps are taken,
    // their colour channels alone (transparency and other extra channels
    // are left out); a failure for want of memory says so (kErrorTooLarge).
    vx::Status extractBitmap(const vx::Bitmap& bitmap, int orientation);

    // The decoder size the thumbnail initialiser asks for: the longer side of
    // the source scaled to cover the requested size, never enlarged. 0 when
    // the source has no size.
    static std::size_t thumbnailMaxPixelSize(vx::Size sourceSize, int orientation, vx::Size requested);
    // The EXIF record of a metadata dictionary in the decoder layout.
    static ExifData exifDataFromProperties(const vx::Dictionary* properties);
    // The export colour space a profile description names (Working for any other).
    static VXExportColorSpace colorSpaceTypeForDescription(const std::string& description);

    // An image without pixels in the working colour space with the neutral
    // camera record; width × height when given, with a zero-filled buffer.
    VXImage();
    VXImage(std::uint64_t width, std::uint64_t height);
    ~VXImage() override;
    VXImage(const VXImage&) = delete;
    VXImage& operator=(const VXImage&) = delete;

    // Pixels: imageWidth() × imageHeight() × 4 floats; null while swapped out.
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    std::uint64_t imageWidth() const { return imageWidth_; }
    std::uint64_t imageHeight() const { return imageHeight_; }
    vx::Size size() const { return {double(imageWidth_), double(imageHeight_)}; }
    std::uint64_t bytesPerRow() const { return bytesPerRow_; }
    std::uint64_t bitsPerPixel() const { return bitsPerPixel_; }
    std::uint64_t bitsPerComponent() const { return bitsPerComponent_; }
    const std::shared_ptr<const vx::Dictionary>& imageProperties() const { return imageProperties_; }
    const std::optional<std::string>& type() const { return type_; }
    const std::optional<std::string>& swapPath() const { return swapPath_; }
    const std::shared_ptr<const vx::ColorSpace>& colorSpace() const { return colorSpace_; }
    const std::shared_ptr<const vx::ColorSpace>& originalColorSpace() const { return originalColorSpace_; }
    std::int64_t originalBitsPerComponent() const { return originalBitsPerComponent_; }
    std::int64_t exportDepth() const { return exportDepth_; }
    void setExportDepth(std::int64_t depth);
    std::uint32_t originalAlphaInfo() const { return originalAlphaInfo_; }
    CamData camData() const { return camData_; }
    void getCamData(CamData* out) const;
    ExifData exifData() const { return exifData_; }
    bool isRawImage() const { return isRawImage_; }
    bool restoreAlpha() const { return restoreAlpha_; }
    void setRestoreAlpha(bool v) { restoreAlpha_ = v; }
    VXExportColorSpace colorSpaceType() const { return colorSpaceType_; }
    void setColorSpaceType(VXExportColorSpace v) { colorSpaceType_ = v; }
    std::int32_t mode() const { return mode_; }
    void setMode(std::int32_t v) { mode_ = v; }
    std::int32_t orientation() const;
    void setOrientation(std::int32_t orientation);
    bool isAppleMobileImage() const;
    std::string description() const;

    // Camera RAW samples between linear (mode 0) and raised to 1/2.4 (mode 1).
    void convertToPreviewMode();
    void convertToExportMode();
    static void raiseToPower(float* buffer, std::size_t width, std::size_t height, float power);

    // height rows of bytesPerRow bytes from src to dst, rows in parallel.
    static void copyPixelRows(float* dst, const float* src, std::uint64_t bytesPerRow, std::uint64_t height);

    std::shared_ptr<VXImage> copyNoData() const;
    std::shared_ptr<VXImage> copyWithZone() const;
    std::shared_ptr<vx::Bitmap> debugQuickLookObject() const { return CGImage(); }

    // Geometry (rectangles in source pixels, origin bottom-left, y up).
    std::shared_ptr<VXImage> cropByRect(vx::Rect rect, double rotation) const;
    // The cut-out kernel; null when the rectangle does not meet the image.
    Pixels newDataFromRect(vx::Rect rect, vx::Size constrainedToSize, bool fitToSize, vx::Size* newSize,
                           bool highQuality, bool forExport);
    std::shared_ptr<VXImage> VXImageFromRect(vx::Rect rect, vx::Size constrainedToSize, bool fitToSize,
                                             bool highQuality);
    // VXImageFromRect for an image that is handed over: when the rectangle is
    // the whole image at its own size and nothing else holds it, the result
    // takes over its pixels instead of copying them. Same pixels either way.
    static std::shared_ptr<VXImage> VXImageFromRectTakingImage(std::shared_ptr<VXImage>&& image, vx::Rect rect,
                                                               vx::Size constrainedToSize, bool fitToSize,
                                                               bool highQuality);
    std::shared_ptr<VXImage> VXImageFromRectConstrainedToSizeHighQuality(vx::Rect rect, vx::Size constrainedToSize,
                                                                         bool highQuality);
    std::shared_ptr<VXImage> VXImageConstrainedToSize(vx::Size size);
    std::shared_ptr<vx::Bitmap> CGImageFromRect(vx::Rect rect, vx::Size constrainedToSize, bool fitToSize,
                                                bool highQuality, bool forExport);
    std::shared_ptr<vx::Bitmap> CGImageFromRectConstrainedToSizeHighQuality(vx::Rect rect, vx::Size constrainedToSize,
                                                                            bool highQuality);
    std::shared_ptr<vx::Bitmap> CGImageConstrainedToSize(vx::Size size);
    // 8-bit RGB rendition in the working colour space.
    std::shared_ptr<vx::Bitmap> CGImage() const;
    // What a written file holds: a new bitmap at exportDepth() in the colour
    // space of the export type (the working space for Working or a number
    // without a name), with the source's transparency when restoreAlpha() is set.
    std::shared_ptr<vx::Bitmap> exportBitmap() const;
    std::shared_ptr<vx::Bitmap> exportBitmapInColorSpace(VXExportColorSpace colorSpace) const;
    static std::shared_ptr<vx::Bitmap> CreateCGImageFromDataF(const float* data, std::size_t width,
                                                              std::size_t height, std::size_t depth,
                                                              std::shared_ptr<const vx::ColorSpace> colorSpace);
    static std::shared_ptr<vx::Bitmap> CreateCGImageFromDataFAlpha(const float* data, std::size_t width,
                                                                   std::size_t height, std::size_t depth,
                                                                   std::uint32_t alphaInfo,
                                                                   std::shared_ptr<const vx::ColorSpace> colorSpace);

    // Keyed archives. An archive is outside input: decoding checks the size,
    // the exact length of every byte field and the colour profiles, and
    // answers an error for anything that does not fit.
    static constexpr const char* kArchiveClassName = "VXImage";
    // Archives may hold at most this many pixels (32 GiB of floats), as many
    // as a decoded image (kMaxDecodedPixels).
    static constexpr std::uint64_t kMaxArchivedPixels = std::uint64_t(1) << 31;
    static void registerArchiveClasses(vx::ClassRegistry& registry);
    static void registerArchiveClasses();
    std::string className() const override { return kArchiveClassName; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    static vx::Result<std::shared_ptr<VXImage>> initWithCoder(vx::KeyedUnarchiver& coder);

    // Swap files.
    bool swap() { return swapAndClearData(true); }
    bool swapAndClearData(bool clear);
    bool load();
    std::shared_ptr<VXImage> swapAndReturnCopy();
    void makeEmptyData();

private:
    friend struct VXImageTestAccess;
    friend class DecoderService;
    // Seconds since 1970 for swap-file names; tests pin it.
    static double (*swapClock)();

    enum class RawLoad { NotOpened, Loaded, Failed };
    // The camera RAW road (VXImageRaw.cpp): NotOpened when the decoder does
    // not take the file, so the system decoder may try it. The decoding runs
    // in the decoder process; `error` receives the reason of a failure.
    RawLoad loadWithRawDecoder(const std::string* path, const std::shared_ptr<const vx::Bytes>* data,
                               vx::Size overridenSize, vx::Error* error = nullptr);
    // The same on this process's own decoder: what the decoder process runs.
    // `error` receives the user's words for a failure that has them (a file
    // whose picture data are cut short).
    RawLoad loadWithRawDecoderHere(const std::string* path, const std::uint8_t* data, std::size_t size,
                                   vx::Size overridenSize, vx::Error* error = nullptr);
    // The RAW initialiser over an opened decoder handle, a libraw_data_t*
    // kept opaque here so that the decoder's C header stays out of this widely
    // included one. The caller closes the handle.
    bool initWithLibrawData(void* librawData, vx::Size overridenSize, vx::Error* error = nullptr);
    // (PixelWidth, PixelHeight) of the metadata, or the zero size.
    vx::Size metadataPixelSize() const;
    bool decodeWithSystemDecoder(const vx::ImageSource& source, vx::Error* error = nullptr);
    // The thumbnail and stand-in road: metadata from the source, pixels from
    // `decode` (given the source's unrotated size and orientation code).
    using SmallDecode = std::function<vx::Result<vx::Bitmap>(const vx::ImageSource&, vx::Size, int)>;
    static std::shared_ptr<VXImage> initWithSmallDecode(const std::string& path, vx::Error* error,
                                                        const SmallDecode& decode);
    bool orientPixels(int orientation);
    // The pixels read back from the swap file, leaving the image as it is;
    // null when there is no swap file or it cannot be read whole.
    Pixels readSwapFile() const;
    void setSize(std::uint64_t width, std::uint64_t height);
    void shareSwapPathOf(const VXImage& other);
    // A cut-out image of outSize around pixels: this image's description, in display mode.
    std::shared_ptr<VXImage> cutImageWithPixels(Pixels pixels, vx::Size outSize) const;

    Pixels data_;
    std::uint64_t imageWidth_ = 0;
    std::uint64_t imageHeight_ = 0;
    std::uint64_t bytesPerRow_ = 0;
    std::uint64_t bitsPerPixel_ = 128;
    std::uint64_t bitsPerComponent_ = 32;
    std::shared_ptr<const vx::Dictionary> imageProperties_;
    std::optional<std::string> type_;
    std::optional<std::string> swapPath_;
    std::shared_ptr<const vx::ColorSpace> colorSpace_;
    std::shared_ptr<const vx::ColorSpace> originalColorSpace_;
    std::int64_t originalBitsPerComponent_ = 0;
    std::int64_t exportDepth_ = 8;
    std::uint32_t originalAlphaInfo_ = 0;
    CamData camData_;
    ExifData exifData_;
    bool isRawImage_ = false;
    bool restoreAlpha_ = false;
    VXExportColorSpace colorSpaceType_ = VXExportColorSpace::Working;
    std::int32_t mode_ = 0;
};
