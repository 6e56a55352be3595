// The final effect: blend, opacity, the mask and its lookup through crop and
// rotation, and the guards against bad sizes.

#include "EffectTestSupport.h"

#include "effects/VXBlendModes.h"
#include "effects/VXFinalEffect.h"
#include "effects/VXFinalGroup.h"
#include "engine/VXCropDescription.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXMask.h"
#include "platform/MainQueue.h"

#include <cmath>
#include <cstring>

namespace {

using namespace effect_test;

// Every test takes its effect, its two pictures and its preprocessor from here. The order is
// fixed: the base fixture's setUp fills pre, the test adds a mask or crop to pre where it needs
// one, and only then does run hand pre to the effect.
class FinalEffectTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        group = VXEngineClasses::groupWithClassName("VXFinalGroup");
        ASSERT_TRUE(group);
        // The effect is taken out of its group, not built on its own, because the group's enabled
        // switch has to reach it: ASwitchedOffGroupRendersAtFullOpacity depends on that link.
        effect = std::dynamic_pointer_cast<VXFinalEffect>(group->effects().at(0));
        ASSERT_TRUE(effect);
        layer = photo(12, 9, 3);
        below = photo(12, 9, 7);
        // Values a little outside 0…1 as unclamped effects leave them.
        layer->data()[5] = 1.2f;
        // Floats 5 and 6 belong to pixel 1 (four floats a pixel), so one pixel has a layer value
        // above 1 and a value below it under 0. Expected values therefore go through clamp.
        below->data()[6] = -0.1f;
    }
    // Work still waiting on the main queue is run here, so that it does not spill into the next
    // test.
    void TearDown() override { vx::MainQueue::runUntilIdle(); }

    std::shared_ptr<VXImage> run(const std::shared_ptr<VXImage>& input, bool preview = false) {
        auto out = std::make_shared<VXImage>(input->imageWidth(), input->imageHeight());
        // A non-null third argument is what makes this a preview render; the input itself serves
        // as that argument.
        effect->processImage(input, out, preview ? input : nullptr, pre);
        return out;
    }
    // Parameter 0 is the opacity in percent, 0 to 100, while the effect mixes with a factor of 0
    // to 1: setting 40 here gives a factor of 0.4.
    void setOpacity(float v) { effect->parameters().at(0)->setValue(v); }
    static float clamp(float x) { return std::min(std::max(x, 0.f), 1.f); }

    std::shared_ptr<VXGroup> group;
    std::shared_ptr<VXFinalEffect> effect;
    std::shared_ptr<VXImage> layer, below;
    VXPreprocessor pre;
};

TEST_F(FinalEffectTest, ParameterAndNeverSkipped) {
    const auto& p = *effect->parameters().at(0);
    EXPECT_EQ("VXFinalEffect_amount", p.identifier());
    EXPECT_EQ("Amount", p.nameKey());
    EXPECT_EQ(0.f, p.minValue());
    EXPECT_EQ(100.f, p.maxValue());
    EXPECT_EQ(100.f, p.defaultValue());
    // Even at its default of 100 the effect has work that its parameter does not show: clamping,
    // the blend mode and the mask. Skipping it at defaults would lose all three.
    EXPECT_FALSE(effect->bypassOnDefaultParametersForCamData(VXNeutralCamData()));
    EXPECT_FALSE(std::dynamic_pointer_cast<VXFinalGroup>(group)->bypassOnDefaultParametersForCamData({}));
    EXPECT_TRUE(group->needsProcessingForData(VXNeutralCamData())) << "runs also at its defaults";
}

