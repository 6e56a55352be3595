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
