/*
 * Exercises effect groups, their effects and their parameters: construction, switching, reset,
 * presets, archiving, copying, hashing and the base image pass. A value change climbs from
 * parameter to effect to group and ends at a recording layer, whose lists the tests read back,
 * while the enabled state travels down from the group to the parameters. Archive tests encode real
 * objects or hand-written RawObject bodies, decode the bytes, and compare the result with the
 * ranges and defaults the classes build for themselves. Undo tests close a turn with endTurn
 * before undoing, because changes made within one turn are undone together.
 */
#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXPreprocessor.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace objmodel_test;

// Writes whatever the test asks under any class name: archives as other
// versions of the program (or other programs) may have written them.
class RawObject : public vx::Coding {
public:
    // The body is stored here and runs at encoding time, so whatever it captures by reference must
    // still be alive when the object is archived.
    RawObject(std::string name, std::function<void(vx::KeyedArchiver&)> body)
        : name_(std::move(name)), body_(std::move(body)) {}
    // This name goes into the archive as the object's class, so decoding builds the real class
    // registered under it, or fails when there is none.
    std::string className() const override { return name_; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override { body_(coder); }

private:
    std::string name_;
    std::function<void(vx::KeyedArchiver&)> body_;
};

// A null identifier leaves the key out altogether, while an empty one is written and still matches
// a separator. The lambda copies the pointer and not the text, so pass literals or text that
// outlives the encoding. The fixed name "Stored" lets a test tell a stored name from a built one.
std::shared_ptr<RawObject> storedParameter(const char* identifier, float min, float max, float value, float def) {
    return std::make_shared<RawObject>("VXParameter", [=](vx::KeyedArchiver& c) {
        if (identifier) c.encodeString(identifier, "_identifier");
        c.encodeString("Stored", "_name");
        c.encodeFloat(min, "_minValue");
        c.encodeFloat(max, "_maxValue");
        c.encodeFloat(value, "_value");
        c.encodeFloat(def, "_defaultValue");
    });
}

// A failed encoding is recorded as a test failure and yields empty bytes instead of stopping the
// test, so the caller goes on and its decode has to cope with them.
vx::Bytes archive(const vx::Coding& root) {
    auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(&root);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : vx::Bytes();
}

// Gives null after recording the failure, because a helper that returns a value cannot use ASSERT.
// Callers must therefore assert the pointer before they use it.
template <class T>
std::shared_ptr<T> decode(const vx::Bytes& bytes) {
    auto decoded = vx::KeyedUnarchiver::unarchiveObjectOfClass<T>(bytes);
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().localizedDescription());
    return decoded ? *decoded : nullptr;
}

// An index past the end throws from at(), whereas an effect of another class gives null, so use it
// on groups known to hold a PlainEffect at that place.
std::shared_ptr<PlainEffect> plainOf(const VXGroup& g, std::size_t i = 0) {
    return std::dynamic_pointer_cast<PlainEffect>(g.effects().at(i));
}

class EffectGroupTest : public WithUndo {};

TEST_F(EffectGroupTest, ListsAreBuiltOnceWithParentsAndStates) {
    auto group = std::make_shared<TestGroup>();
    const auto& effects = group->effects();
    ASSERT_EQ(effects.size(), 2u);
    // Compares addresses, not contents: a second call must hand back the same list, since a
    // rebuilt one would drop the values set on the first one's parameters.
    EXPECT_EQ(&group->effects(), &effects);
    // The parent is held as a VXChildDelegate, so the group pointer is cast to that base before
    // the two are compared.
    for (const auto& e : effects) EXPECT_EQ(e->parent().get(), static_cast<VXChildDelegate*>(group.get()));
    // The group's list joins its effects' lists in order: three parameters of the PlainEffect at 0
    // to 2, then two of the GatedEffect at 3 and 4. The entries are the same objects, not copies.
    ASSERT_EQ(group->parameters().size(), 5u);
    EXPECT_EQ(group->parameters()[0], effects[0]->parameters()[0]);
    EXPECT_EQ(group->parameters()[3], effects[1]->parameters()[0]);
    EXPECT_EQ(group->identifier(), "TestGroup");
    EXPECT_EQ(group->name(), "Test Group");
    EXPECT_TRUE(group->enabled());
    EXPECT_TRUE(group->expanded());

    // Active parameters take the group's state; "Softness" waits for "Strength".
    auto gated = effects[1];
    EXPECT_TRUE(gated->parameterWithIdentifier("GatedEffect_strength")->enabled());
    EXPECT_FALSE(gated->parameterWithIdentifier("GatedEffect_softness")->enabled());
    // Strength starts at 0, which keeps softness disabled. Moving it to 10 must enable softness at
    // once, without the group being switched again.
    gated->parameterWithIdentifier("GatedEffect_strength")->setValue(10);
    EXPECT_TRUE(gated->parameterWithIdentifier("GatedEffect_softness")->enabled());

    EXPECT_EQ(gated->parameterWithIdentifier("NoSuch_id"), nullptr);
    EXPECT_FALSE(group->hasTabs());
    EXPECT_TRUE(std::make_shared<OtherGroup>()->hasTabs());

    // An effect with nothing to set.
    VXEffect bare;
    EXPECT_TRUE(bare.parameters().empty());
    EXPECT_FALSE(bare.hasChangedValues());
}

