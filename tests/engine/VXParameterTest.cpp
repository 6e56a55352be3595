/*
 * Pins down the behaviour of the effect parameters: setting, undoing, resetting, comparing,
 * hashing, copying and archiving. A test builds a parameter through a class factory, attaches a
 * Counter where notifications matter, changes the value and checks both the value and the number
 * of announcements. Undo tests call endTurn() before they question the undo manager, so that the
 * changes of one turn form one step. The subclasses are then tested for what they add to a plain
 * parameter and for how much of it survives a copy or an archive.
 */
#include "engine/VXAmountParameter.h"
#include "engine/VXColorParameter.h"
#include "engine/VXCustomCellParameter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXParameter.h"
#include "engine/VXPicWithTitleSeparatorParameter.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using objmodel_test::WithUndo;

// Counts the announcements for the two observed keys separately. The callbacks capture this, so a
// Counter has to stay where it was built while its tokens are alive; copying or moving one would
// leave them writing to the old object.
struct Counter {
    int value = 0;
    int modifying = 0;
    vx::ObservationToken a, b;
    explicit Counter(VXParameter& p)
        : a(p.observe("value", [this](std::string_view) { ++value; })),
          b(p.observe("modifying", [this](std::string_view) { ++modifying; })) {}
};

// Archives an object and decodes it again as the same class. A failure in either half is recorded
// with its error text and gives null, so callers assert the result before using it.
template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object) {
    auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(object.get());
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().localizedDescription());
    if (!bytes) return nullptr;
    auto decoded = vx::KeyedUnarchiver::unarchiveObjectOfClass<T>(*bytes);
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().localizedDescription());
    return decoded ? *decoded : nullptr;
}

class ParameterTest : public WithUndo {};

TEST_F(ParameterTest, NewParameterStartsAtItsDefaultWithTheStandardTrack) {
    auto p = VXParameter::parameterWithName("Amount", -5, 5, 2, "Effect_amount");
    EXPECT_EQ(p->name(), "Amount");
    EXPECT_EQ(p->identifier(), "Effect_amount");
    EXPECT_EQ(p->value(), 2);
    EXPECT_EQ(p->defaultValue(), 2);
    EXPECT_FALSE(p->isModified());
    EXPECT_FALSE(p->enabled());
    EXPECT_FALSE(p->modifying());
    ASSERT_EQ(p->gradientColors().size(), 2u);
    EXPECT_EQ(p->gradientColors()[0], VXColor::colorWithCalibratedWhite(0.10588235294117647, 1));
    EXPECT_EQ(p->gradientColors()[1], VXColor::colorWithCalibratedWhite(0.29411764705882354, 1));

    // A track handed to the factory replaces the two standard greys and is kept as given.
    std::vector<VXColor> track{{1, 0, 0, 1}, {0, 0, 1, 1}};
    EXPECT_EQ(VXParameter::parameterWithName("A", 0, 1, 0, "x", track)->gradientColors(), track);
    // Plain construction (decoding, copying) has no track.
    EXPECT_TRUE(VXParameter().gradientColors().empty());
    // Ranges are never enforced.
    p->setValue(99);
    EXPECT_EQ(p->value(), 99);
}

TEST_F(ParameterTest, PlainSetterTracksModifiedAndNotifiesOncePerChange) {
    auto p = VXParameter::parameterWithName("Amount", 0, 100, 0, "E_a");
    Counter seen(*p);
    p->setValue(10);
    EXPECT_EQ(seen.value, 1);
    EXPECT_TRUE(p->isModified());
    p->setValue(10);  // the same value: nothing
    EXPECT_EQ(seen.value, 1);
    // The undoable setter compares before it registers anything, so an equal value leaves neither
    // an announcement nor an undo step.
    p->setUndoableValue(10);
    EXPECT_EQ(seen.value, 1);
    endTurn();
    EXPECT_FALSE(undo.canUndo()) << "neither setter records an unchanged value";

    // The plain reset announces its change like a setter, which brings the count to 2, but it
    // leaves nothing to undo.
    p->resetNoUndo();
    EXPECT_EQ(p->value(), 0);
    EXPECT_FALSE(p->isModified());
    endTurn();
    EXPECT_FALSE(undo.canUndo());

    // NaN never equals the current value: stored and announced every time.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected count of 4 is the change to 10, the reset to 0 and these two assignments. A
    // comparison that treated two NaNs as equal would stop at 3.
    p->setValue(nan);
    p->setValue(nan);
    EXPECT_EQ(seen.value, 4);
    EXPECT_TRUE(std::isnan(p->value()));
    EXPECT_TRUE(p->isModified());

    // Every assignment of "modifying" is announced, changed or not.
    p->setModifying(true);
    p->setModifying(true);
    p->setModifying(false);
    EXPECT_EQ(seen.modifying, 3);
    EXPECT_EQ(seen.value, 4);
}

