// The colour, coarse and fine noise-reduction effects of the standard layer:
// their parameter lists and strengths, the zoom fade, each result against the
// kernels called by hand, the thumbnail and copy rules, and the colour cache.

#include "EffectTestSupport.h"

#include "effects/VXColorMath.h"
#include "effects/VXDenoiseCoarseEffect.h"
#include "effects/VXDenoiseEffect.h"
#include "effects/VXRawDenoiseColorEffect.h"
#include "effects/VXRawDenoiseGroup.h"
#include "effects/VXZoomFade.h"
#include "engine/VXSepparatorParameter.h"
#include "kernels/Blur.h"
#include "kernels/FpbdDenoise.h"
#include "kernels/GradientMap.h"
#include "kernels/GuidedFilter.h"
#include "kernels/VXDenoise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace effect_test;

// The two sides differ, so a width and height passed in the wrong order would not go unnoticed.
// Crop widths further down are written as multiples of W, since the ratio of input width to crop
// width sets the zoom.
constexpr std::uint64_t W = 48, H = 40;

// A buffer as the engine's pool hands it out: stale pixels from an earlier use.
std::shared_ptr<VXImage> stale(std::uint64_t w, std::uint64_t h) { return uniform(w, h, 7.f, -3.f, 0.5f, 0.25f); }

// The photograph with noise strong enough for the denoisers to act on.
std::shared_ptr<VXImage> noisyPhoto(std::uint64_t w = W, std::uint64_t h = H) {
    auto image = photo(w, h, 3);
    // A fixed seed gives the same noise on each run, so the tolerances and the minimum differences
    // below do not depend on chance.
    std::uint32_t state = 99;
    float* p = image->data();
    for (std::size_t i = 0; i < w * h; ++i)
        for (int c = 1; c < 4; ++c) {
            // Unsigned arithmetic wraps modulo 2^32, which the language defines; a signed state
            // would overflow.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly, so the quotient lies in [0, 1) and the offset
            // in [-0.1, 0.1). For example, state 0x80000000 gives 8388608 / 16777216 = 0.5 and
            // adds nothing. The sum is not clamped, and alpha at index 0 is skipped.
            p[4 * i + c] += 0.2f * (float(state >> 8) / float(1u << 24) - 0.5f);
        }
    return image;
}

// Copies the pixels out, so the vector keeps its values when an effect later writes to the image.
// The count assumes rows without padding, four floats per pixel with alpha first.
std::vector<float> pixels(const VXImage& image) {
    return {image.data(), image.data() + image.imageWidth() * image.imageHeight() * 4};
}

// Runs an effect out of place on a stale buffer, the input covering a crop
// of cropWidth pixels of the photograph (0: the input's own width).
std::shared_ptr<VXImage> run(VXEffect& e, const std::shared_ptr<VXImage>& in, VXPreprocessor& pre,
                             double cropWidth = 0) {
    const double w = double(in->imageWidth()), h = double(in->imageHeight());
    setUp(pre, in, nullptr, {}, vx::Rect(0, 0, cropWidth > 0 ? cropWidth : w, h));
    // The stale colours 7 and -3 lie far outside the photograph's range, so a pixel the effect
    // forgets to write shows up in a comparison.
    auto out = stale(in->imageWidth(), in->imageHeight());
    e.processImage(in, out, nullptr, pre);
    return out;
}

// Works on a copy, so the caller can still compare with its untouched input. The local
// preprocessor starts without cached images, which means nothing from an earlier out-of-place run
// can slip into this result.
std::shared_ptr<VXImage> runInPlace(VXEffect& e, const std::shared_ptr<VXImage>& in, double cropWidth = 0) {
    VXPreprocessor pre;
    auto image = copyOf(*in);
    setUp(pre, image, nullptr, {}, vx::Rect(0, 0, cropWidth > 0 ? cropWidth : double(in->imageWidth()), 1));
    e.processImage(image, image, nullptr, pre);
    return image;
}

