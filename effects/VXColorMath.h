#pragma once
// Colour arithmetic shared by the effects, in single precision. Pixels are
// four floats: alpha, red, green, blue.
//
// Luma is 0.299 R + 0.587 G + 0.114 B everywhere. Two sets of YCbCr constants
// are in use and each effect names the one it takes: the rounded BT.601 set
// (YCbCr601) and the JFIF set (YCbCrJFIF); both rebuild with 1.402 and 1.772.

namespace vx::color {

inline float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }
inline float luma(const float* argb) { return luma(argb[1], argb[2], argb[3]); }

// Limits to 0…1; NaN becomes 0, so a clamped value is always a number.
inline float clamp01(float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; }

struct YCbCr {
    float y, cb, cr;
};

// 0.169, 0.331, 0.419, 0.081 with 0.344 and 0.714.
struct YCbCr601 {
    static YCbCr fromRGB(float r, float g, float b) {
        return {luma(r, g, b), -0.169f * r - 0.331f * g + 0.5f * b, 0.5f * r - 0.419f * g - 0.081f * b};
    }
    static void toRGB(const YCbCr& c, float& r, float& g, float& b) {
        r = c.y + 1.402f * c.cr;
        g = c.y - 0.344f * c.cb - 0.714f * c.cr;
        b = c.y + 1.772f * c.cb;
    }
};

// 0.1687, 0.3313, 0.4187, 0.0813 with 0.34414 and 0.71414.
struct YCbCrJFIF {
    static YCbCr fromRGB(float r, float g, float b) {
        return {luma(r, g, b), -0.1687f * r - 0.3313f * g + 0.5f * b, 0.5f * r - 0.4187f * g - 0.0813f * b};
    }
    static void toRGB(const YCbCr& c, float& r, float& g, float& b) {
        r = c.y + 1.402f * c.cr;
        g = c.y - 0.34414f * c.cb - 0.71414f * c.cr;
        b = c.y + 1.772f * c.cb;
    }
};

// The luma of one pixel with the chroma of another, in the rounded BT.601 set;
// alpha is left to the caller, nothing is clamped.
inline void lumaWithChroma601(const float* lumaFrom, const float* chromaFrom, float* out) {
    YCbCr c = YCbCr601::fromRGB(chromaFrom[1], chromaFrom[2], chromaFrom[3]);
    c.y = luma(lumaFrom);
    YCbCr601::toRGB(c, out[1], out[2], out[3]);
}

}  // namespace vx::color
