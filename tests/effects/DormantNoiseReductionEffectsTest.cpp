// The noise-reduction and RAW-interpolation effects that only archived
// projects bring back: bypass at defaults, the thumbnail chain, the cache
// entries they leave for later effects, and what each does to a noisy photo.

#include "EffectTestSupport.h"

#include "effects/VXColorMath.h"

#include "effects/VXDenoiseColorEffect.h"
#include "effects/VXDenoiseColorPreprEffect.h"
#include "effects/VXDenoiseFPDBEffect.h"
#include "effects/VXDenoiseSmoothEffect.h"
#include "effects/VXRawInterpolationEffect.h"
#include "engine/VXEngineClasses.h"

#include <cmath>
#include <limits>

namespace {

using namespace effect_test;

// Runs noise-reduction and RAW-interpolation effects on small synthetic images and compares the
// output with the input, a noise-free twin, or the image the effect left in the preprocessor's
// cache. The first helper works on a preprocessor owned by the caller, which a test needs when it
// reads the cache afterwards. The second makes a temporary one for tests that look only at pixels.
std::shared_ptr<VXImage> run(VXEffect& e, const std::shared_ptr<VXImage>& in, VXPreprocessor& pre,
                             const std::shared_ptr<VXImage>& thumbnail = nullptr) {
    setUp(pre, in);
    auto out = std::make_shared<VXImage>(in->imageWidth(), in->imageHeight());
    // A pixel the effect fails to write stays NaN and shows up: maxDifference reports it as
    // infinity, and a mean squared error containing it is NaN, which fails a less-than check.
    std::fill(out->data(), out->data() + in->imageWidth() * in->imageHeight() * 4,
              std::numeric_limits<float>::quiet_NaN());
    e.processImage(in, out, thumbnail, pre);
    return out;
}
std::shared_ptr<VXImage> run(VXEffect& e, const std::shared_ptr<VXImage>& in,
                             const std::shared_ptr<VXImage>& thumbnail = nullptr) {
    VXPreprocessor pre;
    return run(e, in, pre, thumbnail);
}

// The photo with strong colour noise added per channel.
std::shared_ptr<VXImage> noisy(std::uint64_t w, std::uint64_t h, float sigma) {
    // Seed 3 is also what the tests pass to photo() for their clean image, so at equal sizes the
    // two differ by the added noise alone.
    auto image = photo(w, h, 3);
    std::uint32_t state = 99;
    for (std::uint64_t i = 0; i < w * h; ++i)
        for (int c = 1; c < 4; ++c) {
            // The unsigned arithmetic wraps modulo 2^32, which is well defined and gives the same
            // noise on each run.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits give a value from -0.5 up to 0.5, which 3.4 widens to ±1.7 sigma;
            // sigma 0.06 adds at most about 0.102. A uniform spread of width 3.4 has a standard
            // deviation of about 0.98, so sigma is close to the real one.
            image->data()[4 * i + c] += sigma * (float(state >> 8) / float(1u << 24) - 0.5f) * 3.4f;
        }
    return image;
}

double meanSquaredError(const VXImage& a, const VXImage& b) {
    // Sums in double, over the colour channels only, so alpha cannot affect the result.
    double sum = 0;
    const std::size_t n = std::size_t(a.imageWidth() * a.imageHeight());
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 1; c < 4; ++c) {
            const double d = double(a.data()[4 * i + c]) - b.data()[4 * i + c];
            sum += d * d;
        }
    return sum / double(3 * n);
}

class DormantNoiseReductionTest : public EffectFixture {};

TEST_F(DormantNoiseReductionTest, BypassedAtDefaultsAndPassingTheThumbnailChainOn) {
    struct Case {
        const char* name;
        const char* amount;
    };
    for (const Case c : {Case{"VXDenoiseColorEffect", "VXDenoiseColorEffect_Amount"},
                         Case{"VXDenoiseColorPreprEffect", "VXDenoiseColorPreprEffect_Amount"},
                         Case{"VXDenoiseSmoothEffect", "VXDenoiseSmoothEffect_Amount"},
                         Case{"VXDenoiseFPDBEffect", "VXDenoiseFPDBEffect_Amount"},
                         Case{"VXRawInterpolationEffect", "VXRawInterpolationEffect_Amount"},
                         Case{"VXDenoiseRNDEffect", "VXDenoiseRNDEffect_Amount"}}) {
        auto e = VXEngineClasses::effectWithClassName(c.name);
        ASSERT_TRUE(e) << c.name;
        EXPECT_FALSE(e->hasChangedValues()) << c.name;
        set(*e, c.amount, 60);
        EXPECT_TRUE(e->hasChangedValues()) << c.name;
        auto in = noisy(24, 16, 0.05f);
        // The input doubles as the thumbnail. With Amount at 60 the effect counts as changed, yet
        // a run that is given a thumbnail must still return an exact copy, alpha included.
        EXPECT_EQ(0.f, maxDifference(*in, *run(*e, in, in), true)) << c.name << " on the thumbnail chain";
    }
    // At Amount 0 the effects that may skip their work copy the input.
    for (const char* name : {"VXDenoiseColorPreprEffect", "VXDenoiseSmoothEffect", "VXDenoiseFPDBEffect",
                             "VXDenoiseRNDEffect"}) {
        auto e = VXEngineClasses::effectWithClassName(name);
        auto in = noisy(24, 16, 0.05f);
        EXPECT_EQ(0.f, maxDifference(*in, *run(*e, in), true)) << name;
    }
}

