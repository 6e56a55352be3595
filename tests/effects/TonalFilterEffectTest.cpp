// The tonal filter: its bands and edge restore on the test photograph against
// the rule evaluated here in double precision, and which reference it mixes
// towards in the two layer stacks.

#include "EffectTestSupport.h"

#include "effects/VXHMSFilterEffect.h"
#include "engine/VXLayer.h"
#include "kernels/GradientMap.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace effect_test;

// Mixes from the reference (a) to the processed image (b) by tonal band. The band weights come
// from the reference's luma, not from the processed pixel.
std::shared_ptr<VXImage> expected(const VXImage& processed, const VXImage& reference, double H, double Mi, double S,
                                  double D) {
    const std::uint64_t w = processed.imageWidth(), h = processed.imageHeight();
    std::vector<float> G(w * h);
    // With details at 0 the map stays zero and is not read, so the gradient is skipped.
    if (D > 0) ZRFX_GradientMapARGBtoF(processed.data(), G.data(), std::uint32_t(w), std::uint32_t(h), 7);
    const double e = 2.718281828459045, kH = H / 100, kM = Mi / 100, kS = S / 100, kD = D / 100;
    // Starting from a copy keeps the processed image's alpha, since the loop writes the three
    // colours alone.
    auto out = copyOf(processed);
    for (std::size_t i = 0; i < w * h; ++i) {
        const float* A = reference.data() + 4 * i;
        const float* B = processed.data() + 4 * i;
        const double L = 0.299 * A[1] + 0.587 * A[2] + 0.114 * A[3];
        // Three bell curves centred on luma 0, 0.5 and 1. At luma 0 the shadow weight is 1 and the
        // other two are exp(−e²) ≈ 0.0006; at 0.5 the midtone weight is 1 and its neighbours are
        // about 0.16.
        const double wS = std::exp(-std::pow(e * L, 2)), wM = std::exp(-std::pow(2 * e * (L - 0.5), 2)),
                     wH = std::exp(-std::pow(e * (L - 1), 2));
        // How far an edge goes back to the reference. At details 100 a gradient of 1/30 already
        // restores it fully; at 20 it takes 1/6.
        const double o = kD == 0 ? 0 : std::clamp(kD * 30 * G[i], 0.0, 1.0);
        for (int c = 1; c < 4; ++c) {
            const double a = A[c], b = B[c];
            // Dividing by the sum of the weights makes this a true average: all sliders at 100
            // give b, all at 0 give a.
            const double m = (wH * (a + kH * (b - a)) + wM * (a + kM * (b - a)) + wS * (a + kS * (b - a))) / (wH + wM + wS);
            out->data()[4 * i + c] = float(std::clamp(m + o * (a - m), 0.0, 1.0));
        }
    }
    return out;
}

class TonalFilterTest : public EffectFixture {
protected:
    // The preprocessor comes from the caller because the effect finds its reference image there,
    // so setUp must have run on it first.
    std::shared_ptr<VXImage> run(VXHMSFilterEffect& e, const std::shared_ptr<VXImage>& in, VXPreprocessor& pre) {
        auto out = std::make_shared<VXImage>(in->imageWidth(), in->imageHeight());
        e.processImage(in, out, nullptr, pre);
        return out;
    }
    // Overwrites a cached image with known pixels of 16 bytes (four floats). The copy takes its
    // length from `from`, so `from` must have the size the preprocessor was set up with. A failed
    // ASSERT here leaves this helper, not the calling test.
    static void fill(VXPreprocessor& pre, const char* key, const VXImage& from) {
        auto image = pre.cachedImageForKey(key, true);
        ASSERT_TRUE(image);
        std::memcpy(image->data(), from.data(), from.imageWidth() * from.imageHeight() * 16);
    }
};

TEST_F(TonalFilterTest, Parameters) {
    VXHMSFilterEffect e;
    const std::vector<std::string> ids = {"VXHMSFilterEffect_Higlights", "VXHMSFilterEffect_Midtones",
                                          "VXHMSFilterEffect_Shadows", "VXHMSFilterEffect_Details"};
    // These defaults are neutral: three bands fully processed and no edge restored.
    const std::vector<float> defaults = {100, 100, 100, 0};
    ASSERT_EQ(4u, e.parameters().size());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ids[i], e.parameters()[i]->identifier());
        EXPECT_EQ(defaults[i], e.parameters()[i]->defaultValue());
    }
}

