/*
 * Turns a JPEG or a camera RAW file into a small 8-bit grey or RGB bitmap, in memory that the
 * caller's allocator provides. The RAW road opens a guarded handle, refuses a file whose declared
 * picture data are missing, tries the embedded preview through the JPEG road, and falls back to
 * developing the same handle at half size. The JPEG road keeps its codec state in an outer
 * function and makes the decoding calls in an inner one that fatal errors jump back into. Failures
 * come back as an Error whose code tells unreadable, unsupported, damaged and out-of-memory cases
 * apart.
 */
#include "platform/ReducedDecoder.h"

#include "platform/Log.h"
#include "platform/RawDataGuard.h"

#include <libraw/libraw.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace vx {

// Tries the strongest reduction first, so the first that fits is the answer: for a long side of
// 4000 and a minimum of 600, 8 gives 500 and fails, 4 gives 1000 and is taken. Adding d - 1 rounds
// up as the codec does, so 4001 / 8 counts as 501.
int ReducedDecoder::jpegScaleDenominator(std::size_t longSide, std::size_t minimumSide) {
    for (int d : {8, 4, 2})
        if ((longSide + std::size_t(d) - 1) / std::size_t(d) >= minimumSide) return d;
    return 1;
}

namespace {

// The codec reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decode with the message kept.
struct JpegError {
    // Must stay the first member: jumpOnError gets a pointer to it from the codec and casts that
    // back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    // Makes the setjmp in decompress return 1, so that function answers false and its caller can
    // read the message kept above.
    std::longjmp(error->jump, 1);
}

// Replaces the library's own handler, which would print to stderr; damage the codec can get over
// neither prints nor stops the decode.
void quietWarning(j_common_ptr, int) {}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The decompression itself; kept apart from anything with a destructor,
// since a fatal codec error jumps back into it.
bool decompress(jpeg_decompress_struct& info, JpegError& error, std::FILE* file, const std::uint8_t* data,
                std::size_t size, std::size_t minimumSide, const ReducedDecoder::Allocator& allocate, Bitmap& out,
                bool& unsupported) {
    // Fatal codec errors below come back here. `info` and `error` belong to the caller, so both
    // are still there to be read and destroyed after the jump.
    if (setjmp(error.jump)) return false;
    jpeg_create_decompress(&info);
    if (file)
        jpeg_stdio_src(&info, file);
    else
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const int components = info.num_components;
    if (components == 1) {
        info.out_color_space = JCS_GRAYSCALE;
    } else if (components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        info.out_color_space = JCS_RGB;
    } else {
        // Set before answering false, so the caller can tell a colour model it does not handle
        // from damaged data.
        unsupported = true;
        return false;
    }
    // Needs the header's width and height, and must come before jpeg_start_decompress, which fixes
    // the output size from it.
    info.scale_num = 1;
    info.scale_denom = unsigned(
        ReducedDecoder::jpegScaleDenominator(std::max(info.image_width, info.image_height), minimumSide));
    // Speed counts more than the last bit here: the full decode follows.
    info.dct_method = JDCT_IFAST;
    // Colour samples are repeated instead of interpolated, which costs less time.
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // Known only once decompression has started: a 4000 x 3000 picture at 1/4 gives 1000 x 750
    // here.
    out.width = info.output_width;
    out.height = info.output_height;
    out.bitsPerComponent = 8;
    out.bitsPerPixel = 8 * std::size_t(info.output_components);
    out.bytesPerRow = out.width * std::size_t(info.output_components);
    out.colorModel = components == 1 ? Bitmap::ColorModel::Gray : Bitmap::ColorModel::RGB;
    out.data = allocate(out.byteCount());
    // The codec reported nothing, so the message stays empty; jpeg() reads that as a lack of
    // memory.
    if (!out.data) return false;
    while (info.output_scanline < info.output_height) {
        // The codec itself advances output_scanline by the rows it delivered, so the row's address
        // is worked out anew each time.
        JSAMPROW row = out.data.get() + std::size_t(info.output_scanline) * out.bytesPerRow;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

Result<Bitmap> ReducedDecoder::jpeg(const std::string& path, const std::uint8_t* data, std::size_t size,
                                    std::size_t minimumSide, const Allocator& allocate) {
    // Owned here and not in decompress, where a jump would skip its destructor. It closes on
    // return, after the decompressor that reads from it is destroyed.
    std::unique_ptr<std::FILE, FileCloser> file;
    if (!data) {
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file) return Error(kVXErrorDomain, kErrorReadFailed, "The file cannot be read.");
    }
    jpeg_decompress_struct info{};
    JpegError error{};
    // The handlers must be in place before decompress creates the codec object, since creating it
    // can already fail. jpeg_std_error fills in the defaults, so the two replacements have to
    // follow it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnError;
    error.manager.emit_message = quietWarning;
    Bitmap bitmap;
    bool unsupported = false;
    const bool ok = decompress(info, error, file.get(), data, size, minimumSide, allocate, bitmap, unsupported);
    // Reached after success, refusal and a jump alike, so the codec's memory is released on each
    // road. The bitmap's pixels are the allocator's and stay.
    jpeg_destroy_decompress(&info);
    if (unsupported) return Error(kVXErrorDomain, kErrorUnsupported, "The JPEG's colour model has no reduced decode.");
    if (!ok) {
        // No pixels and no message means that the allocator gave nothing; a fatal codec error
        // leaves its text.
        if (!bitmap.data && !error.message[0]) return Error(kVXErrorDomain, kErrorTooLarge, "No memory for the picture.");
        return Error(kVXErrorDomain, kErrorCorruptData, std::string("The JPEG data is damaged: ") + error.message);
    }
    return bitmap;
}

namespace {

// unique_ptr calls this only for a handle that is not null, so a failed open closes nothing.
struct RawCloser {
    void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};

// Makes one pixel of each 2 x 2 block of sensor samples, so 6000 x 4000 samples give about 3000 x
// 2000 pixels whatever minimum side was asked for. The parameters are set first, then unpacking,
// processing and making the image must follow in this order, each working on what the one before
// left in the handle.
Result<Bitmap> halfSizeDevelopment(libraw_data_t* raw, const ReducedDecoder::Allocator& allocate) {
    raw->params.half_size = 1;
    raw->params.output_bps = 8;
    raw->params.use_camera_wb = 1;
    raw->params.output_color = 1;  // sRGB
    raw->params.user_flip = 0;     // the caller turns the picture by the file's orientation
    switch (RawDataGuard::unpack(raw)) {
    case RawDataGuard::Unpacked::Done: break;
    // Can still happen after missingPictureData found nothing, since unpack also judges the errors
    // and reads past the end that decoding brings up.
    case RawDataGuard::Unpacked::CutShort: return Error(kVXErrorDomain, kErrorCorruptData, kRawDataCutShortText);
    case RawDataGuard::Unpacked::Failed:
        return Error(kVXErrorDomain, kErrorCorruptData, "The camera RAW data cannot be developed.");
    }
    if (libraw_dcraw_process(raw) != LIBRAW_SUCCESS)
        return Error(kVXErrorDomain, kErrorCorruptData, "The camera RAW data cannot be developed.");
    int rc = 0;
    libraw_processed_image_t* image = libraw_dcraw_make_mem_image(raw, &rc);
    if (!image) return Error(kVXErrorDomain, kErrorCorruptData, "The camera RAW data cannot be developed.");
    // The image is the library's own allocation; this frees it on each return below, after the
    // pixels have been copied to the caller's memory.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> held(image, libraw_dcraw_clear_mem);
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
        return Error(kVXErrorDomain, kErrorUnsupported, "The developed picture has an unexpected layout.");
    Bitmap bitmap;
    bitmap.width = image->width;
    bitmap.height = image->height;
    bitmap.bitsPerComponent = 8;
    bitmap.bitsPerPixel = 8 * std::size_t(image->colors);
    bitmap.bytesPerRow = bitmap.width * std::size_t(image->colors);
    bitmap.colorModel = image->colors == 1 ? Bitmap::ColorModel::Gray : Bitmap::ColorModel::RGB;
    // Has to come before the copy, which would otherwise read beyond the library's buffer.
    if (bitmap.byteCount() > image->data_size) return Error(kVXErrorDomain, kErrorCorruptData, "The picture is short.");
    bitmap.data = allocate(bitmap.byteCount());
    if (!bitmap.data) return Error(kVXErrorDomain, kErrorTooLarge, "No memory for the picture.");
    std::memcpy(bitmap.data.get(), image->data, bitmap.byteCount());
    return bitmap;
}

}  // namespace

Result<Bitmap> ReducedDecoder::raw(const std::string& path, const std::uint8_t* data, std::size_t size,
                                   std::size_t minimumSide, const Allocator& allocate) {
    int opened = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_data_t, RawCloser> raw(RawDataGuard::open(path, data, data ? size : 0, &opened));
    // Tested before the null handle, so that a lack of memory is not reported as an unsupported
    // file.
    if (opened == LIBRAW_UNSUFFICIENT_MEMORY)
        return Error(kVXErrorDomain, kErrorTooLarge, "No memory for the camera RAW decoder.");
    if (!raw) return Error(kVXErrorDomain, kErrorUnsupported, "The camera RAW decoder cannot read the file.");
    // A file that does not hold its picture data shows no preview, the camera's own neither.
    if (auto missing = RawDataGuard::missingPictureData(raw.get())) {
        VX_LOG_ERROR("The camera RAW file's picture data are cut short: %s", missing->c_str());
        return Error(kVXErrorDomain, kErrorCorruptData, kRawDataCutShortText);
    }
    // The camera's own preview, when it is a JPEG large enough to stand in.
    if (libraw_unpack_thumb(raw.get()) == LIBRAW_SUCCESS && raw->thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG &&
        raw->thumbnail.thumb && raw->thumbnail.tlength > 0 &&
        std::size_t(std::max(raw->thumbnail.twidth, raw->thumbnail.theight)) >= minimumSide) {
        // The path is left empty because the bytes are given; they belong to the handle, which
        // stays open during the call. For a minimum of 1024, a 1620 x 1080 preview qualifies and
        // is decoded at full size, as half would be 810.
        auto preview = jpeg({}, reinterpret_cast<const std::uint8_t*>(raw->thumbnail.thumb),
                            raw->thumbnail.tlength, minimumSide, allocate);
        // A preview that fails to decode is only logged: the sensor data may still give a picture.
        if (preview.ok()) return preview;
        VX_LOG_WARNING("The camera's preview cannot be decoded: %s", preview.error().localizedDescription().c_str());
    }
    return halfSizeDevelopment(raw.get(), allocate);
}

}  // namespace vx