TEST_F(EffectGroupTest, ConstructionByClassName) {
    auto g = VXEngineClasses::groupWithClassName("TestGroup");
    ASSERT_TRUE(g);
    EXPECT_TRUE(std::dynamic_pointer_cast<TestGroup>(g));
    // Each call builds a new group; handing out a shared one would let two owners change the same
    // parameters.
    EXPECT_NE(VXEngineClasses::groupWithClassName("TestGroup"), g);
    EXPECT_EQ(VXEngineClasses::groupWithClassName("NoSuchGroup"), nullptr);
    // A known name of the wrong kind gives null just as an unknown one does, so a group can't be
    // asked for by an effect's name, nor an effect by a group's.
    EXPECT_EQ(VXEngineClasses::groupWithClassName("PlainEffect"), nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<GatedEffect>(VXEngineClasses::effectWithClassName("GatedEffect")));
    EXPECT_EQ(VXEngineClasses::effectWithClassName("TestGroup"), nullptr);
    EXPECT_EQ(VXEngineClasses::effectWithClassName(""), nullptr);
}

TEST_F(EffectGroupTest, NeedsProcessingTable) {
    struct Row {
        bool enabled, modified, refusesBypass, expected;
    };
    // The expected result is (enabled and modified) or refusesBypass. The fifth row shows the less
    // obvious half: the group is off and unmodified, yet one effect that refuses the bypass is
    // enough to need processing.
    const Row rows[] = {
        {true, false, false, false}, {false, false, false, false},  // defaults only: skip, whatever the switch
        {false, true, false, false}, {true, true, false, true},     // a change counts only when enabled
        {false, false, true, true},  {true, false, true, true},     // an effect that always runs
    };
    const CamData neutral = VXNeutralCamData();
    for (const Row& r : rows) {
        auto group = std::make_shared<OtherGroup>();
        group->setEnabled(r.enabled, false);
        // The modified value sits in effect 1 and the refusal in effect 0, so neither condition
        // can be met by looking at a single effect.
        if (r.modified) plainOf(*group, 1)->parameters()[0]->setValue(5);
        plainOf(*group, 0)->bypass = !r.refusesBypass;
        EXPECT_EQ(group->needsProcessingForData(neutral), r.expected)
            << "enabled " << r.enabled << " modified " << r.modified << " refuses " << r.refusesBypass;
        // Both questions reach every effect, also after the answer is known.
        EXPECT_EQ(plainOf(*group, 1)->bypassQuestions, 1);
    }
}

