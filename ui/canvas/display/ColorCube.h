#pragma once
// The lattice that maps working-space colours to display colours: size³
// entries of four bytes (red, green, blue, 255), red varying fastest, then
// green, then blue. Built once per display profile through LittleCMS with
// perceptual intent; the GPU looks it up as a 3-D texture with linear
// filtering, and sample() gives the same lookup on the CPU.

#include "platform/Error.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::ui {

class ColorCube {
public:
    static constexpr int kSize = 128;

    // Entry (r, g, b) = (r·255/(size−1), g·255/(size−1), b·255/(size−1), 255), integer divisions.
    static std::vector<std::uint8_t> identityLattice(int size);

    // The identity lattice converted in place from the working profile to the
    // display profile. An error when LittleCMS cannot open either profile or
    // cannot make the conversion; LittleCMS's own complaints are not logged.
    static Result<std::shared_ptr<const ColorCube>> create(const Bytes& workingProfile, const Bytes& displayProfile,
                                                           int size = kSize);
    // A cube over ready lattice bytes (size³ × 4).
    ColorCube(std::vector<std::uint8_t> lattice, int size);

    int size() const { return size_; }
    const std::uint8_t* data() const { return lattice_.data(); }
    const std::uint8_t* entry(int r, int g, int b) const {
        return lattice_.data() + 4 * ((std::size_t(b) * size_ + g) * size_ + r);
    }

    // The colour a linearly filtered, edge-clamped 3-D texture lookup at
    // (r, g, b)/255 gives (texel centres at c·size − 0.5), rounded to bytes.
    void sample(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t out[4]) const;

private:
    // For each byte value: the two neighbouring lattice offsets along an axis
    // (already multiplied by that axis's stride) and the weight of the upper one.
    struct Tap {
        std::uint32_t lo, hi;
        float weight;
    };
    std::vector<std::uint8_t> lattice_;
    int size_;
    Tap red_[256], green_[256], blue_[256];
};

}  // namespace vx::ui
