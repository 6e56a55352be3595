// The preset manager over a built-in and a user root in a temporary folder.

#include "PresetTestSupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXGroup.h"
#include "engine/VXImageTestAccess.h"
#include "engine/VXLayer.h"
#include "platform/ImageSource.h"
#include "platform/NotificationCenter.h"

using namespace presettest;

namespace {

// Order is kept, so comparisons with these lists also check how the manager sorts its groups.
std::vector<std::string> groupNames(const std::vector<std::shared_ptr<VXPresetGroup>>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g->name());
    return out;
}

std::vector<std::string> presetNames(const std::vector<std::shared_ptr<VXPreset>>& presets) {
    std::vector<std::string> out;
    for (const auto& p : presets) out.push_back(p->name());
    return out;
}

// Leaves out "Priority" on purpose: presets listed this way all count as 0 and therefore sort by
// name, "High" before "Low".
vx::Value range(const char* name, int lo, int hi, int phoneLo, int phoneHi) {
    return vx::Value(vx::Dictionary{{"Name", name},
                                    {"MinValue", lo},
                                    {"MaxValue", hi},
                                    {"iPhoneMinValue", phoneLo},
                                    {"iPhoneMaxValue", phoneHi}});
}

// Lays out a small built-in tree on disk and leaves the user root unmade. No manager exists until
// a test calls make(), so a test can add folders first and have them found by the first load.
// Calling make() again gives a second manager over the same folders.
class PresetManager : public PresetTest {
protected:
    void SetUp() override {
        // The base must run first, since the two roots below are built from the root_ it provides.
        PresetTest::SetUp();
        builtIn_ = root_ / "shipped" / "Presets TEVO";
        user_ = root_ / "data" / "Presets TEVO";
        writePreset(builtIn_ / "Default", "Low", 10);
        writePreset(builtIn_ / "Default", "High", 60);
        // The split lies at 800/801, or 200/201 for phones. The RAW group splits at 1600/1601 and
        // 400/401 instead, so the same speed can give different answers in the two groups.
        writePresetsInfo(builtIn_ / "Default", {range("Low", 0, 800, 0, 200), range("High", 801, 2147483647, 201, 2147483647)});
        writePreset(builtIn_ / "Default RAW", "Low", 15);
        writePreset(builtIn_ / "Default RAW", "RAW High", 65);
        writePresetsInfo(builtIn_ / "Default RAW",
                         {range("Low", 0, 1600, 0, 400), range("RAW High", 1601, 2147483647, 401, 2147483647)});
        writePreset(builtIn_ / "Presets", "Portrait", 30);
        writePresetsInfo(builtIn_ / "Presets", {vx::Value(vx::Dictionary{{"Name", "Portrait"}, {"CellImageName", "cell_portrait"}})});
    }
    std::unique_ptr<VXPresetManager> make() {
        return std::make_unique<VXPresetManager>(builtIn_.string(), user_.string());
    }
    fs::path builtIn_, user_;
};

}  // namespace

TEST_F(PresetManager, FirstReloadMakesUserPresetsAndNewPresetsLandThere) {
    auto manager = make();
    EXPECT_TRUE(fs::is_directory(user_ / "User Presets"));
    EXPECT_EQ(manager->presetsPath(), (user_ / "User Presets").string());
    EXPECT_EQ(groupNames(manager->customPresetGroups()), std::vector<std::string>{"User Presets"});
    // Expanded when loaded from disk (here by a second manager), not when just made.
    EXPECT_TRUE(make()->customPresetGroups()[0]->expanded());

    int added = 0;
    // The observer is bound to this manager as sender, so posts from another manager do not count.
    // It refers to the counter, so the token must be declared after it: locals are destroyed in
    // reverse order, and the observer goes first.
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXPresetManagerDidAddPresetNotification, manager.get(), [&](const vx::Notification&) { ++added; }));
    vx::Error error;
    auto preset = manager->createPresetWithName("Mine", values(5), &error);
    ASSERT_TRUE(preset);
    // Checked straight after the call: the notification has to be delivered before
    // createPresetWithName returns.
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(fs::exists(user_ / "User Presets" / "Mine.vqp"));
    EXPECT_EQ(presetNames(manager->presetsForGroupIndex(manager->customPresetsGroupIndex())),
              std::vector<std::string>{"Mine"});
}

