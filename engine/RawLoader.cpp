/*
 * Turns a camera RAW file, or its bytes in memory, into rows of four floats per pixel through
 * LibRaw, and does the matrix, white and crop arithmetic on the metadata that comes with it. A
 * handle from one of the load functions needs applyDecoderSettings before extractData, because
 * processing reads those parameters and the pixel copy accepts only 16-bit output. The handle
 * stays allocated through success and failure alike until Close releases it. The remaining
 * functions take plain numbers and arrays, so they need no handle.
 */
#include "engine/RawLoader.h"

#include "platform/Log.h"
#include "platform/Parallel.h"
#include "platform/RawDataGuard.h"

#include <libraw/libraw.h>

#include <cmath>
#include <cstring>

// Each row sums to about 1, so equal red, green and blue stay equal after the conversion.
const double prophoto_rgb[3][3] = {
    {0.529317, 0.330092, 0.140588},
    {0.098368, 0.873465, 0.028169},
    {0.016879, 0.117663, 0.865457},
};

namespace {

libraw_data_t* openedOrNull(libraw_data_t* raw, int result, const char* what) {
    if (raw) return raw;
    VX_LOG_INFO("The RAW decoder cannot open %s: %s", what, libraw_strerror(result));
    return nullptr;
}

// Recycling frees the decoder's buffers but not the handle, which its owner must still close. The
// constant false lets a caller log, clean up and return in one statement.
bool failed(libraw_data_t* raw, const char* step, int result) {
    VX_LOG_ERROR("Camera RAW decoding failed in %s: %s", step, libraw_strerror(result));
    libraw_recycle(raw);
    return false;
}

}  // namespace

void RawLoader::Close::operator()(libraw_data_t* raw) const { libraw_close(raw); }

libraw_data_t* RawLoader::loadDataFromPath(const std::string& path) {
    int result = LIBRAW_SUCCESS;
    libraw_data_t* raw = vx::RawDataGuard::open(path, nullptr, 0, &result);
    return openedOrNull(raw, result, path.c_str());
}

libraw_data_t* RawLoader::loadDataFromData(const vx::Bytes& bytes) { return loadDataFromData(bytes.data(), bytes.size()); }

libraw_data_t* RawLoader::loadDataFromData(const std::uint8_t* bytes, std::size_t size) {
    // Null or empty input is reported as an I/O error without reaching the decoder.
    if (!bytes || !size) return openedOrNull(nullptr, LIBRAW_IO_ERROR, "the image data");
    int result = LIBRAW_SUCCESS;
    libraw_data_t* raw = vx::RawDataGuard::open({}, bytes, size, &result);
    return openedOrNull(raw, result, "the image data");
}

namespace {
// Read by extractData without a lock, so it has to be set before decoding starts on another
// thread. Null selects VXImage's own allocation.
RawLoader::PixelAllocator g_pixelAllocator = nullptr;
}

void RawLoader::setPixelAllocator(PixelAllocator allocator) { g_pixelAllocator = allocator; }

// Asks for linear 16-bit samples in the camera's own colour space: both gamma values of 1 leave
// the tone curve straight, and output colour 0 skips the conversion, which leaves colour to the
// matrices below.
void RawLoader::applyDecoderSettings(libraw_data_t* raw) {
    raw->params.output_bps = 16;
    raw->params.highlight = 1;
    raw->params.output_color = 0;
    raw->params.gamm[0] = 1.0;
    raw->params.gamm[1] = 1.0;
}

