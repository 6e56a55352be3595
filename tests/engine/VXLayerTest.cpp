// The layer's construction, properties, mask, presets and archive.

#include "LayerTestSupport.h"

#include "engine/CamData.h"
#include "engine/VXMask.h"
#include "engine/VXPreprocessor.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <cstring>

namespace {

using namespace layer_test;
using stub_catalogue::InstrumentedEffect;
using stub_catalogue::VXFinalEffect;
using stub_catalogue::VXWhiteBalanceEffect;

using Layer = LayerFixture;

// Checks a layer that keeps two parallel chains of effect groups, one full and one for thumbnails,
// through its factories, setters, mask, presets and archive. Most tests change a layer and then
// call settle() before they count posts, which makes that order part of the pattern to keep. The
// shared fixture supplies the undo manager, the post counts and the owner that collects reports.
// decodeEdited alters an archived layer between encoding and decoding, for the tests on refused or
// incomplete archives. classNames reduces a chain to its group identifiers in order, so a whole
// stack compares against one list.
std::vector<std::string> classNames(const VXLayer::GroupList& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g->identifier());
    return out;
}

// The two camera records differ only in filters. That one field puts VXWhiteBalanceGroup in front
// and replaces VXDenoiseGroup with VXRawDenoiseGroup, giving six groups instead of five, while the
// last four stay the same.
TEST_F(Layer, FactoriesChooseTheStackByCameraRecordAndBuildAParentlessThumbnailChain) {
    auto standard = VXLayer::corvaneLayer(VXNeutralCamData());
    EXPECT_EQ(classNames(standard->groups()),
              (std::vector<std::string>{"VXDenoiseGroup", "VXStructureAndDetailsGroup", "VXDetailsGroup",
                                        "VXHMSFilterGroup", "VXFinalGroup"}));
    CamData raw = VXNeutralCamData();
    raw.filters = 0x94949494;
    auto rawLayer = VXLayer::corvaneLayer(raw);
    EXPECT_EQ(classNames(rawLayer->groups()),
              (std::vector<std::string>{"VXWhiteBalanceGroup", "VXRawDenoiseGroup", "VXStructureAndDetailsGroup",
                                        "VXDetailsGroup", "VXHMSFilterGroup", "VXFinalGroup"}));

    for (const auto& layer : {standard, rawLayer}) {
        EXPECT_TRUE(layer->enabled());
        EXPECT_FALSE(layer->useOriginalSource());
        EXPECT_EQ(layer->cachePolicy(), VXLayer::kRenderThroughCaches);
        EXPECT_EQ(layer->blendMode(), 0);
        EXPECT_EQ(layer->lastChangedGroupIndex(), 0);
        EXPECT_EQ(layer->cacheEffectIndex(), 0);
        EXPECT_EQ(layer->opacity(), 100.f);
        // The cast matters because the parent is held as a VXGroupDelegate pointer, and a base
        // pointer can differ in address from the layer pointer.
        for (const auto& g : layer->groups()) EXPECT_EQ(g->parent().get(), static_cast<VXGroupDelegate*>(layer.get()));
        const auto& thumbs = layer->thumbnailGroups();
        // This has to stop the test on a mismatch, because the loop below indexes both chains with
        // the same i.
        ASSERT_EQ(thumbs.size(), layer->groups().size());
        for (std::size_t i = 0; i < thumbs.size(); ++i) {
            EXPECT_EQ(thumbs[i]->parent(), nullptr);
            EXPECT_NE(thumbs[i], layer->groups()[i]);
            EXPECT_EQ(thumbs[i]->effects().size(), layer->groups()[i]->effects().size());
        }
        int pairs = 0;
        // loopEffects hands over the full effect together with its thumbnail counterpart.
        // Dereferencing inside typeid compares the dynamic types, so a pair must be the same class
        // but two separate objects.
        layer->loopEffects([&](const std::shared_ptr<VXEffect>& e, const std::shared_ptr<VXEffect>& t) {
            EXPECT_EQ(typeid(*e), typeid(*t));
            EXPECT_NE(e, t);
            ++pairs;
        });
        // The total is 10 for both stacks, although the raw one has an extra group.
        EXPECT_EQ(pairs, 10);
    }
}

