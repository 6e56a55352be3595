// The details effect on the test photograph, against its rule evaluated here
// in double precision over the same guided-filter base and edge mask (both
// kernels are tested on their own).

#include "EffectTestSupport.h"

#include "effects/VXDetailsEffect.h"
#include "kernels/EdgeMask.h"
#include "kernels/GuidedFilter.h"

#include <cmath>
#include <vector>

namespace {

using namespace effect_test;

struct Planes {
    std::vector<float> luma, base, mask;
};

Planes planes(const VXImage& in, double masking, double scale) {
    const std::uint64_t w = in.imageWidth(), h = in.imageHeight();
    Planes p{std::vector<float>(w * h), std::vector<float>(w * h), std::vector<float>(w * h)};
    for (std::size_t i = 0; i < w * h; ++i) {
        const float* px = in.data() + 4 * i;
        p.luma[i] = 0.299f * px[1] + 0.587f * px[2] + 0.114f * px[3];
    }
    guided_filter_gray(p.luma.data(), p.base.data(), w, h, float(double(w) * scale / 1524 * 1.1), 0.05f);
    const double m = masking / 100;
    const double M = m <= 0.5 ? 0.7 * m : (m - 0.5) * 1.3 + 0.35;
    ZRFX_MakeEdgesMaskPlanarF(p.luma.data(), p.mask.data(), w, h, float(1 - M));
    return p;
}

std::shared_ptr<VXImage> expected(const VXImage& in, double amount, double protection, double masking,
                                  double scale) {
    const auto p = planes(in, masking, scale);
    const double e = (amount + 100) * 0.005;
    const double g = e <= 0.5 ? 2 * e : (e - 0.5) * 6 + 1;
    const double prot = protection / 100;
    auto out = copyOf(in);
    for (std::size_t i = 0; i < p.luma.size(); ++i) {
        const double L = p.luma[i], Lb = p.base[i], k = p.mask[i];
        const double t = L + k * (g - 1) * (L - Lb);
        const double Lp = std::max(L, 0.0);
        const double ratio = (t < 0 ? 0.0001 : t + 0.0001) / (Lp + 0.0001);
        const double r2 = ratio + (1 - ratio) * prot * std::sqrt(Lp);
        for (int c = 1; c < 4; ++c) out->data()[4 * i + c] = float(in.data()[4 * i + c] * r2);
    }
    return out;
}

class DetailsTest : public EffectFixture {
protected:
    // zoom: the photograph is zoom times as wide as the cut the input shows at full resolution.
    std::shared_ptr<VXImage> run(VXDetailsEffect& e, const std::shared_ptr<VXImage>& in, double zoom = 1) {
        VXPreprocessor pre;
        const double w = double(in->imageWidth()), h = double(in->imageHeight());
        setUp(pre, in, nullptr, {w * zoom, h * zoom}, vx::Rect(0, 0, w, h));
        auto out = std::make_shared<VXImage>(in->imageWidth(), in->imageHeight());
        e.processImage(in, out, nullptr, pre);
        return out;
    }
};

TEST_F(DetailsTest, GoldenImagesAtTwoSettings) {
    // Wide enough that the radius is a few pixels at full size.
    const auto in = photo(4000, 6, 5);
    struct Case {
        float amount, protection, masking;
    };
    for (const Case c : {Case{80, 0, 35}, Case{-100, 50, 90}, Case{40, 100, 10}}) {
        VXDetailsEffect e;
        set(e, "VXDetailsEffect_Amount", c.amount);
        set(e, "VXDetailsEffect_HProtect", c.protection);
        set(e, "VXDetailsEffect_Masking", c.masking);
        auto want = expected(*in, c.amount, c.protection, c.masking, 1);
        auto got = run(e, in);
        EXPECT_LT(maxDifference(*want, *got, true), 3e-6f) << c.amount << " " << c.protection;
        // The full-size render runs in place.
        VXPreprocessor pre;
        setUp(pre, in);
        auto inPlace = copyOf(*in);
        e.processImage(inPlace, inPlace, nullptr, pre);
        EXPECT_EQ(0.f, maxDifference(*got, *inPlace, true));
    }
}

TEST_F(DetailsTest, TheRadiusFollowsThePreviewScale) {
    // A cut of half the photograph's width at full resolution: the radius is
    // that of the whole photograph's width. (At half size, the input is half
    // as wide and so is the radius.)
    const auto in = photo(3000, 6, 9);
    VXDetailsEffect e;
    set(e, "VXDetailsEffect_Amount", 100);
    auto want = expected(*in, 100, 0, 35, 2);
    EXPECT_LT(maxDifference(*want, *run(e, in, 2), true), 3e-6f);
    EXPECT_GT(maxDifference(*expected(*in, 100, 0, 35, 1), *want), 1e-3f) << "the radius matters on this photograph";
}

TEST_F(DetailsTest, AmountZeroKeepsTheColoursAndTheThumbnailPassCopies) {
    const auto in = photo(64, 20);
    VXDetailsEffect e;
    set(e, "VXDetailsEffect_Masking", 80);
    EXPECT_LT(maxDifference(*in, *run(e, in), true), 1e-6f);

    set(e, "VXDetailsEffect_Amount", 60);
    VXPreprocessor pre;
    setUp(pre, in);
    auto out = std::make_shared<VXImage>(64, 20);
    e.processImage(in, out, in, pre);
    EXPECT_EQ(0.f, maxDifference(*in, *out, true));
}

TEST_F(DetailsTest, DraggingMaskingShowsTheMaskAndAnotherSliderReleasesIt) {
    const auto in = photo(80, 30);
    VXDetailsEffect e;
    EXPECT_EQ(VXAlternateView::EffectImage, e.alternateEffect());
    set(e, "VXDetailsEffect_Amount", 30);
    e.keepAlternateImageForParameter(e.parameters().at(2));
    run(e, in);
    const auto alternate = e.alternateImage();
    ASSERT_TRUE(alternate);
    const auto p = planes(*in, 35, 1);
    for (std::size_t i = 0; i < 80 * 30; ++i) {
        ASSERT_EQ(1.f, alternate->data()[4 * i]);
        for (int c = 1; c < 4; ++c) ASSERT_NEAR(p.mask[i], alternate->data()[4 * i + c], 1e-6f);
    }
    e.keepAlternateImageForParameter(e.parameters().at(0));
    EXPECT_FALSE(e.alternateImage());
    run(e, in);
    EXPECT_FALSE(e.alternateImage());
}

}  // namespace
