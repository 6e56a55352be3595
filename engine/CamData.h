#pragma once
// The camera description of a camera RAW photograph, passed by value between
// the image, layers and effects. Its bytes are also stored in image archives,
// so the layout is fixed and every padding byte is an explicit member: the
// "is this RAW" test compares whole records byte for byte.

#include <cstddef>
#include <cstdint>

struct CamData {
    float default_temperature;
    float default_green;
    std::int32_t rgbMax;
    std::int32_t colors;
    float pre_mul[4];
    double cam_rgb[4][3];
    double rgb_cam[4][3];
    double cam_xyz[4][3];
    char CFAPattern[4];
    std::uint32_t filters;
    char cdesc[5];
    std::uint8_t padding0;
    std::uint16_t raw_height, raw_width, height, width, top_margin, left_margin, iheight, iwidth;
    std::uint8_t padding1[2];
    std::uint32_t raw_pitch;
    std::int32_t flip;
    // A slot for code that wants to point at sensor data; always null in an image.
    std::uint64_t raw_image;
};

static_assert(sizeof(CamData) == 368);
static_assert(offsetof(CamData, default_green) == 4);
static_assert(offsetof(CamData, rgbMax) == 8);
static_assert(offsetof(CamData, colors) == 12);
static_assert(offsetof(CamData, pre_mul) == 16);
static_assert(offsetof(CamData, cam_rgb) == 32);
static_assert(offsetof(CamData, rgb_cam) == 128);
static_assert(offsetof(CamData, cam_xyz) == 224);
static_assert(offsetof(CamData, CFAPattern) == 320);
static_assert(offsetof(CamData, filters) == 324);
static_assert(offsetof(CamData, cdesc) == 328);
static_assert(offsetof(CamData, padding0) == 333);
static_assert(offsetof(CamData, raw_height) == 334);
static_assert(offsetof(CamData, iwidth) == 348);
static_assert(offsetof(CamData, padding1) == 350);
static_assert(offsetof(CamData, raw_pitch) == 352);
static_assert(offsetof(CamData, flip) == 356);
static_assert(offsetof(CamData, raw_image) == 360);

// Every byte zero, then the daylight-neutral fields set: the value of every
// image that the RAW path did not decode.
CamData VXNeutralCamData();

// True when the record differs from the neutral one in any byte, padding included.
bool VXIsRawCamData(const CamData& camData);
