#pragma once
// Four shooting values of a photograph; 0 means unknown.

struct ExifData {
    float iso_speed = 0;
    float shutter = 0;
    float FNumber = 0;
    float focal_len = 0;
};

static_assert(sizeof(ExifData) == 16);
