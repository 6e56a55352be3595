// The layer coordinator: the active layer, presets per layer with undo, and
// copy and paste of settings and masks between layers.

#include "LayerTestSupport.h"

#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "engine/VXPreset.h"
#include "platform/Hash.h"

namespace {

using layer_test::LayerFixture;
using C = VXLayerCoordinator;

// Two unattached layers, a and b, and a log of the coordinator's notifications in the order they
// arrive. The coordinator is shared by the whole process, so SetUp and TearDown both clear its
// state to keep the tests independent.
class LayerCoordinatorTest : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        C::reset();
        // reset() keeps the copied settings, so they have to be cleared separately or a paste
        // could pick up those of an earlier test.
        C::sharedCoordinator()->setCopiedLayerParameters(std::nullopt);
        // The first test leaves notifications switched off, and the others count on receiving
        // them.
        C::setShouldPostNotifications(true);
        for (const char* name : {VXActiveLayerDidChangeNotification, VXActivePresetDidChangeNotification})
            tokens.emplace_back(vx::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const vx::Notification& n) { received.push_back(n); }));
        a = makeLayer();
        b = makeLayer();
    }
    void TearDown() override {
        C::reset();
        C::sharedCoordinator()->setCopiedLayerParameters(std::nullopt);
        LayerFixture::TearDown();
    }
    // A preset setting the first denoise amount and the first detail amount.
    static std::shared_ptr<VXPreset> preset(std::string name, float denoise, float details, double amount = 100) {
        // The outer key is the group's class name, the inner one the parameter's identifier. The
        // structure and tone groups are left out on purpose, so tests can see what applying a
        // preset does to groups it lacks.
        VXPresetParameterMap map;
        auto p0 = VXParameter::parameterWithName("Amount", 0, 100, 0, "StubEffect0_amount");
        p0->setValue(denoise);
        map["VXDenoiseGroup"]["StubEffect0_amount"] = p0;
        auto p6 = VXParameter::parameterWithName("Amount", 0, 100, 0, "StubEffect6_amount");
        p6->setValue(details);
        map["VXDetailsGroup"]["StubEffect6_amount"] = p6;
        return std::make_shared<VXPreset>(std::move(name), std::move(map), amount);
    }
    // Returns the names received so far and empties the log. Checks that read a notification's
    // contents must therefore come before this call.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& n : received) out.push_back(n.name);
        received.clear();
        return out;
    }
    // Group 0 VXDenoiseGroup (effects 0, 1), 1 Structure (2..5), 2 VXDetailsGroup (6, 7), 3 Tone (8), 4 final.
    static VXParameter& p(const VXLayer& layer, std::size_t g, std::size_t e) { return amountOf(layer, g, e); }

    std::shared_ptr<VXLayer> a, b;
    std::vector<vx::Notification> received;
};

const std::string kLayer = VXActiveLayerDidChangeNotification;
const std::string kPreset = VXActivePresetDidChangeNotification;

TEST_F(LayerCoordinatorTest, ActivatingALayer) {
    C::activateLayer(a);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].objectForKey<VXLayer>(kVXCurrentLayerKey), a);
    // With no layer active before, the key is absent rather than present with a null value.
    EXPECT_EQ(received[0].objects.count(kVXPreviousLayerKey), 0u);
    EXPECT_EQ(received[0].object, nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{kLayer, kPreset}));
    EXPECT_EQ(C::activeLayer(), a);

    // Activating the layer that is already active posts nothing.
    C::activateLayer(a);
    EXPECT_TRUE(received.empty());

    auto pa = preset("A", 10, 0);
    C::sharedCoordinator()->setPreset(pa, a, false);
    settle();
    // Empties the history so that the canUndo check further down can only see steps made by the
    // activations.
    undo.removeAllActions();
    received.clear();
    C::activateLayer(b);
    EXPECT_EQ(received[0].objectForKey<VXLayer>(kVXCurrentLayerKey), b);
    EXPECT_EQ(received[0].objectForKey<VXLayer>(kVXPreviousLayerKey), a);
    EXPECT_EQ(names(), (std::vector<std::string>{kLayer, kPreset}));
    // The active preset follows the active layer: b has none, and going back to a brings pa back
    // without setting it again.
    EXPECT_EQ(C::activePreset(), nullptr);
    C::activateLayer(a);
    EXPECT_EQ(C::activePreset(), pa);
    received.clear();

    C::activateLayer(nullptr);
    EXPECT_EQ(received[0].objects.count(kVXCurrentLayerKey), 0u);
    EXPECT_EQ(received[0].objectForKey<VXLayer>(kVXPreviousLayerKey), a);
    EXPECT_EQ(C::activePreset(), nullptr);
    settle();
    EXPECT_FALSE(undo.canUndo()) << "activation records no preset change";

    C::setShouldPostNotifications(false);
    received.clear();
    C::activateLayer(b);
    // Switching notifications off silences only the posts: the layer and its preset still change.
    C::activatePreset(pa);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(C::activePreset(), pa);
}

