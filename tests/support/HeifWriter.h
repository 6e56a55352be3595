#pragma once
// HEIC photographs written for the tests with libheif's own encoder: 8 or 10
// bits, losslessly (so a decoded value can be held against the one written),
// with an embedded ICC profile and an XMP item when given, the way phones
// store Display P3.
// Also the Display P3 profile itself, made with LittleCMS.

#include <lcms2.h>
#include <libheif/heif.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A profile's bytes; the profile is closed.
inline std::vector<unsigned char> profileBytes(cmsHPROFILE profile) {
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(profile, nullptr, &length);
    std::vector<unsigned char> bytes(length);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsCloseProfile(profile);
    return bytes;
}

// Display P3: the P3 primaries, D65 white and the sRGB tone curve.
inline std::vector<unsigned char> displayP3Profile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Display P3");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return profileBytes(profile);
}

// Samples 0..(2^bits - 1), RGB interleaved, rows top-down. Empty on success,
// else libheif's message.
inline std::string writeHEIC(const std::string& path, int width, int height, int bits,
                             const std::vector<std::uint16_t>& rgb, const std::vector<unsigned char>& icc = {},
                             const std::string& xmp = {}) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    std::string failure;
    auto check = [&](heif_error e) {
        if (e.code != heif_error_Ok && failure.empty()) failure = e.message ? e.message : "libheif failed";
        return failure.empty();
    };
    if (check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder)) &&
        check(heif_image_create(width, height, heif_colorspace_RGB,
                                bits > 8 ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image)) &&
        check(heif_image_add_plane(image, heif_channel_interleaved, width, height, bits))) {
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * 3; ++i) {
                const std::uint16_t v = rgb[std::size_t(y) * std::size_t(width) * 3 + std::size_t(i)];
                if (bits > 8) {
                    plane[std::size_t(y) * stride + std::size_t(i) * 2] = std::uint8_t(v & 0xFF);
                    plane[std::size_t(y) * stride + std::size_t(i) * 2 + 1] = std::uint8_t(v >> 8);
                } else {
                    plane[std::size_t(y) * stride + std::size_t(i)] = std::uint8_t(v);
                }
            }
        if (!icc.empty()) check(heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size()));
        heif_encoder_set_lossless(encoder, 1);
        heif_encoder_set_parameter_string(encoder, "chroma", "444");
        heif_encoding_options* options = heif_encoding_options_alloc();
        heif_image_handle* handle = nullptr;
        if (failure.empty()) check(heif_context_encode_image(context, image, encoder, options, &handle));
        if (failure.empty() && !xmp.empty())
            check(heif_context_add_XMP_metadata(context, handle, xmp.data(), int(xmp.size())));
        if (handle) heif_image_handle_release(handle);
        heif_encoding_options_free(options);
        if (failure.empty()) check(heif_context_write_to_file(context, path.c_str()));
    }
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return failure;
}

}  // namespace fixtures