TEST_F(PresetManager, GroupOrderAndTheIndexScheme) {
    // Made out of order, and with a name that plain sorting would put elsewhere. By alphabet alone
    // "My Presets" would stand second and "Zeta" last; instead "My Presets" and "User Presets" are
    // held back to the end, in that order.
    for (const char* g : {"Zeta", "My Presets", "Alpha"}) fs::create_directories(user_ / g);
    writePreset(user_ / "Zeta", "Z1", 1);
    auto manager = make();
    EXPECT_EQ(groupNames(manager->defaultPresetGroups()), (std::vector<std::string>{"Default", "Default RAW", "Presets"}));
    // Entries without "Priority" count as 0, so "Default" orders by name.
    EXPECT_EQ(groupNames(manager->customPresetGroups()),
              (std::vector<std::string>{"Alpha", "Zeta", "My Presets", "User Presets"}));
    // Built-in groups take indexes 0 to 2, favourites follow at 3, and one index, 4, stands for
    // the user's presets. The count is therefore 5 although there are four user groups.
    EXPECT_EQ(manager->favoritePresetsGroupIndex(), 3);
    EXPECT_EQ(manager->customPresetsGroupIndex(), 4);
    EXPECT_EQ(manager->presetGroupsCount(), 5);
    // Index 4 carries the name of the first user group, "Alpha". Index 5 lies past the scheme and
    // gives an empty name instead of failing.
    const std::vector<std::string> expectedNames{"Default", "Default RAW", "Presets", "Favorites", "Alpha", ""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(manager->nameForPresetGroupIndex(i), expectedNames[std::size_t(i)]) << i;
    EXPECT_EQ(presetNames(manager->presetsForGroupIndex(1)), (std::vector<std::string>{"Low", "RAW High"}));
    EXPECT_TRUE(manager->presetsForGroupIndex(4).empty());  // "Alpha" is empty
    // Past the scheme: the first user group, then every built-in preset.
    EXPECT_EQ(presetNames(manager->presetsForGroupIndex(9)),
              (std::vector<std::string>{"High", "Low", "Low", "RAW High", "Portrait"}));
    EXPECT_EQ(manager->imageNamesForPresets().at("Default RAW"), "cat_prev_default_raw");
    EXPECT_EQ(manager->thimbNameForPresetGroupIndex(3), "cat_prev_favorites_sm");
}

TEST_F(PresetManager, FoldersChangedWhileInactiveShowAfterActivation) {
    auto manager = make();
    // Both changes happen behind the manager's back, after its first load, so they can show only
    // through a reload.
    fs::create_directories(user_ / "Added");
    writePreset(user_ / "User Presets", "Dropped In", 3);
    int reloads = 0;
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXPresetManagerDidReloadPresetsNotification, manager.get(), [&](const vx::Notification&) { ++reloads; }));
    // Posted without a sender, as a message for the whole application; the manager answers with
    // exactly one reload of its own.
    vx::NotificationCenter::defaultCenter().post(VXApplicationDidBecomeActiveNotification);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(groupNames(manager->customPresetGroups()), (std::vector<std::string>{"Added", "User Presets"}));
    EXPECT_EQ(presetNames(manager->customPresetGroups()[1]->presets()), std::vector<std::string>{"Dropped In"});

    // The opposite direction: a folder that vanished must drop out of the list. Calling the
    // handler directly has the same effect as the notification.
    fs::remove_all(user_ / "Added");
    manager->appDidBecomeActive();
    EXPECT_EQ(groupNames(manager->customPresetGroups()), std::vector<std::string>{"User Presets"});
}

