// The controller's side images: the preset-preview layer and its thumbnails,
// the face-centred cut, canvas tiles and the before image.

#include "LayerTestSupport.h"
#include "VXImageTestAccess.h"

#include "engine/VXEVWBFilter.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/FaceDetector.h"
#include "support/WaitLimit.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace {

using layer_test::LayerFixture;

// The rect is the largest one of the thumbnail's shape that fits in the source, moved towards the
// face along its free axis and clamped to the picture. A face of (0, 0) means none was found and
// gives the centred cut, so it is not read as a face in the corner.
TEST(PresetPreviewRect, IsCentredOrFollowsTheFaceAndStaysInside) {
    struct Case {
        vx::Size source;
        vx::Size thumbnail;
        vx::Point face;
        vx::Rect expected;
    };
    // A square thumbnail of 6000 x 4000 takes 4000 x 4000, leaving 2000 of play in x. A 200 x 100
    // one of 4000 x 6000 takes 4000 x 2000 and moves in y: a face at 0.95 gives 2000 + round(0.45
    // × 5999) = 4700, pulled back to 4000 so that the top edge stays at 6000.
    const Case cases[] = {
        {{6000, 4000}, {150, 150}, {0, 0}, {1000, 0, 4000, 4000}},
        // x = 1000 + round(0.4 × 5999) = 3400; the right edge 7400 is pulled back to 6000.
        {{6000, 4000}, {150, 150}, {0.9, 0.5}, {2000, 0, 4000, 4000}},
        {{6000, 4000}, {150, 150}, {0.1, 0.5}, {0, 0, 4000, 4000}},
        {{6000, 4000}, {150, 150}, {0.6, 0.5}, {1600, 0, 4000, 4000}},
        {{4000, 6000}, {200, 100}, {0.5, 0.95}, {0, 4000, 4000, 2000}},
        {{4000, 6000}, {200, 100}, {0.5, 0.05}, {0, 0, 4000, 2000}},
        {{4000, 6000}, {200, 100}, {0, 0}, {0, 2000, 4000, 2000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VXLayerController::presetPreviewRect(c.source, c.thumbnail, c.face), c.expected)
            << c.face.x << ", " << c.face.y;
}

// Answers with a fixed list and records what it was handed, so a test can check both the pixel
// layout and the dimensions. The fields are written on the face detection queue: read them only
// after a sync on that queue.
class FixedDetector : public vx::FaceDetector {
public:
    explicit FixedDetector(std::vector<vx::Rect> faces) : faces_(std::move(faces)) {}
    std::vector<vx::Rect> detectFaces(const float* rgba, std::size_t width, std::size_t height) override {
        firstPixel.assign(rgba, rgba + 4);
        size = vx::Size(double(width), double(height));
        return faces_;
    }
    std::vector<float> firstPixel;
    vx::Size size;

private:
    std::vector<vx::Rect> faces_;
};

class PreviewTest : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
    }
    // The coordinator is static state shared by the tests, so it is reset here as well as in
    // SetUp. That happens while the controller still exists; the controller is released last.
    void TearDown() override {
        LayerFixture::TearDown();
        VXLayerCoordinator::reset();
        controller.reset();
    }
    // Opens a photograph, 40 x 30 unless one is given, and adds layers on top until there are
    // `count`. The topmost becomes the active one, so after install(2) the tests work on layer(1).
    void install(std::size_t count, std::shared_ptr<VXImage> image = nullptr) {
        controller->setImage(image ? image : makeImage(40, 30, 0.1f));
        while (controller->layers().size() < count) controller->addLayerAboveLayer(controller->layers().back());
        VXLayerCoordinator::activateLayer(controller->layers().back());
        for (int i = 0; i < 3; ++i) settle();
        // Opening and adding layers may leave undo steps. With the stack emptied here, a later
        // canUndo() reports only what the test itself caused.
        undo.removeAllActions();
    }
    // Camera data has to be set before the image goes to the controller. The default temperature
    // of 4800 differs from the 6500 of an untouched white balance parameter, so a test can tell
    // which of the two was applied.
    static std::shared_ptr<VXImage> rawImage() {
        auto image = makeImage(40, 30, 0.2f);
        CamData raw = VXNeutralCamData();
        raw.default_temperature = 4800;
        VXImageTestAccess::setCamData(*image, raw);
        return image;
    }
    std::shared_ptr<VXLayer> layer(std::size_t i) { return controller->layers().at(i); }

    // Thumbnails, answered on the main thread in order.
    std::vector<std::shared_ptr<VXImage>> thumbnails(const std::vector<std::shared_ptr<VXPreset>>& presets) {
        // The callbacks write to these locals by reference, so the function must not return before
        // each preset has been answered. Null images are stored too, which keeps out[i] the answer
        // to presets[i].
        std::vector<std::shared_ptr<VXImage>> out;
        std::size_t answered = 0;
        for (const auto& preset : presets)
            controller->getThumbnailPreviewForPreset(preset, [&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage> second) {
                EXPECT_TRUE(vx::isMainThread());
                EXPECT_FALSE(second);
                out.push_back(std::move(image));
                ++answered;
            });
        while (answered < presets.size()) {
            // Two steps per round: the sync lets the preview queue finish the work queued so far,
            // then settle() lets the main thread run the answers. The main thread must not simply
            // block, since the callbacks run on it.
            VXLayerController::previewGenerationQueue()->sync([] {});
            settle();
        }
        return out;
    }
    // A null group gives a preset without values, and `parameter` is then not read. Otherwise the
    // preset holds a single value, filed under its group and parameter name.
    static std::shared_ptr<VXPreset> preset(const char* group, const char* parameter, float value) {
        VXPresetParameterMap values;
        if (group) {
            auto stored = VXParameter::parameterWithName("Amount", 0, 100, 0, parameter);
            stored->setValue(value);
            values[group][parameter] = stored;
        }
        return std::make_shared<VXPreset>("p", std::move(values));
    }

    std::shared_ptr<VXLayerController> controller;
};