// The second call passes the record the layer already stores, so it prepares nothing and the
// counts stay at 1 in both chains.
TEST_F(Layer, PrepareForCamDataPreparesBothChainsOncePerRecord) {
    auto layer = makeLayer();
    const CamData neutral = VXNeutralCamData();
    layer->prepareForCamData(neutral);
    layer->prepareForCamData(neutral);
    layer->loopEffects([](const std::shared_ptr<VXEffect>& e, const std::shared_ptr<VXEffect>& t) {
        EXPECT_EQ(dynamic_cast<InstrumentedEffect&>(*e).prepareCount, 1);
        EXPECT_EQ(dynamic_cast<InstrumentedEffect&>(*t).prepareCount, 1);
    });
    const CamData stored = layer->camData();
    // memcmp covers the whole record byte by byte, so a field added to CamData is compared without
    // a change here.
    EXPECT_EQ(std::memcmp(&neutral, &stored, sizeof neutral), 0);
    // The all-zero record of a new layer is not the neutral one.
    auto fresh = makeLayer();
    CamData zero;
    std::memset(&zero, 0, sizeof zero);
    // A new layer already holds this record, so even the first call counts as a repeat and the
    // count stays 0. The neutral record above differed from it and gave 1.
    fresh->prepareForCamData(zero);
    EXPECT_EQ(effect(*fresh, 0, 0).prepareCount, 0);
}

TEST_F(Layer, OpacityOfTheFinalGroup) {
    auto layer = makeLayer();
    // Opacity belongs to the last group of the chain, so the test keeps hold of that group to
    // watch its enabled switch.
    auto final = layer->groups().back();
    final->setEnabled(false, false);
    settle();

    layer->setOpacity(100);  // the value it has: nothing at all
    EXPECT_FALSE(final->enabled());
    EXPECT_FALSE(undo.canUndo());

    // A real change also switches the disabled final group back on, since a disabled group would
    // leave the new opacity without effect.
    layer->setOpacity(50);
    EXPECT_TRUE(final->enabled());
    EXPECT_EQ(layer->opacity(), 50.f);
    settle();
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], 1);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();  // one step: the value and the switch
    settle();
    EXPECT_EQ(layer->opacity(), 100.f);
    EXPECT_FALSE(final->enabled());

    // Private copies change it without touching the undo stack.
    vx::UndoManager other;
    // A fresh manager takes over here, so canUndo() below speaks only of the next setOpacity call
    // and not of the steps made above.
    vx::setCurrentUndoManagerProvider([&] { return &other; });
    // With false as second argument the value and the switch still change, but neither is
    // registered for undo.
    layer->setOpacity(30, false);
    EXPECT_EQ(layer->opacity(), 30.f);
    EXPECT_TRUE(final->enabled());
    settle();
    EXPECT_FALSE(other.canUndo());
}

TEST_F(Layer, SettersReportToTheOwnerAndPost) {
    auto layer = makeLayer();
    // These three calls pass the values a new layer has, so each must return without a report to
    // the owner.
    layer->setEnabled(true);
    layer->setUseOriginalSource(false);
    layer->setBlendMode(0);
    EXPECT_TRUE(owner->reports.empty());

    layer->setEnabled(false);
    ASSERT_EQ(owner->reports.size(), 1u);
    // The owner records the child as a VXChild pointer, hence the cast before comparing addresses.
    EXPECT_EQ(owner->reports[0].child, static_cast<VXChild*>(layer.get()));
    ASSERT_TRUE(owner->reports[0].hasInfo);
    // The report carries the name of the changed property and its new value, not the old one.
    EXPECT_EQ(owner->reports[0].info, (vx::Dictionary{{"enabled", vx::Value(false)}}));

    // Feeding and rendering first gives the layer an input image and cached results, so that the
    // null checks below show something being dropped.
    feed(*layer);
    render(*layer);
    layer->setUseOriginalSource(true);
    // Only the latest report is read, because earlier calls in this test have already added to the
    // list.
    EXPECT_EQ(owner->reports.back().info, (vx::Dictionary{{"useOriginalSource", vx::Value(true)}}));
    EXPECT_EQ(layer->imagePreprocessor().image(), nullptr);  // caches and inputs dropped
    EXPECT_EQ(effect(*layer, 4, 0).cachedImage(), nullptr);
    settle();
    EXPECT_EQ(posts[kVXLayerDidChangeSourceNotification], 1);
    EXPECT_FALSE(undo.canUndo());  // neither is undoable

    layer->setName("Layer 2");
    EXPECT_EQ(layer->name(), "Layer 2");
    layer->setCachePolicy(VXLayer::kRenderWithoutCachesOnce);
    EXPECT_EQ(layer->cachePolicy(), VXLayer::kRenderWithoutCachesOnce);
}

