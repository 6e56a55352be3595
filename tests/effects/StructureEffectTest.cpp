// The structure effect on the test photograph, against its rule evaluated
// here in double precision over the same guided-filter base (the filter is
// tested on its own with the kernels).

#include "EffectTestSupport.h"

#include "effects/VXStructureEffect.h"
#include "kernels/GuidedFilter.h"
#include "platform/ProgressCounters.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace effect_test;

// The expected result: base = guided filter (radius f × 23.04, eps 0.04) of
// the input with alpha 0; each colour channel base + d × (g + p(1 − g)(1 + 0.3p)√base).
std::shared_ptr<VXImage> expected(const VXImage& in, double amount, double radius, double protection) {
    const std::uint64_t w = in.imageWidth(), h = in.imageHeight();
    std::vector<float> copy(in.data(), in.data() + w * h * 4);
    // The guided filter sees alpha as zero, and that filtered alpha is what the expected image
    // carries, so the input's own alpha plays no part in the rule.
    for (std::size_t i = 0; i < w * h; ++i) copy[4 * i] = 0;
    const double r = radius / 100;
    // The two lines meet at radius 50, where both give f = 3.62. Radius 100 gives 3.62 + 1.14 =
    // 4.76.
    const double f = r <= 0.5 ? 2.67 + 1.9 * r : 3.62 + 2.28 * (r - 0.5);
    std::vector<float> base(w * h * 4);
    guided_filter_argb(copy.data(), base.data(), w, h, float(f * 23.04), 0.04f);
    const double t = amount / 100, p = protection / 100;
    // Amount 50 gives a gain of 1 from either side. Below it the detail fades (20 gives 0.4),
    // above it the slope is steeper (100 gives 4).
    const double g = t > 0.5 ? (t - 0.5) * 6 + 1 : 2 * t;
    auto out = std::make_shared<VXImage>(w, h);
    for (std::size_t i = 0; i < w * h; ++i) {
        out->data()[4 * i] = base[4 * i];
        for (int c = 1; c < 4; ++c) {
            const double b = base[4 * i + c], d = copy[4 * i + c] - b;
            // Protection pulls the gain towards 1, more strongly where the base is bright. With
            // amount 100 and protection 60 the gain is 4 − 2.124·√base: 4 on black, 1.876 on
            // white. At g = 1 the term vanishes. The max keeps a slightly negative base from
            // turning the root into NaN.
            const double v = b + d * (g + p * (1 - g) * (1 + 0.3 * p) * std::sqrt(std::max(b, 0.0)));
            out->data()[4 * i + c] = float(std::clamp(v, 0.0, 1.0));
        }
    }
    return out;
}

class StructureTest : public EffectFixture {
protected:
    std::shared_ptr<VXImage> run(VXStructureEffect& e, const std::shared_ptr<VXImage>& in) {
        VXPreprocessor pre;
        setUp(pre, in);
        auto out = std::make_shared<VXImage>(in->imageWidth(), in->imageHeight());
        e.processImage(in, out, nullptr, pre);
        return out;
    }
};

TEST_F(StructureTest, GoldenImagesAtTwoSettings) {
    const auto in = photo(48, 32);
    struct Case {
        float amount, radius, protection;
    };
    // The gains are 2.8, 4 and 0.4, and the radii fall on both sides of 50, so both branches of
    // each piecewise rule are used.
    for (const Case c : {Case{80, 50, 0}, Case{100, 90, 60}, Case{20, 10, 40}}) {
        VXStructureEffect e;
        set(e, "VXStructureEffect_LStructureAmountGlobal", c.amount);
        set(e, "VXStructureEffect_LStructureR", c.radius);
        set(e, "VXStructureEffect_LStructureHP", c.protection);
        auto want = expected(*in, c.amount, c.radius, c.protection);
        EXPECT_LT(maxDifference(*want, *run(e, in)), 2e-6f) << c.amount << " " << c.radius << " " << c.protection;
    }
}

TEST_F(StructureTest, Amount50IsNeutralAndZeroLeavesTheBase) {
    const auto in = photo(40, 24);
    VXStructureEffect e;
    set(e, "VXStructureEffect_LStructureR", 77);
    set(e, "VXStructureEffect_LStructureHP", 100);
    // The amount is left at its default, which has to be the neutral 50: the gain is then 1 and
    // protection has nothing to scale. The comparison is exact, so recombining base and detail
    // with rounding would fail.
    EXPECT_EQ(0.f, maxDifference(*in, *run(e, in), true));

    set(e, "VXStructureEffect_LStructureAmountGlobal", 0);
    set(e, "VXStructureEffect_LStructureHP", 0);
    // With amount and protection at 0 the gain is 0, which leaves the blurred base alone.
    auto base = expected(*in, 0, 77, 0);
    EXPECT_LT(maxDifference(*base, *run(e, in)), 1e-6f);
}

TEST_F(StructureTest, TheThumbnailPassAndTheInPlaceRender) {
    const auto in = photo(40, 24);
    VXStructureEffect e;
    set(e, "VXStructureEffect_LStructureAmountGlobal", 90);
    VXPreprocessor pre;
    setUp(pre, in);
    auto out = std::make_shared<VXImage>(40, 24);
    // Passing an image as the third argument, where run() passes null, selects the pass that must
    // return the input even at amount 90.
    e.processImage(in, out, in, pre);
    EXPECT_EQ(0.f, maxDifference(*in, *out, true)) << "the thumbnail chain shows no structure change";

    auto separate = run(e, in);
    auto inPlace = copyOf(*in);
    e.processImage(inPlace, inPlace, nullptr, pre);
    EXPECT_EQ(0.f, maxDifference(*separate, *inPlace, true));
}

TEST_F(StructureTest, ProgressMatchesTheEstimate) {
    const auto in = photo(57, 13);
    VXStructureEffect e;
    set(e, "VXStructureEffect_LStructureAmountGlobal", 70);
    VXPreprocessor pre;
    setUp(pre, in);
    // The estimate is five units for each of the 13 rows; the width of 57 does not enter.
    EXPECT_EQ(13 * 5, e.estimatedWorkImage(in, pre));
    VXProgressReset();
    run(e, in);
    EXPECT_EQ(13 * 5, VXProgressGet());
}

}  // namespace