TEST_F(PreviewTest, TheFacePointIsTheCentreOfTheFirstFaceRelativeToTheThumbnail) {
    // Two faces, of which only the first counts: its centre is (10 + 6 / 2, 20 + 4 / 2) = (13,
    // 22), divided by the 40 x 30 thumbnail. The second would give (1, 1).
    auto detector = std::make_shared<FixedDetector>(std::vector<vx::Rect>{{10, 20, 6, 4}, {0, 0, 2, 2}});
    controller->setFaceDetector(detector);
    auto image = makeImage(40, 30, 0.1f);
    install(1, image);
    VXLayerController::faceDetectionQueue()->sync([] {});
    EXPECT_EQ(detector->size, vx::Size(40, 30));
    // Red, green, blue, alpha.
    const float* argb = controller->thumbnail()->data();
    // Images store alpha first while the detector expects it last, so the controller has to
    // reorder the channels before asking.
    EXPECT_EQ(detector->firstPixel, (std::vector<float>{argb[1], argb[2], argb[3], argb[0]}));
    EXPECT_EQ(controller->preferedFacePoint(), vx::Point(13.0 / 40, 22.0 / 30));

    // Photograph and crop stay the same here, yet the new detector's empty answer must replace the
    // old point. A remembered answer therefore may not outlive a change of detector.
    controller->setFaceDetector(std::make_shared<FixedDetector>(std::vector<vx::Rect>{}));
    controller->resetCropDescription();
    settle();
    VXLayerController::faceDetectionQueue()->sync([] {});
    EXPECT_EQ(controller->preferedFacePoint(), vx::Point(0, 0));
}

// Holds every detection until released, and counts them.
class GatedDetector : public vx::FaceDetector {
public:
    std::vector<vx::Rect> detectFaces(const float*, std::size_t, std::size_t) override {
        ++calls;
        // A promise hands out its future only once, so a second detection would throw here. One
        // detector of this kind serves a single detection, which is also what the tests expect of
        // the controller.
        released.get_future().wait();
        return {{10, 20, 6, 4}};
    }
    // Raised on the detection queue and read from the test's thread, hence atomic.
    std::atomic<int> calls{0};
    std::promise<void> released;
};