TEST_F(FinalEffectTest, OpacityMixesEveryModeTowardsTheImageBelow) {
    setUp(pre, layer, below);
    for (int mode = 0; mode < kVXBlendModeCount; ++mode) {
        effect->setBlendMode(mode);
        for (float opacity : {100.f, 40.f, 0.f}) {
            setOpacity(opacity);
            auto out = run(layer);
            const float op = opacity * 0.01f;
            for (std::size_t i = 0; i < 12 * 9; ++i) {
                const float* T = layer->data() + 4 * i;
                const float* B = below->data() + 4 * i;
                float blended[4] = {T[0], T[1], T[2], T[3]};
                // Mode 0 is the plain layer, which blended already holds, so the pixel function is
                // called only for the other modes.
                if (mode != 0) ZR_BlendPixel(mode, B, T, blended);
                for (int c = 0; c < 4; ++c) {
                    // The mix runs from the image below towards the blended pixel, alpha included:
                    // B = 0.2, blended = 0.8 and opacity 40 give 0.2 + 0.4 × 0.6 = 0.44. Opacity 0
                    // is expected as B alone, because 0 times a blend result that is not finite
                    // would be NaN.
                    const float want = opacity == 0 ? clamp(B[c]) : clamp(B[c] + op * (blended[c] - B[c]));
                    ASSERT_NEAR(want, out->data()[4 * i + c], 1e-6f) << mode << " " << opacity << " " << i;
                }
            }
        }
    }
}

TEST_F(FinalEffectTest, ASwitchedOffGroupRendersAtFullOpacity) {
    setUp(pre, layer, below);
    setOpacity(30);
    group->setEnabled(false, false);
    // The slider still holds 30; opacity() gives 1 because the group is off.
    EXPECT_EQ(1.f, effect->opacity());
    auto out = run(layer);
    // The comparison is exact. Computing B + (T − B) in floats can miss T in the last bit, so at
    // full opacity the layer's own value has to come through.
    for (std::size_t i = 0; i < 12 * 9 * 4; ++i) ASSERT_EQ(clamp(layer->data()[i]), out->data()[i]);
}

TEST_F(FinalEffectTest, ModesOutsideTheTableCountAsNormalAndNothingBecomesNaN) {
    setUp(pre, layer, below);
    effect->setBlendMode(0);
    auto normal = run(layer);
    effect->setBlendMode(57);
    EXPECT_EQ(0.f, maxDifference(*normal, *run(layer), true));

    auto odd = copyOf(*layer);
    odd->data()[1] = NAN;
    odd->data()[2] = INFINITY;
    odd->data()[3] = -INFINITY;
    // At 60 percent both the image below and the odd layer values enter the mix, so an infinity or
    // NaN in the layer has a way into the result in each mode.
    setOpacity(60);
    for (int mode = 0; mode < kVXBlendModeCount; ++mode) {
        effect->setBlendMode(mode);
        auto out = run(odd);
        for (std::size_t i = 0; i < 12 * 9 * 4; ++i) {
            ASSERT_FALSE(std::isnan(out->data()[i])) << "mode " << mode;
            ASSERT_TRUE(out->data()[i] >= 0.f && out->data()[i] <= 1.f);
        }
    }
}

TEST_F(FinalEffectTest, WithoutAnImageBelowTheLayerShowsAsItIs) {
    setUp(pre, layer, nullptr);
    EXPECT_EQ(0.f, maxDifference(*layer, *run(layer), true));
    // A 5 × 5 image cannot be paired pixel by pixel with a 12 × 9 layer, so it counts as no image
    // below.
    setUp(pre, layer, photo(5, 5));
    EXPECT_EQ(0.f, maxDifference(*layer, *run(layer), true));
}

TEST_F(FinalEffectTest, AFullMaskKeeps255Of256OfTheBlend) {
    auto mask = VXMask::initWithSize({12, 9});
    mask->runNoUndoBlock([&] { mask->fillMask(); });
    setUp(pre, layer, below);
    pre.setMask(mask);
    auto out = run(layer);
    for (std::size_t i = 0; i < 12 * 9 * 4; ++i) {
        const float B = below->data()[i];
        // A mask byte is divided by 256, not 255, so even a full mask leaves a trace of the image
        // below: B = 0 and a layer value of 1 give 0.99609375.
        ASSERT_NEAR(clamp(B + 255.f / 256.f * (layer->data()[i] - B)), out->data()[i], 1e-6f);
    }
}

