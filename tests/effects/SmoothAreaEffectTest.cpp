// The smooth-area effect. Images of at most 2000 pixels are flat as a whole
// (the island rule), so on them the result is the guided-filter smoothing
// mixed with 30 % of the input, evaluated here from that rule over the same
// filter.

#include "EffectTestSupport.h"

#include "effects/VXSmoothAreaEffect.h"
#include "kernels/GuidedFilter.h"

#include <cmath>
#include <vector>

namespace {

using namespace effect_test;

// Each test renders through run() and reads component 0 of every output pixel as the flat-area
// mask and components 1 to 3 as colour.
class SmoothAreaTest : public EffectFixture {
protected:
    // Every call builds a fresh preprocessor for its input, so renders in one test share no
    // preprocessing state. The output is allocated at the input's size before the effect writes to
    // it.
    std::shared_ptr<VXImage> run(VXSmoothAreaEffect& e, const std::shared_ptr<VXImage>& in,
                                 const std::shared_ptr<VXImage>& thumbnail = nullptr) {
        VXPreprocessor pre;
        setUp(pre, in);
        auto out = std::make_shared<VXImage>(in->imageWidth(), in->imageHeight());
        e.processImage(in, out, thumbnail, pre);
        return out;
    }
};

TEST_F(SmoothAreaTest, ParametersWithTheirHeader) {
    VXSmoothAreaEffect e;
    const auto& list = e.parameters();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("Smoothing", list[0]->nameKey());
    EXPECT_EQ("", list[0]->identifier());
    EXPECT_EQ("VXSmoothAreaEffect_Amount", list[1]->identifier());
    EXPECT_EQ("Area", list[1]->nameKey());
    EXPECT_EQ(0.f, list[1]->defaultValue());
    EXPECT_EQ("VXSmoothAreaEffect_Strength", list[2]->identifier());
    EXPECT_EQ(50.f, list[2]->defaultValue());
    // Entry 0 is the heading and holds no value, so reading it as a setting must throw.
    EXPECT_THROW(e.valueAt(0), VXCatalogueEffect::ParameterExtractionError);
}

TEST_F(SmoothAreaTest, StrengthSetsTheFilterAndAreaTheTolerance) {
    struct Case {
        float strength, radius, eps;
    };
    // The scale is 0.1 at strength 0, 1 at 50 and 3 at 100, applied to radius 21.196802 and eps
    // 0.0208. At 100 that gives 63.59, compared by its whole part 63, and 0.0624.
    for (const Case c : {Case{0, 2, 0.00208f}, Case{50, 21, 0.0208f}, Case{100, 63, 0.0624f}}) {
        EXPECT_EQ(c.radius, std::trunc(VXSmoothAreaEffect::filterRadius(c.strength))) << c.strength;
        EXPECT_NEAR(c.eps, VXSmoothAreaEffect::filterEps(c.strength), 1e-7f) << c.strength;
    }
    // Tolerance is proportional to Area: a tenth of the setting gives a tenth of the tolerance.
    EXPECT_NEAR(0.001f, VXSmoothAreaEffect::tolerance(100), 1e-9f);
    EXPECT_NEAR(0.0001f, VXSmoothAreaEffect::tolerance(10), 1e-10f);
}

TEST_F(SmoothAreaTest, AreaZeroAndTheThumbnailChainChangeNothing) {
    const auto in = photo(30, 20);
    VXSmoothAreaEffect e;
    set(e, "VXSmoothAreaEffect_Strength", 100);
    // Area is still at its default of 0 here, so even full Strength must leave the pixels alone.
    EXPECT_EQ(0.f, maxDifference(*in, *run(e, in), true));
    set(e, "VXSmoothAreaEffect_Amount", 60);
    // Area is now on, and only the thumbnail argument keeps the effect from running.
    EXPECT_EQ(0.f, maxDifference(*in, *run(e, in, in), true));
}

TEST_F(SmoothAreaTest, GoldenImagesOnASmallPhotographAtTwoSettings) {
    const auto in = photo(40, 30, 4);
    for (const float strength : {20.f, 90.f}) {
        VXSmoothAreaEffect e;
        set(e, "VXSmoothAreaEffect_Amount", 40);
        set(e, "VXSmoothAreaEffect_Strength", strength);
        std::vector<float> S(in->data(), in->data() + 40 * 30 * 4), G(S.size());
        for (std::size_t i = 0; i < 40 * 30; ++i) S[4 * i] = 1;
        // The two slopes meet at scale 1 for strength 50. Strength 20 takes the first (0.46,
        // radius about 9.75), strength 90 the second (2.6, radius about 55.1), so both branches
        // are tested.
        const double t = strength / 100, s = t <= 0.5 ? 1.8 * t + 0.1 : 4 * (t - 0.5) + 1;
        guided_filter_argb(S.data(), G.data(), 40, 30, float(21.196802 * s), float(0.0208 * s));
        auto out = run(e, in);
        for (std::size_t i = 0; i < 40 * 30; ++i) {
            ASSERT_EQ(1.f, out->data()[4 * i]) << "the whole small image is flat";
            for (int c = 1; c < 4; ++c) {
                const double g = G[4 * i + c];
                // A filtered 0.5 over an input of 0.6 gives 0.53.
                const double want = std::clamp(g + (S[4 * i + c] - g) * 0.3, 0.0, 1.0);
                ASSERT_NEAR(want, out->data()[4 * i + c], 2e-6) << strength << " " << i;
            }
        }
    }
}

TEST_F(SmoothAreaTest, TexturedAreasOfALargePhotographStayAndTheMaskIsHard) {
    // 120 × 80: a smooth ramp on the left, a coarse checkerboard on the right
    // (coarse, because the mask is found on a blurred copy).
    auto in = uniform(120, 80, 0, 0, 0);
    for (std::size_t y = 0; y < 80; ++y)
        for (std::size_t x = 0; x < 120; ++x) {
            // The ramp climbs only from 0.3 to 0.3295, while neighbouring 30-pixel squares jump by
            // 0.6. At 9600 pixels the image is too large to count as flat whole.
            const float v = x < 60 ? 0.3f + 0.0005f * float(x) : (((x - 60) / 30 + y / 30) % 2 ? 0.8f : 0.2f);
            for (int c = 1; c < 4; ++c) in->data()[4 * (y * 120 + x) + c] = v;
        }
    VXSmoothAreaEffect e;
    set(e, "VXSmoothAreaEffect_Amount", 100);
    auto out = run(e, in);
    for (std::size_t i = 0; i < 120 * 80; ++i) ASSERT_TRUE(out->data()[4 * i] == 0.f || out->data()[4 * i] == 1.f);
    EXPECT_EQ(1.f, out->data()[4 * (40 * 120 + 10)]);
    // Column 110, row 40 lies inside a uniform 0.2 square, yet must count as textured.
    EXPECT_EQ(0.f, out->data()[4 * (40 * 120 + 110)]);
    // Where the mask is 0 the input colour must come through unsmoothed.
    EXPECT_NEAR(in->data()[4 * (40 * 120 + 110) + 1], out->data()[4 * (40 * 120 + 110) + 1], 1e-6f);
}

}  // namespace
