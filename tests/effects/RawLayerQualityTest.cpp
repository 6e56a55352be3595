// End to end on camera RAW files: synthetic DNGs of a real photograph with
// signal-dependent sensor noise, decoded, developed and denoised by a RAW
// layer, compared with the same scene written without noise and developed by
// the same layer. The floors sit a little below the first measured gains
// (1.74 dB and 3.58 dB), so a change that weakens the chain fails.

#include "EffectTestSupport.h"

#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "support/DngWriter.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using namespace effect_test;
using namespace vx::test;

// A cut of the photo enlarged twice (bilinear), so that, like the image a
// lens draws on a sensor, it holds no detail finer than the colour filter's
// cell; a photo's own pixel-sharp detail would test the demosaicing instead.
LinearImage sceneOf(const LinearImage& photo, int left, int top, int w, int h) {
    LinearImage out = LinearImage::filled(w, h, {0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = left + (x - 0.5f) * 0.5f, fy = top + (y - 0.5f) * 0.5f;
            const int x0 = std::clamp(int(std::floor(fx)), 0, photo.width - 2);
            const int y0 = std::clamp(int(std::floor(fy)), 0, photo.height - 2);
            const float ax = std::clamp(fx - float(x0), 0.f, 1.f), ay = std::clamp(fy - float(y0), 0.f, 1.f);
            for (int c = 0; c < 3; ++c)
                out.pixel(x, y)[c] = (1 - ay) * ((1 - ax) * photo.pixel(x0, y0)[c] + ax * photo.pixel(x0 + 1, y0)[c]) +
                                     ay * ((1 - ax) * photo.pixel(x0, y0 + 1)[c] + ax * photo.pixel(x0 + 1, y0 + 1)[c]);
        }
    return out;
}

std::shared_ptr<VXImage> decode(const LinearImage& scene, std::optional<SensorNoise> noise) {
    DngSpec spec;
    spec.noise = noise;
    auto bytes = dngBytes(scene, spec);
    EXPECT_TRUE(bytes.ok());
    if (!bytes.ok()) return nullptr;
    return VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes->begin(), bytes->end()));
}

using Settings = std::map<std::string, float>;

std::shared_ptr<VXImage> develop(const std::shared_ptr<VXImage>& image, const Settings& settings) {
    auto layer = VXLayer::corvaneRAWLayer();
    layer->prepareForCamData(image->camData());
    for (const auto& g : layer->groups())
        for (const auto& e : g->effects())
            for (const auto& [id, value] : settings)
                if (auto p = e->parameterWithIdentifier(id)) p->setValue(value);
    std::shared_ptr<VXImage> out;
    runSynchronouslyOnImageProcessingQueue([&] {
        layer->setInputImage(image, nullptr, image->size(), vx::Rect({0, 0}, image->size()));
        out = layer->processImageNoCache();
    });
    return out;
}

double psnr(const VXImage& a, const VXImage& b) {
    double squared = 0;
    const std::size_t n = std::size_t(a.imageWidth() * a.imageHeight());
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 1; c < 4; ++c) {
            const double d = std::clamp(a.data()[4 * i + c], 0.f, 1.f) - std::clamp(b.data()[4 * i + c], 0.f, 1.f);
            squared += d * d;
        }
    return 10.0 * std::log10(1.0 / (squared / double(3 * n)));
}

class RawLayerQualityTest : public EffectFixture {};

TEST_F(RawLayerQualityTest, NoiseReductionRaisesPsnrOnLowAndHighNoiseFiles) {
    auto photo = loadLinearPhoto(QUENARA_TESTDATA "/astronaut.png");
    ASSERT_TRUE(photo.ok());
    const LinearImage scene = sceneOf(*photo, 150, 60, 192, 160);
    auto clean = decode(scene, std::nullopt);
    ASSERT_TRUE(clean);
    ASSERT_TRUE(VXIsRawCamData(clean->camData()));
    auto reference = develop(clean, {});

    struct Case {
        const char* name;
        SensorNoise noise;
        Settings settings;  // the noise reduction a user would set for this noise
        double floorDb;
    };
    // The noise reduction a user would set for each file; at a new layer's
    // settings every noise-reduction slider is 0 and the result is the
    // developed input ("developed" below).
    const std::vector<Case> cases = {
        {"low noise", {2.0, 4.0, 7},
         {{"VXRawDenoiseColorEffect_AmountColor", 25}, {"VXRawDenoiseEffect_AmountLuma", 10}, {"VXDenoiseEffect_Amount", 20}},
         1.5},
        {"high noise", {8.0, 12.0, 8},
         {{"VXRawDenoiseColorEffect_AmountColor", 55}, {"VXRawDenoiseColorEffect_Smooth", 20},
          {"VXRawDenoiseEffect_AmountLuma", 35}, {"VXDenoiseEffect_Amount", 50}, {"VXDenoiseCoarseEffect_Amount", 30}},
         3.2},
    };
    for (const auto& c : cases) {
        auto noisy = decode(scene, c.noise);
        ASSERT_TRUE(noisy) << c.name;
        const double before = psnr(*develop(noisy, {}), *reference);
        const double after = psnr(*develop(noisy, c.settings), *reference);
        std::printf("[ figures  ] %s: developed %.3f dB, denoised %.3f dB, gain %.3f dB\n", c.name, before, after,
                    after - before);
        EXPECT_GE(after - before, c.floorDb) << c.name;
    }
}

}  // namespace