TEST_F(PreviewTest, FacesAreFoundOffTheCallersThreadOncePerPhotographAndCrop) {
    auto detector = std::make_shared<GatedDetector>();
    controller->setFaceDetector(detector);
    auto image = makeImage(40, 30, 0.1f);
    // Opening returns while the detector is still busy: nobody waits for it.
    install(1, image);
    EXPECT_EQ(controller->preferedFacePoint(), vx::Point(0, 0));
    controller->setPresetPreviewSize({10, 10});
    auto centred = controller->presetPreviewLayer();
    EXPECT_TRUE(centred);
    // The gate must open before the sync below; the other way round, the sync would wait for a
    // detection that is itself waiting for the gate.
    detector->released.set_value();
    VXLayerController::faceDetectionQueue()->sync([] {});
    EXPECT_EQ(detector->calls.load(), 1);
    EXPECT_EQ(controller->preferedFacePoint(), vx::Point(13.0 / 40, 22.0 / 30));
    // The layer cut before the answer was centred; the next one follows the face.
    EXPECT_NE(controller->presetPreviewLayer(), centred);

    // The same photograph and crop again: the answer is remembered.
    controller->resetCropDescription();
    settle();
    VXLayerController::faceDetectionQueue()->sync([] {});
    EXPECT_EQ(detector->calls.load(), 1);
    EXPECT_EQ(controller->preferedFacePoint(), vx::Point(13.0 / 40, 22.0 / 30));

    // A controller that never makes preset thumbnails never asks.
    auto batch = VXLayerController::create();
    batch->setFaceDetector(detector);
    // Has to come before setImage, because opening a photograph is what starts the detection.
    batch->setFindsFaces(false);
    batch->setImage(makeImage(40, 30, 0.2f));
    VXLayerController::faceDetectionQueue()->sync([] {});
    EXPECT_EQ(detector->calls.load(), 1);
    EXPECT_EQ(batch->preferedFacePoint(), vx::Point(0, 0));
}

// The preview layer is a detached copy, so presets can be tried on it without touching the stack,
// its caches or the undo history. It is reused until the preview size really changes or the
// preview cache is reset; the pointers held here keep the old copies alive, so an unequal pointer
// means a new layer.
TEST_F(PreviewTest, ThePresetPreviewLayerIsAPrivateCopyKeptUntilDropped) {
    install(2);
    controller->setPresetPreviewSize({10, 10});
    auto previewLayer = controller->presetPreviewLayer();
    ASSERT_TRUE(previewLayer);
    EXPECT_NE(previewLayer, layer(1));
    EXPECT_FALSE(previewLayer->parent());
    EXPECT_EQ(previewLayer->cachePolicy(), VXLayer::kRenderWithoutCaches);
    EXPECT_EQ(controller->presetPreviewLayer(), previewLayer);
    controller->setPresetPreviewSize({10, 10});
    EXPECT_EQ(controller->presetPreviewLayer(), previewLayer) << "the same size keeps it";
    controller->setPresetPreviewSize({12, 10});
    auto second = controller->presetPreviewLayer();
    EXPECT_NE(second, previewLayer);
    controller->resetPreviewCache();
    EXPECT_NE(controller->presetPreviewLayer(), second);
    EXPECT_FALSE(undo.canUndo()) << "private copies register nothing";

    // With the active layer switched off there is nothing to preview, although the layer below is
    // still on. A thumbnail request is still answered, with a null image, so callers that count
    // answers do not hang.
    layer(1)->setEnabled(false);
    controller->resetPreviewCache();
    EXPECT_FALSE(controller->presetPreviewLayer());
    EXPECT_EQ(thumbnails({preset(nullptr, nullptr, 0)}), std::vector<std::shared_ptr<VXImage>>{nullptr});
}

