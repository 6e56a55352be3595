// The quality floor of the colour-noise reduction: on a fixed photo whose chroma
// alone carries fixed noise, fpbd_denoise_color_only must raise the PSNR by at
// least the gain it had when the floor was set.

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernels/FpbdDenoise.h"
#include "kernels/KernelTestImages.h"

namespace {

// Gain in dB measured on the first run (18.40 dB to 29.33 dB, 10.93 dB); the test fails below it.
constexpr double kCoffeeChromaSigma25GainFloor = 10.9;
// AmountColor 60 and Smooth 0 of the colour-noise effect.
constexpr float kAmount = 0.6f;

TEST(FpbdDenoiseQuality, CoffeeWithChromaNoiseSigma25GainsAtLeastTheFloor) {
    const std::string path = std::string(QUENARA_TESTDATA) + "/coffee.png";
    auto input = OIIO::ImageInput::open(path);
    ASSERT_TRUE(input) << path;
    const int width = input->spec().width, height = input->spec().height;
    ASSERT_GE(input->spec().nchannels, 3);
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3);
    ASSERT_TRUE(input->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb.data()));

    // Gaussian noise of σ = 25 grey levels on Cb and Cr only, rounded and clipped to 8 bits.
    std::mt19937 generator(20261214);
    std::normal_distribution<double> noise(0.0, 25.0 / 255.0);
    std::vector<float> clean(4 * rgb.size() / 3), noisy(clean.size());
    auto quantise = [](double v) { return static_cast<float>(std::clamp(std::round(v * 255.0), 0.0, 255.0) / 255.0); };
    for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
        const double r = quantise(rgb[3 * p]), g = quantise(rgb[3 * p + 1]), b = quantise(rgb[3 * p + 2]);
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        const double cb = -0.169 * r - 0.331 * g + 0.5 * b + noise(generator);
        const double cr = 0.5 * r - 0.419 * g - 0.081 * b + noise(generator);
        clean[4 * p] = noisy[4 * p] = 1.0f;
        clean[4 * p + 1] = float(r), clean[4 * p + 2] = float(g), clean[4 * p + 3] = float(b);
        noisy[4 * p + 1] = quantise(y + 1.402 * cr);
        noisy[4 * p + 2] = quantise(y - 0.344 * cb - 0.714 * cr);
        noisy[4 * p + 3] = quantise(y + 1.772 * cb);
    }
    std::vector<float> denoised(noisy.size(), 1.0f);
    fpbd_denoise_color_only(noisy.data(), noisy.data(), denoised.data(), width, height, 0.75f, 0.0f, 0.0f, 0.01f,
                            0.28f, kAmount, 0.3f);

    const double before = kt::psnrOfColour(noisy, clean, true);
    const double after = kt::psnrOfColour(denoised, clean, true);
    RecordProperty("psnr_before_db", std::to_string(before));
    RecordProperty("psnr_after_db", std::to_string(after));
    std::printf("coffee chroma sigma 25: %.2f dB -> %.2f dB (gain %.2f dB)\n", before, after, after - before);
    EXPECT_GE(after - before, kCoffeeChromaSigma25GainFloor);
}

}  // namespace
