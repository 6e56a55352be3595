// Preset folders: loading and display order, the ISO choice, creating,
// adding, removing and renaming.

#include "PresetTestSupport.h"

#include <climits>

#include "effects/presets/VXPresetGroup.h"

using namespace presettest;

namespace {

vx::Value entry(std::initializer_list<vx::Dictionary::Entry> fields) { return vx::Value(vx::Dictionary(fields)); }

// Keeps the order of presets(), so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> names(const VXPresetGroup& group) {
    std::vector<std::string> out;
    for (const auto& p : group.presets()) out.push_back(p->name());
    return out;
}

}  // namespace

using PresetGroup = PresetTest;

TEST_F(PresetGroup, WithoutPresetsInfoPresetsKeepListingOrderAndNoneIsChosenByIso) {
    const fs::path folder = root_ / "Plain";
    // Written out of order on purpose: the expected a, b, c cannot come from the order of
    // creation.
    for (const char* n : {"c", "a", "b"}) writePreset(folder, n, 1);
    // The listing goes down into subfolders, so "deep" counts as a preset of this group, while
    // notes.txt is passed over.
    fs::create_directories(folder / "sub");
    writePreset(folder / "sub", "deep", 1);
    std::ofstream(folder / "notes.txt") << "not a preset";
    auto group = VXPresetGroup::initWithPath(folder.string());
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->presetsInfoPlist());
    EXPECT_EQ(names(*group), (std::vector<std::string>{"a", "b", "c", "deep"}));
    // A preset without an entry gets the largest 32-bit priority, which puts it behind the listed
    // ones that have a smaller number.
    EXPECT_EQ(group->priorityOfPresetWithName("a"), INT32_MAX);
    EXPECT_FALSE(group->presetWithIso(100, false));
}

TEST_F(PresetGroup, PrioritiesOrderPresetsAndTiesAtZeroGoByName) {
    const fs::path folder = root_ / "Ordered";
    for (const char* n : {"a5", "b0", "c5", "d0", "e", "f1"}) writePreset(folder, n, 1);
    // Priorities may be numbers or text: "5" ties with 5, and " +1" reads as 1 despite the space
    // and the sign. The entries stand in another order than the expected result, so their position
    // in the list cannot be what sorts the presets.
    writePresetsInfo(folder, {entry({{"Name", "c5"}, {"Priority", 5}}), entry({{"Name", "a5"}, {"Priority", "5"}}),
                              entry({{"Name", "d0"}, {"Priority", 0}}), entry({{"Name", "b0"}, {"Priority", 0}}),
                              entry({{"Name", "f1"}, {"Priority", " +1"}})});
    auto group = VXPresetGroup::initWithPath(folder.string());
    // 0, 0 by name; then 1; then 5, 5 in listing order; unlisted last.
    EXPECT_EQ(names(*group), (std::vector<std::string>{"b0", "d0", "f1", "a5", "c5", "e"}));
}

// Entries are tried in the order of the list and both bounds are inclusive: 800 is still "Low",
// and for Apple 99 is "Low" while 100 is "Phone". The search ends at the first range that fits,
// even if that entry's preset has no file.
TEST_F(PresetGroup, IsoRangesChooseTheFirstMatchingEntry) {
    const fs::path folder = root_ / "Default";
    for (const char* n : {"Low", "High", "Phone"}) writePreset(folder, n, 1);
    writePresetsInfo(folder, {
        entry({{"Name", "NoRange"}}),
        entry({{"Name", "Low"}, {"MinValue", 0}, {"MaxValue", 800}, {"iPhoneMinValue", 0}, {"iPhoneMaxValue", 99}}),
        entry({{"Name", "Missing"}, {"MinValue", 801}, {"MaxValue", 1600}}),
        entry({{"Name", "High"}, {"MinValue", "801"}, {"MaxValue", "2147483647"}}),
        entry({{"Name", "Phone"}, {"iPhoneMinValue", 100}, {"iPhoneMaxValue", 5000}}),
    });
    auto group = VXPresetGroup::initWithPath(folder.string());
    const struct {
        std::int64_t iso;
        bool apple;
        const char* expected;  // null: no preset
    } cases[] = {
        {0, false, "Low"},       {800, false, "Low"},    {801, false, nullptr},  // "Missing" decides: not there
        {3200, false, "High"},  {-1, false, nullptr},   {99, true, "Low"},
        {100, true, "Phone"},    {3200, true, "Phone"},  {5001, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iso) + (c.apple ? " apple" : ""));
        auto preset = group->presetWithIso(c.iso, c.apple);
        if (c.expected) {
            ASSERT_TRUE(preset);
            EXPECT_EQ(preset->name(), c.expected);
        } else {
            EXPECT_FALSE(preset);
        }
    }
}