// Writes the size and pixels only on success; every failure recycles the handle and returns false.
// The reason is filled only for data that is cut short, so a caller can't expect one with every
// false.
bool RawLoader::extractData(libraw_data_t* raw, std::size_t* width, std::size_t* height, VXImage::Pixels* data,
                            vx::Error* reason) {
    // Non-fatal results of the decoder's steps (warnings) are accepted; its
    // data errors are not (RawDataGuard).
    switch (vx::RawDataGuard::unpack(raw)) {
    case vx::RawDataGuard::Unpacked::Done: break;
    case vx::RawDataGuard::Unpacked::CutShort:
        if (reason) *reason = vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, vx::kRawDataCutShortText);
        libraw_recycle(raw);
        return false;
    case vx::RawDataGuard::Unpacked::Failed: libraw_recycle(raw); return false;
    }
    int result = libraw_dcraw_process(raw);
    if (LIBRAW_FATAL_ERROR(result)) return failed(raw, "processing", result);
    // A white level at the black level leaves no range to scale: the decoder
    // still produces numbers, but they mean nothing.
    if (raw->color.maximum == 0) {
        VX_LOG_ERROR("Camera RAW decoding failed: the file gives a saturation level of 0");
        libraw_recycle(raw);
        return false;
    }

    int error = 0;
    libraw_processed_image_t* image = libraw_dcraw_make_mem_image(raw, &error);
    if (LIBRAW_FATAL_ERROR(error) || !image) {
        if (image) libraw_dcraw_clear_mem(image);
        // A null image can come with an error of 0, which would otherwise be logged as success.
        return failed(raw, "making the memory image", error ? error : LIBRAW_UNSPECIFIED_ERROR);
    }
    const std::size_t w = image->width, h = image->height, colors = image->colors;
    // Two channels are refused because the copy below reads either one sample or three. The size
    // check keeps that copy inside the decoder's buffer.
    const bool usable = image->type == LIBRAW_IMAGE_BITMAP && image->bits == 16 && (colors == 1 || colors >= 3) &&
                        std::size_t(image->data_size) >= w * h * colors * 2;
    VXImage::Pixels pixels = !usable           ? nullptr
                             : g_pixelAllocator ? g_pixelAllocator(w, h)
                                                : VXImage::allocatePixels(w, h);
    if (!pixels) {
        libraw_dcraw_clear_mem(image);
        VX_LOG_ERROR(usable ? "Camera RAW decoding failed: no memory for %zu x %zu pixels"
                            : "Camera RAW decoding failed: the decoder gave an unexpected %zu x %zu image",
                     w, h);
        libraw_recycle(raw);
        return false;
    }

    const auto* samples = reinterpret_cast<const std::uint16_t*>(image->data);
    float* out = pixels.get();
    // About 1 / 65535, so a full sample of 65535 becomes 1.0.
    constexpr float kScale = 1.5259022e-05f;
    // Rows share no output, so they can be filled in parallel. A fourth channel is stepped over
    // but not copied.
    vx::parallelRows(h, [&](std::size_t y) {
        const std::uint16_t* in = samples + y * w * colors;
        float* row = out + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, in += colors, row += 4) {
            row[0] = 1.0f;
            if (colors == 1) {
                row[1] = row[2] = row[3] = float(in[0]) * kScale;
            } else {
                row[1] = float(in[0]) * kScale;
                row[2] = float(in[1]) * kScale;
                row[3] = float(in[2]) * kScale;
            }
        }
    });
    // The samples point into this image, so it can be freed only after the last row is copied.
    libraw_dcraw_clear_mem(image);
    *width = w;
    *height = h;
    *data = std::move(pixels);
    return true;
}

// Doubles the level until another doubling would reach 65536: 4095 becomes 65520, and 4096 stops
// at 32768. Zero has no answer and would otherwise loop forever.
std::optional<std::int32_t> RawLoader::rgbMaxForMaximum(unsigned maximum) {
    if (maximum == 0) return std::nullopt;
    std::uint64_t value = maximum;
    while (value * 2 < 65536) value *= 2;
    // Decoders report at most 16-bit levels; anything above is kept, clipped to the field.
    return std::int32_t(std::min<std::uint64_t>(value, INT32_MAX));
}

