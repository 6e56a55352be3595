// The RAW layer's sensor-plane noise reduction: the colour effect (full-size
// cuts only, its luma reference, its plane smoothing, its scratch image) and
// the "Primary" luminance effect, on noisy mosaics made from flat colours, and
// what both leave when memory runs out.

#include "EffectTestSupport.h"

#include "effects/Demosaic.h"
#include "effects/VXRawDenoiseColorOrgEffect.h"
#include "effects/VXRawDenoiseEffect.h"
#include "engine/VXImageTestAccess.h"
#include "platform/ProgressCounters.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace effect_test;

CamData rawRecord(const char* pattern) {
    CamData raw = VXNeutralCamData();
    raw.default_temperature = 5000;
    // Copies exactly four characters without a terminator, so the pattern must have at least four,
    // and later comparisons have to limit their length.
    std::memcpy(raw.CFAPattern, pattern, 4);
    return raw;
}

// A demosaiced-looking RAW input: a flat colour with independent noise per
// pixel and channel (sigma), and the camera record.
std::shared_ptr<VXImage> noisyRaw(std::uint64_t w, std::uint64_t h, float sigma, const char* pattern = "RGGB",
                                  std::uint32_t seed = 3) {
    // The alpha of 0.75 tells the two effects apart: the colour effect sets it to 1, the primary
    // one keeps it.
    auto image = uniform(w, h, 0.45f, 0.5f, 0.35f, 0.75f);
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.f, sigma);
    for (std::uint64_t i = 0; i < w * h; ++i)
        for (int c = 1; c < 4; ++c) image->data()[4 * i + c] += n(rng);
    // The camera record travels with the image; setUpRaw reads it back from there for the
    // preprocessor.
    VXImageTestAccess::setCamData(*image, rawRecord(pattern));
    return image;
}

void setUpRaw(VXPreprocessor& pre, const std::shared_ptr<VXImage>& input, double cropWidth = 0) {
    const vx::Size size = input->size();
    // The crop width sets the zoom: a 64 pixel input over a crop of 128 stands at 50 %, and 0
    // means the input's own width, which is 100 %.
    pre.setImage(input, nullptr, size, vx::Rect(0, 0, cropWidth > 0 ? cropWidth : size.width, size.height),
                 input->camData());
}

double channelVariance(const VXImage& image, int channel) {
    double s = 0, s2 = 0;
    const std::size_t n = std::size_t(image.imageWidth() * image.imageHeight());
    for (std::size_t i = 0; i < n; ++i) {
        const double v = image.data()[4 * i + channel];
        s += v, s2 += v * v;
    }
    // Mean of the squares minus square of the mean. For the values 0.4 and 0.6 that is 0.26 - 0.25
    // = 0.01. The images are flat colours, so the variance measures nothing but noise.
    return s2 / double(n) - (s / double(n)) * (s / double(n));
}
// Variance of Cr (the 0.169 set): chroma noise.
double chromaVariance(const VXImage& image) {
    double s = 0, s2 = 0;
    const std::size_t n = std::size_t(image.imageWidth() * image.imageHeight());
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = image.data() + 4 * i;
        // The three factors add up to zero, so an offset shared by all channels cancels and only
        // colour noise is left.
        const double cr = 0.5 * p[1] - 0.419 * p[2] - 0.081 * p[3];
        s += cr, s2 += cr * cr;
    }
    return s2 / double(n) - (s / double(n)) * (s / double(n));
}
float maxLumaDifference(const VXImage& a, const VXImage& b) {
    float worst = 0;
    const std::size_t n = std::size_t(a.imageWidth() * a.imageHeight());
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = a.data() + 4 * i;
        const float* q = b.data() + 4 * i;
        worst = std::max(worst, std::fabs((0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3]) -
                                          (0.299f * q[1] + 0.587f * q[2] + 0.114f * q[3])));
    }
    return worst;
}

// NaN equals nothing, not even itself, so an exact check of a pixel or alpha that was never
// written fails.
std::shared_ptr<VXImage> stale(std::uint64_t w, std::uint64_t h) { return uniform(w, h, NAN, NAN, NAN, NAN); }

class RawDenoiseTest : public EffectFixture {};