// The mask byte that weighs output pixel (i, a) with no rotation, from the
// lookup rule in integer arithmetic.
std::uint8_t identityLookup(const std::uint8_t* plane, long maskW, long maskH, long W, long H, long cx, long cy,
                            long cw, long ch, long oW, long oH, long i, long a) {
    // Each division drops its remainder, so the order of the steps matters. For the 40 × 30
    // photograph below, column i = 5 gives 24 × 5 / 12 = 10, plus 8 is 18, and 18 × 30 / 40 = 13.
    const long mx = ((cw * i) / W + cx) * maskW / oW;
    // The cut counts its rows from the bottom and the plane from the top, so the row is flipped
    // before scaling and again after it. With the same numbers, a = 0 gives 8 × 18 / 9 + 6 = 22,
    // then 22 × 20 / 30 = 14, and 19 − 14 = row 5.
    const long my = maskH - 1 - ((((H - 1 - a) * ch) / H + cy) * maskH / oH);
    return plane[my * maskW + mx];
}

// Writes straight into the committed plane, past the mask's own editing methods. Neighbouring
// bytes differ by 7 across and 13 down (modulo 256), so a lookup one column or one row off reads a
// different byte.
void paint(VXMask& mask) {
    // Distinct bytes everywhere: the byte at (x, y) is 7x + 13y modulo 256.
    auto* plane = const_cast<std::uint8_t*>(mask.nonGradientData());
    for (std::size_t y = 0; y < mask.height(); ++y)
        for (std::size_t x = 0; x < mask.width(); ++x) plane[y * mask.width() + x] = std::uint8_t((7 * x + 13 * y) & 255);
}

TEST_F(FinalEffectTest, TheMaskIsLookedUpThroughTheCutOfThePhotograph) {
    // A 40 × 30 photograph with a 30 × 20 mask; the input is the cut at
    // (8, 6) of 24 × 18 (y from the bottom), shown at half size.
    auto mask = VXMask::initWithSize({30, 20});
    paint(*mask);
    auto input = photo(12, 9);
    setUp(pre, input, below, {40, 30}, vx::Rect(8, 6, 24, 18));
    pre.setMask(mask);
    const auto weights = VXFinalEffect::maskWeights(pre, mask->nonGradientData(), 30, 20, 12, 9);
    ASSERT_EQ(12u * 9u, weights.size());
    for (long a = 0; a < 9; ++a)
        for (long i = 0; i < 12; ++i)
            ASSERT_EQ(identityLookup(mask->nonGradientData(), 30, 20, 12, 9, 8, 6, 24, 18, 40, 30, i, a),
                      weights[std::size_t(a * 12 + i)])
                << i << ", " << a;

    // The mix uses those bytes.
    auto out = run(input);
    const float op = 1.f;
    for (std::size_t k = 0; k < 12 * 9; ++k)
        for (int c = 0; c < 4; ++c) {
            const float B = below->data()[4 * k + c];
            // 0.00390625 is 1/256, so a byte of 128 mixes exactly half and half.
            const float f = float(weights[k]) * 0.00390625f * op;
            ASSERT_NEAR(clamp(B + f * (input->data()[4 * k + c] - B)), out->data()[4 * k + c], 1e-6f);
        }
}

TEST_F(FinalEffectTest, ACropWiderThanThePhotographIsReportedAndClamped) {
    auto mask = VXMask::initWithSize({20, 10});
    paint(*mask);
    auto input = photo(10, 5);
    setUp(pre, input, nullptr, {20, 10}, vx::Rect(0, 0, 25, 12));
    testing::internal::CaptureStdout();
    const auto weights = VXFinalEffect::maskWeights(pre, mask->nonGradientData(), 20, 10, 10, 5);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("!!! cropWidth > originalWidth: 25 > 20\n"));
    EXPECT_NE(std::string::npos, printed.find("!!! cropHeight > originalHeight: 12 > 10\n"));
    // The expected bytes are those of a 20 × 10 cut. Unclamped, column i = 9 would give 25 × 9 /
    // 10 = 22, past the mask's last column 19.
    for (long a = 0; a < 5; ++a)
        for (long i = 0; i < 10; ++i)
            ASSERT_EQ(identityLookup(mask->nonGradientData(), 20, 10, 10, 5, 0, 0, 20, 10, 20, 10, i, a),
                      weights[std::size_t(a * 10 + i)]);
}