TEST_F(PresetManager, DefaultPresetByHashIsBuiltInOnlyAndByIsoFollowsRawAndApple) {
    // One preset shipped in two groups: the later group's object is the answer.
    writePreset(builtIn_ / "Default", "Twin", 99);
    // Same name and value as the file in "Default", so the two presets share a hash while being
    // two objects.
    writePreset(builtIn_ / "Presets", "Twin", 99);
    auto manager = make();
    auto twin = manager->defaultPresetGroups()[2]->preseetWithName("Twin");
    EXPECT_EQ(manager->defaultPresetWithHash(twin->hash()), twin);
    // Without this check the line above would prove little: the two groups must hold separate
    // objects for "which one" to be a question at all.
    EXPECT_NE(manager->defaultPresetGroups()[0]->preseetWithName("Twin"), twin);

    auto user = manager->createPresetWithName("Mine", values(5));
    // The user's preset has a hash as well, but this lookup covers the built-in groups alone.
    EXPECT_FALSE(manager->defaultPresetWithHash(user->hash()));
    auto rawLow = manager->defaultPresetGroups()[1]->preseetWithName("Low");
    EXPECT_EQ(manager->defaultPresetWithHash(rawLow->hash()), rawLow);

    const struct {
        bool raw, apple;
        std::int64_t iso;
        const char* group;
        const char* preset;
    } cases[] = {
        {false, false, 800, "Default", "Low"},   {false, false, 801, "Default", "High"},
        {false, true, 200, "Default", "Low"},    {false, true, 3200, "Default", "High"},
        {true, false, 1600, "Default RAW", "Low"}, {true, true, 3200, "Default RAW", "RAW High"},
        {true, true, 400, "Default RAW", "Low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iso) + (c.raw ? " raw" : "") + (c.apple ? " apple" : ""));
        int announced = 0;
        // Registered anew for each case, so the count starts from zero. The first four cases all
        // set false, and each still expects one announcement: the setter reports even when the
        // value stays the same.
        auto token = manager->observe("isRaw", [&](std::string_view) { ++announced; });
        manager->setIsRaw(c.raw);
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(manager->currentDefaultPresetGroup()->name(), c.group);
        // The Apple flag switches to the phone range. At 400 RAW that is "Low" (0 to 400), and at
        // 3200 "RAW High" (from 401). Without the flag 1600 is still "Low", the last speed before
        // that group's split.
        auto preset = manager->defaultPresetWithISOSpeed(c.iso, c.apple);
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->name(), c.preset);
        // Compares objects, not names, because "Low" exists in both default groups and the name
        // alone would not show a wrong group.
        EXPECT_EQ(preset, manager->currentDefaultPresetGroup()->preseetWithName(c.preset));
    }
}

