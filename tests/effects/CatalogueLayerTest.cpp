// The engine's layer, layer-stack controller and render roads with the real
// catalogue: preview and full-size renders of standard and RAW stacks, a
// change re-rendering, the blend mode reaching the real final effect, and
// layer copies keeping the values of real effects.

#include "EffectTestSupport.h"

#include "effects/VXFinalEffect.h"
#include "engine/VXImageTestAccess.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "support/DngWriter.h"

#include <array>
#include <cmath>

namespace {

using namespace effect_test;

class CatalogueLayerTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        vx::MainQueue::setVirtualClock(true);
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) settle();
        VXLayerCoordinator::reset();
        controller.reset();
        vx::MainQueue::setVirtualClock(false);
        vx::setCurrentUndoManagerProvider(nullptr);
    }
    static void settle() {
        VXLayerController::imageProcessingQueue()->sync([] {});
        vx::MainQueue::runUntilIdle();
    }
    void install(std::size_t count, std::shared_ptr<VXImage> image) {
        controller->setImage(image);
        while (controller->layers().size() < count) controller->addLayerAboveLayer(controller->layers().back());
        VXLayerCoordinator::activateLayer(controller->layers().back());
        controller->setProcessRect(vx::Rect(0, 0, 64, 48), vx::Size(32, 24));
        for (int i = 0; i < 3; ++i) settle();
    }
    std::shared_ptr<VXImage> preview() {
        std::shared_ptr<VXImage> result;
        bool answered = false;
        controller->getOutputImages([&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) {
            result = std::move(image);
            answered = true;
        });
        do settle();
        while (controller->isServingRequest());
        EXPECT_TRUE(answered);
        return result;
    }
    std::shared_ptr<VXImage> fullSize() {
        std::shared_ptr<VXImage> full;
        EXPECT_TRUE(controller->getFullsizeOutputImage(full, nullptr));
        settle();
        return full;
    }
    std::shared_ptr<VXLayer> layer(std::size_t i) { return controller->layers().at(i); }

    vx::UndoManager undo;
    std::shared_ptr<VXLayerController> controller;
};

TEST_F(CatalogueLayerTest, AStandardStackRendersItsPreviewAndFullSizeAndFollowsAChange) {
    auto photograph = photo(64, 48);
    install(2, photograph);
    ASSERT_EQ(2u, controller->layers().size());
    auto first = preview();
    ASSERT_TRUE(first);
    EXPECT_EQ(vx::Size(32, 24), first->size());
    auto full = fullSize();
    ASSERT_TRUE(full);
    EXPECT_LT(maxDifference(*photograph, *full), 1e-6f) << "every effect at its defaults";

    layer(1)->groups()[1]->parameters()[0]->setValue(100);  // structure amount
    settle();
    auto changed = preview();
    ASSERT_TRUE(changed);
    EXPECT_GT(maxDifference(*first, *changed), 0.005f);
    EXPECT_GT(maxDifference(*photograph, *fullSize()), 0.005f);
}

TEST_F(CatalogueLayerTest, TheBlendModeAndOpacityOfTheTopLayerReachTheRealFinalEffect) {
    install(2, photo(64, 48));
    auto top = layer(1);
    top->setBlendMode(4);
    settle();
    auto& final = dynamic_cast<VXFinalEffect&>(*top->groups().back()->effects()[0]);
    EXPECT_EQ(4, final.blendMode());
    top->groups()[1]->parameters()[0]->setValue(90);
    settle();
    auto multiplied = fullSize();
    top->setOpacity(0);
    settle();
    auto hidden = fullSize();
    // At opacity 0 the top layer shows the layer below, which is the photograph.
    EXPECT_LT(maxDifference(*photo(64, 48), *hidden), 1e-6f);
    EXPECT_GT(maxDifference(*multiplied, *hidden), 0.05f);
}