TEST_F(EffectGroupTest, EachValueChangeReachesTheLayerOnceWithItsIndex) {
    auto layer = std::make_shared<RecordingLayer>();
    auto group = std::make_shared<TestGroup>();
    group->setParent(layer);
    auto plain = group->effects()[0];
    auto gated = group->effects()[1];

    gated->parameterWithIdentifier("GatedEffect_strength")->setValue(10);
    plain->parameterWithIdentifier("PlainEffect_radius")->setUndoableValue(0.5f);
    // The numbers are positions in the group's effect list, in order of arrival: the GatedEffect
    // at 1 was changed first, then the PlainEffect at 0.
    EXPECT_EQ(layer->changedIndexes, (std::vector<std::int64_t>{1, 0}));

    // A change the effect declares irrelevant stops at the effect.
    gated->parameterWithIdentifier("GatedEffect_strength")->setValue(0);
    gated->parameterWithIdentifier("GatedEffect_softness")->setValue(70);
    // Two values were written since the last check but just one entry was added, so one of the two
    // changes was held back by the effect.
    EXPECT_EQ(layer->changedIndexes, (std::vector<std::int64_t>{1, 0, 1}));

    // Undo goes through the same road.
    endTurn();
    // The single undo adds exactly one report, from effect 0. That is the radius set through
    // setUndoableValue; the plain setValue calls on the GatedEffect left nothing to take back.
    undo.undo();
    EXPECT_EQ(layer->changedIndexes.back(), 0);
    EXPECT_EQ(layer->changedIndexes.size(), 4u);

    // A gesture is reported as such, not as a change.
    plain->parameters()[0]->setModifying(true);
    ASSERT_EQ(layer->modifyingEffects.size(), 1u);
    EXPECT_EQ(layer->modifyingEffects[0], plain.get());
    EXPECT_TRUE(plain->isModifying());
    plain->parameters()[0]->setModifying(false);
    EXPECT_FALSE(plain->isModifying());
    // Still the four reports from before the gesture: neither its start nor its end may count as a
    // value change, or a mere touch would look like an edit to the layer.
    EXPECT_EQ(layer->changedIndexes.size(), 4u);
    EXPECT_EQ(layer->childChanges, 0);

    // Without a parent the change ends at the effect.
    auto loose = std::make_shared<TestGroup>();
    loose->effects()[0]->parameters()[0]->setValue(3);
    EXPECT_EQ(layer->changedIndexes.size(), 4u);
}

TEST_F(EffectGroupTest, SwitchingAGroupPropagatesEnabledAndIsUndoable) {
    auto layer = std::make_shared<RecordingLayer>();
    auto group = std::make_shared<TestGroup>();
    group->setParent(layer);
    int announced = 0;
    auto token = group->observe(VXGroup::kEnabledKey, [&](std::string_view) { ++announced; });

    // Reads the switches of the group's five parameters afresh at each call, in list order, so the
    // same lambda serves before and after a switch, an undo and a redo.
    auto enabledStates = [&] {
        std::vector<bool> states;
        for (const auto& p : group->parameters()) states.push_back(p->enabled());
        return states;
    };
    const std::vector<bool> active{true, true, true, true, false};  // gated softness waits for strength
    EXPECT_EQ(enabledStates(), active);

    group->setEnabled(false);
    // Switching off overrides the gating between parameters: all five go off, while switching back
    // on has to work out the gated state again and leave softness off.
    EXPECT_EQ(enabledStates(), std::vector<bool>(5, false));
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(layer->toggles.size(), 1u);
    EXPECT_EQ(layer->toggles[0].group, group.get());
    EXPECT_FALSE(layer->toggles[0].enabled);
    group->setEnabled(false);  // unchanged: nothing
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(layer->toggles.size(), 1u);
    // Closes the turn so that the switch becomes a finished step which undo can take back.
    endTurn();

    undo.undo();
    EXPECT_TRUE(group->enabled());
    EXPECT_EQ(enabledStates(), active);
    undo.redo();
    EXPECT_FALSE(group->enabled());
    // One notice for switching off, one for the undo and one for the redo make three. The repeated
    // setEnabled(false) added none, and undo and redo announce like a direct call.
    EXPECT_EQ(announced, 3);

    // Private copies switch without leaving an undo step.
    undo.removeAllActions();
    group->setEnabled(true, false);
    endTurn();
    EXPECT_TRUE(group->enabled());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EffectGroupTest, ResetAndPresetApplication) {
    auto group = std::make_shared<TestGroup>();
    // With every value still at its default there is nothing to reset, and the result says so. It
    // turns true below, once amount and radius have been moved.
    EXPECT_FALSE(group->resetParametersToDefault());
    auto amount = group->effects()[0]->parameterWithIdentifier("PlainEffect_amount");
    auto radius = group->effects()[0]->parameterWithIdentifier("PlainEffect_radius");
    amount->setValue(20);
    radius->setValue(0.5f);
    // Puts the two edits in a turn of their own, so that the undo further down reverses the reset
    // and nothing before it.
    endTurn();
    EXPECT_TRUE(group->resetParametersToDefault());
    EXPECT_EQ(amount->value(), 0);
    EXPECT_EQ(radius->value(), 0);
    endTurn();
    // One undo brings back both 20 and 0.5, so a reset of several parameters is a single step.
    undo.undo();
    EXPECT_EQ(amount->value(), 20);
    EXPECT_EQ(radius->value(), 0.5f);

    EXPECT_EQ(group->presetParameterWithParameter(amount), amount);
    auto stored = amount->copyWithZone();
    stored->setValue(33);
    // The last argument chooses whether the change can be undone. Here it is false.
    group->applyPresetParameter(stored, amount, false);
    EXPECT_EQ(amount->value(), 33);
    endTurn();
    stored->setValue(44);
    // Applied with undo this time: after 44 replaces 33, one undo must return to 33, the value set
    // by the earlier call, and not to 20.
    group->applyPresetParameter(stored, amount, true);
    endTurn();
    undo.undo();
    EXPECT_EQ(amount->value(), 33);
    // A preset file's number that is not finite is not applied.
    stored->setValue(std::numeric_limits<float>::infinity());
    // Staying at 33 shows that infinity is skipped and not clamped, since clamping to amount's
    // upper limit would have given 100.
    group->applyPresetParameter(stored, amount, false);
    EXPECT_EQ(amount->value(), 33);
}