// ISO speeds count in whole steps; a crafted file's speed of 2^63 and more
// (or a float's largest) is the largest count, and no number is none.
TEST(PresetManagerISOSteps, SpeedsBeyondAStepCountAreTheLargestCount) {
    // Fractions are cut towards zero, so 400.9 gives 400 and -3.5 gives -3. The range has to be
    // checked before converting: turning a double outside the 64-bit range into an integer is
    // undefined in C++. Finite values beyond it are clamped at either end, whereas infinity and
    // NaN give no count.
    const struct {
        double iso;
        std::optional<std::int64_t> steps;
    } cases[] = {
        {400.9, 400},
        {-3.5, -3},
        {9223372036854775807.0, INT64_MAX},  // 2^63 as a double
        {1e19, INT64_MAX},
        {double(FLT_MAX), INT64_MAX},
        {-1e30, INT64_MIN},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(VXPresetManager::wholeISOSteps(c.iso), c.steps) << c.iso;
}

// A photo takes the RAW groups' presets exactly when its layers are RAW
// layers (its camera record): the RAW path leaves a RAW photo's type empty,
// and a RAW file the system decoder read instead (its embedded picture) has a
// RAW type but standard layers. The choice by ISO speed and by name follows.
TEST_F(PresetManager, APhotoTakesTheRawPresetsExactlyWhenItsLayersAreRawLayers) {
    VXEffectCatalogue::registerClasses();
    auto manager = make();
    manager->setIsRaw(false);  // the shared flag plays no part
    // The RAW record and the type are set apart from each other, so a case can have one without
    // the other. The 1600.9 row shows why whole steps matter: cut to 1600 it fits "Low" (0 to
    // 1600), while the bare number would fall between 1600 and 1601 and match no range.
    const struct {
        const char* name;
        bool rawRecord;
        std::optional<std::string> type;
        const char* make;
        float iso;
        bool raw;
        const char* byIso;  // group/preset
    } cases[] = {
        {"RAW path, no type", true, std::nullopt, "Quenara Labs", 3200, true, "Default RAW/RAW High"},
        {"RAW path, Apple", true, std::nullopt, "Apple", 400, true, "Default RAW/Low"},
        {"RAW path, fraction", true, std::nullopt, "Quenara Labs", 1600.9f, true, "Default RAW/Low"},
        {"JPEG", false, "public.jpeg", "Quenara Labs", 3200, false, "Default/High"},
        {"RAW type read by the system decoder", false, "com.adobe.raw-image", "Quenara Labs", 3200, false,
         "Default/High"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VXImage image(4, 4);
        ExifData exif;
        exif.iso_speed = c.iso;
        vx::Dictionary tiff{{vx::kImagePropertyTIFFMake, c.make}};
        // The flag before the EXIF data is true only when a type is present and contains "raw".
        // The last case therefore claims a RAW type while its layers stay standard, and must still
        // get the ordinary presets.
        VXImageTestAccess::setSource(image, vx::Dictionary{{vx::kImagePropertyTIFFDictionary, vx::Value(tiff)}}, c.type,
                                     nullptr, c.type && c.type->find("raw") != std::string::npos, exif);
        if (c.rawRecord) VXImageTestAccess::makeRaw(image);
        EXPECT_EQ(VXPresetManager::isRawPhoto(image), c.raw);
        bool rawLayer = false;
        const auto layer = VXLayer::corvaneLayer(image.camData());
        // The denoise group serves as the sign of a RAW layer. Reading it from the layer itself
        // ties the preset choice to what is really built, not to a second copy of the same rule.
        for (const auto& group : layer->groups()) rawLayer |= group->identifier() == "VXRawDenoiseGroup";
        EXPECT_EQ(rawLayer, c.raw) << "the layer and the presets disagree";
        auto preset = manager->defaultPresetForImage(image);
        ASSERT_TRUE(preset);
        const std::string expected = c.byIso;
        // Splits at the first slash: "Default RAW/Low" gives the group "Default RAW" and the
        // preset "Low".
        const std::string group = expected.substr(0, expected.find('/')),
                          name = expected.substr(expected.find('/') + 1);
        const auto groups = manager->defaultPresetGroups();
        auto holder = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g->name() == group; });
        // Has to stop the test here, because the next line dereferences the iterator.
        ASSERT_NE(holder, groups.end());
        EXPECT_EQ(preset, (*holder)->preseetWithName(name));
        // "Low" lives in both groups: the name resolves in the photo's own.
        EXPECT_EQ(manager->presetWithNameForImage("Low", image),
                  manager->defaultPresetGroups()[c.raw ? 1 : 0]->preseetWithName("Low"));
    }
    // An unreadable speed proposes nothing.
    VXImage unreadable(4, 4);
    ExifData exif;
    // NaN has no whole step count, so there is nothing to compare with the ranges and no preset is
    // offered, not even the lowest one.
    exif.iso_speed = std::numeric_limits<float>::quiet_NaN();
    VXImageTestAccess::setExifData(unreadable, exif);
    EXPECT_FALSE(manager->defaultPresetForImage(unreadable));
}

