#pragma once
// The 21 blend modes by which a layer lies over the image below it: their
// names (also the localization keys of the menus), the seven that menus
// offer, and the per-pixel arithmetic.
//
// Notation: a is a channel of the image below (the base), b the same channel
// of the layer (the blend). Results are not clamped here; the final effect
// clamps after mixing. Where a formula would leave its domain (the square
// root of a negative base) the input is clamped first, so no finite input
// gives NaN.

#include <cstdint>

inline constexpr int kVXBlendModeCount = 21;

// The name of a mode number; null outside 0 to 20.
const char* ZR_BlendName(std::int32_t mode);

// Every menu of blend modes offers these, in this order, tagged with the number.
inline constexpr int kVXMenuBlendModeCount = 7;
extern const std::int32_t Quorral_Blend_Modes[kVXMenuBlendModeCount];

// One channel of modes 1 to 5 and 8 to 20 (modes 6 and 7 mix channels).
float ZR_BlendChannel(std::int32_t mode, float a, float b);

// Red, green and blue of out from the base and blend pixels (ARGB, four
// floats each) for modes 1 to 20; out may be either input. Alpha is not written.
void ZR_BlendPixel(std::int32_t mode, const float* base, const float* blend, float* out);