TEST_F(FinalEffectTest, SizesThatWouldDivideByZeroSwitchTheMaskOff) {
    auto mask = VXMask::initWithSize({20, 10});
    paint(*mask);
    auto input = photo(10, 5);
    setUp(pre, input, below, {0.5, 0.5}, vx::Rect(0, 0, 10, 5));
    // As whole pixels the size 0.5 × 0.5 is 0, and the lookup divides by it. An empty result
    // stands for "no mask".
    EXPECT_TRUE(VXFinalEffect::maskWeights(pre, mask->nonGradientData(), 20, 10, 10, 5).empty());
    // A one-pixel-wide input under a rotated crop has no step to divide by.
    auto crop = std::make_shared<VXCropDescription>();
    crop->setImageSize({20, 10});
    crop->setCropRect(vx::Rect(2, 2, 1, 6));
    crop->setRotation(0.3);
    setUp(pre, photo(1, 1), nullptr, {20, 10}, vx::Rect(0, 0, 1, 1));
    pre.setCropDescription(crop);
    const auto one = VXFinalEffect::maskWeights(pre, mask->nonGradientData(), 20, 10, 1, 1);
    // Only the number of weights is checked here, not the value of the one byte.
    ASSERT_EQ(1u, one.size());
}

// The rotated lookup, evaluated from its rule: the output pixel's place in
// the crop rectangle turned about the rectangle's middle, then the bilinear
// 8-bit weights.
std::uint8_t rotatedLookup(const std::uint8_t* plane, int maskW, int maskH, int W, int H, const VXCropDescription& d,
                           int cx, int cy, int cw, int ch, int oW, int oH, int i, int a) {
    const vx::Rect R = d.cropRect();
    // The cut is given in pixels of the cropped source and is scaled to the crop rectangle. In the
    // test below both are 30 × 20, so the cut stays at (6, 4) with 16 × 10.
    const long cx2 = std::lround(double(cx) / oW * R.width()), cy2 = std::lround(double(cy) / oH * R.height());
    const long cw2 = std::lround(double(cw) / oW * R.width()), ch2 = std::lround(double(ch) / oH * R.height());
    // Y0 turns the bottom-up position into a row from the top: 40 − 4 − 10 − 10 = 16. X0 is 6 + 14
    // = 20.
    const float X0 = float(long(double(cx2) + R.x())), Y0 = float(long(double(maskH - cy2 - ch2) - R.y()));
    // Dividing by W − 1 puts the first and last output pixels on the first and last pixels of the
    // cut. W and H must therefore be above 1.
    const float sx = float(cw2 - 1) / float(W - 1), sy = float(ch2 - 1) / float(H - 1);
    const float mxc = float(R.x() + R.width() / 2), myc = float(d.imageSize().height - R.y() - R.height() / 2);
    // The sine takes the negated angle because rows run downwards here, while the crop rectangle
    // is measured upwards.
    const float c = float(std::cos(d.rotation())), s = float(std::sin(-d.rotation()));
    const float dx = X0 + float(i) * sx - mxc, dy = Y0 + float(a) * sy - myc;
    const float u = mxc + dx * c - dy * s, v = myc + dy * c + dx * s;
    // The limit of size − 2 keeps the right and lower neighbours, x0 + 1 and y0 + 1, inside the
    // plane.
    const int x0 = std::min(int(u), maskW - 2), y0 = std::min(int(v), maskH - 2);
    const int fx = int((u - float(x0)) * 255), fy = int((v - float(y0)) * 255), dd = (fx * fy) >> 8;
    // Pixel (0, 0) of the test lands at about (20.38, 17.87): fx = 98, fy = 221, dd = 84, and the
    // weights are 20, 14, 137 and 84. Truncation is part of the rule: exactly on a mask pixel w00
    // is 254, so a byte of 200 comes out as 198.
    const int w00 = ((255 - fy) * (255 - fx)) >> 8, w10 = fx - dd, w01 = fy - dd, w11 = dd;
    auto M = [&](int x, int y) { return int(plane[y * maskW + x]); };
    return std::uint8_t(((w00 * M(x0, y0) + w10 * M(x0 + 1, y0) + w01 * M(x0, y0 + 1) + w11 * M(x0 + 1, y0 + 1)) >> 8) &
                        255);
}