TEST_F(PresetManager, ErrorsHaveTheirDomainsCodesAndTexts) {
    auto manager = make();
    ASSERT_TRUE(manager->createGroupWithName("Second"));
    // "User Presets" is kept last, so back() is that group even after another has been created.
    auto userPresets = manager->customPresetGroups().back();
    auto second = manager->customPresetGroups().front();
    auto preset = manager->createPresetWithName("P", values(1));
    // Each call runs twice, once with an error object and once with null. A refusal must therefore
    // change nothing, or the second run would start from a different state.
    struct Case {
        const char* what;
        std::function<bool(vx::Error*)> call;
        const char* domain;
        const char* text;
    };
    const Case cases[] = {
        {"group exists", [&](vx::Error* e) { return manager->createGroupWithName("Second", e); }, "com.veltrix.corvane",
         "Preset Group with such name already exists. Pick different name."},
        {"group name leaves the root", [&](vx::Error* e) { return manager->createGroupWithName("../Out", e); },
         "com.veltrix.corvane", "Invalid preset group name"},
        {"group name dot dot", [&](vx::Error* e) { return manager->createGroupWithName("..", e); },
         "com.veltrix.corvane", "Invalid preset group name"},
        {"remove User Presets", [&](vx::Error* e) { return manager->removeGroup(userPresets, e); },
         "com.veltrix.corvnae", "User Presets group should not be deleted"},
        {"move within one group", [&](vx::Error* e) { return manager->movePreset(preset, userPresets, userPresets, e); },
         "com.veltrix.corvane", "The preset is already in this group."},
        {"preset file cannot be written",
         [&](vx::Error* e) { return manager->createPresetWithName(std::string("a\0b", 3), values(1), e) != nullptr; },
         "com.veltrix.quenara", "Unable to create preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vx::Error error;
        EXPECT_FALSE(c.call(&error));
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), -1);
        EXPECT_EQ(error.localizedDescription(), c.text);
        EXPECT_FALSE(c.call(nullptr));  // the error argument may be absent
    }
    // The refused move and the refused removal must both leave the disk as it was.
    EXPECT_TRUE(fs::exists(preset->path()));
    EXPECT_TRUE(fs::is_directory(user_ / "User Presets"));
    // "../Out" starting from the user root would end up in this place.
    EXPECT_FALSE(fs::exists(user_.parent_path() / "Out"));
}