TEST_F(PresetGroup, CellImageAndLookupByName) {
    const fs::path folder = root_ / "Looks";
    writePreset(folder, "Warm", 1);
    writePresetsInfo(folder, {entry({{"Name", "Warm"}, {"CellImageName", "cell_warm"}})});
    auto group = VXPresetGroup::initWithPath(folder.string());
    auto warm = group->preseetWithName("Warm");
    ASSERT_TRUE(warm);
    // The image name comes from the list entry with the preset's name, not from the preset file.
    EXPECT_EQ(group->backgoundImageForPreset(*warm), "cell_warm");
    // Lookup within a group is case-sensitive, unlike the manager's check for taken names.
    EXPECT_FALSE(group->preseetWithName("warm"));
}

// The RAW flag needs "RAW" in capitals. For display the word is cut out: "Default RAW" loses the
// space before it as well, while "RAW Presets" keeps the space after it and shows as " Presets".
// "raw Presets" stays as it is. Both "Default" folders count as default groups.
TEST_F(PresetGroup, NamesGiveRawFlagDefaultFlagAndDisplayName) {
    const struct {
        const char* folder;
        bool raw, isDefault;
        const char* shown;
    } cases[] = {
        {"Default RAW", true, true, "Default"},
        {"Default", false, true, "Default"},
        {"RAW Presets", true, false, " Presets"},
        {"raw Presets", false, false, "raw Presets"},
        {"User Presets", false, false, "User Presets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // None of these folders exists beforehand; opening a group makes its folder, so an empty
        // group is a valid result and not a failure.
        auto group = VXPresetGroup::initWithPath((root_ / c.folder).string());
        ASSERT_TRUE(group);
        EXPECT_EQ(group->name(), c.folder);
        EXPECT_EQ(group->isRAW(), c.raw);
        EXPECT_EQ(group->isDefault(), c.isDefault);
        EXPECT_EQ(group->displayName(), c.shown);
    }
}

TEST_F(PresetGroup, CreatingATakenNameAddsANumberAndReloadFindsIt) {
    auto group = VXPresetGroup::initWithPath((root_ / "New" / "Nested").string());  // folder made on demand
    ASSERT_TRUE(group);
    EXPECT_TRUE(fs::is_directory(root_ / "New" / "Nested"));
    ASSERT_TRUE(group->createPresetWithName("Look", values(1)));
    // Numbering starts at 2, and the preset's name and its file name must change together.
    auto second = group->createPresetWithName("Look", values(2));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "Look 2");
    EXPECT_EQ(fs::path(second->path()).filename(), "Look 2.vqp");
    // The explicit length keeps the zero byte inside the name. As a C string it would end after
    // "a", so creation has to fail rather than write a file under a shortened name.
    EXPECT_FALSE(group->createPresetWithName(std::string("a\0b", 3), values(3)));

    // Set before the reload so that the check below can tell a kept object from one read afresh.
    second->setAmount(40);
    group->reloadData();
    // Unlisted presets keep the listing order, which sorts by file name: " " before ".".
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Look 2", "Look"}));
    EXPECT_EQ(group->preseetWithName("Look 2"), second);  // same object: its amount survives
    EXPECT_DOUBLE_EQ(second->amount(), 40);
}

