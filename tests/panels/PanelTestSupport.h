#pragma once
// The panels' fixture: the real effect catalogue, one undo manager as the
// current document's, the main queue on its virtual clock, and layers made
// the way documents make them.

#include "effects/VXEffectCatalogue.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/panels/adjust/VXAdjustController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace panels_test {

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VXEffectCatalogue::registerClasses();
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        vx::MainQueue::setVirtualClock(true);
        VXLayerCoordinator::reset();
        vx::ui::VXAdjustController::resetAnimating();
        vx::ui::VXPanelContext::setHooks({});
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) settle();
        vx::ui::VXPanelContext::setHooks({});
        VXLayerCoordinator::reset();
        vx::setCurrentUndoManagerProvider(nullptr);
        vx::MainQueue::setVirtualClock(false);
    }

    // The queue's work, then what it sent back; ends the main-loop turn (and the undo group).
    static void settle() {
        VXLayerController::imageProcessingQueue()->sync([] {});
        vx::MainQueue::runUntilIdle();
        vx::MainQueue::runOnce();
    }

    static std::shared_ptr<VXImage> makeImage(std::uint64_t w, std::uint64_t h) {
        auto image = std::make_shared<VXImage>(w, h);
        float* p = image->data();
        for (std::uint64_t i = 0; i < w * h * 4; ++i) p[i] = 0.2f + 0.001f * float(i % 97);
        return image;
    }

    // A stack of n layers over a small image, the bottom layer active, no undo recorded.
    std::shared_ptr<VXLayerController> makeStack(int n) {
        auto controller = VXLayerController::create();
        controller->setImage(makeImage(40, 30));
        settle();
        while (int(controller->layers().size()) < n) controller->addLayerAboveLayer(controller->layers().back());
        settle();
        VXLayerCoordinator::activateLayer(controller->layers().front());
        settle();
        undo.removeAllActions();
        return controller;
    }

    vx::UndoManager undo;
};

}  // namespace panels_test
