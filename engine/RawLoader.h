#pragma once
// A thin wrapper over the camera RAW decoder's C interface, and the pieces of
// the camera record that are computed from its fields.
//
// A handle comes from loadDataFromPath or loadDataFromData, is used once by
// one thread, and is ended by the caller with libraw_close (RawLoader::Handle
// does that). Only the RAW sources of the engine include this header: the
// decoder's C header brings global typedefs of its own.

#include "engine/VXImage.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

#include <libraw/libraw_types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Linear sRGB to linear ProPhoto RGB.
extern const double prophoto_rgb[3][3];

class RawLoader {
public:
    struct Close {
        void operator()(libraw_data_t* raw) const;
    };
    using Handle = std::unique_ptr<libraw_data_t, Close>;

    // An opened handle, or null when the decoder cannot open the file (logged).
    // It decodes only the picture data the file holds (vx::RawDataGuard).
    static libraw_data_t* loadDataFromPath(const std::string& path);
    // As above over bytes in memory; the bytes must outlive the handle.
    static libraw_data_t* loadDataFromData(const vx::Bytes& bytes);
    static libraw_data_t* loadDataFromData(const std::uint8_t* bytes, std::size_t size);
    // Unpacks, processes and converts the decoded image to float ARGB pixels.
    // On failure (logged) the decoder's buffers are released and the caller
    // still closes the handle; a file whose picture data are cut short (data
    // the file does not hold, a data error, a read past its end) sets `reason`
    // to the user's words for it, other failures leave it as it was.
    static bool extractData(libraw_data_t* raw, std::size_t* width, std::size_t* height, VXImage::Pixels* data,
                            vx::Error* reason = nullptr);
    // Where extractData takes its float buffer from: VXImage::allocatePixels
    // unless set (the decoder process puts the pixels in shared memory).
    using PixelAllocator = VXImage::Pixels (*)(std::size_t width, std::size_t height);
    static void setPixelAllocator(PixelAllocator allocator);

    // The decoder settings the engine decodes with: 16-bit linear output in
    // the camera's own colour space with unclipped highlights.
    static void applyDecoderSettings(libraw_data_t* raw);

    // The saturation value doubled while twice it stays below 65536; none for
    // a maximum of 0, which no amount of doubling brings into range.
    static std::optional<std::int32_t> rgbMaxForMaximum(unsigned maximum);

    // The letters of the 2 × 2 colour-filter cell in the orientation of the
    // decoded image; writes them (and a line for an unknown flip) to the log at debug level.
    static void fillCFAPattern(std::uint32_t filters, const char cdesc[5], int flip, char pattern[4]);

    // The inverse of the decoder's camera-to-sRGB matrix, as M·(MᵀM)⁻¹ with M
    // its transpose; row 3 zero. False, with the identity stored, when the
    // matrix has no inverse.
    static bool invertCameraMatrix(const float rgb_cam[3][4], double cam_rgb[4][3]);
    // Camera to linear ProPhoto: prophoto_rgb · rgb_cam, accumulated in single precision; row 3 zero.
    static void prophotoFromCamera(const float rgb_cam[3][4], double out[4][3]);
    // The camera's as-shot white in linear sRGB. Zero entries of cam_mul
    // (colours the camera gave no multiplier for) are set to 1 first.
    static std::array<double, 3> asShotWhite(const float rgb_cam[3][4], const float pre_mul[4], float cam_mul[4]);

    // The centred crop (left, top, width, height) for an overridden size
    // within the decoder's visible width × height; none when it does not fit.
    static std::optional<std::array<unsigned, 4>> cropBox(vx::Size overriden, unsigned width, unsigned height);
};
