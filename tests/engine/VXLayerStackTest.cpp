// The layer-stack controller: its stack operations with undo and their
// notifications, the photograph, crop and orientation, and its archive.

#include "LayerTestSupport.h"
#include "VXImageTestAccess.h"

#include "engine/VXCropDescription.h"
#include "engine/VXEVWBFilter.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <cmath>
#include <cstring>
#include <future>

namespace {

using layer_test::LayerFixture;
using Stack = std::vector<std::shared_ptr<VXLayer>>;

// The names the fixture listens for. A notification that is not listed here never reaches the log,
// so a log that compares equal says nothing about other names. The order of this table has no
// effect: the log follows delivery.
const char* const kControllerNotifications[] = {
    VXLayerControllerNewImageIsSetNotification,        VXLayerControllerNewCroppedImageIsSetNotification,
    VXLayerControllerDidChangeOrientationNotification, VXLayerControllerClippingModeChangedNotification,
    VXLayerControllerLayerCountDidChangeNotification,  VXLayerControllerApplyingCropDescriptionDidStart,
    VXLayerControllerApplyingCropDescriptionDidFinish, VXLayerControllerDidChangeStateNotification};

// Each test gets a fresh controller and a log of what that controller posted. The usual pattern is
// to act, call takeLog() to finish the turn, and compare the whole list, so an extra or misplaced
// notification fails the test just as a missing one does.
class LayerStackTest : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        // The state report is coalesced over 0.1 s: under the virtual clock it
        // fires only when a test moves time, however slow the machine is.
        vx::MainQueue::setVirtualClock(true);
        // The coordinator is reached through static calls, so its state would outlive a test. It
        // is reset before the new controller exists.
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
        // Observers are registered for this controller as sender. The further controllers that
        // some tests create post without touching the log.
        for (const char* name : kControllerNotifications)
            tokens.emplace_back(vx::NotificationCenter::defaultCenter().addObserver(
                name, controller.get(), [this](const vx::Notification& n) {
                    // A notification that carries an index is logged as its name, a blank and the
                    // number; one without is logged as the bare name. Expected entries must be
                    // built the same way.
                    const vx::Value* index = n.userInfo.find(VXChangedIndexKey);
                    log.push_back(index ? n.name + " " + std::to_string(index->toInt64()) : n.name);
                }));
    }
    void TearDown() override {
        LayerFixture::TearDown();
        // Let go while the virtual clock is still on; the real clock comes back last.
        controller.reset();
        vx::MainQueue::setVirtualClock(false);
    }
    // Ends the main-loop turn: what was registered so far is one undo step.
    std::vector<std::string> takeLog() {
        // Settling comes first, so that posts waiting for a main-queue turn are in the log before
        // it is taken. The exchange leaves the log empty, so the next call returns only what came
        // after this one.
        settle();
        return std::exchange(log, {});
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& l : controller->layers()) out.push_back(l->name());
        return out;
    }
    // An image whose camera record differs from the neutral one in its default temperature. The
    // tests need that difference twice: the controller gives such a photograph a RAW bottom layer,
    // and a layer holding the neutral record can be told from one holding the photograph's.
    static std::shared_ptr<VXImage> rawImage(std::uint64_t w, std::uint64_t h) {
        auto image = makeImage(w, h, 0.2f);
        CamData raw = VXNeutralCamData();
        raw.default_temperature = 4800;
        VXImageTestAccess::setCamData(*image, raw);
        return image;
    }
    // Compares bytes, not fields: it holds for a record that was copied whole.
    static bool sameCamData(const CamData& a, const CamData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    // A test may give this reference away; TearDown copes with an empty pointer.
    std::shared_ptr<VXLayerController> controller;
    // Entries stand in order of delivery. Read it directly, without takeLog(), where the main
    // queue must not turn yet.
    std::vector<std::string> log;
};

// Tests append a blank and the expected index, which gives the very string the observer logs.
const std::string kCount = VXLayerControllerLayerCountDidChangeNotification;

TEST_F(LayerStackTest, FirstUseMakesTheBottomLayerWithoutUndo) {
    // This call is what makes the layer: the stack is built on first use, and the report with
    // index 0 and the missing undo step below both belong to it.
    const auto& layers = controller->layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->name(), "Layer 0");
    EXPECT_TRUE(layers[0]->useOriginalSource());
    // The cast brings the controller to the type that parent() hands out, so both sides are
    // compared as the same base.
    EXPECT_EQ(layers[0]->parent().get(), static_cast<VXChildDelegate*>(controller.get()));
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 0"});
    EXPECT_FALSE(undo.canUndo());
}

// The window asks for the stack (menu validation) while the photograph still
// loads; a camera RAW photograph arriving then gets the RAW layer all the
// same, in the bottom layer's place, and the stack is reported changed. An
// ordinary photograph keeps the layer made for it.
TEST_F(LayerStackTest, ABottomLayerMadeBeforeTheRawPhotographGivesWayToTheRawLayer) {
    // The reference is held to the end of the test, so the old layer stays alive and its address
    // cannot be given to the new one. That makes the inequality below meaningful.
    auto early = controller->layers().front();
    // Drops the report of the first bottom layer. A count report found later can then only come
    // from the replacement.
    takeLog();
    controller->setImage(rawImage(8, 6));
    ASSERT_EQ(controller->layers().size(), 1u);
    auto bottom = controller->layers().front();
    EXPECT_NE(bottom, early);
    EXPECT_EQ(bottom->groups().front()->identifier(), "VXWhiteBalanceGroup");
    EXPECT_EQ(bottom->name(), "Layer 0");
    EXPECT_TRUE(bottom->useOriginalSource());
    EXPECT_EQ(bottom->parent().get(), static_cast<VXChildDelegate*>(controller.get()));
    EXPECT_EQ(bottom->originalSize(), vx::Size(8, 6));
    EXPECT_TRUE(sameCamData(bottom->camData(), controller->image()->camData()));
    const auto reports = takeLog();
    // Searches instead of comparing the whole list, because installing the photograph posts
    // reports of its own in the same turn.
    EXPECT_NE(std::find(reports.begin(), reports.end(), kCount + " 0"), reports.end());
    EXPECT_FALSE(undo.canUndo());

    // A second photograph set into the same stack changes no layer.
    controller->setImage(rawImage(8, 6));
    EXPECT_EQ(controller->layers().front(), bottom);

    // The ordinary photograph needs a stack of its own, as the first one already holds a RAW
    // layer.
    auto other = VXLayerController::create();
    auto plain = other->layers().front();
    other->setImage(makeImage(8, 6, 0.3f));
    EXPECT_EQ(other->layers().front(), plain);
}