TEST_F(Layer, BlendModeGoesToTheFullChainsFinalEffectWithUndo) {
    auto layer = makeLayer();
    // Group 4, effect 0 is the final effect of the five-group stack. The reference cast throws if
    // another class sits there, so a changed stack order fails at once.
    auto& final = dynamic_cast<VXFinalEffect&>(effect(*layer, 4, 0));
    auto& thumbFinal = dynamic_cast<VXFinalEffect&>(thumbEffect(*layer, 4, 0));
    // Reports from building the layer are removed, so the size of 1 checked below counts the blend
    // mode change alone.
    owner->reports.clear();

    layer->setBlendMode(7);
    EXPECT_EQ(layer->blendMode(), 7);
    EXPECT_EQ(final.blendMode(), 7);
    settle();
    // The thumbnail chain keeps mode 0: the new mode reaches only the full chain.
    EXPECT_EQ(thumbFinal.blendMode(), 0);
    EXPECT_EQ(posts[kVXLayerDidChangeBlendModeNotification], 1);
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], 1);  // the final group re-renders
    EXPECT_EQ(owner->reports.size(), 1u);
    EXPECT_EQ(layer->lastChangedGroupIndex(), 4);

    undo.undo();
    settle();
    EXPECT_EQ(layer->blendMode(), 0);
    EXPECT_EQ(final.blendMode(), 0);
    undo.redo();
    EXPECT_EQ(layer->blendMode(), 7);
}

// mask() creates the mask on first use, while currentMask() only returns what exists. Checks that
// a mask is gone must use currentMask(), since mask() would make a new one and hide the result.
TEST_F(Layer, MaskIsMadeAtTheOriginalSizeAndDroppedWithIt) {
    auto layer = makeLayer();
    EXPECT_EQ(layer->mask(), nullptr);  // zero size: no mask

    int maskNotices = 0;
    auto observation = layer->observe(VXLayer::kMaskKey, [&](std::string_view) { ++maskNotices; });
    layer->configureWithSize({40, 30});
    auto mask = layer->mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->size(), (vx::Size{40, 30}));
    EXPECT_EQ(layer->mask(), mask);
    EXPECT_EQ(layer->imagePreprocessor().mask(), mask);
    EXPECT_EQ(layer->thumbPreprocessor().mask(), mask);
    // One notice covers the creation; the second mask() call returned the same object and
    // announced nothing.
    EXPECT_EQ(maskNotices, 1);

    // Configuring with the same size keeps the mask. The 20 by 10 size that follows drops it from
    // the layer and the preprocessor, and the next mask() call makes one to match.
    layer->configureWithSize({40, 30});
    EXPECT_EQ(layer->mask(), mask);
    layer->configureWithSize({20, 10});
    EXPECT_EQ(layer->currentMask(), nullptr);
    EXPECT_EQ(layer->imagePreprocessor().mask(), nullptr);
    auto next = layer->mask();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->size(), (vx::Size{20, 10}));
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(Layer, OnlyTheCurrentMasksChangesReachTheLayer) {
    auto layer = makeLayer();
    layer->configureWithSize({8, 8});
    auto a = layer->mask();
    auto b = VXMask::initWithSize({8, 8});
    settle();
    // The stack is emptied so that the single undo further down reverts setMask(b) and nothing
    // earlier.
    undo.removeAllActions();
    owner->reports.clear();

    // Sends the change notice by hand, with the mask as sender, because the layer tells its masks
    // apart by that object. A null rect leaves the entry out of the user info.
    auto postChange = [](const std::shared_ptr<VXMask>& mask, const char* rect) {
        vx::Notification n;
        n.name = VXMaskDidChangeNotification;
        n.object = mask.get();
        if (rect) n.userInfo.set("rect", vx::Value(rect));
        vx::NotificationCenter::defaultCenter().post(std::move(n));
    };

    postChange(a, "{{1, 2}, {3, 4}}");
    settle();
    // The string holds origin and then size, so "{{1, 2}, {3, 4}}" becomes x 1, y 2, width 3,
    // height 4.
    EXPECT_EQ(layer->lastChangedRect(), vx::Rect(1, 2, 3, 4));
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], 1);
    EXPECT_EQ(layer->lastChangedGroupIndex(), 4);  // the final group

    layer->setMask(b);
    settle();
    EXPECT_EQ(layer->imagePreprocessor().mask(), b);
    // The count is taken after the mask swap has settled, so whatever setMask posted itself does
    // not blur the two comparisons below.
    const int opacityPosts = posts[kVXLayerDidChangeOpacityNotification];
    postChange(a, "{{5, 5}, {1, 1}}");
    settle();
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], opacityPosts);
    EXPECT_EQ(layer->lastChangedRect(), vx::Rect(1, 2, 3, 4));
    postChange(b, nullptr);
    settle();
    // A notice without a rect resets the stored one to an empty rect instead of keeping 1, 2, 3,
    // 4, and it still triggers one opacity post.
    EXPECT_EQ(layer->lastChangedRect(), vx::Rect());
    EXPECT_EQ(posts[kVXLayerDidChangeOpacityNotification], opacityPosts + 1);

    // Undo restores mask a and also the subscription to it, which is why the rect posted by a
    // arrives below.
    undo.undo();
    settle();
    EXPECT_EQ(layer->currentMask(), a);
    postChange(b, "{{5, 5}, {1, 1}}");
    postChange(a, "{{6, 6}, {2, 2}}");
    settle();
    EXPECT_EQ(layer->lastChangedRect(), vx::Rect(6, 6, 2, 2));

    // After this call a notice from the current mask no longer reaches the layer, so the rect
    // stays at 6, 6, 2, 2.
    layer->unsubscribeMask();
    postChange(a, "{{7, 7}, {1, 1}}");
    settle();
    EXPECT_EQ(layer->lastChangedRect(), vx::Rect(6, 6, 2, 2));
}

