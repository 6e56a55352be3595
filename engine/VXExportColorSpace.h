#pragma once
// The colour space a photo is written in. The numbers are stored in image
// archives ("_colorSpaceType") and must not change; a number without a name
// read from an archive is kept and written in the working space.

#include <cstdint>

enum class VXExportColorSpace : std::int32_t {
    Working = 0,
    SRGB = 1,
    AdobeRGB = 2,
    ProPhoto = 3,
};