TEST_F(CatalogueLayerTest, ARawStackRendersItsPreviewAndFullSize) {
    auto image = photo(64, 48);
    CamData raw = VXNeutralCamData();
    raw.default_temperature = 4800;
    VXImageTestAccess::setCamData(*image, raw);
    install(1, image);
    EXPECT_EQ("VXWhiteBalanceGroup", layer(0)->groups()[0]->identifier());
    EXPECT_TRUE(preview());
    EXPECT_TRUE(fullSize());
}

// What the canvas shows of a photograph and what an export of it writes hold
// the same values: the preview, and the full-size render in the state the
// exporter writes it (put in display mode, then cut for export, which hands
// on the working space's encoding), compared block by block at the preview's
// scale. A camera RAW preview encoded once more came out far too bright.
TEST_F(CatalogueLayerTest, ThePreviewShowsWhatTheExportWritesForAPhotoAndACameraRawFile) {
    // A scene of soft gradients (nothing finer than the mosaic's cell) in mid-tones.
    vx::test::LinearImage scene = vx::test::LinearImage::filled(64, 48, {0, 0, 0});
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            float* p = scene.pixel(x, y);
            p[0] = 0.05f + 0.25f * float(x) / 63.f;
            p[1] = 0.08f + 0.2f * float(y) / 47.f;
            p[2] = 0.12f;
        }
    auto dng = vx::test::dngBytes(scene, vx::test::DngSpec());
    ASSERT_TRUE(dng.ok());
    struct Case {
        const char* what;
        std::shared_ptr<VXImage> image;
    };
    const Case cases[] = {
        {"photo", photo(64, 48)},
        {"camera RAW", VXImage::imageWithData(std::make_shared<const vx::Bytes>(dng->begin(), dng->end()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.image);
        for (int i = 0; i < 4; ++i) settle();
        controller = VXLayerController::create();
        install(1, c.image);
        auto shown = preview();
        auto full = fullSize();
        ASSERT_TRUE(shown && full);
        full->convertToPreviewMode();
        full = full->VXImageFromRect(vx::Rect(0, 0, 64, 48), vx::Size(64, 48), true, true);
        ASSERT_TRUE(full);
        ASSERT_EQ(vx::Size(32, 24), shown->size());
        // Means of 4 x 3 blocks of 8 x 8 preview pixels (16 x 16 full-size ones).
        auto blocks = [](const VXImage& image, int scale) {
            std::vector<std::array<double, 3>> out;
            const std::size_t w = image.imageWidth();
            for (int by = 0; by < 3; ++by)
                for (int bx = 0; bx < 4; ++bx) {
                    std::array<double, 3> sum{};
                    const int n = 8 * scale;
                    for (int y = by * n; y < (by + 1) * n; ++y)
                        for (int x = bx * n; x < (bx + 1) * n; ++x)
                            for (int ch = 0; ch < 3; ++ch)
                                sum[std::size_t(ch)] += image.data()[(std::size_t(y) * w + std::size_t(x)) * 4 + 1 + std::size_t(ch)];
                    for (auto& s : sum) s /= double(n * n);
                    out.push_back(sum);
                }
            return out;
        };
        const auto a = blocks(*shown, 1), b = blocks(*full, 2);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t ch = 0; ch < 3; ++ch) {
                EXPECT_GT(b[i][ch], 0.02) << "block " << i << " channel " << ch;
                EXPECT_NEAR(a[i][ch], b[i][ch], 0.03) << "block " << i << " channel " << ch;
            }
    }
}

TEST_F(CatalogueLayerTest, ALayerCopyKeepsTheValuesAndTheBlendMode) {
    install(1, photo(64, 48));
    auto original = layer(0);
    original->groups()[2]->parameters()[0]->setValue(-35);  // details amount
    original->groups()[3]->parameters()[2]->setValue(20);   // shadows
    original->setBlendMode(6);
    settle();
    auto copy = original->copyWithZone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(-35.f, copy->groups()[2]->parameters()[0]->value());
    EXPECT_EQ(20.f, copy->groups()[3]->parameters()[2]->value());
    EXPECT_EQ(6, copy->blendMode());
    EXPECT_EQ(6, dynamic_cast<VXFinalEffect&>(*copy->groups().back()->effects()[0]).blendMode());
}

}  // namespace