TEST_F(DormantNoiseReductionTest, ColourNoiseReductionLowersChromaNoiseAndFillsTheCache) {
    const auto clean = photo(64, 48, 3);
    const auto in = noisy(64, 48, 0.06f);
    VXDenoiseColorEffect e;
    set(e, "VXDenoiseColorEffect_Amount", 100);
    VXPreprocessor pre;
    auto out = run(e, in, pre);
    // The error covers all three colour channels, so lowering chroma noise by damaging brightness
    // would not pass easily.
    EXPECT_LT(meanSquaredError(*clean, *out), meanSquaredError(*clean, *in));
    auto cached = pre.cachedImageForKey(VXDenoisedColorPixelsKey, false);
    ASSERT_TRUE(cached);
    // The cached image must hold the finished colours, not an intermediate stage; alpha is not
    // compared here.
    EXPECT_EQ(0.f, maxDifference(*out, *cached));
    EXPECT_EQ(64 * 48, e.estimatedWorkImage(in, pre));
}

TEST_F(DormantNoiseReductionTest, PreDevelopmentColourReductionKeepsTheLuma) {
    const auto in = noisy(48, 32, 0.08f);
    VXDenoiseColorPreprEffect e;
    set(e, "VXDenoiseColorPreprEffect_Amount", 80);
    // The slider's 80 becomes 0.8, and 0.8 to the power 1.5 is about 0.716.
    EXPECT_NEAR(std::pow(0.8f, 1.5f), e.amount(), 1e-6f);
    EXPECT_EQ(0.5f, e.ramount());
    auto out = run(e, in);
    // An effect that merely copied its input would satisfy the luma and alpha checks below, so a
    // visible change is required first.
    EXPECT_GT(maxDifference(*in, *out), 0.005f);
    for (std::size_t i = 0; i < 48 * 32; ++i) {
        ASSERT_NEAR(vx::color::luma(in->data() + 4 * i), vx::color::luma(out->data() + 4 * i), 1e-4f) << i;
        ASSERT_EQ(in->data()[4 * i], out->data()[4 * i]) << "alpha is the input's";
    }
    VXPreprocessor pre;
    EXPECT_GE(e.estimatedWorkImage(in, pre), 48 * 32);
}

TEST_F(DormantNoiseReductionTest, SmoothAndBoxReductionsLeaveEveryPixelDefined) {
    const auto clean = photo(64, 48, 3);
    const auto in = noisy(64, 48, 0.06f);
    VXDenoiseSmoothEffect smooth;
    set(smooth, "VXDenoiseSmoothEffect_Amount", 70);
    auto out = run(smooth, in);
    EXPECT_LT(meanSquaredError(*clean, *out), meanSquaredError(*clean, *in));

    // Without a usable device the blur leaves its destination as it was: the
    // output then holds the input, never undefined memory.
    VXDenoiseFPDBEffect box;
    set(box, "VXDenoiseFPDBEffect_Amount", 3);
    set(box, "VXDenoiseFPDBEffect_ColorScale", 90);
    out = run(box, in);
    const float difference = maxDifference(*in, *out, true);
    // Unwritten NaN pixels would make the difference infinite, so this one check covers the whole
    // output whether or not the blur ran.
    EXPECT_TRUE(std::isfinite(difference));
    // Averaging equal neighbours returns the same colour, so the result must match the input up to
    // rounding, with or without a device.
    auto flat = uniform(20, 12, 0.3f, 0.5f, 0.7f);
    EXPECT_LT(maxDifference(*flat, *run(box, flat)), 1e-5f);
}

TEST_F(DormantNoiseReductionTest, RawInterpolationKeepsAUniformGreyAndCachesItsResult) {
    // Alpha is 0.6 rather than 1, so an effect that wrote a constant opaque alpha would be caught
    // by the comparison.
    auto grey = uniform(16, 12, 0.35f, 0.35f, 0.35f, 0.6f);
    VXRawInterpolationEffect e;
    set(e, "VXRawInterpolationEffect_Amount", 40);
    EXPECT_NEAR(0.4f, e.amount(), 1e-7f);
    VXPreprocessor pre;
    auto out = run(e, grey, pre);
    EXPECT_LT(maxDifference(*grey, *out, true), 1e-6f);
    auto cached = pre.cachedImageForKey(VXRawInterpolatedPixelsKey, false);
    ASSERT_TRUE(cached);
    EXPECT_EQ(0.f, maxDifference(*out, *cached));
    // Pins the key's text. The lookup above uses the constant itself and would still succeed if
    // the text changed.
    EXPECT_STREQ("VXRawInterpolatedPixels", VXRawInterpolatedPixelsKey);
}

}  // namespace