TEST_F(ParameterTest, UndoAndRedoAlternateThroughTheUndoableSetter) {
    auto p = VXParameter::parameterWithName("Amount", 0, 100, 0, "E_a");
    Counter seen(*p);
    p->setUndoableValue(30);
    endTurn();
    EXPECT_EQ(seen.value, 1);

    // Undoing registers its own inverse, which is what makes redo possible, and it goes through an
    // announcing setter, so observers follow each step: set 1, undo 2, redo 3, undo 4.
    undo.undo();
    EXPECT_EQ(p->value(), 0);
    EXPECT_EQ(seen.value, 2);
    ASSERT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(p->value(), 30);
    EXPECT_EQ(seen.value, 3);
    undo.undo();
    EXPECT_EQ(p->value(), 0);
    EXPECT_EQ(seen.value, 4);

    // One slider gesture: undoable first change, plain later ones; one step back.
    p->setUndoableValue(5);
    p->setValue(6);
    p->setValue(7);
    endTurn();
    undo.undo();
    EXPECT_EQ(p->value(), 0);
    EXPECT_FALSE(undo.canUndo());

    // reset() is the undoable form.
    p->setValue(12);
    p->reset();
    endTurn();
    EXPECT_EQ(p->value(), 0);
    undo.undo();
    EXPECT_EQ(p->value(), 12);
}

TEST_F(ParameterTest, WithoutADocumentTheChangeStillHappens) {
    // With no provider there is no undo manager to register with. The setter must skip the
    // registration and still store the value, and the fixture's own manager must stay empty.
    vx::setCurrentUndoManagerProvider(nullptr);
    auto p = VXParameter::parameterWithName("Amount", 0, 100, 0, "E_a");
    p->setUndoableValue(40);
    EXPECT_EQ(p->value(), 40);
    endTurn();
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(ParameterTest, SeparatorsAndPresetEligibility) {
    auto tab = VXSepparatorParameter::parameterWithNameIsTab("Details", true);
    EXPECT_EQ(tab->name(), "Details");
    EXPECT_EQ(tab->identifier(), "");
    EXPECT_EQ(tab->minValue(), 0);
    EXPECT_EQ(tab->maxValue(), 0);
    EXPECT_EQ(tab->value(), 0);
    EXPECT_TRUE(tab->representsTab());
    EXPECT_FALSE(tab->isModified());
    EXPECT_TRUE(tab->canBeAddedToPreset());

    auto pic = VXPicWithTitleSeparatorParameter::parameterWithNamePictogramImageName("Colour", "pictoColor");
    EXPECT_EQ(pic->pictogramImageName(), "pictoColor");
    EXPECT_FALSE(pic->representsTab());
    EXPECT_EQ(pic->identifier(), "");
    // The factory inherited by name must build the class it is called on, not the plain separator,
    // hence the check of the class name.
    auto picTab = VXPicWithTitleSeparatorParameter::parameterWithNameIsTab("T", true);
    EXPECT_EQ(picTab->className(), "VXPicWithTitleSeparatorParameter");
    EXPECT_TRUE(picTab->representsTab());

    struct Case {
        const char* identifier;
        bool eligible;
    };
    // The refusal rests on part of the identifier and not on an exact class name:
    // "VXFinalEffectish" is refused although no underscore follows the name, and
    // "MyColorFilterPresetEffect_x" is refused in spite of its prefix. An empty identifier is
    // accepted, which keeps separators eligible.
    for (const Case& c : {Case{"VXFinalEffect_amount", false}, Case{"MyColorFilterPresetEffect_x", false},
                          Case{"VXDenoiseEffect_amount", true}, Case{"VXFinalEffectish", false}, Case{"", true}}) {
        EXPECT_EQ(VXParameter::parameterWithName("n", 0, 1, 0, c.identifier)->canBeAddedToPreset(), c.eligible)
            << c.identifier;
    }
}

// Equality covers name, range and identifier, while the hash also takes in the value. Two equal
// parameters can therefore have different hashes, so the pair must not serve as key equality and
// key hash of a hashed container.
TEST_F(ParameterTest, EqualityIgnoresValuesButTheHashDoesNot) {
    auto a = VXParameter::parameterWithName("Amount", 0, 100, 0, "E_a");
    auto b = VXParameter::parameterWithName("Amount", 0, 100, 0, "E_a");
    a->setValue(10);
    b->setValue(20);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_NE(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*VXParameter::parameterWithName("Amount", 0, 99, 0, "E_a")));
    EXPECT_FALSE(a->isEqual(*VXParameter::parameterWithName("Amount", 0, 100, 0, "E_b")));
    EXPECT_FALSE(a->isEqual(*VXParameter::parameterWithName("Radius", 0, 100, 0, "E_a")));
}