// The reported index is the layer to select afterwards. An insertion reports the new layer's own
// place; a removal reports the layer below the gap. Taking the middle layer out of place 1
// therefore gives 0, and taking the third out of place 2 gives 1. Undo and redo follow the same
// rule for what they do to the stack, not for what they reverse.
TEST_F(LayerStackTest, AddAndRemoveWithUndoReportTheIndexToSelect) {
    controller->setImage(rawImage(8, 6));
    auto bottom = controller->layers()[0];
    EXPECT_EQ(bottom->groups().front()->identifier(), "VXWhiteBalanceGroup") << "a RAW photograph gets a RAW layer";
    takeLog();

    auto second = controller->addLayerAboveLayer(bottom);
    EXPECT_EQ(second->name(), "Layer 1");
    // The photograph's record has a temperature of 4800 here, so equality with the neutral record
    // shows that the new layer did not inherit it.
    EXPECT_TRUE(sameCamData(second->camData(), VXNeutralCamData())) << "upper layers work on rendered pixels";
    EXPECT_EQ(second->originalSize(), vx::Size(8, 6));
    ASSERT_TRUE(second->currentMask());
    EXPECT_TRUE(second->currentMask()->firstLayerMode());
    // Pointer equality: the mask refers to the controller's image itself, not to a copy.
    EXPECT_EQ(second->currentMask()->originalImage(), controller->image());
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 1"});

    auto third = controller->addLayerAboveLayer(second);
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 2"});
    // Inserted above the bottom: lands between.
    auto middle = controller->addLayerAboveLayer(bottom);
    // The order runs from bottom to top. The new layer goes directly above the one named, and
    // second and third each move up one place.
    EXPECT_EQ(controller->layers(), (Stack{bottom, middle, second, third}));
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 1"});

    // Every takeLog() above ended a turn, so each insertion is an undo step of its own and this
    // takes back only the last.
    undo.undo();  // the middle one goes again
    EXPECT_EQ(controller->layers(), (Stack{bottom, second, third}));
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 0"});
    // The test still holds the layer, but outside the stack it no longer has a parent. Coming
    // back, it gets the parent again, as checked for the third layer below.
    EXPECT_EQ(middle->parent(), nullptr);

    // Removing the top of three reports the layer below it.
    controller->removeLayer(third);
    EXPECT_EQ(controller->layers(), (Stack{bottom, second}));
    EXPECT_TRUE(controller->notificationPending()) << "a redisplay is due";
    // The redisplay is pending but not in this list: its report waits for the clock, which this
    // test never advances.
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 1"});
    undo.undo();
    EXPECT_EQ(controller->layers(), (Stack{bottom, second, third}));
    EXPECT_EQ(third->name(), "Layer 2") << "a layer coming back keeps its name";
    EXPECT_EQ(third->parent().get(), static_cast<VXChildDelegate*>(controller.get()));
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 2"});
    undo.redo();
    EXPECT_EQ(controller->layers(), (Stack{bottom, second}));
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 1"});
}

// Three refusals: the bottom layer, a layer that is not in the stack, and null. Each is silent,
// with no change, no report and no undo step.
TEST_F(LayerStackTest, TheBottomLayerAndStrangersAreNotRemoved) {
    auto bottom = controller->layers()[0];
    // Clears the report made by creating the bottom layer, so that the log can be expected empty
    // afterwards.
    takeLog();
    controller->removeLayer(bottom);
    controller->removeLayer(VXLayer::corvaneLayer());
    controller->removeLayer(nullptr);
    EXPECT_EQ(controller->layers(), Stack{bottom});
    EXPECT_TRUE(takeLog().empty());
    EXPECT_FALSE(undo.canUndo());
}

// The layer lands directly above the one that has the given index before the move. For A, B, C,
// moving B above index 2 means above C, which gives A, C, B. Index -1 stands for below everything,
// so the accepted range here is -1 to 2. Naming the layer's own index leaves it where it is.
TEST_F(LayerStackTest, MovingCountsTheIndexWithTheLayerStillInPlace) {
    // Both layer and the entries of expected are places in the starting order A, B, C; aboveIndex
    // is the argument as passed.
    struct Case {
        int layer;
        std::int64_t aboveIndex;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 1, {1, 0, 2}},   // the bottom of A, B, C above index 1: B, A, C
        {2, 0, {0, 2, 1}},   // C above index 0: A, C, B
        {0, -1, {0, 1, 2}},  // where it is
        {2, 2, {0, 1, 2}},
        {1, 2, {0, 2, 1}},
        {1, 3, {0, 1, 2}},  // out of range: refused
        {1, -2, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        auto fresh = VXLayerController::create();
        Stack abc{fresh->layers()[0]};
        abc.push_back(fresh->addLayerAboveLayer(abc[0]));
        abc.push_back(fresh->addLayerAboveLayer(abc[1]));
        settle();
        // The two insertions recorded undo steps. They are cleared so that canUndo() below speaks
        // of the move alone.
        undo.removeAllActions();
        fresh->moveLayer(abc[std::size_t(c.layer)], c.aboveIndex);
        Stack expected;
        for (int i : c.expected) expected.push_back(abc[std::size_t(i)]);
        EXPECT_EQ(fresh->layers(), expected) << c.layer << " above " << c.aboveIndex;
        // A move records no undo step, whether it changes the order or is refused.
        EXPECT_FALSE(undo.canUndo());
    }
}