TEST_F(Layer, ActivateParametersAppliesPresetValuesAndResetsTheRest) {
    auto layer = makeLayer();
    amountOf(*layer, 0, 0).setValue(10);
    amountOf(*layer, 1, 2).setValue(20);
    amountOf(*layer, 1, 3).setValue(30);
    layer->groups()[2]->setEnabled(false, false);
    // Settling here closes the edits above, which keeps them out of the undo step that the preset
    // makes later.
    settle();

    // None: only the final group renders again.
    layer->activateParameters(nullptr);
    settle();
    EXPECT_EQ(layer->lastChangedGroupIndex(), 4);
    EXPECT_EQ(layer->lastChangedEffectIndex(), 0);
    EXPECT_EQ(amountOf(*layer, 0, 0).value(), 10.f);

    // The map goes from group identifier to parameter key to parameter. Only StubEffect3 in group
    // 1 gets an entry, so every other amount set above has to come from the reset.
    VXPresetParameterMap preset;
    preset["VXStructureAndDetailsGroup"]["StubEffect3_amount"] =
        VXParameter::parameterWithName("Amount", 0, 100, 0, "StubEffect3_amount");
    preset["VXStructureAndDetailsGroup"]["StubEffect3_amount"]->setValue(55);
    layer->activateParameters(&preset);
    EXPECT_EQ(amountOf(*layer, 0, 0).value(), 0.f);   // group not in the preset: reset
    EXPECT_EQ(amountOf(*layer, 1, 1).value(), 55.f);  // from the preset
    EXPECT_EQ(amountOf(*layer, 1, 2).value(), 0.f);   // not in the entry: reset
    EXPECT_EQ(amountOf(*layer, 1, 3).value(), 0.f);
    // Applying a preset also enables each group, including group 2, which was switched off above.
    for (const auto& g : layer->groups()) EXPECT_TRUE(g->enabled());
    settle();
    ASSERT_TRUE(undo.canUndo());
    // One undo brings back both the value 30 and the disabled group 2, so the whole activation
    // forms a single step.
    undo.undo();
    settle();
    EXPECT_EQ(amountOf(*layer, 1, 3).value(), 30.f);
    EXPECT_FALSE(layer->groups()[2]->enabled());
}

// --- Archive ---