TEST_F(LayerCoordinatorTest, SettingAPresetAppliesItAndUndoRestoresThePreviousOne) {
    C::activateLayer(a);
    received.clear();
    auto p1 = preset("one", 40, 20);
    auto p2 = preset("two", 60, 0);
    // Gives the structure group two departures from its defaults, switched off and a value of 5,
    // so that both the reset by the preset and the restoration by undo can be seen.
    a->groups()[1]->setEnabled(false);
    p(*a, 1, 0).setValue(5);  // the structure group is not in the presets
    settle();
    undo.removeAllActions();

    C::activatePreset(p1);
    EXPECT_EQ(C::activePreset(), p1);
    EXPECT_EQ(p(*a, 0, 0).value(), 40.f);
    EXPECT_EQ(p(*a, 2, 0).value(), 20.f);
    EXPECT_EQ(p(*a, 1, 0).value(), 0.f) << "a group the preset lacks is reset";
    EXPECT_TRUE(a->groups()[1]->enabled()) << "and switched on";
    EXPECT_EQ(names(), std::vector<std::string>{kPreset});
    settle();

    EXPECT_FALSE(C::sharedCoordinator()->setPreset(p1, a, true)) << "the same preset again";
    EXPECT_TRUE(received.empty());
    // If setting the same preset again had recorded an undo step, it would be closed here, and the
    // two undo calls below would no longer reach the state without a preset.
    settle();

    C::activatePreset(p2);
    EXPECT_EQ(p(*a, 0, 0).value(), 60.f);
    EXPECT_EQ(p(*a, 2, 0).value(), 0.f);
    settle();

    // The history now holds two steps, none to p1 and p1 to p2. The first undo takes the denoise
    // value from 60 back to 40 and the detail value from 0 back to 20.
    undo.undo();
    EXPECT_EQ(C::activePreset(), p1);
    EXPECT_EQ(p(*a, 0, 0).value(), 40.f);
    EXPECT_EQ(p(*a, 2, 0).value(), 20.f);
    // The second undo restores more than the preset covers: the structure value of 5 and the
    // group's switched-off state come back too, and the history is then empty.
    undo.undo();
    EXPECT_EQ(C::activePreset(), nullptr);
    EXPECT_EQ(p(*a, 0, 0).value(), 0.f);
    EXPECT_EQ(p(*a, 1, 0).value(), 5.f);
    EXPECT_FALSE(a->groups()[1]->enabled());
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(C::activePreset(), p1);
    EXPECT_EQ(p(*a, 0, 0).value(), 40.f);
}

TEST_F(LayerCoordinatorTest, RecordingWithoutApplyingAndApplyingNone) {
    C::activateLayer(a);
    // 7 is neither the default 0 nor the preset's 40, so both a reset and an applied preset would
    // show.
    p(*a, 0, 0).setValue(7);
    C::activatePresetShouldApplyParams(preset("one", 40, 20), false);
    EXPECT_TRUE(C::activePreset());
    EXPECT_EQ(p(*a, 0, 0).value(), 7.f);
    // Applying no preset leaves the values alone; it is not the same as applying a preset without
    // groups, which would reset them.
    C::applyPreset(nullptr, a);
    EXPECT_EQ(p(*a, 0, 0).value(), 7.f);
    settle();
    undo.undo();
    EXPECT_EQ(C::activePreset(), nullptr) << "the undo step carries the same flag";
    EXPECT_EQ(p(*a, 0, 0).value(), 7.f);

    // Without an active layer nothing is recorded.
    C::activateLayer(nullptr);
    C::activatePreset(preset("two", 1, 1));
    EXPECT_EQ(C::activePreset(), nullptr);
    // The undo above already took a's preset out of the table, so an empty table shows that the
    // call stored nothing, not even under a null layer.
    EXPECT_TRUE(C::sharedCoordinator()->layerPresets().empty());
}

