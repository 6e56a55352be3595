// The tone, sharpen, clarity and auto-correct effects that only archived
// projects bring back: bypass at their defaults, the documented identities on
// uniform photographs, the mask read through a crop, and their renders inside
// a decoded layer.

#include "EffectTestSupport.h"

#include "effects/VXColorMath.h"

#include "effects/VXAutoCorrectEffect.h"
#include "effects/VXClarityEffect.h"
#include "effects/VXColorContrastEffect.h"
#include "effects/VXDynBrightnessEffect.h"
#include "effects/VXHighlightsEffect.h"
#include "effects/VXMidtonesEffect.h"
#include "effects/VXShadowsEffect.h"
#include "effects/VXSharpenEffect.h"
#include "effects/VXSoftContrastEffect.h"
#include "effects/VXSoftContrastNewEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <cmath>
#include <vector>

namespace {

using namespace effect_test;

// Runs tone, sharpen, clarity and auto-correct effects on synthetic photographs and checks results
// that can be worked out by hand: identities, clamps, mask values and stretches. The helper gives
// a single effect a temporary preprocessor and returns a new output image; an empty original size
// or crop makes setUp fall back to the input's own size. Where two runs are compared, the same
// effect object is often kept and one slider moved between them, so earlier slider values still
// apply. The last test takes the longer route, from group to archive to decoded layer to render.
std::shared_ptr<VXImage> run(VXEffect& e, const std::shared_ptr<VXImage>& in,
                             const std::shared_ptr<VXImage>& thumbnail = nullptr, vx::Size original = {},
                             vx::Rect crop = {}) {
    VXPreprocessor pre;
    setUp(pre, in, nullptr, original, crop);
    auto out = std::make_shared<VXImage>(in->imageWidth(), in->imageHeight());
    e.processImage(in, out, thumbnail, pre);
    return out;
}

bool allFinite(const VXImage& image) {
    // Alpha is checked along with the colours.
    for (std::size_t i = 0; i < std::size_t(image.imageWidth() * image.imageHeight() * 4); ++i)
        if (!std::isfinite(image.data()[i])) return false;
    return true;
}

class DormantToneEffectsTest : public EffectFixture {};

TEST_F(DormantToneEffectsTest, EveryEffectIsRegisteredAndBypassedAtItsDefaults) {
    for (const char* name : {"VXSoftContrastEffect", "VXSoftContrastNewEffect", "VXDynBrightnessEffect",
                             "VXColorContrastEffect", "VXMidtonesEffect", "VXHighlightsEffect", "VXShadowsEffect",
                             "VXSharpenEffect", "VXClarityEffect", "VXAutoCorrectEffect"}) {
        auto e = VXEngineClasses::effectWithClassName(name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(name, e->className());
        EXPECT_FALSE(dynamic_cast<VXCatalogueEffect*>(e.get()) == nullptr) << name;
        EXPECT_FALSE(e->hasChangedValues()) << name;
        for (const auto& p : e->parameters())
            if (!p->identifier().empty()) {
                // Searching backwards from position 0 can match only at the start, so 0 means the
                // identifier begins with the class name and an underscore; anything else gives
                // npos.
                EXPECT_EQ(0u, p->identifier().rfind(std::string(name) + "_", 0)) << name;
            }
    }
    // These effects are temporaries at their defaults, so the alternate view belongs to the effect
    // type and does not depend on a slider.
    EXPECT_EQ(VXAlternateView::HighlightClipping, VXMidtonesEffect().alternateEffect());
    EXPECT_EQ(VXAlternateView::HighlightClipping, VXHighlightsEffect().alternateEffect());
    EXPECT_EQ(VXAlternateView::ShadowClipping, VXShadowsEffect().alternateEffect());
    EXPECT_EQ(VXAlternateView::EffectImage, VXSharpenEffect().alternateEffect());
    EXPECT_EQ(VXAlternateView::None, VXClarityEffect().alternateEffect());
}

TEST_F(DormantToneEffectsTest, AdaptiveBrightnessAtZeroClampsTheInputWhateverTheOtherSliders) {
    auto in = photo(24, 16);
    // Index 1 is the red of the first pixel and index 6 the green of the second. One lies above 1
    // and the other below 0, so both ends of the clamp are exercised.
    in->data()[1] = 1.4f;
    in->data()[6] = -0.2f;
    VXDynBrightnessEffect e;
    set(e, "VXDynBrightnessEffect_DynBrightnessContrast", 90);
    set(e, "VXDynBrightnessEffect_DynBrightnessSoftness", 10);
    // The brightness slider is still 0, but the other two have moved, so the effect counts as
    // changed and the identity below is tested on a real run.
    EXPECT_TRUE(e.hasChangedValues());
    auto out = run(e, in);
    for (std::size_t i = 0; i < 24 * 16 * 4; ++i)
        if (i % 4) {
            ASSERT_EQ(vx::color::clamp01(in->data()[i]), out->data()[i]) << i;
        }

    // Brightening lifts the dark square more than the bright disc; darkening
    // works on the inverted colours and lowers the photograph.
    const auto plain = photo(48, 32);
    // Only the total luma is compared. The sums cover 1536 pixels, so the margin of 1 asks for a
    // mean shift of about 0.00065, enough to rule out rounding.
    for (const float value : {60.f, -60.f}) {
        VXDynBrightnessEffect moved;
        set(moved, "VXDynBrightnessEffect_DynBrightness", value);
        auto result = run(moved, plain);
        ASSERT_TRUE(allFinite(*result));
        double before = 0, after = 0;
        for (std::size_t i = 0; i < 48 * 32; ++i) {
            before += vx::color::luma(plain->data() + 4 * i);
            after += vx::color::luma(result->data() + 4 * i);
        }
        if (value > 0) EXPECT_GT(after, before + 1) << value;
        else EXPECT_LT(after, before - 1) << value;
    }
}

TEST_F(DormantToneEffectsTest, SecondSoftContrastGivesTheGreyDetailLayerForPositiveValues) {
    auto flat = uniform(20, 14, 0.3f, 0.6f, 0.9f);
    VXSoftContrastNewEffect e;
    set(e, "VXSoftContrastNewEffect_SoftContrast", 40);
    auto out = run(e, flat);
    // A uniform image has no detail, so the three different channels 0.3, 0.6 and 0.9 must all
    // land on the neutral 0.5.
    for (std::size_t i = 0; i < 20 * 14; ++i)
        for (int c = 1; c < 4; ++c) ASSERT_NEAR(0.5f, out->data()[4 * i + c], 1e-5f);
    // Negative values keep each pixel's chroma and change only the luma.
    auto in = photo(32, 24);
    set(e, "VXSoftContrastNewEffect_SoftContrast", -70);
    out = run(e, in);
    ASSERT_TRUE(allFinite(*out));
    // Guards the chroma checks below, which an unchanged image would pass.
    EXPECT_GT(maxDifference(*in, *out), 0.005f);
    for (std::size_t i = 0; i < 32 * 24; ++i) {
        // Comparing Cb and Cr before and after shows that only luma moved. The tolerance leaves
        // room for rounding through the colour conversion.
        const auto a = vx::color::YCbCr601::fromRGB(in->data()[4 * i + 1], in->data()[4 * i + 2], in->data()[4 * i + 3]);
        const auto b =
            vx::color::YCbCr601::fromRGB(out->data()[4 * i + 1], out->data()[4 * i + 2], out->data()[4 * i + 3]);
        ASSERT_NEAR(a.cb, b.cb, 2e-3f);
        ASSERT_NEAR(a.cr, b.cr, 2e-3f);
    }
}

TEST_F(DormantToneEffectsTest, SoftContrastRunsInPlaceAndKeepsAlpha) {
    auto in = photo(32, 24);
    // photo() sets alpha to 1; a value of 0.25 reveals an effect that writes a constant instead of
    // carrying alpha over.
    for (std::size_t i = 0; i < 32 * 24; ++i) in->data()[4 * i] = 0.25f;
    VXSoftContrastEffect e;
    set(e, "VXSoftContrastEffect_SoftContrast", 80);
    auto separate = run(e, in);
    // The run in place overwrites its source, so it works on a copy; the original is needed again
    // for the last comparison.
    auto same = copyOf(*in);
    VXPreprocessor pre;
    setUp(pre, same);
    e.processImage(same, same, nullptr, pre);
    // An exact match shows that the effect does not read pixels it has already overwritten, which
    // would make the two runs drift apart.
    EXPECT_EQ(0.f, maxDifference(*separate, *same, true));
    EXPECT_EQ(0.25f, separate->data()[0]);
    EXPECT_GT(maxDifference(*in, *separate), 0.005f);
}

// On a uniform grey photograph every point sits at the top of the luma range
// (q = 1): the midtones mask is exp(−e²) and the highlights mask 1, so the
// stretched colour (luma 1) moves by the mask's share of the strength.
TEST_F(DormantToneEffectsTest, ToneRangeMasksOfAUniformPhotograph) {
    // e2 is exp(-e²), about 0.00062, so the midtones mask is almost closed on such an image.
    const float grey = 0.4f, e2 = std::exp(-std::exp(1.f) * std::exp(1.f));
    struct Case {
        const char* identifier;
        float value, mask;
    };
    for (const Case c : {Case{"VXHighlightsEffect_highlights", 50, 1.f}, Case{"VXHighlightsEffect_highlights", -40, 1.f},
                         Case{"VXMidtonesEffect_midtones", 50, e2}, Case{"VXMidtonesEffect_midtones", -40, e2}}) {
        // The text before the underscore is the class name, so VXHighlightsEffect_highlights
        // creates a VXHighlightsEffect.
        auto e = VXEngineClasses::effectWithClassName(std::string(c.identifier).substr(0, std::string(c.identifier).find('_')));
        set(*e, c.identifier, c.value);
        auto out = run(*e, uniform(16, 12, grey, grey, grey, 0.5f));
        // D has the opposite sign to the slider and is a quarter larger when positive. Highlights
        // at 50 give d = 0.5, D = -0.175 and O = 0.35, so x = 1 + (2^1.35 - 2) * 0.35, about
        // 1.192, and the result is 0.4 + 0.792 * 0.5, about 0.796. Midtones at 50 have a tiny K,
        // so x stays near 1 and the result is about 0.7.
        const float d = c.value / 100, D0 = -0.35f * d, D = D0 > 0 ? D0 * 1.25f : D0, K = c.mask * D;
        float x = 1.f;
        if (D < 0) {
            const float O = std::clamp(-2 * K, 0.f, 1.f);
            x = x + (std::pow(x + 1, O + 1) - 1 - x) * O;
        } else {
            // At x = 1 the cubic term is zero, so this branch leaves x at 1 however strong K is.
            x = x + (x * x * x - x) * std::clamp(2 * K, 0.f, 1.f);
        }
        // For a negative slider x is squeezed to just around the grey: with x = 1 the two tiny
        // terms cancel, so the expected pixel is the input's 0.4.
        if (d < 0) x = grey + x * 0.00001f - 0.00001f;
        const float want = std::clamp(grey + (x - grey) * std::fabs(d), 0.f, 1.f);
        for (std::size_t i = 0; i < 16 * 12; ++i) {
            ASSERT_NEAR(want, out->data()[4 * i + 1], 1e-4f) << c.identifier << " " << c.value;
            ASSERT_EQ(0.5f, out->data()[4 * i]) << "alpha passes through";
        }
    }
}

TEST_F(DormantToneEffectsTest, ShadowsOfAUniformPhotographLeaveItLimitedWithAlphaOne) {
    for (const float value : {70.f, -70.f}) {
        VXShadowsEffect e;
        set(e, "VXShadowsEffect_shadows", value);
        // Blue lies above 1 and alpha is 0.3, so the checks can tell limiting and a rewritten
        // alpha from a plain copy. Red and green must stay put in both slider directions.
        auto in = uniform(18, 10, 0.2f, 0.45f, 1.3f, 0.3f);
        auto out = run(e, in);
        for (std::size_t i = 0; i < 18 * 10; ++i) {
            ASSERT_EQ(1.f, out->data()[4 * i]);
            ASSERT_NEAR(0.2f, out->data()[4 * i + 1], 1e-5f) << value;
            ASSERT_NEAR(0.45f, out->data()[4 * i + 2], 1e-5f) << value;
            ASSERT_EQ(1.f, out->data()[4 * i + 3]);
        }
    }
    // Lifting brightens the dark square of a photograph.
    VXShadowsEffect lift;
    set(lift, "VXShadowsEffect_shadows", 100);
    auto in = photo(40, 30);
    auto out = run(lift, in);
    // Row 27, column 3 of the 40 × 30 image: u = 0.075 and v = 0.9, which is inside photo()'s dark
    // square. The factor 4 turns the pixel index into a float offset.
    const std::size_t dark = 4 * (27 * 40 + 3);
    EXPECT_GT(vx::color::luma(out->data() + dark), vx::color::luma(in->data() + dark) + 0.01f);
}

TEST_F(DormantToneEffectsTest, TheMaskIsReadThroughTheCropAndStaysInsideIt) {
    VXPreprocessor pre;
    auto image = photo(10, 8);
    struct Case {
        const char* what;
        vx::Size original;
        vx::Rect crop;
        // Indices into the statistics image: the columns for the first and last output column, and
        // the rows for the top and bottom output row.
        std::size_t firstColumn, lastColumn, topRow, bottomRow;
    };
    // Statistics image 20 × 16 (n × m), output 10 × 8 (W × H).
    const std::vector<Case> cases = {
        {"whole photograph", {100, 80}, {0, 0, 100, 80}, 0, 18, 1, 15},
        {"right half, y from the bottom", {100, 80}, {50, 0, 50, 40}, 10, 19, 8, 15},
        {"a crop larger than the photograph", {100, 80}, {80, 60, 100, 80}, 16, 19, 0, 3},
        {"no photograph size", {0, 0}, {0, 0, 0, 0}, 0, 18, 1, 15},
    };
    for (const auto& c : cases) {
        // Calls setImage directly because the setUp helper would replace a zero size or crop with
        // the input's size, and the last case would then never see the zeros. A missing size must
        // give the same map as the whole photograph.
        pre.setImage(image, nullptr, c.original, c.crop, CamData{});
        const auto map = VXToneRangeEffect::maskMap(20, 16, 10, 8, pre);
        EXPECT_EQ(c.firstColumn, map.columns.front()) << c.what;
        EXPECT_EQ(c.lastColumn, map.columns.back()) << c.what;
        EXPECT_EQ(c.topRow, map.rows.front()) << c.what;
        EXPECT_EQ(c.bottomRow, map.rows.back()) << c.what;
    }
}

TEST_F(DormantToneEffectsTest, ColourContrastKeepsHueAndValue) {
    auto in = photo(24, 16);
    in->data()[1] = in->data()[2] = in->data()[3] = 0.5f;  // a grey pixel stays grey
    VXColorContrastEffect e;
    set(e, "VXColorContrastEffect_ColorContrast", 100);
    auto out = run(e, in);
    EXPECT_GT(maxDifference(*in, *out), 1e-4f);
    // A grey pixel has no saturation to raise, so it must come back exactly.
    EXPECT_EQ(0.5f, out->data()[1]);
    EXPECT_EQ(0.5f, out->data()[3]);
    for (std::size_t i = 0; i < 24 * 16; ++i) {
        const float* a = in->data() + 4 * i;
        const float* b = out->data() + 4 * i;
        // The largest channel is the pixel's HSV value, which must survive while the other
        // channels move.
        ASSERT_NEAR(std::max({a[1], a[2], a[3]}), std::max({b[1], b[2], b[3]}), 1e-5f);
        // The channel order (the hue's sector) is kept.
        ASSERT_EQ(a[1] >= a[2], b[1] >= b[2] || std::fabs(a[1] - a[2]) < 1e-6f);
    }
}

TEST_F(DormantToneEffectsTest, SharpenIsInactiveWhileAmountIsZeroAndIgnoresSmoothMask) {
    VXSharpenEffect e;
    set(e, "VXSharpenEffect_Radius", 90);
    set(e, "VXSharpenEffect_Masking", 10);
    // Radius and masking have moved, but with Amount still at 0 they have nothing to act on, so
    // the effect must not count as changed.
    EXPECT_FALSE(e.hasChangedValues());
    // The enabled flags are refreshed by this call, so it has to come before they are read.
    e.updateParameterState();
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(e.parameters()[i]->enabled()) << i;
    set(e, "VXSharpenEffect_Amount", 80);
    EXPECT_TRUE(e.hasChangedValues());

    auto in = photo(48, 32);
    auto sharpened = run(e, in);
    ASSERT_TRUE(allFinite(*sharpened));
    EXPECT_GT(maxDifference(*in, *sharpened), 0.01f);
    set(e, "VXSharpenEffect_SmoothMask", 77);
    // Only the smooth-mask slider differs between the two runs, so an exact match, alpha included,
    // shows that it has no influence.
    EXPECT_EQ(0.f, maxDifference(*sharpened, *run(e, in), true));

    // Dragging the last slider keeps the edge mask as the alternate image;
    // any other slider drops it.
    e.keepAlternateImageForParameter(e.parameters().back());
    // The mask is produced by a run, so the request to keep it must come first. Dropping it below
    // takes effect at once, without another run.
    run(e, in);
    ASSERT_TRUE(e.alternateImage());
    EXPECT_EQ(1.f, e.alternateImage()->data()[0]);
    e.keepAlternateImageForParameter(e.parameters().front());
    EXPECT_FALSE(e.alternateImage());
}

TEST_F(DormantToneEffectsTest, ClarityAtZeroReturnsTheInputWhateverTheProtection) {
    auto in = photo(40, 30);
    VXClarityEffect e;
    set(e, "VXClarityEffect_ClarityHP", 80);
    // Clarity itself is still 0, so the protection slider alone must leave the image exactly as it
    // was.
    EXPECT_EQ(0.f, maxDifference(*in, *run(e, in), true));
    set(e, "VXClarityEffect_Clarity", 100);
    // Protection is still 80 here from the earlier step; it goes to 0 only for the later run, so
    // the two results differ by protection alone.
    auto strong = run(e, in);
    ASSERT_TRUE(allFinite(*strong));
    EXPECT_GT(maxDifference(*in, *strong), 0.005f);
    set(e, "VXClarityEffect_ClarityHP", 0);
    auto unprotected = run(e, in);
    EXPECT_GT(maxDifference(*in, *unprotected), maxDifference(*in, *strong)) << "protection holds back";
}

TEST_F(DormantToneEffectsTest, AutoCorrectStretchesSmallAndUniformPhotographs) {
    // A 30 × 20 ramp from 0.2 to 0.6: the grid repeats its rows and columns,
    // and full colour correction spreads every channel over about 0…1.
    auto ramp = std::make_shared<VXImage>(30, 20);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 30; ++x) {
            float* p = ramp->data() + 4 * (y * 30 + x);
            p[0] = 1;
            // Equal channels make a grey ramp: column 0 holds 0.2 and column 29 holds 0.6, the
            // same in each row.
            p[1] = p[2] = p[3] = 0.2f + 0.4f * float(x) / 29.f;
        }
    // Each stretch alone maps the ramp onto about 0…1; together they compound.
    for (const char* identifier : {"VXAutoCorrectEffect_color", "VXAutoCorrectEffect_luma"}) {
        // A new effect for each identifier keeps the other slider at its default, so the stretches
        // are measured separately.
        VXAutoCorrectEffect alone;
        set(alone, identifier, 100);
        auto out = run(alone, ramp);
        ASSERT_TRUE(allFinite(*out));
        EXPECT_NEAR(0.f, out->data()[1], 0.03f) << identifier;
        // The red of the last pixel in the first row, where the ramp peaks; it must rise from 0.6
        // to about 1.
        EXPECT_NEAR(1.f, out->data()[4 * 29 + 1], 0.03f) << identifier;
    }
    VXAutoCorrectEffect e;
    set(e, "VXAutoCorrectEffect_color", 100);
    set(e, "VXAutoCorrectEffect_luma", 100);
    // The expected 2 is what a second stretch gives when it still uses the input's range: after
    // the first, 0.6 has become 1, and (1 - 0.2) / 0.4 = 2. A clamp would hold it at 1.
    EXPECT_NEAR(2.f, run(e, ramp)->data()[4 * 29 + 1], 0.06f) << "no clamping";

    // A uniform photograph divides by ranges of 0.00001: finite, unclamped.
    auto flat = uniform(7, 600, 0.4f, 0.4f, 0.4f);
    auto stretched = run(e, flat);
    // A uniform image has a range of zero, so dividing by it unguarded would give infinities or
    // NaN.
    ASSERT_TRUE(allFinite(*stretched));
    EXPECT_EQ(1.f, stretched->data()[0]);
}

// A layer archive written by hand: the dormant groups, then the final group.
TEST_F(DormantToneEffectsTest, AProjectNamingTheDormantGroupsDecodesAndRenders) {
    struct Case {
        const char* group;
        const char* identifier;
        float value;
        // Left null by the cases that move a single slider.
        const char* secondIdentifier = nullptr;
        float secondValue = 0;
    };
    const std::vector<Case> cases = {
        {"VXBasicTuneGroup", "VXShadowsEffect_shadows", 60},
        {"VXBasicTuneGroup", "VXDynBrightnessEffect_DynBrightness", -40},
        {"VXBasicTuneGroup", "VXColorContrastEffect_ColorContrast", 80},
        {"VXBasicTuneGroup", "VXSoftContrastEffect_SoftContrast", 50},
        {"VXBasicTuneGroup", "VXHighlightsEffect_highlights", -30},
        {"VXBasicTuneGroup", "VXMidtonesEffect_midtones", 45},
        {"VXSharpenGroup", "VXSharpenEffect_Amount", 100, "VXSharpenEffect_Radius", 100},
        {"VXAutoCorrectGroup", "VXAutoCorrectEffect_luma", 70},
        {"VXDenoiseRNDGroup", "VXSoftContrastNewEffect_SoftContrast", -60},
    };
    const auto input = photo(48, 32);
    for (const auto& c : cases) {
        effect_test::ArchivedLayer archived;
        auto group = VXEngineClasses::groupWithClassName(c.group);
        ASSERT_TRUE(group) << c.group;
        std::shared_ptr<VXParameter> parameter;
        // An identifier may belong to any effect of the group, so all of them are searched.
        for (const auto& e : group->effects())
            if (auto p = e->parameterWithIdentifier(c.identifier)) parameter = p;
        ASSERT_TRUE(parameter) << c.identifier;
        parameter->setValue(c.value);
        // The second slider is looked up in the group's first effect only, so a new case that uses
        // one must name a parameter of that effect.
        if (c.secondIdentifier) group->effects()[0]->parameterWithIdentifier(c.secondIdentifier)->setValue(c.secondValue);
        archived.groups = {group, VXEngineClasses::groupWithClassName("VXFinalGroup")};
        auto data = vx::KeyedArchiver::archivedDataWithRootObject(&archived);
        ASSERT_TRUE(data);
        auto layer = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data);
        ASSERT_TRUE(layer) << c.identifier << ": " << layer.error().localizedDescription();
        // The dormant group must survive decoding next to the final group and keep its place at
        // the front; a group dropped as unknown would change the count.
        ASSERT_EQ(2u, (*layer)->groups().size());
        EXPECT_EQ(c.group, (*layer)->groups()[0]->identifier());
        std::shared_ptr<VXImage> out;
        runSynchronouslyOnImageProcessingQueue([&] {
            (*layer)->setInputImage(input, photo(48, 32, 5), {48, 32}, vx::Rect(0, 0, 48, 32));
            out = (*layer)->processImageNoCache();
        });
        ASSERT_TRUE(out) << c.identifier;
        EXPECT_TRUE(allFinite(*out)) << c.identifier;
        // Finite pixels alone would also come from a layer that ignored the group. A visible
        // change shows that the archived slider value reached the render.
        EXPECT_GT(maxDifference(*input, *out), 0.003f) << c.identifier;
    }
}

}  // namespace