// Properties such as blend mode and parameter values are copied, but what made the source the
// bottom layer is not: the copy works on the result below it, with the neutral camera record, and
// so stops using the original source.
TEST_F(LayerStackTest, ACopyOfTheBottomLayerSitsAboveItAndRendersWhatIsBelow) {
    controller->setImage(makeImage(8, 6, 0.3f));
    auto bottom = controller->layers()[0];
    auto top = controller->addLayerAboveLayer(bottom);
    // Values set on the source so that the copy can be seen to carry them.
    bottom->groups().front()->parameters().front()->setValue(37);
    bottom->setBlendMode(3);
    takeLog();
    // Leaves the two copies below as the only steps, so that two undos return exactly to bottom
    // and top.
    undo.removeAllActions();

    // The first argument is the layer to copy, the second the one to place the copy above. Both
    // are the bottom here, so the copy goes between bottom and top and reports index 1.
    auto copy = controller->insertCopiedLayer(bottom, bottom);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Layer 0 copy");
    EXPECT_FALSE(copy->useOriginalSource());
    EXPECT_EQ(copy->blendMode(), 3);
    EXPECT_EQ(copy->groups().front()->parameters().front()->value(), 37.f);
    EXPECT_TRUE(sameCamData(copy->camData(), VXNeutralCamData()));
    EXPECT_EQ(controller->layers(), (Stack{bottom, copy, top}));
    EXPECT_EQ(takeLog(), std::vector<std::string>{kCount + " 1"});

    // A copy of an upper layer that uses the original source is prepared for the source's record.
    top->setUseOriginalSource(true);
    auto copyOfTop = controller->insertCopiedLayer(top, top);
    EXPECT_EQ(copyOfTop->name(), "Layer 1 copy");
    EXPECT_TRUE(copyOfTop->useOriginalSource());
    EXPECT_TRUE(sameCamData(copyOfTop->camData(), controller->sourceImage()->camData()));
    // Closes the second copy's step, so that the first undo takes back this copy and the second
    // the earlier one.
    settle();

    undo.undo();
    undo.undo();
    EXPECT_EQ(controller->layers(), (Stack{bottom, top}));
}

// The bottom layer counts towards the eight: seven insertions fill the stack, and since names
// count from 0 the last is "Layer 7". The room is asked for before each insertion and is gone
// after the last.
TEST_F(LayerStackTest, EightLayersAtMost) {
    auto last = controller->layers()[0];
    for (int i = 1; i < 8; ++i) {
        EXPECT_TRUE(controller->canAddLayer());
        last = controller->addLayerAboveLayer(last);
    }
    EXPECT_EQ(controller->layers().size(), 8u);
    EXPECT_EQ(last->name(), "Layer 7");
    EXPECT_FALSE(controller->canAddLayer());
}

TEST_F(LayerStackTest, InstallingAnImage) {
    auto image = makeImage(8, 6, 0.1f);
    // Null installs nothing and does not even make the bottom layer: that would have logged a
    // count report.
    controller->setImage(nullptr);
    EXPECT_TRUE(takeLog().empty());
    controller->setImage(image);
    // The order is part of the contract: the layer exists before the image is announced, and the
    // cropped image follows the image it was made from.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{kCount + " 0", VXLayerControllerNewImageIsSetNotification,
                                                   VXLayerControllerNewCroppedImageIsSetNotification}));
    EXPECT_EQ(controller->image(), image);
    EXPECT_EQ(controller->sourceImage(), image) << "the identity crop keeps the very image";
    ASSERT_TRUE(controller->cropDescription());
    EXPECT_TRUE(controller->cropDescription()->isIdentity());
    EXPECT_EQ(image->orientation(), 1);
    auto bottom = controller->layers()[0];
    EXPECT_EQ(bottom->originalSize(), vx::Size(8, 6));
    // Layers share the controller's crop description object, so the comparison is by pointer.
    EXPECT_EQ(bottom->cropDescription(), controller->cropDescription());
    EXPECT_EQ(bottom->currentMask()->originalImage(), image);
    // The filter's histogram is taken from the very thumbnail the controller shows, not from the
    // full photograph.
    EXPECT_EQ(controller->evFilter()->histogramImage(), controller->thumbnail());

    // Another photograph: every layer follows it, the crop starts again.
    auto second = makeImage(4, 4, 0.2f);
    // A different size from the first. The layer object held in bottom stays and only its
    // references change.
    controller->setImage(second);
    EXPECT_EQ(controller->sourceImage(), second);
    EXPECT_EQ(bottom->currentMask()->originalImage(), second);
}

// A photograph installed without waiting for the queue: on a stack not made
// yet the call returns while the queue is busy, and the completion comes on the main queue
// after the stack holds the photograph and has announced it, as setImage
// leaves it. A stack let go in the background is freed there.
TEST_F(LayerStackTest, InstallingAnImageWithoutWaitingForTheQueue) {
    auto image = makeImage(8, 6, 0.1f);
    std::promise<void> release;
    // A shared_future can be copied, so the closure that captures it can be copied too; a plain
    // future would make it move-only.
    std::shared_future<void> gate = release.get_future().share();
    // Holds the image-processing queue until release is set, so whatever setImageThen queues
    // behind it cannot start yet.
    VXLayerController::imageProcessingQueue()->async([gate] { gate.wait(); });
    std::vector<std::string> seenAtDone;
    bool done = false;
    // The completion captures the test's locals by reference, so it has to run before the test
    // returns; the assertion on done below makes sure of that.
    controller->setImageThen(image, [&] {
        // The log is copied inside the completion. Reading it later could not tell whether the
        // announcements came before or after.
        seenAtDone = log;
        done = true;
        EXPECT_EQ(controller->image(), image);
        EXPECT_EQ(controller->layers()[0]->currentMask()->originalImage(), image);
        EXPECT_EQ(controller->evFilter()->histogramImage(), controller->thumbnail());
    });
    // Returned with the queue still held: nothing installed or announced yet.
    EXPECT_FALSE(controller->image());
    // Turns the main queue alone, as the other queue is still blocked. The completion must not
    // come from a mere main-queue turn.
    vx::MainQueue::runUntilIdle();
    EXPECT_FALSE(done);
    release.set_value();
    // Installed, not yet announced: the stack does not show it as its own.
    drainQueue();
    EXPECT_FALSE(controller->image());
    settle();
    settle();
    ASSERT_TRUE(done);
    EXPECT_EQ(seenAtDone, (std::vector<std::string>{kCount + " 0", VXLayerControllerNewImageIsSetNotification,
                                                    VXLayerControllerNewCroppedImageIsSetNotification}));

    // No photograph: only the completion, a turn later.
    done = false;
    // Even with nothing to install the completion is not called from inside the call, so a caller
    // can rely on its own code finishing first.
    controller->setImageThen(nullptr, [&] { done = true; });
    EXPECT_FALSE(done);
    settle();
    EXPECT_TRUE(done);

    // A weak reference shows when the controller is freed without keeping it alive.
    std::weak_ptr<VXLayerController> weak = controller;
    // Moving hands over the fixture's own reference; a copy left here would keep the controller
    // from being freed. The wait that follows is needed before looking, since the release happens
    // on another thread.
    VXLayerController::releaseInBackground(std::move(controller));
    VXLayerController::waitForBackgroundWork();
    EXPECT_TRUE(weak.expired());
}