// The stored hash: FNV-1a 64 of the untranslated name plus
// trunc(((min + max) + default) + value, each step in single precision, × 1e7),
// modulo 2^64. These numbers are in saved presets: they must never change.
TEST_F(ParameterTest, HashVectors) {
    struct Case {
        const char* name;
        float min, max, def, value;
        std::uint64_t hash;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two rows differ by 10 in value, so their hashes differ by 10 × 1e7 = 100000000. In
    // the first "Order" row 2^24 + 1 rounds back to 2^24 twice; in the second 1 + 1 survives and
    // gives 2^24 + 2. The product is rounded to single precision too, where neighbours at this
    // size lie 2^24 apart, so these hashes differ by 2^24 and not by 2e7. The last two "Amount"
    // rows agree because both add 2^63 to the same name hash.
    const Case cases[] = {
        {"Amount", 0, 100, 0, 10, 0xba98a7156f116449ull},
        {"Amount", 0, 100, 0, 20, 0xba98a71575074549ull},
        {"Radius", -100, 100, 0, -0.5f, 0x8afc8c5aaf674793ull},  // negative product wraps
        {"Detail", 0, 1, 0.3f, 0.7f, 0x8daa1db519ae77d4ull},
        {"Fraction", 0, 1, 0, 0.123456f, 0xaa6a3864e424a343ull},
        // The order of the sums matters in single precision.
        {"Order", 16777216, 1, 1, 0, 0x2ba68d6f73bd7c57ull},
        {"Order", 0, 1, 1, 16777216, 0x2ba68d6f74bd7c57ull},
        {"", 0, 0, 0, 0, 0xcbf29ce484222325ull},
        // Products no 64-bit integer holds give 2^63.
        {"Huge", 0, 3e12f, 0, 0, 0x2b4986d813306562ull},
        {"Amount", -3e12f, 0, 0, 0, 0x3a98a7152d80b949ull},
        {"Amount", 0, 100, 0, nan, 0x3a98a7152d80b949ull},
    };
    for (const Case& c : cases) {
        auto p = VXParameter::parameterWithName(c.name, c.min, c.max, c.def, "id");
        // The factory starts the value at the default, so the row's value has to be set
        // afterwards. This works for the NaN row as well, because a NaN is stored whatever the
        // current value is.
        p->setValue(c.value);
        EXPECT_EQ(p->hash(), c.hash) << c.name << " " << c.value;
    }
    // Infinities go straight to the static function. Both signs must give the same fixed part,
    // since converting such a product to an integer is undefined in C++.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(VXParameter::hashOfValues(inf, 0, 0, 0), VXParameter::kUnrepresentableHashPart);
    EXPECT_EQ(VXParameter::hashOfValues(-inf, 0, 0, 0), VXParameter::kUnrepresentableHashPart);
}

TEST_F(ParameterTest, CopiesCarryTheSettingButNotTheGestureOrTrack) {
    auto p = VXParameter::parameterWithName("Amount", -1, 50, 3, "E_a");
    p->setValue(7);
    // Enabled and modifying are both turned on, away from their initial false, so the copy shows
    // which of them is carried over: enabled is, modifying is not.
    p->setEnabled(true);
    p->setModifying(true);
    auto c = p->copyWithZone();
    EXPECT_EQ(c->className(), "VXParameter");
    EXPECT_EQ(c->name(), "Amount");
    EXPECT_EQ(c->identifier(), "E_a");
    EXPECT_EQ(c->minValue(), -1);
    EXPECT_EQ(c->maxValue(), 50);
    EXPECT_EQ(c->defaultValue(), 3);
    EXPECT_EQ(c->value(), 7);
    EXPECT_TRUE(c->enabled());
    EXPECT_FALSE(c->modifying());
    EXPECT_TRUE(c->gradientColors().empty());
    EXPECT_EQ(c->hash(), p->hash());

    // Observers stay with the original.
    Counter seen(*p);
    c->setValue(8);
    EXPECT_EQ(seen.value, 0);
    EXPECT_EQ(p->value(), 7);

    auto amount = VXAmountParameter::parameterWithName("Amount", 0, 1, 0, "A_a");
    amount->setFinalValue(42);
    // The cast succeeds only if the copy was made as the derived class. A copy made by the base
    // class would lose the final value and fail here.
    auto amountCopy = std::dynamic_pointer_cast<VXAmountParameter>(amount->copyWithZone());
    ASSERT_TRUE(amountCopy);
    EXPECT_EQ(amountCopy->finalValue(), 42);

    auto pic = VXPicWithTitleSeparatorParameter::parameterWithNamePictogramImageName("Colour", "picto");
    auto picCopy = std::dynamic_pointer_cast<VXPicWithTitleSeparatorParameter>(pic->copyWithZone());
    ASSERT_TRUE(picCopy);
    EXPECT_EQ(picCopy->pictogramImageName(), "picto");
    auto tabCopy = std::dynamic_pointer_cast<VXSepparatorParameter>(
        VXSepparatorParameter::parameterWithNameIsTab("T", true)->copyWithZone());
    ASSERT_TRUE(tabCopy);
    EXPECT_TRUE(tabCopy->representsTab());
}

TEST_F(ParameterTest, AmountParameterAnnouncesItsFinalValueAsAValueChange) {
    VXAmountParameter plain;
    EXPECT_EQ(plain.finalValue(), 100);
    auto p = VXAmountParameter::parameterWithName("Amount", 0, 100, 50, "A_a");
    Counter seen(*p);
    // The final value already starts at 100, so assigning 100 is no change and stays silent.
    p->setFinalValue(100);
    EXPECT_EQ(seen.value, 0);
    // Observers of "value" are told although value() stays at 50, so a listener must not assume
    // that the value itself has moved.
    p->setFinalValue(60);
    EXPECT_EQ(seen.value, 1);
    EXPECT_EQ(p->value(), 50);
}

TEST_F(ParameterTest, ArchivesRestoreTheNumbersAndNothingElse) {
    auto p = VXParameter::parameterWithName("Amount", -2, 80, 4, "E_a");
    p->setValue(11.5f);
    // Enabled is turned on so that the false after decoding proves it was left out of the archive.
    // The hash still matches because it depends on the name and the four numbers, which are
    // restored.
    p->setEnabled(true);
    auto d = roundTrip(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->className(), "VXParameter");
    EXPECT_EQ(d->name(), "Amount");
    EXPECT_EQ(d->identifier(), "E_a");
    EXPECT_TRUE(d->hasIdentifier());
    EXPECT_EQ(d->minValue(), -2);
    EXPECT_EQ(d->maxValue(), 80);
    EXPECT_EQ(d->value(), 11.5f);
    EXPECT_EQ(d->defaultValue(), 4);
    EXPECT_FALSE(d->enabled());
    EXPECT_TRUE(d->gradientColors().empty());
    EXPECT_EQ(d->hash(), p->hash());

    auto tab = roundTrip(VXSepparatorParameter::parameterWithNameIsTab("Details", true));
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->representsTab());
    EXPECT_EQ(tab->name(), "Details");
    auto pic = roundTrip(VXPicWithTitleSeparatorParameter::parameterWithNamePictogramImageName("C", "picto"));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->pictogramImageName(), "picto");

    auto amount = VXAmountParameter::parameterWithName("Amount", 0, 1, 0, "A_a");
    // The 3 differs from the initial 100, so finding 100 after decoding shows that the object
    // started afresh. The colour below is tested in the same way against a default VXColor.
    amount->setFinalValue(3);
    auto amountBack = roundTrip(amount);
    ASSERT_TRUE(amountBack);
    EXPECT_EQ(amountBack->finalValue(), 100) << "the final value is not archived";

    auto color = VXColorParameter::parameterWithName("Tint", 0, 1, 0, "C_t");
    color->setRepresentedColor({0.5, 0.25, 0.125, 1});
    EXPECT_EQ(color->representedColor(), (VXColor{0.5, 0.25, 0.125, 1}));
    auto colorBack = roundTrip(color);
    ASSERT_TRUE(colorBack);
    EXPECT_EQ(colorBack->representedColor(), VXColor());
}