TEST_F(PresetManager, MoveRemoveAndEditability) {
    auto manager = make();
    ASSERT_TRUE(manager->createGroupWithName("Travel"));
    // "Travel" sorts ahead of "User Presets", which stays last; the two indexes depend on that.
    auto travel = manager->customPresetGroups()[0];
    auto userPresets = manager->customPresetGroups()[1];
    auto preset = manager->createPresetWithName("Dusk", values(7));
    // Taken before the move, since the preset's path changes with it.
    const std::string oldPath = preset->path();

    // A move is a copy plus a removal as far as the disk is concerned: the old file is gone, the
    // new one exists, and the same preset object now belongs to the other group.
    ASSERT_TRUE(manager->movePreset(preset, userPresets, travel));
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_EQ(fs::path(preset->path()), user_ / "Travel" / "Dusk.vqp");
    EXPECT_TRUE(presetNames(userPresets->presets()).empty());
    EXPECT_EQ(presetNames(travel->presets()), std::vector<std::string>{"Dusk"});

    // The fixed "User Presets" group is not editable although its presets are. For built-in
    // content neither the group nor the preset is.
    EXPECT_FALSE(manager->isItemEditable(*userPresets));
    EXPECT_TRUE(manager->isItemEditable(*travel));
    EXPECT_FALSE(manager->isItemEditable(*manager->defaultPresetGroups()[0]));
    EXPECT_TRUE(manager->isItemEditable(*preset));
    EXPECT_FALSE(manager->isItemEditable(*manager->defaultPresetGroups()[2]->preseetWithName("Portrait")));

    // Names are compared without regard to case, and against built-in presets as well as the
    // user's: "dUSK" meets "Dusk", and "portrait" meets the shipped "Portrait".
    EXPECT_FALSE(manager->canAddPresetWithName("dUSK"));
    EXPECT_FALSE(manager->canAddPresetWithName("portrait"));
    EXPECT_TRUE(manager->canAddPresetWithName("Dawn"));
    // Validity is a separate question from being free, and it is answered without a manager. A
    // colon is refused, while a slash is accepted.
    EXPECT_FALSE(VXPresetManager::isValidNameForPreset("a:b"));
    EXPECT_TRUE(VXPresetManager::isValidNameForPreset("a/b"));

    int removed = 0;
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXPresetManagerDidRemPresetNotification, manager.get(), [&](const vx::Notification&) { ++removed; }));
    auto builtIn = manager->defaultPresetGroups()[2]->preseetWithName("Portrait");
    // The refusal is silent: no notification is posted and the object is not marked as deleted, so
    // callers cannot learn of it from a result.
    manager->removePreset(builtIn);  // built-in presets stay
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(builtIn->deleted());
    // No group is named; the manager has to find the holder itself. The preset was created in
    // "User Presets" and moved, so the file to delete is the one in "Travel".
    manager->removePreset(preset);
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(preset->deleted());
    EXPECT_FALSE(fs::exists(user_ / "Travel" / "Dusk.vqp"));

    EXPECT_TRUE(manager->removeGroup(travel));
    EXPECT_FALSE(fs::exists(user_ / "Travel"));
}

TEST_F(PresetManager, LookupsByNameIdentifierAndRawFlag) {
    auto manager = make();
    auto high = manager->defaultPresetGroups()[0]->preseetWithName("High");
    // Name and identifier must both belong to the same preset. A matching name with a foreign
    // identifier finds nothing.
    EXPECT_EQ(manager->presetWithName("High", high->presetID()), high);
    EXPECT_FALSE(manager->presetWithName("High", std::string(32, '0')));
    const auto before = log().size();
    // The reverse case, a known identifier under another name, also finds nothing but is logged,
    // since it points to data that do not fit together.
    EXPECT_FALSE(manager->presetWithName("Other", high->presetID()));
    // Makes sure that a new line was written before back() is read; otherwise an older entry could
    // be taken for it, or an empty log be read.
    ASSERT_GT(log().size(), before);
    EXPECT_NE(log().back().find("Error: Inconsistency in preset names"), std::string::npos);

    // Only the first user group is searched ("Second" sorts before "User Presets").
    ASSERT_TRUE(manager->createGroupWithName("Second"));
    // The preset is created in "User Presets", now the second user group, so this lookup misses it
    // even though name and identifier are right.
    auto mine = manager->createPresetWithName("Mine", values(5));
    EXPECT_FALSE(manager->presetWithName("Mine", mine->presetID()));

    // "Low" lives in "Default" and "Default RAW": the flag picks.
    EXPECT_EQ(manager->presetWithNameForRaw("Low", true), manager->defaultPresetGroups()[1]->preseetWithName("Low"));
    EXPECT_EQ(manager->presetWithNameForRaw("Low", false), manager->defaultPresetGroups()[0]->preseetWithName("Low"));
    // "Presets" is not a RAW group, yet the preset is found with the flag set: the flag only
    // matters when several groups hold the name.
    EXPECT_EQ(manager->presetWithNameForRaw("Portrait", true)->name(), "Portrait");  // one holder
    EXPECT_FALSE(manager->presetWithNameForRaw("Nothing", false));

    EXPECT_EQ(manager->groupNameForPreset(*high), "Default");
    EXPECT_EQ(manager->presetBackgroundImage(*manager->presetWithNameForRaw("Portrait", false)), "cell_portrait");
}