TEST_F(LayerStackTest, TheThumbnailFitsWithin500) {
    struct Case {
        std::uint64_t w, h;
        vx::Size expected;
    };
    // s = min(500 / w, 500 / h); a copy unless s is below 1.
    const Case cases[] = {{1200, 800, {500, 333}}, {400, 300, {400, 300}}, {500, 200, {500, 200}}};
    // For 1200 x 800 the factors are 0.417 and 0.625; the smaller gives 500 x 333. For 400 x 300
    // the smaller is 1.25, and for 500 x 200 it is 1, so both keep their size.
    for (const auto& c : cases) {
        auto fresh = VXLayerController::create();
        auto image = std::make_shared<VXImage>(c.w, c.h);
        fresh->setImage(image);
        auto thumbnail = fresh->thumbnail();
        ASSERT_TRUE(thumbnail);
        // Also where no scaling is needed, the thumbnail is an object of its own.
        EXPECT_NE(thumbnail, image);
        // The exact height of the first case is 333.33, so one pixel of tolerance leaves the
        // direction of rounding open.
        EXPECT_NEAR(thumbnail->size().width, c.expected.width, 1) << c.w << "x" << c.h;
        EXPECT_NEAR(thumbnail->size().height, c.expected.height, 1) << c.w << "x" << c.h;
    }
}

TEST_F(LayerStackTest, CropAppliesOnTheNextTurnAndUndoes) {
    auto image = makeImage(40, 30, 0.1f);
    controller->setImage(image);
    auto identity = controller->cropDescription();
    takeLog();

    // A copy is changed, not the current description: undo has to bring back the identity
    // description unaltered, and it is compared by pointer below.
    auto crop = identity->copy();
    crop->setCropRect(vx::Rect(10, 5, 20, 10));
    controller->setCropDescription(crop);
    // Reads the log directly. takeLog() would turn the main queue and apply the crop, and the
    // waiting state could not be seen.
    EXPECT_EQ(log, std::vector<std::string>{VXLayerControllerApplyingCropDescriptionDidStart});
    EXPECT_EQ(controller->cropDescription(), identity) << "applied on the next main-queue turn";
    // The start notification appears again because the log was only read above, not emptied.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{VXLayerControllerApplyingCropDescriptionDidStart,
                                                   VXLayerControllerNewCroppedImageIsSetNotification,
                                                   VXLayerControllerApplyingCropDescriptionDidFinish}));
    EXPECT_EQ(controller->cropDescription(), crop);
    EXPECT_EQ(controller->sourceImage()->size(), vx::Size(20, 10));
    // The thumbnail is made from the cropped image. At 20 x 10 it is well under the limit and is
    // not enlarged.
    EXPECT_EQ(controller->thumbnail()->size(), vx::Size(20, 10));
    EXPECT_EQ(controller->layers()[0]->cropDescription(), crop);

    undo.undo();
    // Undo and redo of a crop are looked at only after a further turn, as the crop itself was.
    settle();
    EXPECT_EQ(controller->cropDescription(), identity);
    EXPECT_EQ(controller->sourceImage(), image);
    undo.redo();
    settle();
    EXPECT_EQ(controller->cropDescription(), crop);
    // Drops what undo and redo posted, so that the next check sees only its own call.
    log.clear();

    // The very description again: started, nothing applied.
    controller->setCropDescriptionPostNotification(crop, true);
    EXPECT_TRUE(takeLog().empty());

    // Checked by isIdentity(), not by pointer: the reset need not bring back the first description
    // object. The source is the uncropped image itself again.
    controller->resetCropDescription();
    settle();
    EXPECT_TRUE(controller->cropDescription()->isIdentity());
    EXPECT_EQ(controller->sourceImage(), image);
}

// A crop of half a pixel each way yields no image. The description is kept as set, while the
// source falls back to the whole photograph, so there is still something to show and a thumbnail
// to make. This variant of the setter takes effect within the call, which is why nothing is
// settled before the checks.
TEST_F(LayerStackTest, ACropTheImageCannotTakeLeavesItUncropped) {
    auto image = makeImage(8, 6, 0.1f);
    controller->setImage(image);
    auto tiny = controller->cropDescription()->copy();
    tiny->setCropRect(vx::Rect(0, 0, 0.5, 0.5));
    controller->setCropDescriptionPostNotification(tiny, true);
    EXPECT_EQ(controller->cropDescription(), tiny);
    EXPECT_EQ(controller->sourceImage(), image);
    EXPECT_TRUE(controller->thumbnail());
}

TEST_F(LayerStackTest, OrientationUndoesAndTheSameValueDoesNothing) {
    auto image = makeImage(8, 6, 0.1f);
    controller->setImage(image);
    takeLog();
    controller->setOrientation(6);
    // Setting the value it already has posts nothing: the log holds one notification for the two
    // calls.
    controller->setOrientation(6);
    EXPECT_EQ(takeLog(), std::vector<std::string>{VXLayerControllerDidChangeOrientationNotification});
    EXPECT_EQ(controller->orientation(), 6);
    // The value is written through to the image as well, and undo takes it back in both places.
    EXPECT_EQ(image->orientation(), 6);
    EXPECT_EQ(controller->sourceImage(), image) << "nothing is recomputed";
    undo.undo();
    // No turn is needed here: unlike a crop, an orientation is restored within undo() itself.
    EXPECT_EQ(controller->orientation(), 1);
    EXPECT_EQ(image->orientation(), 1);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(takeLog(), std::vector<std::string>{VXLayerControllerDidChangeOrientationNotification});
}

TEST_F(LayerStackTest, SwitchedOffNothingIsPostedButEverythingHappens) {
    vx::MainQueue::setVirtualClock(true);
    // Switched off before the first image, so that the making of the bottom layer is silent too.
    controller->setShouldPostNotifications(false);
    auto image = makeImage(8, 6, 0.1f);
    controller->setImage(image);
    auto second = controller->addLayerAboveLayer(controller->layers()[0]);
    controller->setOrientation(3);
    controller->setShowHighlightsClipping(true);
    controller->removeLayer(second);
    auto crop = controller->cropDescription()->copy();
    crop->setCropRect(vx::Rect(0, 0, 4, 4));
    controller->setCropDescription(crop);
    settle();
    // A whole second is far beyond the 0.1 s over which state reports are gathered, so a report
    // that had been scheduled would have arrived by now.
    vx::MainQueue::advance(1);
    EXPECT_TRUE(log.empty());
    // One layer, because the second was added and removed again; the other checks show that each
    // remaining setter did its work in silence.
    EXPECT_EQ(controller->layers().size(), 1u);
    EXPECT_EQ(controller->orientation(), 3);
    EXPECT_TRUE(controller->showHighlightsClipping());
    EXPECT_EQ(controller->sourceImage()->size(), vx::Size(4, 4));
    vx::MainQueue::setVirtualClock(false);
}