TEST_F(PreviewTest, ThePreviewLayerIsMadeOnItsQueueAndOneFromBeforeADropIsNotKept) {
    install(2);
    controller->setPresetPreviewSize({10, 10});
    const auto plain = preset(nullptr, nullptr, 0);
    // The preview queue is held while a request is made and the size changes.
    std::promise<void> gate;
    // The future is shared so that the queued lambda can be copied; a plain std::future can only
    // be moved.
    auto opened = gate.get_future().share();
    VXLayerController::previewGenerationQueue()->async([opened] { opened.wait(); });
    std::vector<std::shared_ptr<VXImage>> answers;
    auto answer = [&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) { answers.push_back(std::move(image)); };
    controller->getThumbnailPreviewForPreset(plain, answer);
    // The first request took its settings at 10 x 10 and is still queued when the size changes.
    // When its turn comes, it must neither deliver an image nor leave its outdated layer behind
    // for the second request.
    controller->setPresetPreviewSize({12, 10});
    controller->getThumbnailPreviewForPreset(plain, answer);
    gate.set_value();
    while (answers.size() < 2) {
        VXLayerController::previewGenerationQueue()->sync([] {});
        settle();
    }
    EXPECT_FALSE(answers[0]) << "made from settings taken before the size changed";
    ASSERT_TRUE(answers[1]);
    // The expected size is taken from the same cutting call instead of being written out, so the
    // test does not depend on how that call rounds. For 12 x 10 the cut out of 40 x 30 is 36 x 30.
    const auto cutSize = controller->sourceImage()
                             ->VXImageFromRectConstrainedToSizeHighQuality(
                                 VXLayerController::presetPreviewRect(controller->sourceImage()->size(), {12, 10}, {}),
                                 {12, 10}, true)
                             ->size();
    EXPECT_EQ(answers[1]->size(), cutSize);
    // The layer the queue made is the one kept.
    auto kept = controller->presetPreviewLayer();
    thumbnails({plain});
    EXPECT_EQ(controller->presetPreviewLayer(), kept);
    EXPECT_FALSE(undo.canUndo());
}