TEST_F(EffectGroupTest, EffectArchiveMergesByIdentifier) {
    // Radius comes first in this archive but third in the built effect, so a merge by position
    // would put its numbers into amount.
    auto raw = std::make_shared<RawObject>("PlainEffect", [](vx::KeyedArchiver& c) {
        std::vector<std::shared_ptr<RawObject>> stored{
            storedParameter("PlainEffect_radius", -2, 2, 0.5f, 0.25f),
            storedParameter("PlainEffect_retired", 0, 9, 9, 9),  // no longer exists: dropped
            storedParameter("", 0, 0, 0, 0),
            storedParameter("", 1, 3, 3, 2),  // the last separator's numbers win, within 0..0
            storedParameter(nullptr, 7, 7, 7, 7),  // no identifier: matches nothing
        };
        c.encodeArrayOfObjects(stored, "_parameters");
    });
    auto effect = decode<PlainEffect>(archive(*raw));
    ASSERT_TRUE(effect);
    const auto& p = effect->parameters();
    // Five were stored and three come out: the built list decides which parameters exist and in
    // what order, and the archive supplies numbers for them.
    ASSERT_EQ(p.size(), 3u);
    // Missing from the archive: keeps its default.
    EXPECT_EQ(p[0]->identifier(), "PlainEffect_amount");
    EXPECT_EQ(p[0]->value(), 0);
    EXPECT_EQ(p[0]->maxValue(), 100);
    EXPECT_FALSE(p[0]->isModified());
    EXPECT_EQ(p[0]->name(), "Amount");
    // A stored range wider than the built one (-1..1) does not widen it;
    // value and default inside it are taken.
    EXPECT_EQ(p[2]->value(), 0.5f);
    EXPECT_EQ(p[2]->minValue(), -1);
    EXPECT_EQ(p[2]->maxValue(), 1);
    EXPECT_EQ(p[2]->defaultValue(), 0.25f);
    EXPECT_TRUE(dynamic_cast<VXSepparatorParameter*>(p[1].get()));
    // The stored name was "Stored", so the built name has survived the merge.
    EXPECT_EQ(p[1]->name(), "Details");
    // The last separator entry carried 1, 3, 3 and 2; brought into the built range of 0 to 0, all
    // four numbers become 0.
    EXPECT_EQ(p[1]->value(), 0);
    EXPECT_EQ(p[1]->minValue(), 0);
    EXPECT_EQ(p[1]->maxValue(), 0);
    EXPECT_EQ(p[1]->defaultValue(), 0);
    EXPECT_EQ(effect->parent(), nullptr);
    // Parameters are switched on by their group, so an effect decoded on its own leaves all of
    // them off until it is given one.
    for (const auto& q : p) EXPECT_FALSE(q->enabled()) << "no group yet";

    // Numbers that are not finite never replace ours.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto odd = std::make_shared<RawObject>("GatedEffect", [=](vx::KeyedArchiver& c) {
        // Each number is judged by itself. Strength keeps its built 0 to 100 range and its value 0
        // but takes the finite default 12; softness takes the value 80 and keeps its default 50,
        // because the stored one is not a number.
        std::vector<std::shared_ptr<RawObject>> stored{storedParameter("GatedEffect_strength", -inf, inf, nan, 12),
                                                      storedParameter("GatedEffect_softness", 0, 100, 80, nan)};
        c.encodeArrayOfObjects(stored, "_parameters");
    });
    auto gated = decode<GatedEffect>(archive(*odd));
    ASSERT_TRUE(gated);
    auto strength = gated->parameterWithIdentifier("GatedEffect_strength");
    EXPECT_EQ(strength->value(), 0);
    EXPECT_EQ(strength->minValue(), 0);
    EXPECT_EQ(strength->maxValue(), 100);
    EXPECT_EQ(strength->defaultValue(), 12);
    auto softness = gated->parameterWithIdentifier("GatedEffect_softness");
    EXPECT_EQ(softness->value(), 80);
    EXPECT_EQ(softness->defaultValue(), 50);
}