// Mixes the share u of the reference into the colours and leaves alpha alone: u = 0 keeps out, u =
// 1 gives the reference. With out 0.6, reference 0.4 and u = 0.435 the result is 0.513. It writes
// into out, so callers pass a copy of anything they need again.
void fade(std::vector<float>& out, const std::vector<float>& reference, float u) {
    for (std::size_t k = 0; k < out.size(); ++k)
        if (k % 4) out[k] += (reference[k] - out[k]) * u;
}

class NoiseReductionTest : public EffectFixture {};

TEST_F(NoiseReductionTest, ParameterLists) {
    struct Entry {
        const char* name;  // header or display name
        const char* identifier;  // empty for a header
    };
    auto check = [](VXEffect& e, std::vector<Entry> want) {
        const auto& list = e.parameters();
        // A fatal assertion inside a lambda leaves only the lambda. A list of the wrong length is
        // thus never indexed, and the checks of the other effects still run.
        ASSERT_EQ(want.size(), list.size()) << e.className();
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].name, list[i]->nameKey());
            EXPECT_EQ(want[i].identifier, list[i]->identifier());
            const bool isHeader = dynamic_cast<VXSepparatorParameter*>(list[i].get()) != nullptr;
            // Two independent signs of a header have to agree: the empty identifier in the table
            // and the separator type of the parameter.
            EXPECT_EQ(std::string(want[i].identifier).empty(), isHeader);
            if (isHeader) continue;
            EXPECT_EQ(0.f, list[i]->minValue());
            EXPECT_EQ(100.f, list[i]->maxValue());
            EXPECT_EQ(0.f, list[i]->defaultValue());
        }
    };
    VXRawDenoiseColorEffect color;
    check(color, {{"Color", ""},
                  {"Amount", "VXRawDenoiseColorEffect_AmountColor"},
                  {"Smooth", "VXRawDenoiseColorEffect_Smooth"}});
    VXDenoiseEffect fine;
    check(fine, {{"Fine", "VXDenoiseEffect_Amount"}});
    VXDenoiseCoarseEffect coarse;
    EXPECT_FALSE(coarse.isSeparatorHidden());
    check(coarse, {{"Luminance", ""}, {"Coarse", "VXDenoiseCoarseEffect_Amount"}});
    VXDenoiseCoarseEffect hidden;
    hidden.setSeparatorHidden(true);
    check(hidden, {{"Coarse", "VXDenoiseCoarseEffect_Amount"}});
    // Position 0 is the header row in both of these lists, and a header has no value to extract.
    // In the list with the hidden header the same position holds the Coarse value.
    EXPECT_THROW(color.valueAt(0), VXCatalogueEffect::ParameterExtractionError);
    EXPECT_THROW(coarse.valueAt(0), VXCatalogueEffect::ParameterExtractionError);
}

TEST_F(NoiseReductionTest, TheRawGroupsCoarseEffectHasNoHeaderAndItsCopiesStillReadCoarse) {
    VXRawDenoiseGroup group;
    std::shared_ptr<VXDenoiseCoarseEffect> coarse;
    for (const auto& e : group.effects())
        if (auto c = std::dynamic_pointer_cast<VXDenoiseCoarseEffect>(e)) coarse = c;
    ASSERT_TRUE(coarse);
    EXPECT_TRUE(coarse->isSeparatorHidden());
    ASSERT_EQ(1u, coarse->parameters().size());
    // Without the header the value sits at position 0 instead of 1. At 50 the strength is 0.5^1.5
    // = 0.3536, the same number the copy has to return below.
    coarse->parameters()[0]->setValue(50);
    EXPECT_NEAR(0.35355339f, coarse->amount(), 1e-6f);

    // The engine's copy (layer copies, the thumbnail chain) does not carry the
    // flag but keeps the one-entry list: the value is still found.
    auto copy = std::dynamic_pointer_cast<VXDenoiseCoarseEffect>(coarse->copyWithZone());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isSeparatorHidden());
    ASSERT_EQ(1u, copy->parameters().size());
    EXPECT_NEAR(0.35355339f, copy->amount(), 1e-6f);
    const auto in = noisyPhoto(24, 20);
    VXPreprocessor pre;
    EXPECT_GT(maxDifference(*in, *run(*copy, in, pre)), 0.f);
}