TEST_F(RawDenoiseTest, ColourStrengthsAndSmoothingRadius) {
    struct Case {
        // The plane strength is the slider value × 0.006, so 50 gives 0.3, and the radius is the
        // value × 0.2, so 25 gives 5. The two sliders do not influence each other, as the last
        // case shows with strength 0 and radius 5.
        float amount, smooth, strength, radius;
    } cases[] = {{0, 0, 0, 0}, {50, 50, 0.3f, 10}, {100, 100, 0.6f, 20}, {0, 25, 0, 5}};
    for (const Case& c : cases) {
        VXRawDenoiseColorOrgEffect e;
        e.parameterWithIdentifier("VXRawDenoiseColorEffect_AmountColor")->setValue(c.amount);
        e.parameterWithIdentifier("VXRawDenoiseColorEffect_Smooth")->setValue(c.smooth);
        EXPECT_FLOAT_EQ(c.strength, VXRawDenoiseColorOrgEffect::planeStrength(e.amountColor()));
        EXPECT_FLOAT_EQ(c.radius, VXRawDenoiseColorOrgEffect::smoothingRadius(e.amountSmooth()));
    }
    VXRawDenoiseEffect primary;
    primary.parameters()[1]->setValue(100);
    EXPECT_FLOAT_EQ(0.1f, VXRawDenoiseEffect::planeStrength(primary.amountLuma()));
}

TEST_F(RawDenoiseTest, ColourWorksOnFullSizeCutsOnly) {
    auto input = noisyRaw(64, 48, 0.04f);
    VXRawDenoiseColorOrgEffect e;
    // Position 0 is the header, so the amount sits at 1 and Smooth at 2.
    e.parameters()[1]->setValue(80);

    // A preview at 50 %: the input passes, into the scratch image too, and the progress moves by w × h.
    {
        VXPreprocessor pre;
        setUpRaw(pre, input, 128);
        auto out = stale(64, 48);
        // The counter is not tied to an effect or a preprocessor, so it is cleared right before
        // the call; afterwards it has to read 64 × 48 = 3072 even though the pixels were only
        // passed on.
        VXProgressReset();
        e.processImage(input, out, nullptr, pre);
        EXPECT_EQ(64 * 48, VXProgressGet());
        EXPECT_EQ(0.f, maxDifference(*input, *out, true));
        EXPECT_EQ(0.f, maxDifference(*input, *pre.cachedImageForKey(VXDenoisedColorPixelsKey, false), true));
    }
    // Exactly 100 %: it runs; alpha 1; the chroma noise drops; the scratch image is the output.
    {
        VXPreprocessor pre;
        setUpRaw(pre, input);
        auto out = stale(64, 48);
        e.processImage(input, out, nullptr, pre);
        for (std::size_t i = 0; i < 64 * 48; ++i) ASSERT_EQ(1.f, out->data()[4 * i]);
        EXPECT_LT(chromaVariance(*out), 0.5 * chromaVariance(*input));
        EXPECT_EQ(0.f, maxDifference(*out, *pre.cachedImageForKey(VXDenoisedColorPixelsKey, false), true));
    }
    // The thumbnail chain: unchanged, scratch image left alone.
    {
        VXPreprocessor pre;
        setUpRaw(pre, input);
        auto out = stale(64, 48);
        e.processImage(input, out, input, pre);
        EXPECT_EQ(0.f, maxDifference(*input, *out, true));
        EXPECT_FALSE(pre.cachedImageForKey(VXDenoisedColorPixelsKey, false));
    }
}

TEST_F(RawDenoiseTest, ColourTakesItsLumaFromTheInputWhenThePatternIsUnknown) {
    // With a known pattern the luma comes from the demosaic of the planes,
    // with an unknown one from the input itself.
    for (const char* pattern : {"RGBG", "RGGB"}) {
        auto input = noisyRaw(48, 40, 0.03f, pattern);
        VXRawDenoiseColorOrgEffect e;
        e.parameters()[1]->setValue(100);
        e.parameters()[2]->setValue(50);
        VXPreprocessor pre;
        setUpRaw(pre, input);
        // The effect writes into this copy, so the original input stays available for the luma and
        // chroma comparisons below.
        auto out = copyOf(*input);
        e.processImage(out, out, nullptr, pre);  // in place, as full-size renders run
        // Only RGGB of the two patterns counts as known here. The luma then moves by more than
        // 0.01, while for RGBG it has to match the input up to rounding; the chroma noise falls in
        // both cases.
        const bool known = std::strncmp(pattern, "RGGB", 4) == 0;
        if (known)
            EXPECT_GT(maxLumaDifference(*input, *out), 0.01f) << pattern;
        else
            EXPECT_LT(maxLumaDifference(*input, *out), 1e-5f) << pattern;
        EXPECT_LT(chromaVariance(*out), 0.5 * chromaVariance(*input)) << pattern;
    }
}