// The grid asks for thumbnails while the new photograph's first render runs
// on the image-processing queue: taking the layers' settings waits for it
// in no case, also for a layer that renders from the original.
TEST_F(PreviewTest, AThumbnailRequestDoesNotWaitForTheRenderUnderWay) {
    install(2);
    layer(1)->setUseOriginalSource(true);
    controller->setPresetPreviewSize({10, 10});
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    std::atomic<bool> released{false};
    // Stands in for a long render: the image-processing queue stays blocked until the gate opens,
    // so a request that needs that queue cannot return.
    VXLayerController::imageProcessingQueue()->async([opened] { opened.wait(); });
    // Should the request wait after all, the queue is let go in the end.
    std::thread watchdog([&, opened] {
        if (opened.wait_for(vx::test::kWaitLimit * vx::test::kSanitizerSlowdown) == std::future_status::ready) return;
        // Set before the gate opens, so a request that was stuck finds the flag already true when
        // it returns and the expectation below fails.
        released = true;
        gate.set_value();
    });
    std::vector<std::shared_ptr<VXImage>> answers;
    controller->getThumbnailPreviewForPreset(
        preset(nullptr, nullptr, 0),
        [&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) { answers.push_back(std::move(image)); });
    EXPECT_FALSE(released.load()) << "the request waited for the image-processing queue";
    // A promise can be set only once, so the gate is opened here only if the watchdog has not done
    // it. It must be open before the join, or the join would last until the watchdog's limit.
    if (!released.load()) gate.set_value();
    watchdog.join();
    while (answers.empty()) {
        VXLayerController::previewGenerationQueue()->sync([] {});
        settle();
    }
    ASSERT_TRUE(answers[0]);
    // The copy renders from what its layer renders from.
    ASSERT_TRUE(controller->presetPreviewLayer());
    EXPECT_TRUE(controller->presetPreviewLayer()->useOriginalSource());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PreviewTest, ThumbnailsAnswerInOrderEachWithItsOwnPreset) {
    install(2);
    controller->setPresetPreviewSize({10, 10});
    // The stack gets a value of 40 and a switched-off group, and the preview cache is reset so
    // that the copy is taken from this state. The checks below can then tell the preset's values
    // from the stack's.
    auto& stackParameter = amountOf(*layer(1), 1, 0);
    stackParameter.setValue(40);
    layer(1)->groups()[2]->setEnabled(false, false);
    settle();
    controller->resetPreviewCache();

    const auto strong = preset("VXStructureAndDetailsGroup", "StubEffect2_amount", 80);
    const auto plain = preset(nullptr, nullptr, 0);
    // The plain preset stands between two equal ones: if anything of it stayed on the shared copy,
    // the third image would differ from the first.
    const auto images = thumbnails({strong, plain, strong});
    ASSERT_EQ(images.size(), 3u);
    const auto cutSize = controller->sourceImage()
                             ->VXImageFromRectConstrainedToSizeHighQuality(vx::Rect(5, 0, 30, 30), {10, 10}, true)
                             ->size();
    for (const auto& image : images) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), cutSize) << "the centred 30 x 30 cut at thumbnail size";
    }
    EXPECT_FALSE(samePixels(*images[0], *images[1]));
    EXPECT_TRUE(samePixels(*images[0], *images[2])) << "each preset overwrites the previous one";

    // The last preset's values on the copy; the stack keeps its own.
    auto previewLayer = controller->presetPreviewLayer();
    EXPECT_EQ(amountOf(*previewLayer, 1, 0).value(), 80);
    EXPECT_EQ(stackParameter.value(), 40);
    EXPECT_FALSE(layer(1)->groups()[2]->enabled());

    // A preset without values for a group resets it and still switches it on.
    thumbnails({plain});
    // The value falls to 0, not to the stack's 40: a preset describes the whole look and does not
    // build on the layer it was copied from.
    EXPECT_EQ(amountOf(*previewLayer, 1, 0).value(), 0);
    for (const auto& group : previewLayer->groups()) EXPECT_TRUE(group->enabled());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PreviewTest, TilesAndTheBeforeImageOfARawPhotograph) {
    auto image = rawImage();
    install(1, image);
    const vx::Rect rect(4, 2, 20, 20);
    auto plain = image->VXImageFromRectConstrainedToSizeHighQuality(rect, {10, 10}, true);
    auto tile = controller->previewTileForRect(rect, {10, 10}, true);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->size(), vx::Size(10, 10));
    // The filter works in place here, so it gets a copy and `plain` keeps its unbalanced pixels.
    auto balanced = plain->copyWithZone();
    const CamData record = plain->camData();
    VXEVWBFilter().filterRawImage(*balanced, *balanced, record.default_temperature, record.default_green, 1);
    EXPECT_TRUE(samePixels(*tile, *balanced)) << "the camera's default white balance";

    // No cut yet: no before image.
    EXPECT_FALSE(controller->originalCutImage());
    controller->setProcessRect(rect, {10, 10});
    settle();
    // The bottom layer's white balance: 6500 + 135 × 20 K, tint 50 → green 1 − 1.6 × 0.25.
    auto& whiteBalance = amountOf(*layer(0), 0, 0);
    whiteBalance.setValue(20);
    layer(0)->groups()[0]->effects()[0]->parameters()[1]->setValue(50);
    settle();
    float temperature = 0, tint = 0;
    // `tint` receives the green multiplier, not the parameter's own value: 50 comes back as 0.6.
    onQueue([&] { controller->actualTemperature(temperature, tint); });
    EXPECT_FLOAT_EQ(temperature, 9200);
    EXPECT_FLOAT_EQ(tint, 0.6f);
    auto before = controller->originalCutImageGrayscaled(false);
    ASSERT_TRUE(before);
    auto expected = controller->cutImage()->copyWithZone();
    VXEVWBFilter().filterRawImage(*expected, *expected, 9200, 0.6f, 1);
    // The before image is the current cut with only the bottom layer's white balance applied. It
    // has to be an image of its own, since filtering the cut in place would change what the layers
    // render from.
    EXPECT_TRUE(samePixels(*before, *expected));
    EXPECT_NE(before, controller->cutImage());
}

