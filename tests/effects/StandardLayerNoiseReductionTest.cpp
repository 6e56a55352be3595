// The standard layer's noise reduction end to end: the engine's standard
// layer on the shared test photographs with Gaussian noise, rendered full
// size as an export renders it. At the defaults of a new layer nothing runs;
// with the noise-reduction effects turned up the PSNR against the clean
// photograph must rise by at least the gain measured when the floors were set.

#include "EffectTestSupport.h"

#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

using namespace effect_test;

struct Noisy {
    std::shared_ptr<VXImage> clean, noisy;
};

// The photograph, quantised to 8 bits, and a copy with Gaussian noise of sigma
// grey levels, rounded and clipped to 8 bits.
Noisy load(const std::string& name, double sigma) {
    const std::string path = std::string(QUENARA_TESTDATA) + "/" + name;
    auto file = OIIO::ImageInput::open(path);
    EXPECT_TRUE(file) << path;
    if (!file) return {};
    const int w = file->spec().width, h = file->spec().height;
    std::vector<float> rgb(std::size_t(w) * std::size_t(h) * 3);
    EXPECT_TRUE(file->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb.data()));
    Noisy n{std::make_shared<VXImage>(w, h), std::make_shared<VXImage>(w, h)};
    std::mt19937 generator(20261214);
    std::normal_distribution<double> noise(0.0, sigma);
    for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
        n.clean->data()[4 * p] = n.noisy->data()[4 * p] = 1;
        for (int c = 0; c < 3; ++c) {
            const double level = std::round(rgb[3 * p + std::size_t(c)] * 255.0);
            n.clean->data()[4 * p + 1 + std::size_t(c)] = float(level / 255.0);
            n.noisy->data()[4 * p + 1 + std::size_t(c)] =
                float(std::clamp(std::round(level + noise(generator)), 0.0, 255.0) / 255.0);
        }
    }
    return n;
}

double psnr(const VXImage& image, const VXImage& clean) {
    double squared = 0;
    const std::size_t n = std::size_t(image.imageWidth() * image.imageHeight());
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 1; c < 4; ++c) {
            const double d = std::clamp(double(image.data()[4 * i + c]), 0.0, 1.0) - clean.data()[4 * i + c];
            squared += d * d;
        }
    return 10.0 * std::log10(1.0 / (squared / double(3 * n)));
}

using Settings = std::map<std::string, float>;

// The full-size render of a new standard layer with these values.
std::shared_ptr<VXImage> render(const std::shared_ptr<VXImage>& input, const Settings& settings,
                                std::shared_ptr<VXImage>* colourCache = nullptr) {
    auto layer = VXLayer::corvaneLayer();
    for (const auto& group : layer->groups())
        for (const auto& effect : group->effects())
            for (const auto& [id, value] : settings)
                if (auto p = effect->parameterWithIdentifier(id)) p->setValue(value);
    std::shared_ptr<VXImage> out;
    const vx::Size size = input->size();
    runSynchronouslyOnImageProcessingQueue([&] {
        layer->setInputImage(input, nullptr, size, vx::Rect({0, 0}, size));
        out = layer->processImageNoCache();
        if (colourCache) *colourCache = layer->imagePreprocessor().cachedImageForKey(VXDenoisedColorPixelsKey, false);
    });
    return out;
}

// The same layer rendered as the full-size road renders it: once, without the
// caches, dropping its inputs afterwards.
std::shared_ptr<VXImage> renderOnce(const std::shared_ptr<VXImage>& input, const Settings& settings) {
    auto layer = VXLayer::corvaneLayer();
    for (const auto& group : layer->groups())
        for (const auto& effect : group->effects())
            for (const auto& [id, value] : settings)
                if (auto p = effect->parameterWithIdentifier(id)) p->setValue(value);
    layer->setCachePolicy(VXLayer::kRenderWithoutCachesOnce);
    std::shared_ptr<VXImage> out;
    const vx::Size size = input->size();
    runSynchronouslyOnImageProcessingQueue([&] {
        layer->setInputImage(input, nullptr, size, vx::Rect({0, 0}, size));
        layer->prepareForProcess();
        layer->getOutputImage(out, nullptr);
    });
    return out;
}

// Colour, coarse and fine turned up for noise of about 20 grey levels.
const Settings kTurnedUp = {{"VXRawDenoiseColorEffect_AmountColor", 50},
                            {"VXDenoiseCoarseEffect_Amount", 20},
                            {"VXDenoiseEffect_Amount", 35}};

class StandardLayerNoiseReductionTest : public EffectFixture {};

TEST_F(StandardLayerNoiseReductionTest, ANewLayerRunsNothingAndLeavesNoColourImage) {
    const auto in = photo(64, 48);
    std::shared_ptr<VXImage> cache;
    EXPECT_EQ(0.f, maxDifference(*in, *render(in, {}, &cache)));
    EXPECT_FALSE(cache) << "the colour effect was bypassed";
    auto out = render(in, {{"VXRawDenoiseColorEffect_Smooth", 30}}, &cache);
    ASSERT_TRUE(cache);
    EXPECT_EQ(0.f, maxDifference(*out, *cache)) << "nothing after the colour effect ran";
}

// The full-size road makes the denoised colour image only when the tonal
// filter will read it; either way it renders what the other roads render.
TEST_F(StandardLayerNoiseReductionTest, TheFullSizeRoadRendersAsTheLayerWithOrWithoutTheTonalFilter) {
    const auto in = photo(64, 48);
    // The filter mixes towards the denoised colour only while structure runs.
    Settings settings = {{"VXRawDenoiseColorEffect_AmountColor", 50},
                         {"VXDenoiseEffect_Amount", 35},
                         {"VXStructureEffect_LStructureAmountGlobal", 70}};
    const auto plain = render(in, settings);
    settings["VXHMSFilterEffect_Shadows"] = 0;
    const auto filtered = render(in, settings);
    ASSERT_TRUE(plain && filtered);
    EXPECT_GT(maxDifference(*plain, *filtered), 0.f) << "the filter mixes the colour image back";
    for (const auto& [shadows, expected] : {std::pair{100.f, plain}, std::pair{0.f, filtered}}) {
        settings["VXHMSFilterEffect_Shadows"] = shadows;
        const auto once = renderOnce(in, settings);
        ASSERT_TRUE(once);
        EXPECT_EQ(0.f, maxDifference(*expected, *once)) << "shadows " << shadows;
    }
}

TEST_F(StandardLayerNoiseReductionTest, TurnedUpRaisesThePsnrOfNoisyPhotographs) {
    struct Case {
        const char* photo;
        double sigma;
        double floor;  // dB of gain; measured on the first run, see below
    };
    // First run: coffee 22.62 → 29.64 dB (gain 7.03), astronaut 22.72 → 30.18 dB (gain 7.47).
    for (const Case c : {Case{"coffee.png", 20, 6.8}, Case{"astronaut.png", 20, 7.2}}) {
        const Noisy n = load(c.photo, c.sigma);
        ASSERT_TRUE(n.noisy);
        const double before = psnr(*n.noisy, *n.clean);
        EXPECT_EQ(before, psnr(*render(n.noisy, {}), *n.clean)) << "a new layer changes nothing";
        const double after = psnr(*render(n.noisy, kTurnedUp), *n.clean);
        std::printf("%s sigma %.0f: %.2f dB -> %.2f dB (gain %.2f dB)\n", c.photo, c.sigma, before, after,
                    after - before);
        EXPECT_GE(after - before, c.floor) << c.photo;
    }
}

}  // namespace
