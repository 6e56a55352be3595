#pragma once
// Four floats processed as one vector. The release build runs at -O2, where the
// compiler only vectorises loops whose trip count it knows, so the image loops
// that must run at vector speed say so with this type instead of hoping.

#include <cstring>

namespace vx {

using Float4 = float __attribute__((vector_size(16)));

// Loads and stores of four floats at any float alignment.
inline Float4 loadFloat4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFloat4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 splatFloat4(float f) { return Float4{f, f, f, f}; }

}  // namespace vx