TEST_F(ParameterTest, CustomCellListsTrackModifiedUndoAndArchive) {
    // The name must be registered before the archive is read back: decoding drops a cell class it
    // does not know, as the "NoSuchCell" case below shows.
    VXEngineClasses::registerCellClassName("TestCurveCell");
    vx::Array defaults{vx::Value(1), vx::Value("a")};
    auto p = VXCustomCellParameter::parameterWithCellClass("TestCurveCell", defaults, "Curve_points");
    EXPECT_EQ(p->identifier(), "Curve_points");
    EXPECT_EQ(p->name(), "");
    EXPECT_EQ(p->values(), defaults);
    EXPECT_EQ(p->defaultValues(), defaults);
    EXPECT_FALSE(p->isModified());
    EXPECT_EQ(VXCustomCellParameter::parameterWithCellClass("TestCurveCell", {})->identifier(), "");

    Counter seen(*p);
    const vx::Array changed{vx::Value(2), vx::Value("a")};
    // The second argument makes the update undoable, so this call records the defaults. The two
    // plain updates that follow record nothing, and isModified() follows the comparison with the
    // defaults in both directions. One undo therefore leads from the changed list to the defaults,
    // and redo brings the changed list back.
    p->updateValues(changed, true);
    EXPECT_TRUE(p->isModified());
    EXPECT_EQ(seen.value, 1);
    p->updateValues(defaults, false);
    EXPECT_FALSE(p->isModified());
    p->updateValues(changed, false);
    endTurn();
    undo.undo();
    EXPECT_EQ(p->values(), defaults) << "undo gives back the list before the undoable update";
    undo.redo();
    EXPECT_EQ(p->values(), changed);

    // The hash mixes in every element.
    const std::uint64_t modifiedHash = p->hash();
    p->resetNoUndo();
    EXPECT_NE(p->hash(), modifiedHash);
    p->updateValues(changed, false);

    auto copy = std::dynamic_pointer_cast<VXCustomCellParameter>(p->copyWithZone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->values(), changed);
    EXPECT_EQ(copy->defaultValues(), defaults);
    EXPECT_EQ(copy->cellClass(), "TestCurveCell");
    EXPECT_EQ(copy->hash(), p->hash());

    auto back = roundTrip(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values(), changed);
    EXPECT_EQ(back->defaultValues(), defaults);
    EXPECT_EQ(back->cellClass(), "TestCurveCell");

    // A cell class named by a file but unknown to the program is not taken.
    auto unknown = roundTrip(VXCustomCellParameter::parameterWithCellClass("NoSuchCell", defaults, "x"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->cellClass(), "");
    EXPECT_EQ(unknown->values(), defaults);

    // While a virtual parameter stands in, updates are ignored.
    int marker = 0;
    p->setVirtualParameter(&marker);
    p->updateValues(defaults, true);
    EXPECT_EQ(p->values(), changed);
}

}  // namespace