// The archive of the layer with its own fields edited, decoded again.
vx::Result<std::shared_ptr<VXLayer>> decodeEdited(const VXLayer& layer,
                                                  const std::function<void(vx::Dictionary&)>& edit) {
    // Encodes the layer to a value tree, lets the caller change the layer's dictionary in place,
    // and decodes the result. The layer itself is untouched, so one layer can serve many cases.
    vx::KeyedArchiver archiver;
    archiver.encodeRootObject(&layer);
    auto value = archiver.archiveValue();
    EXPECT_TRUE(value.ok());
    // The archive lists its objects flat under $objects. The layer's entry is recognised by its
    // _groups field, so an edit may remove that field but a renamed key would leave the edit
    // uncalled.
    for (auto& object : *value->dictionary()->find("$objects")->array())
        if (auto* fields = object.dictionary(); fields && fields->contains("_groups")) edit(*fields);
    vx::KeyedUnarchiver coder(std::move(*value), vx::ClassRegistry::shared(), 1 << 20);
    auto root = coder.decodeObject("root");
    // A decoding failure is returned as an error and not asserted, because several callers expect
    // the refusal.
    if (coder.failed()) return *coder.error();
    auto decoded = root.objectAs<VXLayer>();
    if (!decoded) return vx::Error("test", 1, "not a layer");
    return decoded;
}

TEST_F(Layer, ArchiveRoundTripWithoutUndoOrNotification) {
    auto layer = makeLayer();
    layer->configureWithSize({16, 12});
    // The result is ignored on purpose: the call creates the 16 by 12 mask, which would otherwise
    // be absent from the archive.
    layer->mask();
    layer->setName("Sky");
    layer->setUseOriginalSource(true);
    layer->setEnabled(false);
    layer->setBlendMode(5);
    amountOf(*layer, 1, 2).setValue(33);
    settle();
    // Both records are cleared after the setup, so the checks after the loop see only what
    // decoding and copying did.
    undo.removeAllActions();
    posts.clear();

    auto data = vx::KeyedArchiver::archivedDataWithRootObject(layer.get());
    ASSERT_TRUE(data.ok());
    auto decoded = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data);
    ASSERT_TRUE(decoded.ok()) << decoded.error().localizedDescription();
    auto copy = layer->copyWithZone();
    ASSERT_NE(copy, nullptr);
    // The unarchived layer and the one from copyWithZone must meet the same expectations.
    for (const auto& d : {*decoded, copy}) {
        EXPECT_EQ(d->name(), "Sky");
        EXPECT_TRUE(d->useOriginalSource());
        EXPECT_FALSE(d->enabled());
        EXPECT_EQ(d->blendMode(), 5);
        EXPECT_EQ(dynamic_cast<VXFinalEffect&>(effect(*d, 4, 0)).blendMode(), 5);
        EXPECT_EQ(d->originalSize(), (vx::Size{16, 12}));
        ASSERT_NE(d->currentMask(), nullptr);
        EXPECT_EQ(d->imagePreprocessor().mask(), d->currentMask());
        EXPECT_EQ(amountOf(*d, 1, 2).value(), 33.f);
        // The layer comes back without a parent, but its groups must point to the new layer and
        // not to the one that was archived.
        EXPECT_EQ(d->parent(), nullptr);
        EXPECT_EQ(d->groups()[0]->parent().get(), static_cast<VXGroupDelegate*>(d.get()));
    }
    settle();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(posts[kVXLayerDidChangeBlendModeNotification], 0);
    EXPECT_EQ(posts[kVXLayerDidChangeStateNotification], 0);

    // The decoded mask is observed.
    vx::NotificationCenter::defaultCenter().post(VXMaskDidChangeNotification, copy->currentMask().get(),
                                                 vx::Dictionary{{"rect", vx::Value("{{1, 1}, {2, 2}}")}});
    // The notice named the copy's own mask as sender, so this rect can only arrive if copying also
    // subscribed to that mask.
    EXPECT_EQ(copy->lastChangedRect(), vx::Rect(1, 1, 2, 2));
}