TEST_F(PresetManager, FavouritesAreCollectedOnceAndStaleEntriesDropped) {
    auto manager = make();
    auto mine = manager->createPresetWithName("Mine", values(5));
    // Three favourites are set in three groups, and the stale entry is a fourth. It is written to
    // the defaults directly, under a key that belongs to no preset here; real entries use the
    // preset's hash in decimal.
    mine->setFavorite(true);
    manager->defaultPresetGroups()[0]->preseetWithName("High")->setFavorite(true);
    manager->defaultPresetGroups()[1]->preseetWithName("RAW High")->setFavorite(true);
    auto stale = favorites();
    stale.set("12345", true);
    defaults_->setObjectForKey(vx::Value(stale), kVXPresetFavoriteKey);

    // With the flag off, "RAW High" is left out, so two of the three favourites remain.
    manager->setIsRaw(false);
    auto names = presetNames(manager->favoritePresets());
    // Sorted because the order of the favourites is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"High", "Mine"}));
    EXPECT_EQ(presetNames(manager->presetsForGroupIndex(manager->favoritePresetsGroupIndex())).size(), 2u);

    // The clean-up takes place on reload and must tell the entries apart: the one without a preset
    // goes, while the one for "Mine" stays.
    manager->reloadData();
    EXPECT_FALSE(favorites().contains("12345"));
    EXPECT_TRUE(favorites().contains(std::to_string(mine->hash())));
    EXPECT_TRUE(mine->favorite());
}

TEST_F(PresetManager, ResetPresetsAmount) {
    auto manager = make();
    auto low = manager->defaultPresetGroups()[0]->preseetWithName("Low");
    low->setAmount(30);
    manager->resetPresetsAmount();
    // Full strength is 100, not 0, so a reset brings back the complete effect of the preset.
    EXPECT_DOUBLE_EQ(low->amount(), 100);
}

TEST_F(PresetManager, InstallerListReadsBackWithPlistlib) {
    auto manager = make();
    const fs::path out = root_ / "list.plist";
    ASSERT_TRUE(manager->storePresetsInfoToPath(out.string()));
    // Identifiers are taken from the loaded presets, so the expected text does not depend on how
    // they are made.
    auto idOf = [&](int group, const char* name) {
        return manager->defaultPresetGroups()[std::size_t(group)]->preseetWithName(name)->presetID();
    };
    // The list is flat: a group's name, then its presets, then the next name. Built-in groups come
    // first, and an empty user group still appears with an empty list.
    const std::string expected = std::string("[") +                                                       //
        "\"Default\", [{\"name\": \"High\", \"id\": \"" + idOf(0, "High") + "\"}, {\"name\": \"Low\", \"id\": \"" +
        idOf(0, "Low") + "\"}], " +                                                                       //
        "\"Default RAW\", [{\"name\": \"Low\", \"id\": \"" + idOf(1, "Low") + "\"}, {\"name\": \"RAW High\", \"id\": \"" +
        idOf(1, "RAW High") + "\"}], " +                                                                   //
        "\"Presets\", [{\"name\": \"Portrait\", \"id\": \"" + idOf(2, "Portrait") + "\"}], " +            //
        "\"User Presets\", []]";
    // The command goes through a shell. The expected text is full of double quotes, so each
    // argument stands in single quotes, and none of them may contain a single quote itself.
    // python3 has to be on the search path.
    const std::string cmd = std::string("python3 '") + QUENARA_SOURCE_DIR +
                            "/tests/effects/installer_list_checker.py' '" + out.string() + "' '" + expected + "'";
    // The comparison happens in the script, outside this process; all that comes back is its exit
    // status, with 0 for success.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