TEST_F(EffectGroupTest, StoredNumbersStayInsideTheBuiltRange) {
    // Radius is built as -1..1 with default 0.
    struct Case {
        const char* what;
        float min, max, value, def;
        float wantMin, wantMax, wantValue, wantDefault;
    };
    // Both stored ends are first brought into -1..1, and the value and default then into the
    // resulting range. So -0.9 lies inside the built range but ends at the narrowed limit -0.5,
    // and 5..9 collapses to 1..1, taking 6 and 7 down to 1. An inverted pair is dropped, which
    // leaves -1..1 in force and 0.5 untouched.
    const Case cases[] = {
        {"a narrower range is taken", -0.5f, 0.5f, 0.25f, 0.f, -0.5f, 0.5f, 0.25f, 0.f},
        {"a value beyond the range", -1, 1, 7e6f, 0.f, -1, 1, 1, 0.f},
        {"a value beyond a narrowed range", -0.5f, 0.5f, -0.9f, 0.f, -0.5f, 0.5f, -0.5f, 0.f},
        {"a default beyond the range", -1, 1, 0.f, -40, -1, 1, 0.f, -1},
        {"an inverted range", 0.8f, -0.8f, 0.5f, 0.f, -1, 1, 0.5f, 0.f},
        {"a range wholly outside", 5, 9, 6, 7, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // Capturing the row by reference is fine here because the body runs inside archive, during
        // the same pass of the loop.
        auto raw = std::make_shared<RawObject>("PlainEffect", [&](vx::KeyedArchiver& a) {
            std::vector<std::shared_ptr<RawObject>> stored{
                storedParameter("PlainEffect_radius", c.min, c.max, c.value, c.def)};
            a.encodeArrayOfObjects(stored, "_parameters");
        });
        auto effect = decode<PlainEffect>(archive(*raw));
        ASSERT_TRUE(effect) << c.what;
        auto radius = effect->parameterWithIdentifier("PlainEffect_radius");
        EXPECT_EQ(radius->minValue(), c.wantMin) << c.what;
        EXPECT_EQ(radius->maxValue(), c.wantMax) << c.what;
        EXPECT_EQ(radius->value(), c.wantValue) << c.what;
        EXPECT_EQ(radius->defaultValue(), c.wantDefault) << c.what;
    }

    // A preset's value is brought into the parameter's range as well.
    auto group = std::make_shared<TestGroup>();
    auto amount = group->effects()[0]->parameterWithIdentifier("PlainEffect_amount");
    auto stored = amount->copyWithZone();
    // Amount runs from 0 to 100, so 250 becomes 100 and -3 becomes 0, while 42 passes unchanged.
    // The three results differ, so none can be left over from the pass before.
    for (const auto& [given, applied] : {std::pair{250.f, 100.f}, std::pair{-3.f, 0.f}, std::pair{42.f, 42.f}}) {
        stored->setValue(given);
        group->applyPresetParameter(stored, amount, false);
        EXPECT_EQ(amount->value(), applied) << given;
    }
}

TEST_F(EffectGroupTest, GroupArchiveKeepsWhatWasStored) {
    auto group = std::make_shared<TestGroup>();
    group->effects()[0]->parameters()[0]->setValue(25);
    group->setEnabled(false, false);
    // Asks for the base class on purpose: the class name in the archive, not the requested type,
    // must decide that a TestGroup is built.
    auto back = decode<VXGroup>(archive(*group));
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::dynamic_pointer_cast<TestGroup>(back));
    EXPECT_FALSE(back->enabled());
    ASSERT_EQ(back->effects().size(), 2u);
    // Decoding has to set the parents anew to the decoded group, or later parameter changes would
    // not reach it.
    for (const auto& e : back->effects()) EXPECT_EQ(e->parent().get(), static_cast<VXChildDelegate*>(back.get()));
    EXPECT_EQ(back->effects()[0]->parameters()[0]->value(), 25);
    EXPECT_EQ(back->hash(), group->hash());

    // The stored effects are the group's effects, whatever defaultEffects says;
    // without "_enabled" the group is off.
    auto onlyOne = std::make_shared<RawObject>("TestGroup", [](vx::KeyedArchiver& c) {
        std::vector<std::shared_ptr<VXEffect>> effects{std::make_shared<GatedEffect>()};
        c.encodeArrayOfObjects(effects, "_effects");
    });
    auto partial = decode<TestGroup>(archive(*onlyOne));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->enabled());
    ASSERT_EQ(partial->effects().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<GatedEffect>(partial->effects()[0]));
    // Two parameters and not five: the flat list follows the single stored GatedEffect instead of
    // the effects a new TestGroup would build.
    EXPECT_EQ(partial->parameters().size(), 2u);
}