TEST_F(RawDenoiseTest, PrimaryReducesTheLumaNoiseAndKeepsAlpha) {
    auto input = noisyRaw(64, 48, 0.05f);
    VXRawDenoiseEffect e;
    e.parameters()[1]->setValue(100);
    VXPreprocessor pre;
    // At 64 over 256 the scale is 25 %, a zoom at which the colour effect would pass its input on.
    setUpRaw(pre, input, 256);  // any zoom: it does not look at the scale
    auto out = stale(64, 48);
    e.processImage(input, out, nullptr, pre);
    for (std::size_t i = 0; i < 64 * 48; ++i) ASSERT_EQ(0.75f, out->data()[4 * i]) << "the input's alpha";
    EXPECT_LT(channelVariance(*out, 2), 0.6 * channelVariance(*input, 2));
    EXPECT_FALSE(pre.cachedImageForKey(VXDenoisedColorPixelsKey, false)) << "no scratch image";

    auto thumbOut = stale(64, 48);
    e.processImage(input, thumbOut, input, pre);
    EXPECT_EQ(0.f, maxDifference(*input, *thumbOut, true));
}

TEST_F(RawDenoiseTest, WithoutMemoryTheOutputIsTheInputNeverHalfMade) {
    // The destructor lifts the allocation limit however the test ends, also when a fatal assertion
    // returns early, so later tests on this thread are not starved.
    struct Restore {
        ~Restore() { SetMallocBudgetForCurrentThread(-1); }
    } restore;
    auto input = noisyRaw(40, 32, 0.04f);
    std::vector<std::pair<std::string, std::function<std::shared_ptr<VXEffect>()>>> effects = {
        {"colour", [] {
             auto e = std::make_shared<VXRawDenoiseColorOrgEffect>();
             e->parameters()[1]->setValue(60);
             return e;
         }},
        {"primary", [] {
             auto e = std::make_shared<VXRawDenoiseEffect>();
             e->parameters()[1]->setValue(60);
             return e;
         }}};
    for (const auto& [name, make] : effects) {
        auto effect = make();
        // The result with every allocation granted.
        VXPreprocessor full;
        setUpRaw(full, input);
        auto done = stale(40, 32);
        effect->processImage(input, done, nullptr, full);
        // The finished result has to differ from the input; otherwise the loop below could not
        // tell a complete run from one that fell back.
        ASSERT_GT(maxDifference(*input, *done), 0.001f) << name;

        int failures = 0;
        // The budget grows from 0 until a run matches the full result. Each run before that has to
        // return the input exactly, alpha included, so a mixture of both fails. Input, output and
        // preprocessor are set up before the limit applies, which leaves only the effect's own
        // work under it.
        for (long budget = 0; budget < 40; ++budget) {
            VXPreprocessor pre;
            setUpRaw(pre, input);
            auto out = stale(40, 32);
            testing::internal::CaptureStderr();
            // The limit covers just the effect call. Starting the capture before it and reading
            // the capture after lifting it keeps the test framework's own allocations from being
            // refused.
            SetMallocBudgetForCurrentThread(budget);
            effect->processImage(input, out, nullptr, pre);
            SetMallocBudgetForCurrentThread(-1);
            testing::internal::GetCapturedStderr();
            if (maxDifference(*done, *out, true) == 0.f) break;
            ++failures;
            EXPECT_EQ(0.f, maxDifference(*input, *out, true)) << name << " budget " << budget;
        }
        // A first success at budget 0 would mean that no refusal was ever tried; more than three
        // failed runs show that several separate allocations were hit.
        EXPECT_GT(failures, 3) << name << ": the demosaics' allocations were refused on the way";
    }
}

}  // namespace
