#pragma once
// The conversion between two matrix/curve RGB profiles (the working space and
// the export spaces are all such profiles) for whole pictures: the colour
// library evaluates a float transform's curves with a pow per sample, three
// quarters of a 24 MP export's bitmap time. Here each profile's curve (and the
// inverse of the target's) is tabulated once, 65536 steps over 0..1 with
// linear interpolation, around the profiles' combined matrix; inputs outside
// 0..1 and the darkest outputs are evaluated exactly. It follows the float
// transform to within a few millionths, a fifth of a 16-bit step.

#include "platform/ColorSpace.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace vx {

class MatrixShaperTransform {
public:
    // None when either profile is not a matrix/curve RGB profile; the caller
    // then uses a ColorTransform.
    static std::shared_ptr<const MatrixShaperTransform> create(const ColorSpace& from, const ColorSpace& to);
    ~MatrixShaperTransform();

    // ARGB float pixels (alpha first, not read); the colours written are
    // clamped to 0..1 and alpha is set to 0. in and out may be the same.
    void apply(const float* in, float* out, std::size_t pixels) const;

    static constexpr std::size_t kSteps = 65536;

private:
    MatrixShaperTransform() = default;
    float decode(int channel, float v) const;
    float encode(int channel, float x) const;

    std::array<std::vector<float>, 3> decodeTable_, encodeTable_;
    std::array<void*, 3> decodeCurves_{};  // the source's curves, for inputs outside 0..1
    // The inverses of the target's curves, for the darkest values: a pure
    // gamma curve's inverse is too steep there for a table.
    std::shared_ptr<void> encodeCurves_[3];
    std::array<float, 9> matrix_{};
    std::shared_ptr<void> profile_;  // owns decodeCurves_
};

}  // namespace vx