TEST_F(PresetGroup, ADamagedFileIsSkippedWhileTheOthersLoad) {
    const fs::path folder = root_ / "Mixed";
    writePreset(folder, "Good", 1);
    // Carries the preset extension, so the listing picks it up and the failure happens while
    // reading it. One unreadable file must not cost the user the rest of the folder.
    std::ofstream(folder / "Bad.vqp") << "garbage";
    auto group = VXPresetGroup::initWithPath(folder.string());
    EXPECT_EQ(names(*group), std::vector<std::string>{"Good"});
    bool logged = false;
    // The log has to name the file, since the group itself gives no sign that something was left
    // out.
    for (const auto& line : log()) logged |= line.find("Bad.vqp") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PresetGroup, AddCopiesUnderAFreeNameAndRemoveDeletesOnlyItsOwnFiles) {
    auto source = VXPresetGroup::initWithPath((root_ / "Source").string());
    auto target = VXPresetGroup::initWithPath((root_ / "Target").string());
    auto preset = source->createPresetWithName("P", values(1));
    ASSERT_TRUE(target->createPresetWithName("P", values(2)));
    // Saved now because addPreset points this same object at its new file; afterwards path() no
    // longer gives the source.
    const std::string sourcePath = preset->path();

    // "P" is taken in the target, so the copy becomes "P 2". The preset object moves over to the
    // copy while the original file stays where it was.
    ASSERT_TRUE(target->addPreset(preset));
    EXPECT_EQ(preset->name(), "P 2");
    EXPECT_EQ(fs::path(preset->path()), root_ / "Target" / "P 2.vqp");
    EXPECT_TRUE(fs::exists(sourcePath));

    // The source group no longer holds the file: removing drops it without deleting anything.
    source->removePreset(preset);
    // The flag is set by the removal itself, whether or not a file went with it: both files still
    // exist at this point.
    EXPECT_TRUE(preset->deleted());
    EXPECT_TRUE(fs::exists(sourcePath));
    EXPECT_TRUE(fs::exists(preset->path()));

    // Now the file does lie in the group's own folder, so it is deleted. The target's own "P" must
    // survive.
    target->removePreset(preset);
    EXPECT_FALSE(fs::exists(root_ / "Target" / "P 2.vqp"));
    EXPECT_EQ(names(*target), std::vector<std::string>{"P"});
}

TEST_F(PresetGroup, RenamingTheFolderCountsUpAndNeverLeavesTheRoot) {
    fs::create_directories(root_ / "Taken");
    auto group = VXPresetGroup::initWithPath((root_ / "Mine").string());
    auto preset = group->createPresetWithName("P", values(1));

    std::string name = "Taken";
    // The name goes in by reference and comes back as the one actually used, so callers must read
    // it again after the call.
    ASSERT_TRUE(group->setName(name));
    EXPECT_EQ(name, "Taken 2");
    EXPECT_EQ(group->name(), "Taken 2");
    EXPECT_TRUE(fs::is_directory(root_ / "Taken 2"));
    EXPECT_FALSE(fs::exists(root_ / "Mine"));
    // The folder rename has to update the path of each loaded preset. A preset still pointing into
    // "Mine" would refer to a folder that is gone.
    EXPECT_EQ(fs::path(preset->path()), root_ / "Taken 2" / "P.vqp");  // the preset can still be renamed
    std::string presetName = "Q";
    EXPECT_TRUE(preset->setNameError(presetName));

    // Separators, the two dot names, the empty name and an embedded zero byte are refused, not
    // cleaned up. The group must keep its old name after each attempt.
    for (std::string bad : std::vector<std::string>{"../Out", "a/b", ".", "..", "", std::string("x\0y", 3)}) {
        SCOPED_TRACE(bad);
        std::string requested = bad;
        vx::Error error;
        // Works on a copy because setName may write to its argument.
        EXPECT_FALSE(group->setName(requested, &error));
        EXPECT_EQ(error.domain(), "com.veltrix.corvane");
        EXPECT_EQ(group->name(), "Taken 2");
    }
    // "../Out" taken from inside the root would land beside it, which is the place checked here.
    EXPECT_FALSE(fs::exists(root_.parent_path() / "Out"));
}
