// The render road of the layer-stack controller: preview requests, the
// layers a preview and a full-size render run, cache reuse, the overlays, and
// how changes and slider states become redisplay requests.

#include "LayerTestSupport.h"
#include "VXImageTestAccess.h"

#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"

#include <cstring>
#include <functional>
#include <future>
#include <mutex>

namespace {

using layer_test::LayerFixture;

class RenderTest : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        vx::MainQueue::setVirtualClock(true);
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
        for (const char* name :
             {VXLayerControllerDidGenerateImagesNotification, VXLayerControllerDidChangeStateNotification})
            tokens.emplace_back(vx::NotificationCenter::defaultCenter().addObserver(
                name, controller.get(), [this](const vx::Notification& n) {
                    if (n.name == VXLayerControllerDidChangeStateNotification) {
                        ++stateNotifications;
                        return;
                    }
                    generated.push_back({n.objectForKey<VXImage>(VXLayerControllerImageKey),
                                         n.objectForKey<VXImage>(VXLayerControllerThumbnailKey)});
                }));
    }
    void TearDown() override {
        LayerFixture::TearDown();
        VXLayerCoordinator::reset();
        controller.reset();
        vx::MainQueue::setVirtualClock(false);
    }

    // A photograph of w × h and a stack of count layers, the top one active,
    // with the process rectangle covering the photograph at half size.
    void install(std::size_t count, std::shared_ptr<VXImage> image = nullptr) {
        controller->setImage(image ? image : makeImage(40, 30, 0.1f));
        while (controller->layers().size() < count) controller->addLayerAboveLayer(controller->layers().back());
        VXLayerCoordinator::activateLayer(controller->layers().back());
        controller->setProcessRect(vx::Rect(0, 0, 40, 30), vx::Size(20, 15));
        // The new masks' reports travel main → queue → main.
        for (int i = 0; i < 3; ++i) settle();
        stateNotifications = 0;
    }
    std::shared_ptr<VXLayer> layer(std::size_t i) { return controller->layers().at(i); }
    static stub_catalogue::InstrumentedEffect& finalEffect(const VXLayer& l) { return effect(l, l.groups().size() - 1, 0); }
    std::vector<int> finalRuns() {
        std::vector<int> out;
        for (const auto& l : controller->layers()) out.push_back(finalEffect(*l).runs);
        return out;
    }
    void resetAllRuns() {
        for (const auto& l : controller->layers()) resetRuns(*l);
    }

    struct Answer {
        std::shared_ptr<VXImage> image;
        std::shared_ptr<VXImage> thumbnail;
    };
    void request(int tag) {
        controller->getOutputImages([this, tag](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage> thumbnail) {
            answered.push_back(tag);
            answers.push_back({std::move(image), std::move(thumbnail)});
        });
    }
    // Until no request is served or waits.
    void serve() {
        do settle();
        while (controller->isServingRequest());
    }
    Answer preview() {
        request(0);
        serve();
        return answers.back();
    }

    std::shared_ptr<VXLayerController> controller;
    std::vector<int> answered;
    std::vector<Answer> answers;
    std::vector<Answer> generated;
    int stateNotifications = 0;
};

TEST_F(RenderTest, AThirdWaitingRequestPushesOutTheOldestWhichIsNeverAnswered) {
    install(1);
    request(1);  // taken at once: served while the others arrive
    request(2);
    request(3);
    EXPECT_EQ(controller->waitingRequestCount(), 2u);
    request(4);
    EXPECT_EQ(controller->waitingRequestCount(), 2u);
    EXPECT_TRUE(controller->isServingRequest());
    serve();
    EXPECT_EQ(answered, (std::vector<int>{1, 3, 4}));
    ASSERT_EQ(generated.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(answers[i].image && answers[i].thumbnail);
        EXPECT_EQ(answers[i].image->size(), vx::Size(20, 15));
        EXPECT_EQ(generated[i].image, answers[i].image) << "posted before the callback, the same image";
        EXPECT_EQ(generated[i].thumbnail, answers[i].thumbnail);
    }
    EXPECT_FALSE(controller->isServingRequest());
    EXPECT_EQ(controller->waitingRequestCount(), 0u);
}