TEST_F(FinalEffectTest, UnderARotatedCropTheMaskIsSampledBilinearly) {
    auto mask = VXMask::initWithSize({60, 40});
    paint(*mask);
    auto crop = std::make_shared<VXCropDescription>();
    crop->setImageSize({60, 40});
    crop->setCropRect(vx::Rect(14, 10, 30, 20));
    crop->setRotation(0.2);
    // The cropped source is 30 × 20; the input is its cut at (6, 4) of 16 × 10, at full size.
    auto input = photo(16, 10);
    setUp(pre, input, below, {30, 20}, vx::Rect(6, 4, 16, 10));
    pre.setCropDescription(crop);
    const auto weights = VXFinalEffect::maskWeights(pre, mask->nonGradientData(), 60, 40, 16, 10);
    ASSERT_EQ(160u, weights.size());
    int varied = 0;
    for (int a = 0; a < 10; ++a)
        for (int i = 0; i < 16; ++i) {
            const auto want = rotatedLookup(mask->nonGradientData(), 60, 40, 16, 10, *crop, 6, 4, 16, 10, 30, 20, i, a);
            ASSERT_EQ(want, weights[std::size_t(a * 16 + i)]) << i << ", " << a;
            varied += want != weights[0];
        }
    // Guards against an empty success: were the weights nearly all the same byte, a wrong position
    // would go unnoticed.
    EXPECT_GT(varied, 100);
}

TEST_F(FinalEffectTest, ThePreviewShowsAGradientBeingPlacedAndTheFullSizeRenderDoesNot) {
    auto mask = VXMask::initWithSize({12, 9});
    setUp(pre, layer, below);
    pre.setMask(mask);
    mask->generateGradientAtRelativePoint({0.5, 0.5}, 0.0, 0.2, 1.0);
    ASSERT_TRUE(mask->gradientMode());
    auto preview = run(layer, /*preview=*/true);
    // The same mask and settings as for the preview; only the missing preview argument sends the
    // effect to the committed plane.
    auto full = run(layer, /*preview=*/false);
    // The committed plane is empty: the full-size render shows the image below.
    for (std::size_t i = 0; i < 12 * 9 * 4; ++i) ASSERT_EQ(clamp(below->data()[i]), full->data()[i]);
    EXPECT_GT(maxDifference(*preview, *full), 0.1f);
    mask->discardGradient();
}

TEST_F(FinalEffectTest, InPlaceEqualsSeparateOutput) {
    auto mask = VXMask::initWithSize({12, 9});
    paint(*mask);
    setUp(pre, layer, below);
    pre.setMask(mask);
    effect->setBlendMode(1);
    setOpacity(70);
    auto separate = run(layer);
    auto inPlace = copyOf(*layer);
    // Input and output are one image, so each pixel has to be read before it is overwritten. Mask,
    // blend mode 1 and opacity 70 make the result depend on all parts of the mix.
    effect->processImage(inPlace, inPlace, nullptr, pre);
    EXPECT_EQ(0.f, maxDifference(*separate, *inPlace, true));
}

}  // namespace