TEST_F(NoiseReductionTest, Strengths) {
    struct Case {
        float value, strength;
    };
    // The strength is (value / 100)^1.5: 25 gives 0.25^1.5 = 0.125 and 50 gives 0.3536. The curve
    // is flat near zero, so low slider values act gently.
    for (const Case c : {Case{0, 0}, Case{50, 0.35355339f}, Case{100, 1}, Case{25, 0.125f}}) {
        VXDenoiseEffect fine;
        set(fine, "VXDenoiseEffect_Amount", c.value);
        EXPECT_NEAR(c.strength, fine.amount(), 1e-6f) << c.value;
        VXDenoiseCoarseEffect coarse;
        set(coarse, "VXDenoiseCoarseEffect_Amount", c.value);
        EXPECT_NEAR(c.strength, coarse.amount(), 1e-6f) << c.value;
    }
    VXRawDenoiseColorEffect color;
    set(color, "VXRawDenoiseColorEffect_AmountColor", 40);
    set(color, "VXRawDenoiseColorEffect_Smooth", 50);
    // The colour sliders are linear with different factors: Amount 40 × 0.01 = 0.4 and Smooth 50 ×
    // 0.02 = 1.0. The colour test further down passes the same factors to the kernel.
    EXPECT_FLOAT_EQ(0.4f, color.amountColor());
    EXPECT_FLOAT_EQ(1.0f, color.amountSmooth());
    EXPECT_EQ(0, color.showChannels());
}

TEST_F(NoiseReductionTest, ZoomFadeShares) {
    struct Case {
        std::uint64_t width;  // of the input
        double cropWidth;     // of the photo's rectangle it covers
        float share;
    };
    // The scale is 100 × width / cropWidth, and the input's share is (1 - scale / 100)^1.2 up to
    // 90 %. So 90 gives 0.1^1.2 = 0.063 and 50 gives 0.5^1.2 = 0.435. Above 90 the share drops
    // straight to 0, which is why 95 does not give 0.027. Enlarged inputs and an empty crop also
    // give 0.
    for (const Case c : {Case{100, 100, 0}, Case{95, 100, 0}, Case{90, 100, 0.063f}, Case{50, 100, 0.435f},
                         Case{25, 100, 0.708f}, Case{100, 50, 0}, Case{100, 0, 0}}) {
        VXPreprocessor pre;
        pre.setImage(uniform(c.width, 1, 0, 0, 0), nullptr, {}, vx::Rect(0, 0, c.cropWidth, 1), CamData{});
        EXPECT_NEAR(c.share, vx::zoomfade::inputShare(vx::zoomfade::scalePercent(c.width, pre)), 5e-4f)
            << c.width << " of " << c.cropWidth;
    }
    EXPECT_EQ(0.f, vx::zoomfade::inputShare(90.0001));
}