TEST_F(Layer, DecodedMaskMustHaveTheLayersSize) {
    auto layer = makeLayer();
    layer->configureWithSize({16, 12});
    ASSERT_NE(layer->mask(), nullptr);
    layer->mask()->setFirstLayerMode(true);  // no pixels in the archive: only the size speaks
    settle();

    struct Case {
        const char* originalSize;
        bool accepted;
    };
    // The archived mask is 16 by 12 in each case. "{16.5, 12.75}" matches because fractions are
    // cut off: rounding would turn 12.75 into 13. "{16, 10}" shows that one wrong side is enough
    // for a refusal.
    const Case cases[] = {
        {"{16, 12}", true},
        {"{16.5, 12.75}", true},  // the mask was made from the same fractional size
        {"{16, 10}", false},
        {"{4000, 3000}", false},
        {"{0, 0}", false},
    };
    for (const auto& c : cases) {
        // Only the layer's size string changes; the archived mask keeps its own size, which
        // produces the mismatch.
        auto decoded = decodeEdited(*layer, [&](vx::Dictionary& f) { f.set("_originalSize", vx::Value(c.originalSize)); });
        EXPECT_EQ(decoded.ok(), c.accepted) << c.originalSize;
        if (decoded.ok()) {
            // A first-layer mask is made when first used, at the layer's size.
            auto mask = (*decoded)->mask();
            ASSERT_NE(mask, nullptr) << c.originalSize;
            EXPECT_EQ(mask->width(), 16u) << c.originalSize;
            EXPECT_EQ(mask->height(), 12u) << c.originalSize;
        }
    }
    // Masks decoded on their own keep no expectation from a layer decoded before.
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(layer->mask().get());
    ASSERT_TRUE(data.ok());
    // The last case above expected a zero size and was refused. If that expectation outlived its
    // decoder, this 16 by 12 mask could fail too.
    EXPECT_TRUE(vx::KeyedUnarchiver::unarchiveObjectOfClass<VXMask>(*data).ok());
}

TEST_F(Layer, DecodingFillsDefaultsAndRefusesChainsWithoutAFinalEffect) {
    auto layer = makeLayer();
    // Each value set here differs from the default, so the defaults found after removing the
    // fields cannot be leftovers from the archive.
    layer->setEnabled(false);
    layer->setUseOriginalSource(true);
    layer->setBlendMode(3);
    settle();

    auto missing = decodeEdited(*layer, [](vx::Dictionary& f) {
        f.remove("_enabled");
        f.remove("_useOriginalSource");
        f.remove("_blendMode");
        f.remove("_mask");
        f.remove("_name");
    });
    ASSERT_TRUE(missing.ok()) << missing.error().localizedDescription();
    EXPECT_TRUE((*missing)->enabled());
    EXPECT_FALSE((*missing)->useOriginalSource());
    EXPECT_EQ((*missing)->blendMode(), 0);
    EXPECT_EQ((*missing)->currentMask(), nullptr);

    struct Case {
        const char* what;
        std::function<void(vx::Dictionary&)> edit;
    };
    // A missing optional field gets a default, but a missing chain or a blend mode outside the
    // range is an error. -1 and 21 lie just outside at either end.
    const Case refused[] = {
        {"no groups", [](vx::Dictionary& f) { f.remove("_groups"); }},
        {"blend mode 21", [](vx::Dictionary& f) { f.set("_blendMode", vx::Value(21)); }},
        {"negative blend mode", [](vx::Dictionary& f) { f.set("_blendMode", vx::Value(-1)); }},
    };
    for (const auto& c : refused) EXPECT_FALSE(decodeEdited(*layer, c.edit).ok()) << c.what;

    // A chain whose last group is not the final group.
    auto reordered = VXLayer::initWithGroups({VXEngineClasses::groupWithClassName("VXFinalGroup"),
                                              VXEngineClasses::groupWithClassName("VXDetailsGroup")});
    // Building and archiving the reordered chain both succeed; the order is refused only on
    // decoding.
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(reordered.get());
    ASSERT_TRUE(data.ok());
    EXPECT_FALSE(vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data).ok());
    // Code that reads the last group copes with a chain without one.
    auto bare = VXLayer::initWithGroups({});
    // Without a final group there is nothing to read the opacity from, and the getter answers 0
    // instead of 100.
    EXPECT_EQ(bare->opacity(), 0.f);
    // These calls have no checks of their own. They pass by returning, since taking the last
    // element of an empty group list would be undefined behaviour.
    bare->setOpacity(50);
    bare->recalculateFinalValue();
    bare->configureWithSize({4, 4});
    bare->setMask(VXMask::initWithSize({4, 4}));
    settle();
}

}  // namespace
