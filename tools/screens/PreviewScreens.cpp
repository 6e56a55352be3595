// Screens of the photo area: the test photo rendered through the real layer
// stack and shown as the preview over the canvas, alone and side by side with
// the original (the "Before" and "After" tags), and under the curtain with
// the original left of the split line.
#include "tools/screens/ScreenRegistry.h"

#include "effects/VXEffectCatalogue.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "platform/MainQueue.h"
#include "tools/screens/ScreenImages.h"
#include "ui/canvas/VXPreviewView.h"

using vx::screens::ScreenRegistry;

namespace {

// The photo area over a real layer stack, with the preview of the visible
// region rendered before the screen is grabbed.
class RenderedPreview : public vx::canvas::VXPreviewView {
public:
    RenderedPreview(std::int8_t mode, bool edited) {
        VXEffectCatalogue::registerClasses();
        engine_ = VXLayerController::create();
        engine_->setImage(vx::screens::vxImageFromQImage(vx::screens::screenPhoto()));
        VXLayerCoordinator::activateLayer(engine_->layers().back());
        if (edited) engine_->layers().back()->groups()[1]->parameters()[0]->setValue(100);  // structure
        settle();
        resize(900, 560);
        controller().setRootBounds({0, 0, 900, 560});
        controller().setLayerController(engine_);
        controller().setMode(mode);
        settle();
        controller().mainImageView().schedulePreviewRequest();
        settle();
    }
    ~RenderedPreview() override {
        controller().setLayerController(nullptr);
        settle();
    }

private:
    void settle() {
        do {
            VXLayerController::imageProcessingQueue()->sync([] {});
            vx::MainQueue::runUntilIdle();
        } while (engine_->isServingRequest() || engine_->waitingRequestCount() > 0);
    }
    std::shared_ptr<VXLayerController> engine_;
};

ScreenRegistry::Add rendered("canvas-preview-rendered",
                             [] { return std::make_unique<RenderedPreview>(std::int8_t(0), true); });
ScreenRegistry::Add curtain("canvas-preview-curtain",
                            [] { return std::make_unique<RenderedPreview>(std::int8_t(3), true); });
ScreenRegistry::Add sideBySide("canvas-preview-side-by-side",
                               [] { return std::make_unique<RenderedPreview>(std::int8_t(1), true); });

}  // namespace
