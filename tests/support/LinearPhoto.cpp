// loadLinearPhoto (DngWriter.h), apart from the writer: the image library it
// reads with stays out of executables that only write DNGs.
#include "support/DngWriter.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>

namespace vx::test {

namespace {

// Inverse sRGB curve for values scaled to 0..1: 0.5 becomes about 0.214. Negative input takes the
// linear branch, so pow gets no negative base.
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

}  // namespace

// The sRGB curve is undone whatever colour space the file declares, so a file that is already
// linear would come out too dark.
vx::Result<LinearImage> loadLinearPhoto(const std::string& path) {
    constexpr const char* kDomain = "DngWriter";
    auto input = OIIO::ImageInput::open(path);
    if (!input) return vx::Error(kDomain, vx::kErrorReadFailed, "cannot open " + path);
    const OIIO::ImageSpec& spec = input->spec();
    const int channels = spec.nchannels;
    std::vector<float> all(static_cast<std::size_t>(spec.width) * spec.height * channels);
    // Asking for FLOAT makes the library scale integer samples to 0..1, the range srgbToLinear
    // expects.
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, all.data()))
        return vx::Error(kDomain, vx::kErrorReadFailed, "cannot read " + path);
    LinearImage image{spec.width, spec.height,
                      std::vector<float>(static_cast<std::size_t>(spec.width) * spec.height * 3)};
    for (std::size_t i = 0, n = static_cast<std::size_t>(spec.width) * spec.height; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            image.rgb[i * 3 + c] = static_cast<float>(srgbToLinear(all[i * channels + std::min(c, channels - 1)]));
    return image;
}

}  // namespace vx::test