TEST_F(LayerCoordinatorTest, ADeletedPresetDoesNotComeBackThroughUndo) {
    auto p1 = preset("one", 40, 20);
    auto p2 = preset("two", 60, 0);
    auto coordinator = C::sharedCoordinator();
    coordinator->setPreset(p1, a, false);
    settle();
    p1->setDeleted(true);
    // The preset is set and the call returns true, but no undo step is recorded, because undoing
    // it would bring the deleted p1 back. The history still holds only the step from none to p1,
    // so a single undo goes straight from p2 to no preset.
    EXPECT_TRUE(coordinator->setPreset(p2, a, false));
    settle();
    undo.undo();  // the first step: back to no preset, never to p1
    EXPECT_EQ(coordinator->presetForLayer(a), nullptr);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(LayerCoordinatorTest, PresetsAreKeptPerLayerForTheLayersLife) {
    auto coordinator = C::sharedCoordinator();
    auto pa = preset("A", 1, 1);
    coordinator->setPreset(pa, a, false);
    EXPECT_EQ(coordinator->presetForLayer(a), pa);
    EXPECT_EQ(coordinator->presetForLayer(b), nullptr);
    // Read before the layer goes, as there is nothing left to ask afterwards.
    const auto serial = a->serialNumber();
    a.reset();
    // Later layers never take a freed layer's key, wherever they are allocated.
    for (int i = 0; i < 20; ++i) {
        // Each fresh layer is released at the end of its turn, so the next may well get the same
        // address. A table keyed by address could then hand pa to a stranger; serial numbers are
        // not reused.
        auto fresh = VXLayer::corvaneLayer();
        EXPECT_NE(fresh->serialNumber(), serial);
        EXPECT_EQ(coordinator->presetForLayer(fresh), nullptr);
    }
}

TEST_F(LayerCoordinatorTest, ResettingAllPresetsUndoes) {
    auto coordinator = C::sharedCoordinator();
    auto pa = preset("A", 1, 1), pb = preset("B", 2, 2);
    C::activateLayer(a);
    coordinator->setPreset(pa, a, false);
    coordinator->setPreset(pb, b, false);
    settle();
    undo.removeAllActions();
    received.clear();

    // Clears the presets of both layers but posts once, since the notification concerns the active
    // layer's preset and b is not active.
    C::resetAllPresets();
    EXPECT_EQ(C::activePreset(), nullptr);
    EXPECT_EQ(coordinator->presetForLayer(b), nullptr);
    EXPECT_EQ(names(), std::vector<std::string>{kPreset});
    settle();
    // The reset is a single step: one undo brings both presets back, and one redo clears both
    // again.
    undo.undo();
    EXPECT_EQ(C::activePreset(), pa);
    EXPECT_EQ(coordinator->presetForLayer(b), pb);
    EXPECT_EQ(names(), std::vector<std::string>{kPreset});
    undo.redo();
    EXPECT_EQ(coordinator->presetForLayer(b), nullptr);

    // Without a preset on the active layer nothing is posted.
    received.clear();
    C::resetAllPresets();
    EXPECT_TRUE(received.empty());
}

TEST_F(LayerCoordinatorTest, ResettingTheActiveParametersClearsThePreset) {
    C::activateLayer(a);
    C::activatePreset(preset("one", 40, 20));
    // The tone group is not part of the preset, so this value shows that the reset covers the
    // whole layer and not just what the preset had set.
    p(*a, 3, 0).setValue(9);
    settle();
    C::resetActiveParameters();
    EXPECT_EQ(C::activePreset(), nullptr);
    EXPECT_EQ(p(*a, 0, 0).value(), 0.f);
    EXPECT_EQ(p(*a, 3, 0).value(), 0.f);
    settle();
    // Clearing the preset and resetting the values happen in one step, so a single undo returns
    // the preset, its 40 and the hand-set 9 together.
    undo.undo();
    EXPECT_TRUE(C::activePreset());
    EXPECT_EQ(p(*a, 0, 0).value(), 40.f);
    EXPECT_EQ(p(*a, 3, 0).value(), 9.f);
}

TEST_F(LayerCoordinatorTest, CopyAndPasteSettingsBetweenLayers) {
    // From a layer with a preset: the preset, its values and its amount as opacity.
    auto p1 = preset("one", 40, 20, 35);
    C::sharedCoordinator()->setPreset(p1, a, true);
    C::activateLayer(b);
    received.clear();
    // Setting a preset copies nothing: only the explicit copy below makes a paste possible.
    EXPECT_FALSE(C::canPasteParameters());
    C::copyLayerParametersFromLayer(a);
    EXPECT_TRUE(C::canPasteParameters());
    C::pasteLayerParameters();
    EXPECT_EQ(C::activePreset(), p1);
    EXPECT_EQ(p(*b, 0, 0).value(), 40.f);
    EXPECT_EQ(p(*b, 2, 0).value(), 20.f);
    // The preset's amount, 35 here, arrives as the opacity of the layer pasted into.
    EXPECT_FLOAT_EQ(b->opacity(), 35.f);
    // The log was emptied before the copy, so this covers copy and paste together: the copy is
    // silent and the paste posts the preset change twice.
    EXPECT_EQ(names(), (std::vector<std::string>{kPreset, kPreset}));
    settle();

    // From a layer without a preset: every value, matched by identifier.
    auto c = makeLayer(/*raw*/ true);
    auto plain = makeLayer();
    // One value for each outcome on the RAW layer: 11 in the denoise group finds no counterpart
    // there, 12 in the structure group does at another index, and 50 is the opacity in the final
    // group.
    p(*plain, 0, 1).setValue(11);
    p(*plain, 1, 3).setValue(12);
    p(*plain, 4, 0).setValue(50);
    C::copyLayerParametersFromLayer(plain);
    ASSERT_TRUE(C::sharedCoordinator()->copiedLayerParameters()->parameters);
    p(*plain, 0, 1).setValue(99);  // copies were taken
    // c is not the active layer: pasting into a given layer leaves the active one, b, as it was.
    C::pasteLayerParametersIntoLayer(c);
    // The RAW layer: white balance, RAW denoise, then structure at 2; it
    // has no counterpart of the plain denoise group.
    EXPECT_EQ(p(*c, 2, 3).value(), 12.f);
    EXPECT_EQ(p(*c, 1, 0).value(), 0.f);
    EXPECT_FLOAT_EQ(c->opacity(), 50.f);
    // Settings copied from a layer without a preset leave the target without one as well.
    EXPECT_EQ(C::sharedCoordinator()->presetForLayer(c), nullptr);
    settle();

    // Pasting the plain settings into b clears its preset and keeps the opacity.
    C::pasteLayerParametersIntoLayer(b);
    EXPECT_EQ(C::activePreset(), nullptr);
    EXPECT_EQ(p(*b, 0, 1).value(), 11.f);
    // The copied opacity of 50 takes the place of the 35 that came with p1's amount.
    EXPECT_FLOAT_EQ(b->opacity(), 50.f);
    settle();
    undo.undo();
    EXPECT_EQ(C::activePreset(), p1);
    // p1 sets only the first denoise amount, so the second one, 11 after the paste, goes back to
    // 0.
    EXPECT_EQ(p(*b, 0, 1).value(), 0.f);
}

TEST_F(LayerCoordinatorTest, WithoutAnActiveLayerCopyingTakesNothing) {
    C::copyLayerParameters();
    // The copy still leaves a record, one with an empty parameter map, so pasting settings counts
    // as possible. A mask copy leaves nothing, so for masks the answer is no.
    ASSERT_TRUE(C::canPasteParameters());
    EXPECT_TRUE(C::sharedCoordinator()->copiedLayerParameters()->parameters->empty());
    C::copyLayerMask();
    EXPECT_FALSE(C::canPasteMask());
    // With nothing copied the paste is a no-op and the layer stays without a mask.
    C::pasteLayerMaskIntoLayer(a);
    EXPECT_FALSE(a->currentMask());
    EXPECT_TRUE(C::preparePresetParameters().empty());
}

TEST_F(LayerCoordinatorTest, CopyAndPasteAMask) {
    a->configureWithSize({8, 6});
    b->configureWithSize({8, 6});
    auto c = makeLayer();
    c->configureWithSize({8, 6});
    auto mask = a->mask();
    ASSERT_TRUE(mask);
    C::copyLayerMaskFromLayer(a);
    ASSERT_TRUE(C::canPasteMask());
    // The same copied mask is pasted twice. Each layer has to receive its own object, or painting
    // on one layer would change the other.
    C::pasteLayerMaskIntoLayer(b);
    C::pasteLayerMaskIntoLayer(c);
    ASSERT_TRUE(b->currentMask());
    ASSERT_TRUE(c->currentMask());
    EXPECT_NE(b->currentMask(), mask);
    EXPECT_NE(b->currentMask(), c->currentMask()) << "one copy per paste";
    EXPECT_EQ(b->currentMask()->size(), mask->size());
    settle();
    undo.undo();
    // Taking the paste back does not leave the layer without a mask.
    EXPECT_NE(c->currentMask(), nullptr);

    C::copyLayerParametersFromLayer(a);
    // Both kinds of copy are present when reset runs, which shows that it drops the mask and keeps
    // the settings.
    C::reset();
    EXPECT_FALSE(C::canPasteMask());
    EXPECT_TRUE(C::canPasteParameters()) << "settings survive into the next document";
}

TEST_F(LayerCoordinatorTest, PreparePresetParametersTakesModifiedParametersOfEnabledGroups) {
    C::activateLayer(a);
    EXPECT_TRUE(C::preparePresetParameters().empty());
    // Three values are modified but only this one qualifies: the next sits in a group that gets
    // switched off, and the last is the opacity. The unmodified first amount of the same denoise
    // group stays out too, hence a size of 1.
    p(*a, 0, 1).setValue(30);
    p(*a, 2, 0).setValue(40);
    p(*a, 4, 0).setValue(50);  // the opacity never belongs to a preset
    a->groups()[2]->setEnabled(false, false);
    auto prepared = C::preparePresetParameters();
    ASSERT_EQ(prepared.size(), 1u);
    ASSERT_EQ(prepared.count("VXDenoiseGroup"), 1u);
    ASSERT_EQ(prepared["VXDenoiseGroup"].size(), 1u);
    EXPECT_EQ(prepared["VXDenoiseGroup"]["StubEffect1_amount"]->value(), 30.f);
}

TEST(VXPreset, HashIsTheNameHashCombinedWithTheParameterHashes) {
    stub_catalogue::registerStubCatalogue();
    auto p0 = VXParameter::parameterWithName("Amount", 0, 100, 0, "StubEffect0_amount");
    p0->setValue(12);
    auto p1 = VXParameter::parameterWithName("Amount", 0, 100, 0, "StubEffect1_amount");
    VXPresetParameterMap map;
    map["VXDenoiseGroup"]["StubEffect0_amount"] = p0;
    map["VXDenoiseGroup"]["StubEffect1_amount"] = p1;
    VXPreset preset("Soft", map, 80);
    // The hashes are combined with exclusive or, so the order of the parameters makes no
    // difference. Neither the group name nor the amount of 80 enters the result.
    EXPECT_EQ(preset.hash(), vx::stableHash("Soft") ^ p0->hash() ^ p1->hash());
    EXPECT_EQ(VXPreset().hash(), vx::stableHash(""));
    // Built without the amount of 80 that the first preset was given, and still equal to it.
    VXPreset same("Soft", map);
    EXPECT_TRUE(preset.isEqual(same));
    // The change is made on a copy because the map holds shared pointers: p0 itself has to stay at
    // 12 for the presets already built from it.
    auto changed = p0->copyWithZone();
    changed->setValue(13);
    map["VXDenoiseGroup"]["StubEffect0_amount"] = changed;
    VXPreset other("Soft", map);
    EXPECT_FALSE(preset.isEqual(other)) << "the stored values count";
    EXPECT_EQ(preset.amount(), 80);
    EXPECT_FALSE(preset.deleted());
}

}  // namespace
