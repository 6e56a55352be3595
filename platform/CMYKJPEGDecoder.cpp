/*
 * Decodes a CMYK or YCCK JPEG held in memory into 16-bit RGB, one scanline at a time. decode()
 * reads the header and the embedded profile, lets inkTransform() choose between a LittleCMS
 * transform and the plain formula, then allocates the pixels and converts each row as it arrives.
 * The reading calls run inside guarded(), which turns libjpeg's error jump into a false result;
 * warnings only set a flag in the same ErrorManager, which decode() checks at the end.
 */
#include "platform/CMYKJPEGDecoder.h"

#include "platform/ColorTransform.h"
#include "platform/Log.h"

#include <jerror.h>
#include <jpeglib.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <optional>
#include <string>
#include <vector>

namespace vx {

namespace {

// libjpeg ends the process on an error unless its handler jumps back to us.
struct ErrorManager {
    // Must stay the first member: the handlers cast libjpeg's pointer to it back to the whole
    // ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorManager*>(c->err);
    (*c->err->format_message)(c, e->message);
    // Lands in the setjmp of the guarded() call in progress, so a libjpeg call that can fail must
    // not be made outside one. The message is formatted first because damaged() reads it after the
    // jump.
    std::longjmp(e->jump, 1);
}

// Warnings of corrupt data (a truncated file, a broken stream) count as
// damage; junk between markers, which many cameras write, does not.
void onMessage(j_common_ptr c, int level) {
    auto* e = reinterpret_cast<ErrorManager*>(c->err);
    // Level -1 is a libjpeg warning; 0 and above are trace messages. Only the first warning is
    // recorded, so its text names the earliest damage.
    if (level != -1 || c->err->msg_code == JWRN_EXTRANEOUS_DATA || e->damaged) return;
    e->damaged = true;
    (*c->err->format_message)(c, e->message);
}

// Destroys the decompressor on each way out of decode(), but only once jpeg_create_decompress has
// returned. info.err points into `error`, so the object must stay where it was made.
struct Decompression {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    bool created = false;
    ~Decompression() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// Runs libjpeg calls; false when libjpeg reported an error. The calls keep
// nothing on the stack that a jump out of them would have to destroy.
template <class Calls>
bool guarded(Decompression& d, Calls&& calls) {
    // Zero on the direct call; onError's jump comes back here with 1.
    if (setjmp(d.error.jump)) return false;
    calls();
    return true;
}

Error damaged(const Decompression& d) {
    return Error(kVXErrorDomain, kErrorCorruptData,
                 std::string("The image data is damaged or incomplete: ") + d.error.message);
}

// The largest product, 255 · 255 · 65535 = 4,261,413,375, plus the rounding half of 32,512 still
// fits 32 unsigned bits. Paper of 128 under a keyPaper of 255 gives 32,896.
std::uint16_t scaled(unsigned paper, unsigned keyPaper) {
    // (paper / 255) · (keyPaper / 255) in 16 bits, rounded.
    return std::uint16_t((paper * keyPaper * 65535u + 255u * 255u / 2) / (255u * 255u));
}

}  // namespace

std::array<std::uint16_t, 3> CMYKJPEGDecoder::plainInkToRGB(std::uint8_t c, std::uint8_t m, std::uint8_t y,
                                                             std::uint8_t k) {
    // Each ink becomes the share of paper it leaves bare, and black scales all three channels.
    // Full cyan alone (255, 0, 0, 0) gives 0, 65535, 65535; k = 255 gives 0 everywhere.
    const unsigned paper = 255u - k;
    return {scaled(255u - c, paper), scaled(255u - m, paper), scaled(255u - y, paper)};
}

std::optional<ColorTransform> CMYKJPEGDecoder::inkTransform(std::shared_ptr<const Bytes> profile, SampleType inkType,
                                                            Bitmap& bitmap) {
    std::optional<ColorTransform> transform;
    if (profile) {
        auto space = ColorSpace::withICCProfile(std::move(profile));
        if (space && space->model() == ColorSpace::Model::CMYK) {
            auto target = ColorSpace::adobeRGB1998();
            auto made =
                ColorTransform::create(*space, {4, 0, false, inkType}, *target, {3, 0, false, SampleType::UInt16});
            if (made) {
                transform = std::move(*made);
                // Set only once the transform exists, so plainly converted pixels are never
                // labelled Adobe RGB.
                bitmap.colorSpace = std::move(target);
            } else {
                VX_LOG_WARNING("The embedded CMYK profile cannot be used (%s); converting the inks plainly",
                               made.error().localizedDescription().c_str());
            }
        } else {
            VX_LOG_WARNING("The embedded colour profile is not a CMYK profile; converting the inks plainly");
        }
    }
    // `bitmap` has to come in without a colour space: one already set would be kept here.
    if (!bitmap.colorSpace) bitmap.colorSpace = ColorSpace::sRGB();
    return transform;
}

Result<Bitmap> CMYKJPEGDecoder::decode(const std::uint8_t* data, std::size_t size, const Allocator& allocate) {
    if (!data || size == 0) return Error(kVXErrorDomain, kErrorUnsupported, "There are no bytes to decode.");
    Decompression d;
    d.info.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = onError;
    d.error.pub.emit_message = onMessage;
    bool adobe = false;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const bool headerRead = guarded(d, [&] {
        jpeg_create_decompress(&d.info);
        d.created = true;
        jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
        // ICC profiles sit in APP2 markers, which libjpeg skips unless told before
        // jpeg_read_header to save them; 0xFFFF keeps them at full length.
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&d.info, TRUE);
        adobe = d.info.saw_Adobe_marker;
        if (!jpeg_read_icc_profile(&d.info, &icc, &iccLength)) icc = nullptr;
    });
    std::shared_ptr<const Bytes> profile;
    // The buffer comes from malloc inside libjpeg, hence free(). It is released before the header
    // result is looked at, so no return below leaves it allocated.
    if (icc) {
        profile = std::make_shared<const Bytes>(icc, icc + iccLength);
        std::free(icc);
    }
    if (!headerRead) return damaged(d);
    if (d.info.jpeg_color_space != JCS_CMYK && d.info.jpeg_color_space != JCS_YCCK)
        return Error(kVXErrorDomain, kErrorUnsupported, "The JPEG is not in CMYK.");

