// The quality floor of the main noise reduction: on a fixed photo with fixed
// noise, vx_denoise must raise the PSNR by at least the gain it had when the
// floor was set.

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernels/KernelTestImages.h"
#include "kernels/VXDenoise.h"

namespace {

// Gain in dB measured on the first run (20.87 dB to 29.31 dB, 8.44 dB); the test fails below it.
constexpr double kAstronautSigma25GainFloor = 8.4;

TEST(VXDenoiseQuality, AstronautWithSigma25GainsAtLeastTheFloor) {
    const std::string path = std::string(QUENARA_TESTDATA) + "/astronaut.png";
    auto input = OIIO::ImageInput::open(path);
    ASSERT_TRUE(input) << path;
    const int width = input->spec().width, height = input->spec().height;
    ASSERT_GE(input->spec().nchannels, 3);
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3);
    ASSERT_TRUE(input->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb.data()));

    // Gaussian noise of σ = 25 grey levels, rounded and clipped to 8 bits.
    std::mt19937 generator(20240613);
    std::normal_distribution<double> noise(0.0, 25.0);
    std::vector<float> clean(4 * rgb.size() / 3), noisy(clean.size());
    for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
        clean[4 * p] = noisy[4 * p] = 1.0f;
        for (int c = 0; c < 3; ++c) {
            const double level = std::round(rgb[3 * p + c] * 255.0);
            clean[4 * p + 1 + c] = static_cast<float>(level / 255.0);
            noisy[4 * p + 1 + c] =
                static_cast<float>(std::clamp(std::round(level + noise(generator)), 0.0, 255.0) / 255.0);
        }
    }
    std::vector<float> source = noisy, denoised(noisy.size(), 0.0f);
    vx_denoise(source.data(), noisy.data(), denoised.data(), width, height, 0.25f);

    const double before = kt::psnrOfColour(noisy, clean, false);
    const double after = kt::psnrOfColour(denoised, clean, false);
    RecordProperty("psnr_before_db", std::to_string(before));
    RecordProperty("psnr_after_db", std::to_string(after));
    std::printf("astronaut sigma 25: %.2f dB -> %.2f dB (gain %.2f dB)\n", before, after, after - before);
    EXPECT_GE(after - before, kAstronautSigma25GainFloor);
}

}  // namespace