TEST_F(EffectGroupTest, UnknownClassNamesFailTheDecode) {
    struct Case {
        const char* what;
        std::shared_ptr<RawObject> root;
    };
    // The inner object is captured by shared pointer, so it lives until the outer body encodes it.
    // With effectWith this nests a bad parameter two levels deep, where its failure must still
    // reach the root.
    auto groupWith = [](std::shared_ptr<RawObject> effect) {
        return std::make_shared<RawObject>("TestGroup", [effect](vx::KeyedArchiver& c) {
            c.encodeBool(true, "_enabled");
            std::vector<std::shared_ptr<RawObject>> effects{effect};
            c.encodeArrayOfObjects(effects, "_effects");
        });
    };
    auto effectWith = [](std::shared_ptr<RawObject> parameter) {
        return std::make_shared<RawObject>("PlainEffect", [parameter](vx::KeyedArchiver& c) {
            std::vector<std::shared_ptr<RawObject>> stored{parameter};
            c.encodeArrayOfObjects(stored, "_parameters");
        });
    };
    auto nothing = [](vx::KeyedArchiver&) {};
    const Case cases[] = {
        {"unknown group", std::make_shared<RawObject>("NoSuchGroup", nothing)},
        {"unknown effect", groupWith(std::make_shared<RawObject>("NoSuchEffect", nothing))},
        {"parameter where an effect belongs", groupWith(storedParameter("x", 0, 1, 0, 0))},
        {"unknown parameter class", groupWith(effectWith(std::make_shared<RawObject>("NoSuchParameter", nothing)))},
    };
    for (const Case& c : cases) {
        // No class is requested for the root, so a refusal comes from the names and types inside
        // the archive and not from a mismatch at the top.
        auto decoded = vx::KeyedUnarchiver::unarchiveObjectWithData(archive(*c.root));
        EXPECT_FALSE(decoded) << c.what;
    }
}

TEST_F(EffectGroupTest, DamagedGroupArchivesNeverCrash) {
    auto group = std::make_shared<TestGroup>();
    group->effects()[1]->parameters()[1]->setValue(12);
    const vx::Bytes good = archive(*group);
    ASSERT_FALSE(good.empty());
    int decoded = 0;
    // Tries every third byte, which keeps the run short while still reaching all parts of the
    // archive.
    for (std::size_t i = 0; i < good.size(); i += 3) {
        vx::Bytes flipped = good;
        flipped[i] ^= 0x5a;
        // Damage may go unnoticed by the decoder, for instance when it hits a stored number. Such
        // a group must still survive being queried, hashed and copied, so those calls are made
        // just to run them and their results are dropped.
        if (auto g = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXGroup>(flipped)) {
            ++decoded;
            (*g)->needsProcessingForData(VXNeutralCamData());
            (void)(*g)->hash();
            (void)(*g)->copyWithZone();
        }
        // Keeps the first i bytes, from none at all up to nearly the whole archive; whatever the
        // length, a truncated archive has to be refused.
        vx::Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(i));
        EXPECT_FALSE(vx::KeyedUnarchiver::unarchiveObjectOfClass<VXGroup>(cut)) << i;
    }
    EXPECT_GT(decoded, 0) << "some flips only touch numbers";
}