// Each two-bit field of the filters picks a letter of cdesc, and the flip decides the order in
// which the four fields are read. With low byte 0x94 and "RGBG", flip 0 gives RGGB, flip 3 BGGR
// and flip 6 GRBG. An unknown flip keeps the unrotated order. The pattern gets no terminating
// zero.
void RawLoader::fillCFAPattern(std::uint32_t filters, const char cdesc[5], int flip, char pattern[4]) {
    static constexpr int kOrders[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
    const int* order = kOrders[0];
    switch (flip) {
    case 0: break;
    case 3: order = kOrders[1]; break;
    case 5: order = kOrders[2]; break;
    case 6: order = kOrders[3]; break;
    default: VX_LOG_DEBUG("Unknown flip: %u", unsigned(flip)); break;
    }
    for (int k = 0; k < 4; ++k) pattern[k] = cdesc[(filters >> (2 * order[k])) & 3];
    VX_LOG_DEBUG("%c%c%c%c", pattern[0], pattern[1], pattern[2], pattern[3]);
}

// Inverts the first three columns of rgb_cam by way of the normal equations: with m its transpose,
// the left half of work holds mᵀm and the right half the identity, which elimination turns into
// the inverse. A diagonal of 2 gives 4, then 0.25, and finally 0.5.
bool RawLoader::invertCameraMatrix(const float rgb_cam[3][4], double cam_rgb[4][3]) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = rgb_cam[j][i];
    double work[3][6] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) work[i][j] += m[k][i] * m[k][j];
        work[i][i + 3] = 1.0;
    }
    bool invertible = true;
    for (int i = 0; i < 3 && invertible; ++i) {
        const double pivot = work[i][i];
        // No rows are swapped: mᵀm is symmetric and has positive pivots whenever the matrix is
        // invertible.
        if (pivot == 0.0 || !std::isfinite(pivot)) {
            invertible = false;
            break;
        }
        for (int j = 0; j < 6; ++j) work[i][j] /= pivot;
        for (int k = 0; k < 3; ++k) {
            if (k == i) continue;
            const double factor = work[k][i];
            for (int j = 0; j < 6; ++j) work[k][j] -= work[i][j] * factor;
        }
    }
    std::memset(cam_rgb, 0, sizeof(double) * 12);
    // The caller still gets a usable identity matrix along with false. The fourth row stays zero
    // in both outcomes.
    if (!invertible) {
        for (int i = 0; i < 3; ++i) cam_rgb[i][i] = 1.0;
        return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += work[j][k + 3] * m[i][k];
            cam_rgb[i][j] = sum;
        }
    return true;
}

void RawLoader::prophotoFromCamera(const float rgb_cam[3][4], double out[4][3]) {
    std::memset(out, 0, sizeof(double) * 12);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Summing in float rounds at every step, so a double here would change the low digits
            // of the result.
            float sum = 0;
            for (int k = 0; k < 3; ++k) sum += prophoto_rgb[i][k] * rgb_cam[k][j];
            out[i][j] = sum;
        }
}

// Zero multipliers are replaced by 1 in the caller's own array, which avoids a division by zero
// and stays visible after the call. When cam_mul equals pre_mul, the white is simply the row sums
// of rgb_cam.
std::array<double, 3> RawLoader::asShotWhite(const float rgb_cam[3][4], const float pre_mul[4], float cam_mul[4]) {
    for (int c = 0; c < 4; ++c)
        if (cam_mul[c] == 0) cam_mul[c] = 1.0f;
    std::array<double, 3> white{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) white[std::size_t(i)] += double(rgb_cam[i][k] * pre_mul[k] / cam_mul[k]);
    return white;
}

std::optional<std::array<unsigned, 4>> RawLoader::cropBox(vx::Size overriden, unsigned width, unsigned height) {
    // The negated comparisons also reject NaN, which a plain "less than 1" would let through.
    const double w = overriden.width, h = overriden.height;
    // Sizes come from file metadata: anything that is not a real size that
    // fits gives no crop box (and the load fails) rather than a wrapped number.
    if (!(w >= 1) || !(h >= 1) || w > width || h > height) return std::nullopt;
    // Left, top, width and height of a centred box, fractions dropped: 5984 x 3992 within 6000 x
    // 4000 gives 8, 4, 5984, 3992.
    return std::array<unsigned, 4>{unsigned((width - w) * 0.5), unsigned((height - h) * 0.5), unsigned(w),
                                   unsigned(h)};
}