TEST_F(RenderTest, NothingToRenderIsStillAnswered) {
    // No photograph: answered at once, nothing posted.
    request(1);
    EXPECT_EQ(answered, std::vector<int>{1});
    EXPECT_FALSE(answers[0].image || answers[0].thumbnail);
    EXPECT_FALSE(controller->isServingRequest());
    EXPECT_TRUE(generated.empty());

    // A zero process rectangle (the canvas is moving): no cut, an empty result posted.
    install(1);
    controller->setProcessRect(vx::Rect(), vx::Size(20, 15));
    auto answer = preview();
    EXPECT_FALSE(answer.image || answer.thumbnail);
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_FALSE(generated[0].image || generated[0].thumbnail);

    // An active layer of no stack.
    controller->setProcessRect(vx::Rect(0, 0, 40, 30), vx::Size(20, 15));
    VXLayerCoordinator::activateLayer(makeLayer());
    EXPECT_FALSE(preview().image);
}

TEST_F(RenderTest, ThePreviewStopsAtTheActiveLayerAndTheFullSizeRendersEveryLayer) {
    install(3);
    struct Case {
        std::size_t active;
        std::vector<int> runs;
    };
    for (const Case& c : {Case{0, {1, 0, 0}}, Case{2, {0, 1, 1}}, Case{1, {0, 0, 0}}}) {
        SCOPED_TRACE(c.active);
        resetAllRuns();
        VXLayerCoordinator::activateLayer(layer(c.active));
        EXPECT_TRUE(preview().image);
        // Layer 0 is answered from its cache once it has rendered; layer 1 too.
        EXPECT_EQ(finalRuns(), c.runs);
    }

    resetAllRuns();
    std::shared_ptr<VXImage> full;
    vx::Error error("", 0, "");
    ASSERT_TRUE(controller->getFullsizeOutputImage(full, &error));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), vx::Size(40, 30));
    EXPECT_EQ(finalRuns(), (std::vector<int>{1, 1, 1})) << "whatever the active layer";
    for (const auto& l : controller->layers()) EXPECT_EQ(l->cachePolicy(), VXLayer::kRenderThroughCaches);
    settle();
    ASSERT_TRUE(controller->cutImage()) << "made again for the same rectangle";
    EXPECT_EQ(controller->cutImage()->size(), vx::Size(20, 15));
    EXPECT_EQ(controller->cropRect(), vx::Rect(0, 0, 40, 30));
}

TEST_F(RenderTest, ADisabledBottomLayerMakesTheNextOneTheBottomOnlyAtFullSize) {
    auto image = makeImage(40, 30, 0.1f);
    CamData raw = VXNeutralCamData();
    raw.default_temperature = 4800;
    VXImageTestAccess::setCamData(*image, raw);
    install(2, image);
    layer(0)->setEnabled(false);
    ASSERT_FALSE(layer(1)->useOriginalSource());
    settle();

    EXPECT_TRUE(preview().image);
    EXPECT_EQ(finalEffect(*layer(0)).runs, 0);
    EXPECT_EQ(finalEffect(*layer(1)).runs, 1);
    EXPECT_EQ(finalEffect(*layer(1)).lastInput, controller->cutImage().get()) << "the cut, not a render";
    const CamData neutral = VXNeutralCamData();
    CamData record = layer(1)->camData();
    EXPECT_EQ(std::memcmp(&record, &neutral, sizeof record), 0);

    std::shared_ptr<VXImage> full;
    ASSERT_TRUE(controller->getFullsizeOutputImage(full, nullptr));
    settle();  // the cut made again afterwards reads the source
    record = layer(1)->camData();
    EXPECT_EQ(std::memcmp(&record, &raw, sizeof record), 0) << "the photograph's record";
    // The blend is a white-balanced copy of the photograph, not the photograph.
    EXPECT_FALSE(samePixels(*full, *image));
    EXPECT_EQ(image->mode(), 1) << "the source is back in preview mode";
}

