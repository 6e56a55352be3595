// The layer's change road and effect cache: what a change invalidates, what a
// render re-runs and keeps, and that the cache never changes the result.

#include "LayerTestSupport.h"

#include "engine/VXPreprocessor.h"

#include <random>
#include <thread>

namespace {

using namespace layer_test;
using stub_catalogue::InstrumentedEffect;

class LayerCache : public LayerFixture {
protected:
    void setUpFourKeptOutputs(VXLayer& layer);
};

constexpr std::int64_t kNone = VXLayer::kNone;

// Runs of the four effects of group 1 (the structure group).
std::vector<int> groupOneRuns(const VXLayer& layer) {
    std::vector<int> out;
    for (std::size_t e = 0; e < 4; ++e) out.push_back(stub_catalogue::effectAt(layer.groups(), 1, e).runs);
    return out;
}

std::vector<bool> groupOneKept(const VXLayer& layer) {
    std::vector<bool> out;
    for (const auto& e : layer.groups()[1]->effects()) out.push_back(e->cachedImage() != nullptr);
    return out;
}

// Group 1's four effects modified, each holding its true output.
void LayerCache::setUpFourKeptOutputs(VXLayer& layer) {
    for (std::size_t e = 0; e < 4; ++e) amountOf(layer, 1, e).setValue(10.f * float(e + 1));
    settle();
    feed(layer);
    onQueue([&] {
        layer.prepareForProcess();
        auto& pre = layer.imagePreprocessor();
        auto current = pre.image();
        for (const auto& e : layer.groups()[1]->effects()) {
            auto out = pre.makeDummyImage();
            e->processImage(current, out, nullptr, pre);
            e->setCachedImage(out);
            current = out;
        }
    });
    resetRuns(layer);
}

TEST_F(LayerCache, ChangeInTheMiddleReRunsFromTheChangedEffectAndKeepsTheOneBefore) {
    auto layer = makeLayer();
    setUpFourKeptOutputs(*layer);

    amountOf(*layer, 1, 2).setValue(35);
    settle();
    EXPECT_EQ(layer->lastChangedGroupIndex(), 1);
    EXPECT_EQ(layer->lastChangedEffectIndex(), 2);
    std::shared_ptr<VXImage> out;
    onQueue([&] {
        layer->prepareForProcess();
        EXPECT_EQ(layer->cacheGroupIndex(), 1);
        EXPECT_EQ(layer->cacheEffectIndex(), 1);
        EXPECT_EQ(layer->lastChangedGroupIndex(), kNone);
        EXPECT_EQ(groupOneKept(*layer), (std::vector<bool>{true, true, false, false}));
        layer->getOutputImage(out, nullptr);
    });
    EXPECT_EQ(groupOneRuns(*layer), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(effect(*layer, 4, 0).runs, 1);  // the final effect always runs after a change
    EXPECT_EQ(effect(*layer, 2, 0).runs, 0);  // unmodified groups are skipped
    EXPECT_EQ(groupOneKept(*layer), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(layer->cacheEffectIndex(), kNone);
    // No thumbnail: the thumbnail chain ran nothing.
    EXPECT_EQ(thumbEffect(*layer, 1, 2).runs, 0);
    auto expected = renderNoCache(*layer);
    ASSERT_TRUE(out && expected);
    EXPECT_TRUE(samePixels(*out, *expected));

    // The drag goes on: only the dragged effect and the one after it run.
    resetRuns(*layer);
    amountOf(*layer, 1, 2).setValue(36);
    settle();
    out = render(*layer);
    EXPECT_EQ(groupOneRuns(*layer), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_TRUE(samePixels(*out, *renderNoCache(*layer)));

    // Nothing changed: the kept tail answers and nothing of the group runs.
    resetRuns(*layer);
    onQueue([&] {
        layer->prepareForProcess();
        EXPECT_EQ(layer->cacheEffectIndex(), kNone);
        layer->getOutputImage(out, nullptr);
    });
    EXPECT_EQ(groupOneRuns(*layer), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(LayerCache, ChangeAtTheFirstEffectKeepsNothingBeforeIt) {
    auto layer = makeLayer();
    setUpFourKeptOutputs(*layer);
    amountOf(*layer, 1, 0).setValue(12);
    settle();
    std::shared_ptr<VXImage> out;
    onQueue([&] {
        layer->prepareForProcess();
        EXPECT_EQ(layer->cacheGroupIndex(), kNone);
        EXPECT_EQ(layer->cacheEffectIndex(), kNone);
        layer->getOutputImage(out, nullptr);
    });
    EXPECT_EQ(groupOneRuns(*layer), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(groupOneKept(*layer), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(samePixels(*out, *renderNoCache(*layer)));

    // A second prepare with no change in between drops nothing.
    onQueue([&] {
        layer->prepareForProcess();
        EXPECT_EQ(layer->cacheEffectIndex(), kNone);
    });
    EXPECT_EQ(groupOneKept(*layer), (std::vector<bool>{false, false, false, true}));
}

TEST_F(LayerCache, ChangeReportsMirrorTheThumbnailChainAndCoalesce) {
    auto layer = makeLayer();
    settle();
    posts.clear();

    amountOf(*layer, 0, 1).setValue(5);
    amountOf(*layer, 3, 0).setValue(6);
    drainQueue();
    EXPECT_TRUE(layer->changeNotificationPending());
    EXPECT_EQ(thumbEffect(*layer, 0, 1).amount(), 5.f);  // mirrored on the queue
    EXPECT_EQ(thumbEffect(*layer, 3, 0).amount(), 6.f);
    EXPECT_TRUE(owner->reports.empty());  // reports wait for the main thread
    vx::MainQueue::runUntilIdle();
    EXPECT_EQ(posts[kVXLayerDidChangeStateNotification], 1);
    EXPECT_FALSE(layer->changeNotificationPending());
    ASSERT_EQ(owner->reports.size(), 2u);
    EXPECT_FALSE(owner->reports[0].hasInfo);
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], 0);
    EXPECT_EQ(layer->lastChangedGroupIndex(), 3);
    const auto stale = layer->invalidatedEffects();
    EXPECT_EQ(stale->size(), 9u);  // (0, 1) and every later effect; (3, 0) adds none
    EXPECT_FALSE(stale->count(layer->groups()[0]->effects()[0]));

    // A disabled group reports nothing to the owner; the final group's change
    // still tells of the opacity.
    layer->groups()[3]->setEnabled(false, false);
    layer->groups()[4]->setEnabled(false, false);
    settle();
    owner->reports.clear();
    posts.clear();
    amountOf(*layer, 3, 0).setValue(7);
    amountOf(*layer, 4, 0).setValue(60);
    settle();
    EXPECT_TRUE(owner->reports.empty());
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], 1);
    EXPECT_EQ(posts[kVXLayerDidChangeStateNotification], 1);
    EXPECT_EQ(thumbEffect(*layer, 4, 0).amount(), 60.f);
}

TEST_F(LayerCache, SwitchingADefaultsOnlyGroupInvalidatesNothingButPostsOnce) {
    auto layer = makeLayer();
    feed(*layer);
    render(*layer);
    settle();
    owner->reports.clear();
    posts.clear();

    layer->groups()[2]->setEnabled(false, false);
    EXPECT_TRUE(layer->invalidatedEffects()->empty());
    EXPECT_EQ(layer->lastChangedGroupIndex(), 2);
    EXPECT_EQ(layer->lastChangedEffectIndex(), kNone);
    EXPECT_FALSE(layer->thumbnailGroups()[2]->enabled());
    settle();
    EXPECT_TRUE(owner->reports.empty());
    EXPECT_EQ(posts[kVXLayerDidChangeStateNotification], 1);
}

TEST_F(LayerCache, SwitchingAModifiedGroupInvalidatesLaterGroupsAndKeepsItsOwnOutputs) {
    auto layer = makeLayer();
    amountOf(*layer, 2, 0).setValue(25);
    amountOf(*layer, 3, 0).setValue(15);
    settle();
    feed(*layer);
    auto on = render(*layer);
    ASSERT_NE(effect(*layer, 2, 0).cachedImage(), nullptr);
    owner->reports.clear();

    auto group = layer->groups()[2];
    group->setEnabled(false, false);
    // Made from the main thread, the report arrives before the switch returns.
    ASSERT_EQ(owner->reports.size(), 1u);
    EXPECT_TRUE(owner->reports[0].onMainThread);
    const auto stale = layer->invalidatedEffects();
    EXPECT_FALSE(stale->count(layer->groups()[2]->effects()[0]));  // skippable: kept
    EXPECT_TRUE(stale->count(layer->groups()[3]->effects()[0]));
    EXPECT_TRUE(stale->count(layer->groups()[4]->effects()[0]));

    resetRuns(*layer);
    auto off = render(*layer);
    EXPECT_EQ(effect(*layer, 2, 0).runs, 0);
    EXPECT_EQ(effect(*layer, 3, 0).runs, 1);
    EXPECT_NE(effect(*layer, 2, 0).cachedImage(), nullptr);
    EXPECT_TRUE(samePixels(*off, *renderNoCache(*layer)));
    EXPECT_FALSE(samePixels(*off, *on));

    resetRuns(*layer);
    group->setEnabled(true, false);
    auto again = render(*layer);
    EXPECT_EQ(effect(*layer, 2, 0).runs, 0);  // its kept output is reused
    EXPECT_EQ(effect(*layer, 3, 0).runs, 1);
    EXPECT_TRUE(samePixels(*again, *on));

    // From another thread the report is posted to the main thread.
    owner->reports.clear();
    std::thread([&] { group->setEnabled(false, false); }).join();
    EXPECT_TRUE(owner->reports.empty());
    settle();
    ASSERT_EQ(owner->reports.size(), 1u);
    EXPECT_TRUE(owner->reports[0].onMainThread);
}

TEST_F(LayerCache, SwitchingTheWhiteBalanceGroupDropsItsOutputs) {
    auto layer = makeLayer(true);
    amountOf(*layer, 0, 0).setValue(-20);
    settle();
    feed(*layer, 6, 4, true);
    auto& wb = dynamic_cast<stub_catalogue::VXWhiteBalanceEffect&>(effect(*layer, 0, 0));
    auto& thumbWb = dynamic_cast<stub_catalogue::VXWhiteBalanceEffect&>(thumbEffect(*layer, 0, 0));
    EXPECT_EQ(wb.histogramCalls, 1);
    EXPECT_EQ(thumbWb.histogramCalls, 1);
    EXPECT_EQ(wb.histogramImage, layer->thumbPreprocessor().image());
    EXPECT_EQ(wb.getRealTemperatureParameter()->value(), 5600.f);

    render(*layer);
    ASSERT_NE(wb.cachedImage(), nullptr);
    layer->groups()[0]->setEnabled(false, false);
    EXPECT_TRUE(layer->invalidatedEffects()->count(layer->groups()[0]->effects()[0]));
    std::shared_ptr<VXImage> thumb;
    auto out = render(*layer, &thumb);
    EXPECT_EQ(wb.cachedImage(), nullptr);
    EXPECT_TRUE(samePixels(*out, *renderNoCache(*layer)));
}

TEST_F(LayerCache, WorkEstimatesCountOnlyEffectsThatWillRun) {
    auto layer = makeLayer();
    setUpFourKeptOutputs(*layer);
    std::int64_t work = -1;
    onQueue([&] { work = layer->estimatedWorkForImage(layer->imagePreprocessor().image()); });
    EXPECT_EQ(work, 0);  // every changed effect holds its output; the final effect refuses to be skipped but counts nothing

    amountOf(*layer, 1, 2).setValue(50);
    amountOf(*layer, 3, 0).setValue(50);
    settle();
    onQueue([&] {
        layer->prepareForProcess();
        work = layer->estimatedWorkForImage(nullptr);
    });
    EXPECT_EQ(work, 3 * 10);  // effects 2 and 3 of group 1, effect 0 of group 3

    layer->groups()[3]->setEnabled(false, false);
    onQueue([&] { work = layer->estimatedWorkForImage(nullptr); });
    EXPECT_EQ(work, 2 * 10);
}

TEST_F(LayerCache, PoliciesOneAndTwoRenderWithoutTheCache) {
    auto layer = makeLayer();
    amountOf(*layer, 1, 1).setValue(40);
    settle();
    feed(*layer, 6, 4, true);
    auto expected = renderNoCache(*layer);

    auto sentinel = makeImage(1, 1, 0.f);
    for (VXLayer::CachePolicy policy : {VXLayer::kRenderWithoutCaches, VXLayer::kRenderWithoutCachesOnce}) {
        layer->setCachePolicy(policy);
        std::shared_ptr<VXImage> out, thumb = sentinel;
        resetRuns(*layer);
        onQueue([&] {
            layer->prepareForProcess();
            layer->getOutputImage(out, &thumb);
        });
        ASSERT_NE(out, nullptr) << policy;
        EXPECT_TRUE(samePixels(*out, *expected));
        EXPECT_EQ(thumb, sentinel);  // untouched
        EXPECT_EQ(effect(*layer, 1, 1).cachedImage(), nullptr);
        EXPECT_EQ(thumbEffect(*layer, 1, 1).runs, 0);
        EXPECT_EQ(layer->imagePreprocessor().image() == nullptr, policy == VXLayer::kRenderWithoutCachesOnce);
    }
    // Without input: no image, the thumbnail place untouched.
    std::shared_ptr<VXImage> out = sentinel, thumb = sentinel;
    layer->setCachePolicy(VXLayer::kRenderThroughCaches);
    onQueue([&] { layer->getOutputImage(out, &thumb); });
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(thumb, sentinel);
    EXPECT_EQ(renderNoCache(*layer), nullptr);
}

TEST_F(LayerCache, ResetCacheDropsKeptOutputsAndTheFullInputOnly) {
    auto layer = makeLayer();
    amountOf(*layer, 1, 3).setValue(40);
    settle();
    feed(*layer, 6, 4, true);
    std::shared_ptr<VXImage> thumb;
    render(*layer, &thumb);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->imageWidth(), 3u);
    EXPECT_EQ(thumbEffect(*layer, 1, 3).runs, 1);
    EXPECT_NE(thumbEffect(*layer, 1, 3).cachedImage(), nullptr);

    onQueue([&] { layer->resetCache(); });
    layer->loopEffects([](const std::shared_ptr<VXEffect>& e, const std::shared_ptr<VXEffect>& t) {
        EXPECT_EQ(e->cachedImage(), nullptr);
        EXPECT_EQ(t->cachedImage(), nullptr);
    });
    EXPECT_EQ(layer->imagePreprocessor().image(), nullptr);
    EXPECT_NE(layer->thumbPreprocessor().image(), nullptr);
}

// The uncached result of the thumbnail chain, from its own values.
std::shared_ptr<VXImage> thumbnailNoCache(VXLayer& layer) {
    auto& pre = layer.thumbPreprocessor();
    if (!pre.image()) return nullptr;
    auto image = pre.image()->copyWithZone();
    const CamData cam = layer.camData();
    for (const auto& g : layer.thumbnailGroups()) {
        if (!g->needsProcessingForData(cam)) continue;
        for (const auto& e : g->effects())
            if (e->hasChangedValues() || !e->bypassOnDefaultParametersForCamData(cam))
                e->processImage(image, image, nullptr, pre);
    }
    return image;
}

// Effects that keep their output as the alternate image and effects that
// leave their output untouched take part.
struct QuirksOn {
    QuirksOn() { stub_catalogue::quirks().on = true; }
    ~QuirksOn() { stub_catalogue::quirks().on = false; }
};

// Every kept alternate image still holds the pixels its effect wrote.
::testing::AssertionResult alternatesIntact(const VXLayer& layer) {
    for (const auto* chain : {&layer.groups(), &layer.thumbnailGroups()})
        for (const auto& g : *chain)
            for (const auto& e : g->effects()) {
                const auto& kept = dynamic_cast<const InstrumentedEffect&>(*e).alternateSnapshot;
                if (!e->alternateImage() || !kept) continue;
                const VXImage& shown = *e->alternateImage();
                if (shown.imageWidth() != kept->imageWidth() || shown.imageHeight() != kept->imageHeight() ||
                    std::memcmp(shown.data(), kept->data(), shown.imageWidth() * shown.imageHeight() * 16) != 0)
                    return ::testing::AssertionFailure() << e->className() << "'s alternate image was overwritten";
            }
    return ::testing::AssertionSuccess();
}

TEST_F(LayerCache, RandomEditSequencesRenderTheSameWithAndWithoutTheCache) {
    QuirksOn quirks;
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    int comparisons = 0;
    for (int sequence = 0; sequence < 200; ++sequence) {
        auto layer = makeLayer(sequence % 3 == 0);
        const bool withThumbnail = sequence % 4 != 1;
        const CamData cam = VXNeutralCamData();
        layer->prepareForCamData(cam);
        feed(*layer, 6, 4, withThumbnail);
        std::vector<std::shared_ptr<VXParameter>> sliders;
        for (const auto& g : layer->groups())
            for (const auto& p : g->parameters()) sliders.push_back(p);

        auto check = [&](const char* step) {
            settle();
            std::shared_ptr<VXImage> out, thumb, expected, expectedThumb;
            onQueue([&] {
                layer->prepareForProcess();
                layer->getOutputImage(out, &thumb);
                EXPECT_TRUE(alternatesIntact(*layer)) << "sequence " << sequence << " after " << step;
                expected = layer->processImageNoCache();
                expectedThumb = thumbnailNoCache(*layer);
            });
            ASSERT_TRUE(out && expected) << step;
            ASSERT_TRUE(samePixels(*out, *expected)) << "sequence " << sequence << " after " << step;
            ASSERT_EQ(thumb == nullptr, expectedThumb == nullptr) << step;
            if (thumb) {
                ASSERT_TRUE(samePixels(*thumb, *expectedThumb)) << "thumbnail, sequence " << sequence;
            }
            ++comparisons;
        };

        for (int step = 0; step < 12; ++step) {
            const int action = pick(100);
            if (action < 45) {
                auto& p = *sliders[std::size_t(pick(int(sliders.size())))];
                p.setValue(pick(3) == 0 ? p.defaultValue() : float(pick(101)));
                check("a value");
            } else if (action < 60) {
                const auto& g = layer->groups()[std::size_t(pick(int(layer->groups().size())))];
                g->setEnabled(!g->enabled(), false);
                check("a group switch");
            } else if (action < 68) {
                layer->setBlendMode(pick(21), false);
                check("a blend mode");
            } else if (action < 73) {
                feed(*layer, 6, 4, withThumbnail);
                check("new inputs");
            } else if (action < 78) {
                onQueue([&] { layer->resetCache(); });
                feed(*layer, 6, 4, withThumbnail);
                check("a reset");
            } else if (action < 93) {
                auto& p = *sliders[std::size_t(pick(int(sliders.size())))];
                for (int k = 0; k < 4; ++k) {
                    p.setValue(float(pick(101)));
                    check("a drag");
                }
            } else {
                // Two edits between renders.
                sliders[std::size_t(pick(int(sliders.size())))]->setValue(float(pick(101)));
                sliders[std::size_t(pick(int(sliders.size())))]->setValue(float(pick(101)));
                check("two edits");
            }
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(comparisons, 2400);
}

}  // namespace