    Bitmap bitmap;
    bitmap.width = d.info.image_width;
    bitmap.height = d.info.image_height;
    bitmap.bitsPerComponent = 16;
    bitmap.bitsPerPixel = 48;
    // Three samples of two bytes with no padding: a row of 100 pixels takes 600 bytes.
    bitmap.bytesPerRow = bitmap.width * 6;
    bitmap.colorModel = Bitmap::ColorModel::RGB;
    if (bitmap.width == 0 || bitmap.height == 0) return Error(kVXErrorDomain, kErrorCorruptData, "The image has no pixels.");

    const std::optional<ColorTransform> transform = inkTransform(std::move(profile), SampleType::UInt8, bitmap);

    bitmap.data = allocate(bitmap.byteCount());
    if (!bitmap.data) return Error(kVXErrorDomain, kErrorTooLarge, "The image is too large to decode.");
    // Made outside the guarded call, because a jump out of it would skip the vector's destructor.
    std::vector<std::uint8_t> inks(bitmap.width * 4);
    std::uint8_t* row = inks.data();
    std::uint8_t* out = bitmap.data.get();
    const std::size_t width = bitmap.width, stride = bitmap.bytesPerRow;
    const ColorTransform* t = transform ? &*transform : nullptr;
    const bool decoded = guarded(d, [&] {
        // libjpeg turns YCCK into CMYK itself, so both stored forms arrive as four bytes a pixel.
        d.info.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&d.info);
        while (d.info.output_scanline < d.info.output_height) {
            // Taken before the read, which advances output_scanline.
            const JDIMENSION y = d.info.output_scanline;
            JSAMPROW rows[1] = {row};
            if (jpeg_read_scanlines(&d.info, rows, 1) != 1) break;
            // Inks from here on: 0 none, 255 full.
            if (adobe)
                for (std::size_t i = 0; i < width * 4; ++i) row[i] = std::uint8_t(255 - row[i]);
            auto* rgb = reinterpret_cast<std::uint16_t*>(out + std::size_t(y) * stride);
            if (t) {
                t->apply(row, rgb, width);
            } else {
                for (std::size_t x = 0; x < width; ++x) {
                    const auto p = plainInkToRGB(row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
                    rgb[x * 3] = p[0];
                    rgb[x * 3 + 1] = p[1];
                    rgb[x * 3 + 2] = p[2];
                }
            }
        }
        // Reports an error when rows are still missing, so a loop left early ends as damage and
        // not as a partly filled image.
        jpeg_finish_decompress(&d.info);
    });
    // A truncated file can run to the end with warnings alone, as libjpeg fills in what is
    // missing, so the flag counts even when no error jumped.
    if (!decoded || d.error.damaged) return damaged(d);
    return bitmap;
}

}  // namespace vx