TEST_F(NoiseReductionTest, FineIsTheDenoiserOnTheGuidedCopyWithTheFadeAndKeepsTheBuffersAlpha) {
    const auto in = noisyPhoto();
    VXDenoiseEffect e;
    set(e, "VXDenoiseEffect_Amount", 60);
    std::vector<float> S = pixels(*in), guide(S.size()), want(S.size(), 0.f);
    // The kernels are fed an opaque copy, so the expected colours do not depend on the
    // photograph's own alpha.
    for (std::size_t i = 0; i < W * H; ++i) S[4 * i] = 1;
    // The guide has to be complete before the denoiser reads it together with the unfiltered
    // pixels in S.
    guided_filter_argb(S.data(), guide.data(), W, H, 10, 0.14f);
    vx_denoise(S.data(), guide.data(), want.data(), W, H, e.amount());

    // Crop 0 means full size and no fade. A crop of 2 W puts the input at 50 %, where the share
    // 0.5^1.2 of the unfiltered pixels is mixed back in.
    for (const double crop : {0.0, 2.0 * W}) {
        VXPreprocessor pre;
        auto out = run(e, in, pre, crop);
        auto expected = want;
        if (crop > 0) fade(expected, S, std::pow(0.5f, 1.2f));
        for (std::size_t i = 0; i < W * H; ++i) {
            ASSERT_EQ(0.25f, out->data()[4 * i]) << "alpha of the buffer";
            for (int c = 1; c < 4; ++c) ASSERT_NEAR(expected[4 * i + c], out->data()[4 * i + c], 1e-6f) << i;
        }
        // An effect that merely passed its input on must not get through, so a visible change is
        // required as well.
        EXPECT_GT(maxDifference(*in, *out), 0.02f);
        EXPECT_LT(maxDifference(*out, *runInPlace(e, in, crop)), 1e-6f) << "in place as out of place";
    }
    // In place the image keeps its own alpha, whatever it holds.
    auto patchy = copyOf(*in);
    // Eighths are exact in a float, so the comparison below can demand equality. The seven values
    // run from 0 to 0.75 and include a fully transparent pixel.
    for (std::size_t i = 0; i < W * H; ++i) patchy->data()[4 * i] = float(i % 7) / 8.f;
    auto inPlace = runInPlace(e, patchy);
    for (std::size_t i = 0; i < W * H; ++i) ASSERT_EQ(float(i % 7) / 8.f, inPlace->data()[4 * i]) << i;
}

TEST_F(NoiseReductionTest, CoarseDenoisesTheDetailAboveTheBaseAndSetsAlpha) {
    const auto in = noisyPhoto();
    VXDenoiseCoarseEffect e;
    set(e, "VXDenoiseCoarseEffect_Amount", 70);
    std::vector<float> S = pixels(*in), base(S.size()), detail(S.size()), want(S.size());
    for (std::size_t i = 0; i < W * H; ++i) S[4 * i] = 1;
    guided_filter_argb(S.data(), base.data(), W, H, 10, 0.14f);
    // The blur runs in place, each pass on the result of the one before, so the base is smoother
    // than the guided filter alone would leave it.
    for (int pass = 0; pass < 5; ++pass) ZRFX_FastBlurARGBFFFF(base.data(), base.data(), W, H, 1);
    // What the clamp of the detail cuts off comes back unfiltered.
    std::vector<float> excess(S.size(), 0.f);
    for (std::size_t k = 0; k < S.size(); ++k) {
        // The offset of 0.5 lets a signed difference fit into 0..1. With S = 0.9 and base = 0.2
        // the sum is 1.2: the detail is clamped to 1 and the excess is 0.2. If the denoiser left
        // that detail alone, 1 - 0.5 + 0.2 + 0.2 would give back 0.9.
        detail[k] = k % 4 ? vx::color::clamp01(S[k] - base[k] + 0.5f) : 1.f;
        if (k % 4) excess[k] = S[k] - base[k] + 0.5f - detail[k];
    }
    vx_denoise_luma(detail.data(), want.data(), W, H, e.amount());
    for (std::size_t k = 0; k < S.size(); ++k)
        want[k] = k % 4 ? vx::color::clamp01(want[k] - 0.5f + base[k] + excess[k]) : 1.f;

    for (const double crop : {0.0, 4.0 * W}) {
        VXPreprocessor pre;
        auto out = run(e, in, pre, crop);
        auto expected = want;
        if (crop > 0) fade(expected, S, std::pow(0.75f, 1.2f));
        // Alpha is compared too, because this effect writes 1 there, whereas the fine one leaves
        // the buffer's value. A crop of 4 W means 25 %, hence the share 0.75^1.2 = 0.708.
        for (std::size_t k = 0; k < S.size(); ++k) ASSERT_NEAR(expected[k], out->data()[k], 1e-6f) << k;
        EXPECT_GT(maxDifference(*in, *out), 0.02f);
        EXPECT_LT(maxDifference(*out, *runInPlace(e, in, crop), true), 1e-6f) << "in place as out of place";
    }
}