TEST_F(TonalFilterTest, GoldenImagesAtTwoSettings) {
    const auto processed = photo(40, 30, 2), below = photo(40, 30, 8);
    // A darker, flatter reference, so that every band has work to do.
    for (std::size_t i = 0; i < 40 * 30 * 4; ++i) below->data()[i] *= 0.8f;
    struct Case {
        float h, m, s, d;
    };
    // The first case runs without a gradient map, the second uses all the controls. In the third
    // the bands already give the reference, so the details setting has nothing left to move.
    for (const Case c : {Case{100, 100, 0, 0}, Case{30, 60, 90, 100}, Case{0, 0, 0, 20}}) {
        VXHMSFilterEffect e;
        set(e, "VXHMSFilterEffect_Higlights", c.h);
        set(e, "VXHMSFilterEffect_Midtones", c.m);
        set(e, "VXHMSFilterEffect_Shadows", c.s);
        set(e, "VXHMSFilterEffect_Details", c.d);
        VXPreprocessor pre;
        setUp(pre, processed, below);
        auto got = run(e, processed, pre);
        EXPECT_LT(maxDifference(*expected(*processed, *below, c.h, c.m, c.s, c.d), *got), 2e-6f) << c.s << " " << c.d;
        auto inPlace = copyOf(*processed);
        e.processImage(inPlace, inPlace, nullptr, pre);
        EXPECT_EQ(0.f, maxDifference(*got, *inPlace, true)) << "in place, as the full-size render runs it";
    }
}

TEST_F(TonalFilterTest, ShadowsZeroGivesDarkAreasBackAndStrongEdgesGoBackWithDetails) {
    // Left half black, right half white in the reference; the processed image is mid grey.
    auto reference = uniform(40, 20, 0, 0, 0);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 20; x < 40; ++x)
            for (int c = 1; c < 4; ++c) reference->data()[4 * (y * 40 + x) + c] = 1;
    auto processed = uniform(40, 20, 0.5f, 0.5f, 0.5f);
    VXHMSFilterEffect e;
    set(e, "VXHMSFilterEffect_Shadows", 0);
    VXPreprocessor pre;
    setUp(pre, processed, reference);
    auto out = run(e, processed, pre);
    // The tolerance covers the tails of the other bands: at luma 0 the midtone and highlight
    // weights still let in about 0.0006 of the grey.
    EXPECT_NEAR(0.0, out->data()[4 * 0 + 1], 1e-3) << "black returns to the reference";
    // Pixel 39 is the last of the first row, in the white half.
    EXPECT_NEAR(0.5, out->data()[4 * 39 + 1], 1e-3) << "white keeps the processed value";

    // An edge in the processed image itself, restored completely where strong.
    auto edged = uniform(40, 20, 0.2f, 0.2f, 0.2f);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 20; x < 40; ++x)
            for (int c = 1; c < 4; ++c) edged->data()[4 * (y * 40 + x) + c] = 0.8f;
    VXHMSFilterEffect d;
    set(d, "VXHMSFilterEffect_Details", 100);
    setUp(pre, edged, reference);
    out = run(d, edged, pre);
    // Columns 19 and 20 are the two sides of the step, read in the middle row. There the result
    // must be the reference, 0 and 1, although the processed values are 0.2 and 0.8.
    for (std::size_t x : {19u, 20u})
        EXPECT_NEAR(reference->data()[4 * (10 * 40 + x) + 1], out->data()[4 * (10 * 40 + x) + 1], 1e-6f);
    EXPECT_NEAR(0.2f, out->data()[4 * (10 * 40 + 2) + 1], 1e-6f) << "far from the edge nothing changes";
}

TEST_F(TonalFilterTest, LumaFarOutsideTheRangeGivesNoNaN) {
    // At luma 40 the highlight exponent is about −11,000, so all three weights underflow to 0 and
    // the plain weighted average would be 0/0.
    auto reference = uniform(4, 4, 40.f, 40.f, 40.f);
    // Pixel 0 alone is the dark case; the other 15 stay bright.
    reference->data()[1] = reference->data()[2] = reference->data()[3] = -30.f;
    auto processed = uniform(4, 4, 0.3f, 0.6f, 0.9f);
    VXHMSFilterEffect e;
    set(e, "VXHMSFilterEffect_Higlights", 20);
    set(e, "VXHMSFilterEffect_Shadows", 70);
    VXPreprocessor pre;
    setUp(pre, processed, reference);
    auto out = run(e, processed, pre);
    for (std::size_t i = 0; i < 16 * 4; ++i) ASSERT_FALSE(std::isnan(out->data()[i])) << i;
    // Bright: the highlight band decides; dark: the shadow band.
    EXPECT_FLOAT_EQ(1.f, out->data()[4 * 5 + 1]);
    // The shadow band gives −30 + 0.7 × 30.3 ≈ −8.8, clamped to 0.
    EXPECT_FLOAT_EQ(0.f, out->data()[1]);
}