TEST_F(LayerStackTest, OverlaySwitchesAndOneRedisplayPerBurst) {
    vx::MainQueue::setVirtualClock(true);
    // Makes the bottom layer now, so that its report is cleared before the switches are counted.
    controller->layers();
    takeLog();
    int showMaskChanges = 0;
    auto observation = controller->observe(VXLayerController::kShowMaskKey, [&](std::string_view) { ++showMaskChanges; });
    // Two kinds of reaction meet here. Each clipping switch posts at once, so the two give two
    // entries. The zones and the mask add none of their own and only share in the gathered state
    // report.
    controller->setShowShadowsClipping(true);
    controller->setShowHighlightsClipping(true);
    controller->setVisibleIntensityZones({1, 3});
    controller->setShowMask(true);
    controller->setShowAlternateMode(true);  // no slider is moving: no redisplay of its own
    EXPECT_EQ(takeLog(), (std::vector<std::string>{VXLayerControllerClippingModeChangedNotification,
                                                   VXLayerControllerClippingModeChangedNotification}));
    EXPECT_TRUE(controller->notificationPending());
    // The clock stands at 0.05 s, inside the 0.1 s window. The next step takes it to 0.11 s, past
    // its end, and the whole burst of setters yields a single report.
    vx::MainQueue::advance(0.05);
    EXPECT_TRUE(log.empty());
    vx::MainQueue::advance(0.06);
    EXPECT_EQ(std::exchange(log, {}), std::vector<std::string>{VXLayerControllerDidChangeStateNotification});
    EXPECT_FALSE(controller->notificationPending());
    EXPECT_TRUE(controller->showShadowsClipping());
    EXPECT_TRUE(controller->showMask());
    EXPECT_EQ(showMaskChanges, 1);
    EXPECT_EQ(*controller->visibleIntensityZones(), (std::vector<int>{1, 3}));

    // A new active layer asks for a redisplay.
    VXLayerCoordinator::activateLayer(controller->layers()[0]);
    // The activation starts a new window, since the earlier report has already been delivered; 0.2
    // s is enough to pass it.
    vx::MainQueue::advance(0.2);
    EXPECT_EQ(std::exchange(log, {}), std::vector<std::string>{VXLayerControllerDidChangeStateNotification});
    // The active layer belongs to this test's stack and must not stay active for the next test.
    VXLayerCoordinator::reset();
    vx::MainQueue::setVirtualClock(false);
}

TEST_F(LayerStackTest, ResetParametersResetsEveryLayerUndoably) {
    auto bottom = controller->layers()[0];
    auto top = controller->addLayerAboveLayer(bottom);
    settle();
    // Removes the insertion's step, so that the undo below can only concern the parameters.
    undo.removeAllActions();
    // Set directly, these values record no undo. They share a turn with the reset, so a recorded
    // change would have been taken back with it and the undo would end at 0 instead of 20 and 30.
    amountOf(*bottom, 0, 0).setValue(20);
    amountOf(*top, 2, 1).setValue(30);
    controller->resetParameters();
    EXPECT_EQ(amountOf(*bottom, 0, 0).value(), 0.f);
    EXPECT_EQ(amountOf(*top, 2, 1).value(), 0.f);
    settle();
    // One undo restores both layers: the reset of the whole stack is a single step.
    undo.undo();
    EXPECT_EQ(amountOf(*bottom, 0, 0).value(), 20.f);
    EXPECT_EQ(amountOf(*top, 2, 1).value(), 30.f);
}

TEST_F(LayerStackTest, TheRenderReadsWhileTheMainThreadSwitches) {
    // The reads a render makes on the image-processing queue, against the
    // main thread's setters (ThreadSanitizer runs check the races). Each read
    // must see whole values, none older than those set before it was queued,
    // and the stack as the queue's own order makes it.
    auto fresh = VXLayerController::create();
    fresh->layers();
    // What one read saw. A zone of -2 means the read never ran, and -1 that it ran and found no
    // zones.
    struct Seen {
        int zone = -2;
        std::size_t zoneCount = 0;
        std::size_t layers = 0;
        int switches = 0;
    };
    // Sized in advance, so each read writes its own element and the vector never moves while the
    // queue is using it.
    std::vector<Seen> seen(200);
    // Each closure shares ownership of the controller but refers to seen, which must therefore
    // outlive the queue's work; drainQueue() below sees to that.
    auto readAt = [&seen, fresh](int i) {
        return [&seen, fresh, i] {
            Seen s;
            // The list is fetched once and both size and first element come from it. Two separate
            // fetches could straddle a change made on the main thread.
            auto zones = fresh->visibleIntensityZones();
            s.zoneCount = zones->size();
            s.zone = zones->empty() ? -1 : zones->front();
            s.layers = fresh->layers().size();
            // Five switches add at most 1 each, the colour list is set only to empty and adds 0,
            // and an enabled active layer adds 1. That is the upper bound of 6 checked below.
            s.switches = fresh->showMask() + fresh->showHighlightsClipping() + fresh->showShadowsClipping() +
                         fresh->isModifying() + fresh->showAlternateMode() + int(fresh->intensityZoneColors()->size());
            if (auto active = VXLayerCoordinator::activeLayer()) s.switches += int(active->enabled());
            seen[std::size_t(i)] = s;
        };
    };
    for (int i = 0; i < 200; ++i) {
        // Queued before this round's setters. Read i may run at once or much later, but the
        // setters of round i - 1 are already done.
        VXLayerController::imageProcessingQueue()->async(readAt(i));
        // The remainders flip the switches at different periods, so the reads meet varying
        // combinations.
        fresh->setShowMask(i % 2);
        fresh->setShowHighlightsClipping(i % 3);
        fresh->setShowShadowsClipping(i % 5);
        fresh->setShowAlternateMode(i % 7);
        fresh->setVisibleIntensityZones({i});
        fresh->setIntensityZoneColors({});
        // Even rounds activate the bottom layer, odd ones none, so the reads also meet the change
        // between a layer and no layer.
        VXLayerCoordinator::activateLayer(i % 2 ? nullptr : fresh->layers()[0]);
        // Inserting waits for the queue: reads queued before see one layer, after two.
        if (i == 100) fresh->addLayerAboveLayer(fresh->layers()[0]);
    }
    // All reads are finished after this, so seen can be read here without a lock.
    drainQueue();
    for (int i = 0; i < 200; ++i) {
        const Seen& s = seen[std::size_t(i)];
        ASSERT_NE(s.zone, -2) << "read " << i << " never ran";
        // Only lists of one element are ever set. Any count other than one, or zero before the
        // first setter, would be a value seen half changed.
        EXPECT_EQ(s.zoneCount, s.zone == -1 ? 0u : 1u) << i;
        // Read 10, for example, was queued after zone 9 was set, so it may see 9 or anything later
        // up to 199. For read 0 the bound is -1, the empty list.
        EXPECT_GE(s.zone, i - 1) << "read " << i << " saw a value older than the one set before it";
        EXPECT_LE(s.zone, 199) << i;
        if (i > 0) {
            EXPECT_GE(s.zone, seen[std::size_t(i) - 1].zone) << "the queue's reads run in order";
        }
        // Read 100 was queued before the insertion of its round, so it still sees one layer; read
        // 101 is the first to see two.
        EXPECT_EQ(s.layers, i <= 100 ? 1u : 2u) << i;
        EXPECT_GE(s.switches, 0);
        EXPECT_LE(s.switches, 6);
    }
    VXLayerCoordinator::reset();
}