// A 3 × 3 white dot on a dark ground and a black dot on a light one: at the
// lowest strength both luminance effects leave them as they are (the coarse
// effect used to take a white dot down to 185 and a black one up to 70).
TEST_F(NoiseReductionTest, SmallDotsKeepTheirContrastAtTheLowestStrength) {
    struct Case {
        float ground, dot;
    };
    struct Effect {
        const char* identifier;
        std::function<std::unique_ptr<VXEffect>()> make;
    };
    const Effect effects[] = {
        {"VXDenoiseCoarseEffect_Amount", [] { return std::make_unique<VXDenoiseCoarseEffect>(); }},
        {"VXDenoiseEffect_Amount", [] { return std::make_unique<VXDenoiseEffect>(); }},
    };
    for (const Case c : {Case{0.08f, 1.f}, Case{0.92f, 0.f}})
        for (const auto& effect : effects) {
            auto in = uniform(W, H, c.ground, c.ground, c.ground);
            // The dot covers columns 23 to 25 and rows 19 to 21, well away from the borders, so
            // edge handling in the filters plays no part.
            for (std::uint64_t y = H / 2 - 1; y <= H / 2 + 1; ++y)
                for (std::uint64_t x = W / 2 - 1; x <= W / 2 + 1; ++x)
                    for (int ch = 1; ch < 4; ++ch) in->data()[4 * (y * W + x) + ch] = c.dot;
            auto e = effect.make();
            set(*e, effect.identifier, 1);
            VXPreprocessor pre;
            auto out = run(*e, in, pre);
            // The limit is one step of an 8-bit channel, about 0.0039. Slider value 1 stands for
            // the strength 0.01^1.5 = 0.001.
            EXPECT_LT(maxDifference(*in, *out), 1.f / 255.f) << effect.identifier << " dot " << c.dot;
            EXPECT_LT(maxDifference(*in, *runInPlace(*e, in)), 1.f / 255.f) << effect.identifier << " in place";
        }
}

// One pixel that is not a number stays one pixel: the chroma smoothing sums
// over whole rows and columns and used to carry it over a third of the image.
TEST_F(NoiseReductionTest, ColorKeepsAPixelThatIsNotANumberToItself) {
    for (const float smooth : {0.f, 50.f, 100.f}) {
        auto in = noisyPhoto();
        // Row 20, column 16, which is pixel 976. Red becomes NaN and blue infinite while green
        // stays finite, so one pixel covers both kinds of bad value.
        const std::size_t bad = (H / 2) * W + W / 3;
        in->data()[4 * bad + 1] = std::numeric_limits<float>::quiet_NaN();
        in->data()[4 * bad + 3] = std::numeric_limits<float>::infinity();
        VXRawDenoiseColorEffect e;
        set(e, "VXRawDenoiseColorEffect_AmountColor", 60);
        set(e, "VXRawDenoiseColorEffect_Smooth", smooth);
        VXPreprocessor pre;
        for (const auto& out : {run(e, in, pre), runInPlace(e, in)}) {
            std::size_t broken = 0;
            float moved = 0;
            for (std::size_t i = 0; i < W * H; ++i)
                for (int c = 1; c < 4; ++c) {
                    if (i == bad) continue;
                    broken += !std::isfinite(out->data()[4 * i + c]);
                    // std::max keeps its first argument when the second is NaN, so a broken
                    // neighbour cannot spoil this maximum; it is counted in broken instead.
                    moved = std::max(moved, std::fabs(out->data()[4 * i + c] - in->data()[4 * i + c]));
                }
            EXPECT_EQ(0u, broken) << "Smooth " << smooth;
            EXPECT_GT(moved, 0.01f) << "the rest is still denoised";
        }
    }
}