// Which image the filter mixes towards, read from the result with everything at 0.
class ReferenceTest : public TonalFilterTest {
protected:
    std::shared_ptr<VXImage> referenceIn(VXLayer& layer) {
        // The filter is expected as the first effect of the last group but one. The reference cast
        // throws if the layer's order changes, so the test fails instead of reading another
        // effect.
        auto& e = dynamic_cast<VXHMSFilterEffect&>(*layer.groups()[layer.groups().size() - 2]->effects()[0]);
        // With every slider at 0 the output is the reference itself, so a single sample tells
        // which image was taken.
        for (const auto& p : e.parameters()) p->setValue(0);
        return run(e, processed, pre);
    }
    void fillCaches(bool denoised, bool raw) {
        // Setting up again has to drop the images of an earlier call: the RAW test relies on it
        // when it calls this a second time with neither image.
        setUp(pre, processed, below);
        if (denoised) fill(pre, VXDenoisedColorPixelsKey, *denoisedImage);
        if (raw) fill(pre, VXRawPreprocessedPixelsKey, *rawImage);
    }
    // The four greys differ, so 0.5, 0.1, 0.2 or 0.3 in the result names its source.
    std::shared_ptr<VXImage> processed = uniform(6, 4, 0.5f, 0.5f, 0.5f), below = uniform(6, 4, 0.1f, 0.1f, 0.1f),
                             denoisedImage = uniform(6, 4, 0.2f, 0.2f, 0.2f), rawImage = uniform(6, 4, 0.3f, 0.3f, 0.3f);
    VXPreprocessor pre;
};

TEST_F(ReferenceTest, StandardLayerUsesTheDenoisedImageOnlyWhileStructureWouldRun) {
    auto layer = VXLayer::corvaneLayer();
    fillCaches(true, false);
    EXPECT_FLOAT_EQ(0.1f, referenceIn(*layer)->data()[1]) << "structure at its defaults: the image below";
    // The denoised image was cached all along; moving this one parameter is what makes the filter
    // choose it.
    layer->groups()[1]->parameters()[0]->setValue(70);
    EXPECT_FLOAT_EQ(0.2f, referenceIn(*layer)->data()[1]);
    // The parameter stays at 70, so it is the group being off that brings back the image below.
    layer->groups()[1]->setEnabled(false, false);
    EXPECT_FLOAT_EQ(0.1f, referenceIn(*layer)->data()[1]);
}

TEST_F(ReferenceTest, RawLayerWithItsNoiseReductionOffUsesTheDevelopedImage) {
    auto layer = VXLayer::corvaneRAWLayer();
    fillCaches(true, true);
    // Both scratch images are present here, so the result shows which one wins and not merely
    // which one exists.
    layer->groups()[1]->setEnabled(false, false);
    EXPECT_FLOAT_EQ(0.3f, referenceIn(*layer)->data()[1]);
    fillCaches(false, false);
    EXPECT_FLOAT_EQ(0.1f, referenceIn(*layer)->data()[1]);
}

TEST_F(ReferenceTest, WithoutALayerOrWithAScratchImageOfAnotherSize) {
    VXHMSFilterEffect e;
    for (const auto& p : e.parameters()) p->setValue(0);
    fillCaches(true, false);
    EXPECT_FLOAT_EQ(0.2f, run(e, processed, pre)->data()[1]) << "the thumbnail chain's groups have no layer";
    // Scratch images are made at the input's size; one of another size is not read.
    VXPreprocessor other;
    setUp(other, uniform(3, 3, 0.5f, 0.5f, 0.5f), uniform(3, 3, 0.1f, 0.1f, 0.1f));
    fill(other, VXDenoisedColorPixelsKey, *uniform(3, 3, 0.2f, 0.2f, 0.2f));
    // The image below is 3 × 3 as well, so neither candidate fits the 6 × 4 input. The filter
    // passes the input through although every slider is at 0.
    EXPECT_FLOAT_EQ(0.5f, run(e, processed, other)->data()[1]) << "no usable reference: unchanged";
}

}  // namespace