TEST_F(PreviewTest, TintMapsToTheGreenMultiplier) {
    install(1, rawImage());
    auto tintParameter = layer(0)->groups()[0]->effects()[0]->parameters()[1];
    // The samples lie on two straight lines that meet at 0 → 1: upwards the green falls by 0.008
    // per unit (100 → 0.2), downwards it rises by 0.015 per unit (−50 → 1.75). Both signs are
    // tested because the slopes differ.
    for (auto [v, green] : {std::pair{-100.f, 2.5f}, {0.f, 1.0f}, {100.f, 0.2f}, {-50.f, 1.75f}}) {
        tintParameter->setValue(v);
        // The starting values differ from each expected result, so an output that is not written
        // shows up as a failure.
        float temperature = 1, tint = 0;
        onQueue([&] { controller->actualTemperature(temperature, tint); });
        EXPECT_NEAR(tint, green, 1e-6f) << v;
        EXPECT_FLOAT_EQ(temperature, 6500);
    }
    // A switched-off white balance leaves the outputs alone.
    layer(0)->groups()[0]->setEnabled(false, false);
    // Callers must set both outputs beforehand, because with the group off they come back exactly
    // as passed in.
    float temperature = 1, tint = 2;
    onQueue([&] { controller->actualTemperature(temperature, tint); });
    EXPECT_EQ(temperature, 1);
    EXPECT_EQ(tint, 2);
}

// Without camera data there is no white balance step, so the tile must match the bare cut pixel
// for pixel. Here the whole 40 x 30 picture is halved to 20 x 15.
TEST_F(PreviewTest, TilesOfAnOrdinaryPhotographAreThePlainCut) {
    auto image = makeImage(40, 30, 0.1f);
    install(1, image);
    const vx::Rect rect(0, 0, 40, 30);
    auto tile = controller->previewTileForRect(rect, {20, 15}, false);
    auto plain = image->VXImageFromRectConstrainedToSizeHighQuality(rect, {20, 15}, true);
    ASSERT_TRUE(tile && plain);
    EXPECT_TRUE(samePixels(*tile, *plain));
}

}  // namespace

namespace {

std::vector<float> rgbaOf(const VXImage& image) {
    const std::size_t n = image.imageWidth() * image.imageHeight();
    std::vector<float> out(n * 4);
    // Moves alpha from first to last: c = 0, 1, 2 read the stored channels 1, 2, 3, and c = 3
    // wraps round to 0, the alpha.
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) out[4 * i + c] = image.data()[4 * i + (c + 1) % 4];
    return out;
}

TEST(DefaultFaceDetector, FindsTheFaceOfAPortraitAndNothingInABlankImage) {
    auto detector = vx::FaceDetector::defaultDetector();
    ASSERT_TRUE(detector);
    const std::vector<float> blank(128 * 96 * 4, 0.5f);
    EXPECT_TRUE(detector->detectFaces(blank.data(), 128, 96).empty());
    // The same buffer is passed with smaller dimensions; 30 x 20 needs 2400 floats, well within
    // the 49152 allocated.
    EXPECT_TRUE(detector->detectFaces(blank.data(), 30, 20).empty()) << "smaller than any face it finds";

    auto portrait = VXImage::imageWithPath(std::string(QUENARA_TESTDATA) + "/astronaut.png");
    ASSERT_TRUE(portrait);
    const auto pixels = rgbaOf(*portrait);
    const auto faces = detector->detectFaces(pixels.data(), portrait->imageWidth(), portrait->imageHeight());
    ASSERT_FALSE(faces.empty());
    const vx::Rect& face = faces.front();
    const double cx = (face.x() + face.width() * 0.5) / double(portrait->imageWidth());
    const double cy = (face.y() + face.height() * 0.5) / double(portrait->imageHeight());
    // The face is in the upper half of the picture, origin bottom-left.
    EXPECT_GT(cy, 0.5) << cx << ", " << cy;
    // The bounds are wide on purpose: they rule out specks and boxes around the whole figure
    // without fixing the detector's exact result.
    EXPECT_GT(face.width(), 40);
    EXPECT_LT(face.width(), 300);
}

}  // namespace