TEST_F(RenderTest, AChangeRerunsOnlyWhatItMakesStale) {
    install(3);
    preview();
    resetAllRuns();

    // Inside the active layer: only the changed effect and those after it.
    amountOf(*layer(2), 1, 2).setValue(30);
    settle();
    EXPECT_EQ(finalRuns(), (std::vector<int>{0, 0, 0})) << "DEBUG";
    EXPECT_TRUE(preview().image);
    EXPECT_EQ(finalRuns(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(effect(*layer(2), 1, 2).runs, 1);
    EXPECT_EQ(effect(*layer(2), 1, 1).runs, 0);

    // Nothing changed: the active layer's cache answers, nothing runs.
    resetAllRuns();
    preview();
    EXPECT_EQ(finalRuns(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(effect(*layer(2), 1, 2).runs, 0);

    // In a lower layer: that layer from the change on, and every layer above it.
    resetAllRuns();
    amountOf(*layer(0), 2, 0).setValue(20);
    settle();
    preview();
    EXPECT_EQ(finalRuns(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(effect(*layer(0), 2, 0).runs, 1);
    EXPECT_EQ(effect(*layer(2), 1, 2).runs, 1) << "fed again: its kept outputs are gone";
    EXPECT_EQ(effect(*layer(1), 1, 2).runs, 0);
}

TEST_F(RenderTest, ChangesAreCoalescedAndHeldWhileASliderIsDragged) {
    install(1);
    auto parameter = controller->layers()[0]->groups()[1]->parameters()[0];
    layer_test::TestSlider slider(parameter);
    auto slide = [&](VXSliderGestureState state) { slider.postStateChange(state); };

    // Three changes in the window: one notification 0.1 s after the first.
    for (int i = 1; i <= 3; ++i) parameter->setValue(float(i));
    settle();
    vx::MainQueue::advance(0.09);
    EXPECT_EQ(stateNotifications, 0);
    vx::MainQueue::advance(0.02);
    EXPECT_EQ(stateNotifications, 1);

    // A drag: nothing between state 2 and state 4, one notification 0.1 s after 4.
    stateNotifications = 0;
    slide(VXSliderGestureState::Pressed);
    slide(VXSliderGestureState::ChangeBegins);
    EXPECT_TRUE(controller->isModifying());
    for (int i = 0; i < 200; ++i) {
        parameter->setValue(float(i % 50));
        if (i % 20 == 0) slide(VXSliderGestureState::ChangeContinues);
        settle();
        vx::MainQueue::advance(0.05);
    }
    EXPECT_EQ(stateNotifications, 0);
    slide(VXSliderGestureState::Ended);
    EXPECT_FALSE(controller->isModifying());
    vx::MainQueue::advance(0.09);
    EXPECT_EQ(stateNotifications, 0);
    vx::MainQueue::advance(0.02);
    EXPECT_EQ(stateNotifications, 1);
    vx::MainQueue::advance(1);
    EXPECT_EQ(stateNotifications, 1);

    // A slider that edits no parameter is not the controller's business.
    vx::Notification foreign;
    foreign.name = VXSliderDidChangeStateNotification;
    foreign.userInfo = vx::Dictionary{{"value", vx::Value(std::int64_t(2))}};
    vx::NotificationCenter::defaultCenter().post(foreign);
    EXPECT_FALSE(controller->isModifying());
}

TEST_F(RenderTest, TheParameterComesFromThePostingSlider) {
    install(1);
    auto parameter = controller->layers()[0]->groups()[1]->parameters()[0];
    layer_test::TestSlider slider(parameter), brush;  // the brush slider edits no parameter
    auto post = [&](const void* sender, vx::Dictionary info) {
        vx::NotificationCenter::defaultCenter().post(VXSliderDidChangeStateNotification, sender, std::move(info));
    };
    const vx::Value begins(std::int64_t(2));
    struct Case {
        const char* what;
        std::function<void()> send;
        bool modifying;
    };
    const Case cases[] = {
        {"the slider's own post", [&] { slider.postStateChange(VXSliderGestureState::ChangeBegins); }, true},
        {"more user info than the state",
         [&] { post(&slider, vx::Dictionary{{"value", begins}, {"origin", vx::Value("keyboard")}}); }, true},
        {"the state under another name, alone", [&] { post(&slider, vx::Dictionary{{"state", begins}}); }, true},
        {"more user info, no state",
         [&] { post(&slider, vx::Dictionary{{"a", begins}, {"b", begins}}); }, false},
        {"a slider that edits no parameter", [&] { brush.postStateChange(VXSliderGestureState::ChangeBegins); }, false},
        {"no sender", [&] { post(nullptr, vx::Dictionary{{"value", begins}}); }, false},
        // Only sliders are read through the sender's address.
        {"the parameter itself as the sender", [&] { post(parameter.get(), vx::Dictionary{{"value", begins}}); }, false},
    };
    for (const auto& c : cases) {
        slider.postStateChange(VXSliderGestureState::Idle);
        ASSERT_FALSE(controller->isModifying());
        c.send();
        EXPECT_EQ(controller->isModifying(), c.modifying) << c.what;
    }
    slider.postStateChange(VXSliderGestureState::Idle);
    const void* gone = nullptr;
    {
        layer_test::TestSlider shortLived(parameter);
        gone = &shortLived;
    }
    post(gone, vx::Dictionary{{"value", begins}});
    EXPECT_FALSE(controller->isModifying()) << "a slider that no longer exists";
}

TEST_F(RenderTest, TheEndOfOneDragNeverEndsTheNextInTheAlternateView) {
    install(1);
    controller->setShowAlternateMode(true);
    auto parameter = controller->layers()[0]->groups()[1]->parameters()[0];
    layer_test::TestSlider slider(parameter);
    slider.postStateChange(VXSliderGestureState::ChangeBegins);
    slider.postStateChange(VXSliderGestureState::Ended);
    // The release's queue step has not run when the next drag begins.
    slider.postStateChange(VXSliderGestureState::ChangeBegins);
    EXPECT_TRUE(controller->isModifying());
    for (int i = 0; i < 3; ++i) settle();
    EXPECT_TRUE(controller->isModifying()) << "the second drag is still on";
    slider.postStateChange(VXSliderGestureState::Ended);
    for (int i = 0; i < 3; ++i) settle();
    EXPECT_FALSE(controller->isModifying());
}

TEST_F(RenderTest, OverlaysNeverDrawIntoTheCut) {
    // Bright pixels: the highlight marks would show in the cut.
    install(1, makeImage(40, 30, 1.5f));
    layer(0)->setEnabled(false);
    controller->setShowHighlightsClipping(true);
    settle();
    auto cutBefore = controller->cutImage()->copyWithZone();
    auto answer = preview();
    ASSERT_TRUE(answer.image);
    EXPECT_NE(answer.image, controller->cutImage());
    EXPECT_TRUE(samePixels(*cutBefore, *controller->cutImage()));
    EXPECT_EQ(answer.image->data()[1], 1.f);
    EXPECT_EQ(answer.image->data()[3], 0.f);
}

// An effect with an alternate view of the kind the test sets.
class AlternateViewEffect : public stub_catalogue::InstrumentedEffect {
public:
    std::atomic<VXAlternateView> kind{VXAlternateView::HighlightClipping};
    ParameterList defaultParameters() override {
        return {VXParameter::parameterWithName("Amount", 0, 100, 0, "AlternateViewEffect_amount")};
    }
    VXAlternateView alternateEffect() override { return kind; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) override {
        count(input, output, thumbnail);
        if (input && output) transform(*input, *output, 0, 0);
        // A picture of the effect's own: here a flat 0.25.
        if (kind == VXAlternateView::EffectImage && output) {
            auto picture = output->copyWithZone();
            std::fill(picture->data(), picture->data() + picture->imageWidth() * picture->imageHeight() * 4, 0.25f);
            setAlternateImage(picture);
        }
    }
};
class AlternateViewGroup : public stub_catalogue::StubGroup<AlternateViewEffect> {};

TEST_F(RenderTest, TheAlternateViewShowsTheClipMapWhileTheSliderIsDragged) {
    static std::once_flag once;
    std::call_once(once, [] {
        VXEngineClasses::registerEffectClass<AlternateViewEffect>("AlternateViewEffect");
        VXEngineClasses::registerGroupClass<AlternateViewGroup>("AlternateViewGroup");
    });
    // Mid-grey: below the 0.99 limit, above the 0.01 one, no highlight marks.
    install(1, makeImage(40, 30, 0.5f));
    auto top = VXLayer::initWithGroups(
        {std::make_shared<AlternateViewGroup>(), std::make_shared<stub_catalogue::VXFinalGroup>()});
    controller->insertLayer(top, layer(0), false);
    VXLayerCoordinator::activateLayer(top);
    controller->setShowAlternateMode(true);
    controller->setShowHighlightsClipping(true);
    auto& viewEffect = dynamic_cast<AlternateViewEffect&>(*top->groups()[0]->effects()[0]);
    auto parameter = top->groups()[0]->parameters()[0];
    layer_test::TestSlider slider(parameter);
    auto slide = [&](VXSliderGestureState state) { slider.postStateChange(state); };
    auto allChannels = [](const VXImage& image, float v) {
        for (std::size_t i = 0; i < image.imageWidth() * image.imageHeight() * 4; ++i)
            if (image.data()[i] != v) return false;
        return true;
    };

    struct Case {
        VXAlternateView kind;
        float expected;  // every channel, alpha included
    };
    // A kind without a name shows the shadow clipping map.
    for (const Case& c : {Case{VXAlternateView::HighlightClipping, 0.f}, Case{VXAlternateView::ShadowClipping, 1.f},
                          Case{VXAlternateView(5), 1.f}, Case{VXAlternateView::EffectImage, 0.25f}}) {
        SCOPED_TRACE(int(c.kind));
        viewEffect.kind = c.kind;
        parameter->setModifying(true);
        slide(VXSliderGestureState::ChangeBegins);
        parameter->setValue(float(10 + int(c.kind)));
        for (int i = 0; i < 3; ++i) settle();
        EXPECT_EQ(controller->alternateEffect(), c.kind);
        auto dragged = preview();
        ASSERT_TRUE(dragged.image);
        EXPECT_TRUE(allChannels(*dragged.image, c.expected));

        parameter->setModifying(false);
        slide(VXSliderGestureState::Ended);
        settle();
        auto released = preview();
        ASSERT_TRUE(released.image);
        EXPECT_FALSE(allChannels(*released.image, 0.f) || allChannels(*released.image, 1.f) ||
                     allChannels(*released.image, 0.25f));
    }
}

TEST_F(RenderTest, AFullSizeRenderWithoutAPhotographFails) {
    std::shared_ptr<VXImage> full;
    vx::Error error("", 0, "");
    EXPECT_FALSE(controller->getFullsizeOutputImage(full, &error));
    EXPECT_FALSE(full);
    EXPECT_EQ(error.domain(), "VXLayerController");
    EXPECT_EQ(error.code(), int(VXLayerController::ErrorCode::NoPhotograph));

    // The same answer through the queue form.
    bool called = false;
    controller->getFullsizeOutput([&](std::shared_ptr<VXImage> image) {
        called = true;
        EXPECT_FALSE(image);
    });
    drainQueue();
    EXPECT_TRUE(called);
}

TEST_F(RenderTest, AFullSizeRenderOfAStackSwitchedOffIsACopyOfThePhotograph) {
    auto image = makeImage(40, 30, 0.1f);
    CamData raw = VXNeutralCamData();
    raw.default_temperature = 5000;
    VXImageTestAccess::setCamData(*image, raw);
    install(1, image);
    layer(0)->setEnabled(false);
    settle();
    auto exportPixels = image->copyWithZone();
    exportPixels->convertToExportMode();

    std::shared_ptr<VXImage> full;
    ASSERT_TRUE(controller->getFullsizeOutputImage(full, nullptr));
    settle();
    ASSERT_TRUE(full);
    EXPECT_NE(full, image) << "the source goes back to preview mode after the render";
    EXPECT_TRUE(samePixels(*full, *exportPixels)) << "linear samples, as exported";
}

// The canvas may ask for another region while an export's full-size render
// runs (the window relaid out under the sheet, a crop just applied): the cut
// made after the render is that region's, not the one of the render's start,
// which would draw a stale picture over the canvas at the wrong scale.
TEST_F(RenderTest, ARegionAskedForDuringAFullSizeRenderIsTheOneCutAfterIt) {
    install(2);
    ASSERT_EQ(controller->cropRect(), vx::Rect(0, 0, 40, 30));
    // The queue is held so that the render and the new region wait behind each other.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    VXLayerController::imageProcessingQueue()->async([released] { released.wait(); });
    std::promise<bool> rendered;
    controller->getFullsizeOutput([&](std::shared_ptr<VXImage> image) { rendered.set_value(image != nullptr); });
    controller->setProcessRect(vx::Rect(10, 5, 20, 15), vx::Size(10, 8));
    release.set_value();
    EXPECT_TRUE(rendered.get_future().get());
    for (int i = 0; i < 3; ++i) settle();
    EXPECT_EQ(controller->cropRect(), vx::Rect(10, 5, 20, 15));
    EXPECT_EQ(controller->fitSize(), vx::Size(10, 8));
    // The next preview is of that region, at that size (the stale cut was 20 × 15).
    request(1);
    serve();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].image);
    EXPECT_LE(answers[0].image->imageWidth(), 10u);
    EXPECT_LE(answers[0].image->imageHeight(), 8u);
}

TEST(VXLayerControllerRenderDeathTest, ARenderQueueBlockNeverWaitsOnTheMainQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The blocks run on the queues' own threads, as renders do.
    EXPECT_DEATH(
        {
            std::promise<void> never;
            VXLayerController::imageProcessingQueue()->async([] { vx::DispatchQueue::main()->sync([] {}); });
            never.get_future().wait();
        },
        "onto the main queue from a block of queue \"lcq\"");
    EXPECT_DEATH(
        {
            std::promise<void> never;
            VXLayerController::previewGenerationQueue()->async([] { vx::DispatchQueue::main()->sync([] {}); });
            never.get_future().wait();
        },
        "onto the main queue from a block of queue \"pcq\"");
}

}  // namespace
