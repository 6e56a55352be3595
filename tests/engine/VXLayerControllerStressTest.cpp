// The render road under load, for the thread sanitizer: a slider drag, preview
// requests and preset thumbnails all at once, with the image-processing and
// preset-preview queues running while the main thread keeps changing values.

#include "LayerTestSupport.h"

#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"

namespace {

using layer_test::LayerFixture;

// Holds no controller of its own: the test makes one as a local, so it is destroyed before
// TearDown resets the coordinator and gives the real clock back. With the virtual clock on,
// delayed main-queue work comes due only when the test advances the time.
class RenderStressTest : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        vx::MainQueue::setVirtualClock(true);
        VXLayerCoordinator::reset();
    }
    void TearDown() override {
        LayerFixture::TearDown();
        VXLayerCoordinator::reset();
        vx::MainQueue::setVirtualClock(false);
    }
};

TEST_F(RenderStressTest, DragPreviewsAndPresetThumbnailsAtOnce) {
    auto controller = VXLayerController::create();
    controller->setImage(makeImage(64, 48, 0.1f));
    for (int i = 0; i < 2; ++i) controller->addLayerAboveLayer(controller->layers().back());
    const auto layers = controller->layers();
    VXLayerCoordinator::activateLayer(layers.back());
    controller->setPresetPreviewSize({16, 16});
    controller->setProcessRect(vx::Rect(0, 0, 64, 48), vx::Size(32, 24));
    controller->setShowHighlightsClipping(true);

    // All five counters are plain ints without a lock, so the callbacks that raise them have to
    // run on the main thread, which also reads them. One called from a queue's thread would be a
    // data race for the sanitizer to report.
    int stateNotifications = 0;
    tokens.emplace_back(vx::NotificationCenter::defaultCenter().addObserver(
        VXLayerControllerDidChangeStateNotification, controller.get(),
        [&](const vx::Notification&) { ++stateNotifications; }));

    auto parameter = layers.back()->groups()[1]->parameters()[0];
    layer_test::TestSlider slider(parameter);
    auto slide = [&](VXSliderGestureState state) { slider.postStateChange(state); };
    VXPresetParameterMap values;
    auto stored = VXParameter::parameterWithName("Amount", 0, 100, 0, "StubEffect2_amount");
    stored->setValue(70);
    values["VXStructureAndDetailsGroup"]["StubEffect2_amount"] = stored;
    const auto presets = std::vector<std::shared_ptr<VXPreset>>{std::make_shared<VXPreset>("a", values),
                                                                std::make_shared<VXPreset>("b", VXPresetParameterMap{})};

    int previews = 0;
    int previewImages = 0;
    int thumbnailsAsked = 0;
    int thumbnailsAnswered = 0;
    slide(VXSliderGestureState::Pressed);
    slide(VXSliderGestureState::ChangeBegins);
    for (int i = 0; i < 200; ++i) {
        parameter->setValue(float(i % 100));
        // A second value changes in a layer under the active one, with no slider drag announced
        // for it. Its edits still fall inside the drag of the other parameter, and they make the
        // layers above it stale while renders are running.
        layers[1]->groups()[2]->parameters()[0]->setValue(float(i % 7));
        if (i % 10 == 0) slide(VXSliderGestureState::ChangeContinues);
        if (i % 4 == 0)
            controller->getOutputImages([&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) {
                ++previews;
                if (image) ++previewImages;
            });
        if (i % 5 == 0) {
            ++thumbnailsAsked;
            // i / 5 counts the thumbnail requests, so they alternate between the presets: i = 0
            // asks for "a", i = 5 for "b", i = 10 for "a" again.
            controller->getThumbnailPreviewForPreset(presets[std::size_t(i / 5) % 2],
                                                     [&](std::shared_ptr<VXImage>, std::shared_ptr<VXImage>) {
                                                         ++thumbnailsAnswered;
                                                     });
        }
        // Hits i = 25, 75, 125 and 175, when a thumbnail has just been asked for in the same turn,
        // so the cache is dropped with work outstanding.
        if (i % 50 == 25) controller->resetPreviewCache();
        // One main-loop turn, without waiting for the queues.
        vx::MainQueue::runOnce();
    }
    EXPECT_EQ(stateNotifications, 0) << "held while the slider is dragged";
    slide(VXSliderGestureState::Ended);
    // Thumbnails pass through the preset-preview queue and answer later, so one round may not be
    // enough. The loop ends only when no preview request is left and each thumbnail asked for has
    // been answered.
    while (controller->isServingRequest() || thumbnailsAnswered < thumbnailsAsked) {
        VXLayerController::previewGenerationQueue()->sync([] {});
        settle();
    }
    // The release starts the 0.1 s delay, so 0.2 s is past it and the whole drag yields a single
    // notification.
    vx::MainQueue::advance(0.2);
    EXPECT_EQ(stateNotifications, 1);
    EXPECT_GT(previews, 0);
    // 200 turns with a request on every fourth make 50 at most. Fewer may be answered, because a
    // new request pushes out the oldest when two already wait.
    EXPECT_LE(previews, 50);
    EXPECT_EQ(previewImages, previews);
    // 200 / 5 = 40: unlike preview requests, thumbnail requests are not dropped, and resetting the
    // cache loses none.
    EXPECT_EQ(thumbnailsAnswered, 40);
}

}  // namespace
