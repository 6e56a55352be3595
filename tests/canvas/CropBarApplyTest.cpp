// A crop made on the bar and applied by its owner reaches the layer-stack
// controller as one undo step, and the controller's cropped image takes the
// new size. The owner's part (Apply: hand the description over) is played
// here as the main window plays it; the canvas shows the controller's
// cropped image, so its size is what the canvas shows.
#include "effects/VXEffectCatalogue.h"
#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "ui/canvas/crop/VXCropBarModel.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

using vx::ui::VXCropBarModel;

namespace {

class CropBarApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXEffectCatalogue::registerClasses();
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
        auto image = std::make_shared<VXImage>(300, 200);
        float* p = image->data();
        for (std::size_t i = 0; i < 300 * 200 * 4; ++i) p[i] = 0.25f;
        controller->setImage(image);
        settle();
    }
    void TearDown() override {
        settle();
        controller.reset();
        vx::setCurrentUndoManagerProvider(nullptr);
    }
    // Ends the turn: the undo group closes, the queued crop is applied.
    void settle() {
        VXLayerController::imageProcessingQueue()->sync([] {});
        vx::test::WidgetTestEnvironment::runEventLoopFor(20);
        VXLayerController::imageProcessingQueue()->sync([] {});
        vx::test::WidgetTestEnvironment::runEventLoopFor(20);
    }

    vx::UndoManager undo;
    std::shared_ptr<VXLayerController> controller;
};

TEST_F(CropBarApplyTest, AppliedCropIsOneUndoStepAndCropsTheImage) {
    VXCropBarModel bar;
    // The owner: one copy for the bar (and the preview controller); Apply hands it over.
    bar.setCallback([&](VXCropBarModel::Code code) {
        if (code == VXCropBarModel::Code::Apply) controller->setCropDescription(bar.cropDescription()->copy());
    });
    bar.setCropDescription(controller->cropDescription()->copy());
    ASSERT_EQ(bar.widthText(), "300");
    bar.widthChange("120");
    bar.heightChange("80");
    EXPECT_EQ(controller->sourceImage()->size(), (vx::Size{300, 200})) << "editing touches only the bar's copy";
    undo.removeAllActions();  // opening the photo is not this test's business

    bar.applyCrop();
    settle();
    EXPECT_EQ(controller->sourceImage()->size(), (vx::Size{120, 80}));
    ASSERT_TRUE(undo.canUndo());

    undo.undo();
    settle();
    EXPECT_EQ(controller->sourceImage()->size(), (vx::Size{300, 200}));
    EXPECT_TRUE(controller->cropDescription()->isIdentity());
    EXPECT_FALSE(undo.canUndo()) << "the whole crop was one step";
    undo.redo();
    settle();
    EXPECT_EQ(controller->sourceImage()->size(), (vx::Size{120, 80}));
}

}  // namespace