TEST_F(NoiseReductionTest, ColorDenoisesChromaKeepsEdgesAndLeavesItsResultInTheCache) {
    const auto in = noisyPhoto();
    struct Case {
        float amount, smooth;
    };
    for (const Case c : {Case{60, 0}, Case{0, 50}, Case{100, 100}}) {
        VXRawDenoiseColorEffect e;
        set(e, "VXRawDenoiseColorEffect_AmountColor", c.amount);
        set(e, "VXRawDenoiseColorEffect_Smooth", c.smooth);
        const std::vector<float> S = pixels(*in);
        std::vector<float> E(W * H), want(S.size());
        ZRFX_GradientMapARGBtoF(S.data(), E.data(), W, H, 8);
        fpbd_denoise_color_only(S.data(), S.data(), want.data(), W, H, 0.75f, c.smooth * 0.02f, 0, 0.01f, 0.28f,
                                c.amount * 0.01f, 0.3f);
        VXPreprocessor pre;
        auto out = run(e, in, pre);
        std::size_t edges = 0;
        for (std::size_t i = 0; i < W * H; ++i) {
            // The gradient decides how much of the input returns. At E = 0.01, t is 0.3 and 70 %
            // of the denoising stays; from E = 1/30 on, t is 1 and the input's colour has to come
            // through bit for bit.
            const float t = std::clamp(E[i] * 30.f, 0.f, 1.f);
            for (int k = 4 * int(i) + 1; k < 4 * int(i) + 4; ++k) {
                if (E[i] >= 1.f / 30.f) {
                    ASSERT_EQ(S[k], out->data()[k]) << "an edge keeps the input's colour exactly";
                }
                ASSERT_NEAR(S[k] + (want[k] - S[k]) * (1 - t), out->data()[k], 1e-6f) << i;
            }
            edges += E[i] >= 1.f / 30.f;
        }
        // Makes sure the exact-equality branch above was really taken; an image without edges
        // would pass it untested.
        EXPECT_GT(edges, 20u) << "the disc's rim";
        EXPECT_GT(maxDifference(*in, *out), 0.01f) << c.amount << " " << c.smooth;

        auto cached = pre.cachedImageForKey(VXDenoisedColorPixelsKey, false);
        ASSERT_TRUE(cached);
        EXPECT_EQ(0.f, maxDifference(*out, *cached, true)) << "the cache is the output";

        // The in-place run is set up by hand here because runInPlace keeps its preprocessor to
        // itself, and the cache has to be looked at afterwards.
        VXPreprocessor inPlacePre;
        auto image = copyOf(*in);
        setUp(inPlacePre, image);
        e.processImage(image, image, nullptr, inPlacePre);
        EXPECT_LT(maxDifference(*out, *image), 1e-6f) << "in place as out of place";
        auto inPlaceCache = inPlacePre.cachedImageForKey(VXDenoisedColorPixelsKey, false);
        ASSERT_TRUE(inPlaceCache);
        EXPECT_EQ(0.f, maxDifference(*image, *inPlaceCache, true));
    }
}

TEST_F(NoiseReductionTest, TheThumbnailChainPassesItsInputOnAndLeavesTheCacheAlone) {
    const auto in = noisyPhoto(24, 20);
    VXRawDenoiseColorEffect color;
    set(color, "VXRawDenoiseColorEffect_AmountColor", 80);
    VXDenoiseCoarseEffect coarse;
    set(coarse, "VXDenoiseCoarseEffect_Amount", 80);
    VXDenoiseEffect fine;
    set(fine, "VXDenoiseEffect_Amount", 80);
    for (VXEffect* e : std::initializer_list<VXEffect*>{&color, &coarse, &fine}) {
        VXPreprocessor pre;
        setUp(pre, in);
        auto out = stale(24, 20);
        // A non-null third argument marks the thumbnail chain. All three effects stand at 80, so
        // an unchanged output comes from that rule and not from a zero strength.
        e->processImage(in, out, in, pre);
        EXPECT_EQ(0.f, maxDifference(*in, *out, true)) << e->className();
        EXPECT_FALSE(pre.cachedImageForKey(VXDenoisedColorPixelsKey, false)) << e->className();
        // The snapshot is taken before the in-place call because that call could overwrite the
        // very image it is compared with, which the following effects use as well.
        const auto before = pixels(*in);
        e->processImage(in, in, in, pre);
        EXPECT_EQ(before, pixels(*in)) << e->className();
    }
}

}  // namespace