TEST_F(LayerStackTest, ANotificationPostedFromTheQueueKeepsItsControllerAlive) {
    auto posting = VXLayerController::create();
    std::weak_ptr<VXLayerController> weak = posting;
    int delivered = 0;
    bool aliveAtDelivery = false;
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXLayerControllerLayerCountDidChangeNotification, posting.get(), [&](const vx::Notification& n) {
            ++delivered;
            // Locking succeeds only while somebody still owns the controller. At this point that
            // can only be the notification on its way.
            auto sender = weak.lock();
            aliveAtDelivery = sender && n.object == sender.get();
        }));
    // The bottom layer made on the queue posts from there; everybody else
    // lets go of the controller before the main queue turns.
    std::promise<void> posted;
    // The closure is mutable so that it can drop its own reference, and it does so before it
    // signals. Once the wait below returns, neither thread holds the controller.
    VXLayerController::imageProcessingQueue()->async([posting, &posted]() mutable {
        posting->layers();
        posting.reset();
        posted.set_value();
    });
    posting.reset();
    posted.get_future().wait();
    // The post from the queue is delivered here, on the main queue, after both owners have let go.
    settle();
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(aliveAtDelivery) << "the notification's sender was gone";
}

// --- Archive ---

vx::Result<std::shared_ptr<VXLayerController>> decode(const vx::Bytes& data) {
    return vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayerController>(data);
}

TEST_F(LayerStackTest, ArchiveRoundTrip) {
    controller->setImage(makeImage(40, 30, 0.1f));
    auto bottom = controller->layers()[0];
    auto top = controller->addLayerAboveLayer(bottom);
    top->setBlendMode(4);
    controller->setOrientation(8);
    // The top bit is set, so the number is beyond the signed 64-bit range. A hash that lost its
    // upper bit or was clamped on the way through the archive would not come back equal.
    const std::uint64_t hash = (std::uint64_t(1) << 63) + 12345;
    controller->setPresetHash(hash);
    auto crop = controller->cropDescription()->copy();
    crop->setCropRect(vx::Rect(2, 3, 20, 10));
    // Applied within the call and without notifications, so the archive written below already
    // holds this crop.
    controller->setCropDescriptionPostNotification(crop, false);
    settle();
    // Clears what building the stack recorded; canUndo() afterwards tells only of decoding.
    undo.removeAllActions();

    auto data = vx::KeyedArchiver::archivedDataWithRootObject(controller.get());
    ASSERT_TRUE(data) << data.error().localizedDescription();
    auto decoded = decode(*data);
    ASSERT_TRUE(decoded) << decoded.error().localizedDescription();
    auto& copy = *decoded;
    EXPECT_FALSE(undo.canUndo()) << "opening records nothing";
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_EQ(copy->orientation(), 8);
    EXPECT_EQ(copy->presetHash(), hash);
    EXPECT_TRUE(copy->shouldPostNotifications());
    ASSERT_EQ(copy->layers().size(), 2u);
    EXPECT_EQ(copy->layers()[1]->name(), top->name());
    EXPECT_EQ(copy->layers()[1]->blendMode(), 4);
    EXPECT_TRUE(copy->layers()[0]->useOriginalSource());
    for (const auto& layer : copy->layers())
        EXPECT_EQ(layer->parent().get(), static_cast<VXChildDelegate*>(copy.get()));
    // The photograph is not part of the archive. Whoever opens a project sets it afterwards, and
    // the stored crop takes effect then.
    EXPECT_FALSE(copy->image());
    EXPECT_FALSE(copy->cropDescription()) << "the crop waits for the image";

    // Archived again before the image came: the crop survives.
    auto again = vx::KeyedArchiver::archivedDataWithRootObject(copy.get());
    ASSERT_TRUE(again);
    auto twice = decode(*again);
    ASSERT_TRUE(twice);

    // Both the controller decoded once and the one that went through a second archive must end in
    // the same state when the image arrives.
    for (auto& c : {copy, *twice}) {
        auto image = makeImage(40, 30, 0.1f);
        c->setImage(image);
        ASSERT_TRUE(c->cropDescription());
        // Compared by value, since decoding made a new object. The layers' description is then
        // compared by pointer, as they share the controller's.
        EXPECT_EQ(*c->cropDescription(), *crop);
        EXPECT_EQ(c->sourceImage()->size(), vx::Size(20, 10));
        EXPECT_EQ(image->orientation(), 8);
        EXPECT_EQ(c->layers()[1]->cropDescription(), c->cropDescription());
    }
    EXPECT_FALSE(undo.canUndo());
}

// Writes chosen fields under the controller's class name, as other and older
// writers may.
class HandWrittenController;
// Declared ahead of its definition because the next test already uses it.
vx::Bytes handWritten(std::function<void(vx::KeyedArchiver&)> write);