TEST_F(EffectGroupTest, CopiesAreIndependentAndUnparented) {
    auto layer = std::make_shared<RecordingLayer>();
    auto group = std::make_shared<TestGroup>();
    // The parent, the collapsed state, the running gesture and the cached image are set so that
    // their absence from the copy can be seen. The value 25 is what must carry over.
    group->setParent(layer);
    group->effects()[0]->parameters()[0]->setValue(25);
    group->setExpanded(false);
    group->effects()[0]->parameters()[0]->setModifying(true);
    group->effects()[0]->setCachedImage(std::make_shared<VXImage>(2, 2));

    auto copy = group->copyWithZone();
    EXPECT_TRUE(std::dynamic_pointer_cast<TestGroup>(copy));
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_TRUE(copy->enabled());
    EXPECT_TRUE(copy->expanded());
    ASSERT_EQ(copy->effects().size(), 2u);
    auto copiedEffect = copy->effects()[0];
    EXPECT_EQ(copiedEffect->parent().get(), static_cast<VXChildDelegate*>(copy.get()));
    EXPECT_NE(copiedEffect, group->effects()[0]);
    EXPECT_EQ(copiedEffect->cachedImage(), nullptr);
    EXPECT_FALSE(copiedEffect->isModifying());
    EXPECT_NE(copiedEffect->parameters()[0], group->effects()[0]->parameters()[0]);
    EXPECT_EQ(copiedEffect->parameters()[0]->value(), 25);
    // The hashes agree although the original is collapsed, in mid-gesture and holds a cached
    // image, so none of these may enter the hash.
    EXPECT_EQ(copy->hash(), group->hash());
    // Fixes the hash for one changed value: the same group as in GroupHashIsStable, with 25 in
    // place of 0 in its first parameter.
    EXPECT_EQ(copy->hash(), 0x9d6e3938186b7793ull);

    // The copy's effects observe their own parameters; nothing reaches the layer.
    const auto reports = layer->changedIndexes.size();
    copiedEffect->parameters()[0]->setValue(60);
    EXPECT_EQ(group->effects()[0]->parameters()[0]->value(), 25);
    EXPECT_EQ(layer->changedIndexes.size(), reports);
    // Switching the copy off must reach its own parameters and leave the original's on, which
    // would fail if the two shared parameter objects.
    copy->setEnabled(false, false);
    EXPECT_FALSE(copiedEffect->parameters()[0]->enabled());
    EXPECT_TRUE(group->effects()[0]->parameters()[0]->enabled());
}

TEST_F(EffectGroupTest, GroupHashIsStable) {
    // FNV-1a of "Test Group" xor the hashes of its five parameters at their defaults.
    EXPECT_EQ(std::make_shared<TestGroup>()->hash(), 0x9d6e39380972c113ull);
}

TEST_F(EffectGroupTest, BaseProcessingCopiesOnlyWhatFits) {
    auto input = std::make_shared<VXImage>(3, 2);
    // Four floats a pixel make 24 samples, numbered 0 to 23, so a shifted or partial copy shows up
    // in the comparison of 3 * 2 * 16 = 96 bytes.
    for (int i = 0; i < 3 * 2 * 4; ++i) input->data()[i] = float(i);
    auto output = std::make_shared<VXImage>(3, 2);
    VXPreprocessor preprocessor;
    VXEffect bare;
    bare.processImage(input, output, nullptr, preprocessor);
    EXPECT_EQ(std::memcmp(input->data(), output->data(), 3 * 2 * 16), 0);
    bare.processImage(input, input, nullptr, preprocessor);  // in place: nothing to do
    EXPECT_EQ(input->data()[5], 5.0f);
    auto small = std::make_shared<VXImage>(1, 1);
    // The input holds 96 bytes and this output has room for 16, so the sizes must be compared
    // before anything is copied.
    bare.processImage(input, small, nullptr, preprocessor);  // would overrun: refused
    EXPECT_EQ(small->data()[0], 0.0f);
    EXPECT_EQ(bare.alternateEffect(), VXAlternateView::None);
    EXPECT_EQ(bare.estimatedWorkImage(input, preprocessor), 0);
    EXPECT_TRUE(bare.bypassOnDefaultParametersForCamData(VXNeutralCamData()));
}

}  // namespace