TEST_F(LayerStackTest, AProjectsCropIsBoundedByThePhotograph) {
    // A project whose crop belongs to a far larger image (or was forged).
    struct Case {
        // imageSize is the size the crop was described for, while the photograph set later is 40 x
        // 30 in each case. source is the size expected after that, and what names the case in
        // failures.
        const char* what;
        vx::Size imageSize;
        vx::Rect cropRect;
        vx::Size source;
    };
    const Case cases[] = {
        {"fits", {40, 30}, {2, 3, 20, 10}, {20, 10}},
        {"made for a larger image", {40000, 30000}, {100, 100, 30000, 20000}, {40, 30}},
        {"centred beyond the photograph", {40000, 30000}, {30000, 20000, 20, 10}, {40, 30}},
    };
    for (const auto& c : cases) {
        auto decoded = decode(handWritten([&](vx::KeyedArchiver& coder) {
            auto crop = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(c.imageSize));
            crop->setCropRect(c.cropRect);
            coder.encodeObject(crop, "_cropDescription");
        }));
        ASSERT_TRUE(decoded) << decoded.error().localizedDescription();
        auto image = makeImage(40, 30, 0.1f);
        (*decoded)->setImage(image);
        settle();
        ASSERT_TRUE((*decoded)->sourceImage()) << c.what;
        // A 20 x 10 crop that fits is applied. The other two cannot be taken from 40 x 30, so the
        // source keeps the full size.
        EXPECT_EQ((*decoded)->sourceImage()->size(), c.source) << c.what;
        ASSERT_TRUE((*decoded)->cropDescription());
        // Holds for the refused crops too: the controller does not keep a rectangle that reaches
        // outside the photograph.
        EXPECT_TRUE((*decoded)->cropDescription()->cropRectFitsSize(image->size())) << c.what;
    }
    // Out-of-range sizes never reach a conversion or an allocation.
    auto image = makeImage(40, 30, 0.1f);
    // 1e30 fits no integer type, and 70000 x 70000 is 4.9 billion, more than 32 bits can count.
    // NaN makes ordinary comparisons false, so a test for being too large would let it through; it
    // has to fail a test for being in range.
    for (const vx::Rect rect : {vx::Rect(0, 0, 1e30, 10), vx::Rect(0, 0, 10, 1e30), vx::Rect(0, 0, 70000, 70000),
                                vx::Rect(NAN, 0, 10, 10)})
        EXPECT_FALSE(image->cropByRect(rect, 0.1)) << rect.width() << " x " << rect.height();
}
// Archives under the controller's class name, so the unarchiver takes the data for a real
// controller and runs its decoder on exactly the keys that write chose.
class HandWrittenController : public vx::Coding {
public:
    std::function<void(vx::KeyedArchiver&)> write;
    std::string className() const override { return "VXLayerController"; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override { write(coder); }
};

vx::Bytes handWritten(std::function<void(vx::KeyedArchiver&)> write) {
    HandWrittenController root;
    root.write = std::move(write);
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(&root);
    EXPECT_TRUE(data);
    // A failed archive is recorded as a test failure and gives empty data, so the caller goes on
    // without touching a missing result.
    return data ? *data : vx::Bytes();
}

// A layer as a project writes it, with a first-layer mask that claims the
// layer's (forged) size: such a mask stores no pixels, so only the size speaks.
class FirstLayerMaskClaim : public vx::Coding {
public:
    vx::Size size;
    std::string className() const override { return "VXMask"; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override {
        coder.encodeBool(true, "_firstLayerMode");
        coder.encodeSize(size, "_size");
    }
};
// Poses as a layer in the archive. A real layer supplies the ordinary fields, and the mask and the
// size carry the claim under test.
class LayerClaimingSize : public vx::Coding {
public:
    std::shared_ptr<VXLayer> layer = VXLayer::corvaneLayer();
    std::shared_ptr<FirstLayerMaskClaim> mask = std::make_shared<FirstLayerMaskClaim>();
    std::string className() const override { return "VXLayer"; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override {
        // The layer's own fields are written first, then the claimed mask and size.
        layer->encodeWithCoder(coder);
        coder.encodeObject(mask, "_mask");
        coder.encodeSize(mask->size, "_originalSize");
    }
};

TEST_F(LayerStackTest, AProjectsFirstLayerMasksAreMadeOnlyAtThePhotographsSize) {
    // 16384 x 16384 is within the mask's own ceiling: three planes of it are 768 MB a layer.
    const vx::Size claimed{16384, 16384};
    std::vector<std::shared_ptr<LayerClaimingSize>> written(2);
    for (auto& w : written) {
        w = std::make_shared<LayerClaimingSize>();
        w->mask->size = claimed;
    }
    // And a layer that claims the size without a mask: its empty mask is made on first use.
    auto unmasked = VXLayer::corvaneLayer();
    unmasked->configureWithSize(claimed);
    auto decoded = decode(handWritten([&](vx::KeyedArchiver& c) {
        c.encodeArrayOfObjects(std::vector<std::shared_ptr<vx::Coding>>{written[0], written[1], unmasked}, "_layers");
    }));
    ASSERT_TRUE(decoded) << decoded.error().localizedDescription();
    auto& project = *decoded;
    ASSERT_EQ(project->layers().size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& layer = project->layers()[i];
        // Decoding leaves the mask unmade and only notes that a first-layer mask is due. The
        // planes wait until the photograph gives a size that can be relied on.
        EXPECT_EQ(layer->currentMask(), nullptr) << "planes made from the file's word alone";
        EXPECT_TRUE(layer->hasPendingFirstLayerMask());
    }

    // Archived again before the photograph came, the masks are still first-layer masks.
    auto again = vx::KeyedArchiver::archivedDataWithRootObject(project.get());
    ASSERT_TRUE(again);
    auto twice = decode(*again);
    ASSERT_TRUE(twice);
    for (const auto& layer : (*twice)->layers()) {
        EXPECT_EQ(layer->currentMask(), nullptr);
        // Only the third layer came without a mask, so it alone has none pending. The difference
        // has to survive the second archive, or it would come back as a first-layer mask.
        EXPECT_EQ(layer->hasPendingFirstLayerMask(), layer != (*twice)->layers()[2]);
        EXPECT_EQ(layer->originalSize(), claimed);
    }

    // With the photograph, every mask is the whole photograph at its size.
    for (auto& c : {project, *twice}) {
        c->setImage(makeImage(40, 30, 0.1f));
        settle();
        for (const auto& layer : c->layers()) {
            // The photograph's size replaces the claimed one in each layer, also in the one
            // without a mask.
            EXPECT_EQ(layer->originalSize(), (vx::Size{40, 30}));
            auto mask = layer->currentMask();
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(mask->size(), (vx::Size{40, 30}));
            const bool firstLayer = layer != c->layers()[2];
            EXPECT_EQ(mask->firstLayerMode(), firstLayer);
            // 40 x 30 is 1200 bytes. A first-layer mask is filled with 255, while the mask of the
            // third layer starts at 0.
            EXPECT_EQ(std::vector<std::uint8_t>(mask->committedData(), mask->committedData() + 1200),
                      std::vector<std::uint8_t>(1200, firstLayer ? 255 : 0));
            // The preprocessor must work with the same mask object; a mask made late has to reach
            // it as well.
            EXPECT_EQ(layer->imagePreprocessor().mask(), mask);
        }
    }
}

TEST_F(LayerStackTest, ArchiveWithMissingKeysAndTheUnkeyedList) {
    auto a = VXLayer::corvaneLayer(), b = VXLayer::corvaneLayer();
    // Different names make the order of the decoded list visible.
    a->setName("A");
    b->setName("B");

    // Nothing at all: orientation 0, hash 0, the bottom layer made on first use.
    auto empty = decode(handWritten([](vx::KeyedArchiver&) {}));
    ASSERT_TRUE(empty) << empty.error().localizedDescription();
    EXPECT_EQ((*empty)->orientation(), 0);
    EXPECT_EQ((*empty)->presetHash(), 0u);
    ASSERT_EQ((*empty)->layers().size(), 1u);
    EXPECT_EQ((*empty)->layers()[0]->name(), "Layer 0");
    // Orientation 0 never reaches the image.
    auto image = makeImage(4, 4, 0.1f);
    (*empty)->setImage(image);
    // The missing key reads as 0 and the controller keeps that, but the image stays at 1.
    EXPECT_EQ(image->orientation(), 1);
    EXPECT_EQ((*empty)->orientation(), 0);

    // The list written unkeyed.
    auto unkeyed = decode(handWritten([&](vx::KeyedArchiver& coder) {
        // Written without a key, the list stands in for the absent "_layers" entry, and its order
        // is kept.
        coder.encodeObject(vx::ArchiveObject(vx::ArchiveObject::ObjectArray{vx::ArchiveObject(a), vx::ArchiveObject(b)}));
        coder.encodeValue(vx::Value(std::int64_t(-2)), "_presetHash");
    }));
    ASSERT_TRUE(unkeyed) << unkeyed.error().localizedDescription();
    ASSERT_EQ((*unkeyed)->layers().size(), 2u);
    EXPECT_EQ((*unkeyed)->layers()[0]->name(), "A");
    EXPECT_EQ((*unkeyed)->layers()[1]->name(), "B");
    // -2 in two's complement is all ones but the last bit, which read as unsigned is 2^64 - 2. The
    // bits are taken over as they are.
    EXPECT_EQ((*unkeyed)->presetHash(), ~std::uint64_t(0) - 1) << "a signed writer's bits";
}

TEST_F(LayerStackTest, ArchivesThatDoNotFitAreRefused) {
    const std::vector<std::pair<const char*, std::function<void(vx::KeyedArchiver&)>>> cases = {
        {"a string for the list", [](vx::KeyedArchiver& c) { c.encodeString("layers", "_layers"); }},
        {"an unkeyed string", [](vx::KeyedArchiver& c) { c.encodeObject(vx::ArchiveObject(vx::Value("x"))); }},
        {"a crop in the list",
         [](vx::KeyedArchiver& c) {
             auto crop = std::make_shared<VXCropDescription>();
             c.encodeArrayOfObjects(std::vector<std::shared_ptr<VXCropDescription>>{crop}, "_layers");
         }},
        {"nine layers",
         [](vx::KeyedArchiver& c) {
             Stack nine;
             // One more than the eight a stack may hold. The archive is refused as a whole, not
             // cut down to eight.
             for (int i = 0; i < 9; ++i) nine.push_back(VXLayer::corvaneLayer());
             c.encodeArrayOfObjects(nine, "_layers");
         }},
        {"a layer for the crop", [](vx::KeyedArchiver& c) { c.encodeObject(VXLayer::corvaneLayer(), "_cropDescription"); }},
    };
    for (const auto& [what, write] : cases) {
        auto decoded = decode(handWritten(write));
        EXPECT_FALSE(decoded) << what;
    }
    // Decoding switches registration off while it runs, and must switch it on again when it fails
    // as well.
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

// Notes, when decoded, whether the current undo manager records.
class UndoProbe : public vx::Coding {
public:
    // Static, because the decoder makes its own instance that the test never gets hold of.
    static inline int decoded = 0;
    // Starts as true, so a false value afterwards can only have been written by a decode.
    static inline bool sawRegistrationEnabled = true;
    std::string className() const override { return "LayerStackUndoProbe"; }
    void encodeWithCoder(vx::KeyedArchiver&) const override {}
    static vx::Result<std::shared_ptr<UndoProbe>> initWithCoder(vx::KeyedUnarchiver&) {
        ++decoded;
        auto* manager = vx::currentUndoManager();
        sawRegistrationEnabled = manager && manager->isUndoRegistrationEnabled();
        return std::make_shared<UndoProbe>();
    }
};

TEST_F(LayerStackTest, DecodingRecordsNoUndo) {
    // The unarchiver finds the decoder by the archived class name, so the name must be registered
    // before decoding and match className().
    vx::ClassRegistry::shared().registerClass<UndoProbe>("LayerStackUndoProbe");
    auto probe = std::make_shared<UndoProbe>();
    auto decoded = decode(handWritten([&](vx::KeyedArchiver& c) {
        c.encodeArrayOfObjects(std::vector<std::shared_ptr<UndoProbe>>{probe}, "_layers");
    }));
    EXPECT_FALSE(decoded) << "not a layer";
    // The probe was decoded before its type was rejected. Without this the check on registration
    // would prove nothing.
    EXPECT_EQ(UndoProbe::decoded, 1);
    EXPECT_FALSE(UndoProbe::sawRegistrationEnabled);
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

}  // namespace
