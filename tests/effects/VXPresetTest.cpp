// The preset file: names and file names, the archive, presetID, favourites,
// rename and copy, and what a damaged or old file gives.

#include "PresetTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "effects/presets/VXPresetGroup.h"
#include "platform/ArchiveObject.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

using namespace presettest;

namespace {

vx::Bytes archive(const vx::ArchiveObject& root) {
    auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(root);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : vx::Bytes();
}

// A preset archive with one field of its parameter replaced.
vx::Bytes withParameterField(const std::string& key, vx::Value replacement) {
    VXPreset preset("p", values(40));
    auto bytes = preset.archivedData();
    EXPECT_TRUE(bytes);
    // The field is changed in the written property list, not on a VXParameter, so a value such as
    // NaN reaches the file without passing through the parameter's own code.
    auto plist = vx::PropertyList::read(*bytes);
    EXPECT_TRUE(plist);
    // A keyed archive keeps its objects side by side in $objects and links them by number. The
    // dictionary with a _value key is the parameter's; other entries stay as they are.
    for (auto& object : *plist->dictionary()->find("$objects")->array())
        if (auto* d = object.dictionary(); d && d->contains("_value")) d->set(key, replacement);
    auto out = vx::PropertyList::writeBinary(*plist);
    EXPECT_TRUE(out);
    return *out;
}

}  // namespace

using PresetFile = PresetTest;

TEST_F(PresetFile, SlashInANameIsAColonInTheFileNameAndComesBack) {
    auto group = VXPresetGroup::initWithPath((root_ / "G").string());
    ASSERT_TRUE(group);
    auto preset = group->createPresetWithName("Night/Indoor", values(35));
    ASSERT_TRUE(preset);
    EXPECT_EQ(fs::path(preset->path()).filename(), "Night:Indoor.vqp");
    EXPECT_TRUE(fs::is_regular_file(root_ / "G" / "Night:Indoor.vqp"));

    auto loaded = VXPreset::initWithPath(preset->path());
    ASSERT_TRUE(loaded);
    // The name has to come from the file name, with the colon turned back into a slash: as the
    // next test shows, a preset with a path and a description archives the description alone.
    EXPECT_EQ(loaded->name(), "Night/Indoor");
    EXPECT_DOUBLE_EQ(loaded->amount(), 100);
    ASSERT_EQ(loaded->parameters()->at("TestGroup").size(), 1u);
    const auto& p = loaded->parameters()->at("TestGroup").at("TestEffect_Amount");
    EXPECT_EQ(p->value(), 35.0f);
    EXPECT_EQ(p->identifier(), "TestEffect_Amount");
    // The hash covers the name as well as the values, so its equality shows that both survived the
    // file; presetID leaves the name out.
    EXPECT_EQ(loaded->hash(), preset->hash());
    EXPECT_EQ(loaded->presetID(), preset->presetID());
}

TEST_F(PresetFile, ArchiveHoldsOnlyTheKeysThePresetHas) {
    auto rootOf = [](const VXPreset& preset) {
        auto bytes = preset.archivedData();
        EXPECT_TRUE(bytes);
        auto root = vx::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
        EXPECT_TRUE(root);
        return *root;
    };
    VXPreset empty;
    const auto emptyRoot = rootOf(empty);
    ASSERT_TRUE(emptyRoot.dictionary());
    EXPECT_TRUE(emptyRoot.dictionary()->empty());

    // No file exists here yet. initWithPath still gives a preset tied to that path, whereas an
    // existing file of zero bytes gives none (see the damaged files below).
    auto described = VXPreset::initWithPath((root_ / "d.vqp").string());
    EXPECT_TRUE(described->setPresetDescription("soft"));  // saves at once
    const auto describedRoot = rootOf(*described);
    ASSERT_EQ(describedRoot.dictionary()->size(), 1u);
    EXPECT_EQ(*describedRoot.get("VXPresetDescriptionKey")->value(), vx::Value("soft"));
    EXPECT_EQ(VXPreset::initWithPath(described->path())->presetDescription(), "soft");

    VXPreset full("f", values(20));
    const auto fullRoot = rootOf(full);
    const auto* groups = fullRoot.get("VXPresetParametersKey");
    ASSERT_TRUE(groups && groups->dictionary());
    EXPECT_TRUE(groups->get("TestGroup")->get("TestEffect_Amount")->objectAs<VXParameter>());
}

TEST_F(PresetFile, PresetIDIsTheDigestOfTheContentNotOfTheName) {
    // a and b differ only in name, a and c only in value, so each comparison below isolates one of
    // the two inputs.
    VXPreset a("First", values(42)), b("Second", values(42)), c("First", values(43));
    EXPECT_EQ(a.presetID().size(), 32u);
    EXPECT_EQ(a.presetID(), b.presetID());
    EXPECT_NE(a.presetID(), c.presetID());
    EXPECT_NE(a.hash(), b.hash());
    // Plug-in hosts keep identifiers between runs and versions: this one must never change.
    EXPECT_EQ(a.presetID(), "a5dff485b39b8934d3f1716912dd81fb");
}

TEST_F(PresetFile, PresetIDIsTheSameInAnotherProcess) {
    VXPreset preset("Any", values(42));
    // The test starts itself as a child. The variable marks that child, which prints its ID and
    // stops here; without this branch each child would start another one.
    if (std::getenv("QUENARA_PRESET_ID_CHILD")) {
        std::printf("PRESETID=%s\n", preset.presetID().c_str());
        return;
    }
    // The link is resolved here because /proc/self inside the shell command would mean the shell's
    // own process.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd = "QUENARA_PRESET_ID_CHILD=1 '" + self +
                            "' --gtest_filter=PresetFile.PresetIDIsTheSameInAnotherProcess 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    // Searched for, not compared whole, because the test framework prints its own lines to the
    // same output. The newline at the end rules out a longer ID that merely starts alike.
    EXPECT_NE(output.find("PRESETID=" + preset.presetID() + "\n"), std::string::npos) << output;
}

TEST_F(PresetFile, FavouriteFollowsAParameterChangeAndARename) {
    auto group = VXPresetGroup::initWithPath((root_ / "G").string());
    auto preset = group->createPresetWithName("Soft", values(10));
    ASSERT_TRUE(preset);
    EXPECT_FALSE(preset->favorite());
    int announced = 0;
    auto token = preset->observe("favorite", [&](std::string_view) { ++announced; });
    preset->setFavorite(true);
    // Checked straight after the call: the observer has to run and the defaults have to be
    // synchronised before setFavorite returns.
    EXPECT_EQ(announced, 1);
    EXPECT_GE(defaults_->synchronizeCount(), 1);
    const auto firstHash = preset->hash();
    // Favourites are kept in the defaults under the hash in decimal. Since the hash follows both
    // name and values, a change of either moves the preset to another key, and the mark has to
    // move along.
    EXPECT_EQ(*favorites().find(std::to_string(firstHash)), vx::Value(true));

    preset->setParameters(values(11));
    EXPECT_NE(preset->hash(), firstHash);
    EXPECT_TRUE(preset->favorite());
    EXPECT_EQ(*favorites().find(std::to_string(preset->hash())), vx::Value(true));

    const auto beforeRename = preset->hash();
    std::string name = "Softer";
    ASSERT_TRUE(preset->setNameError(name));
    EXPECT_TRUE(preset->favorite());
    // The old key stays in the dictionary with the value false; find must still give an entry for
    // it.
    EXPECT_EQ(*favorites().find(std::to_string(beforeRename)), vx::Value(false));
    EXPECT_EQ(*favorites().find(std::to_string(preset->hash())), vx::Value(true));
    EXPECT_EQ(preset->description().substr(preset->description().find(" ::: ")),
              " ::: name: Softer ::: favorite: YES");
}

TEST_F(PresetFile, RenameOntoTakenNamesCountsUpAndMovesTheFile) {
    auto group = VXPresetGroup::initWithPath((root_ / "G").string());
    ASSERT_TRUE(group->createPresetWithName("Taken", values(1)));
    ASSERT_TRUE(group->createPresetWithName("Taken 2", values(2)));
    auto preset = group->createPresetWithName("Mine", values(3));
    const std::string oldPath = preset->path();

    std::string name = "Taken";
    vx::Error error;
    ASSERT_TRUE(preset->setNameError(name, &error));
    // setNameError writes the name it settled on back into its argument. "Taken" and "Taken 2" are
    // in use, so the count goes on to 3.
    EXPECT_EQ(name, "Taken 3");
    EXPECT_EQ(preset->name(), "Taken 3");
    EXPECT_EQ(fs::path(preset->path()).filename(), "Taken 3.vqp");
    EXPECT_TRUE(fs::exists(preset->path()));
    EXPECT_FALSE(fs::exists(oldPath));

    // Rename refuses names that cannot be a file name.
    for (std::string bad : {std::string(), std::string("a\0b", 3)}) {
        // The cases are an empty string and three characters with a zero byte in the middle; the
        // explicit length keeps the constructor from stopping at that byte.
        EXPECT_FALSE(preset->setNameError(bad, &error));
        EXPECT_EQ(error.domain(), "com.veltrix.corvane");
    }
}

TEST_F(PresetFile, CopyOntoAnExistingFileIsANameConflict) {
    auto group = VXPresetGroup::initWithPath((root_ / "G").string());
    auto a = group->createPresetWithName("A", values(1));
    auto b = group->createPresetWithName("B", values(2));
    vx::Error error;
    // removeOld is true here, so the conflict has to be found before anything is written or
    // removed: A must keep its name and file, and B its content.
    EXPECT_FALSE(a->copyToPath(b->path(), true, &error));
    EXPECT_EQ(error.domain(), "com.veltrix.corvane");
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(error.localizedDescription(), "Preset name conflict");
    EXPECT_EQ(a->name(), "A");
    EXPECT_TRUE(fs::exists(a->path()));
    EXPECT_EQ(VXPreset::initWithPath(b->path())->hash(), b->hash());  // untouched

    // After a copy the preset takes the target's name, even when the old file is kept.
    EXPECT_TRUE(a->copyToPath((root_ / "elsewhere.vqp").string(), false, &error));
    EXPECT_EQ(a->name(), "elsewhere");
    EXPECT_TRUE(fs::exists(root_ / "G" / "A.vqp"));  // kept: removeOld was NO
}

TEST_F(PresetFile, SaveWithoutPathSucceedsAndWritesNothing) {
    VXPreset preset("mem", values(5));
    EXPECT_TRUE(preset.save());
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(PresetFile, DamagedFilesGiveNoPresetAndALogLine) {
    const vx::Bytes good = *VXPreset("x", values(5)).archivedData();
    const vx::Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
    vx::ArchiveObject::ObjectDictionary wrongParameters{{"VXPresetParametersKey", vx::ArchiveObject(vx::Value("x"))}};
    // Groups and entries have the right shape down to the last level, where a number takes the
    // place of a VXParameter.
    vx::ArchiveObject::ObjectDictionary wrongEntry{
        {"VXPresetParametersKey",
         vx::ArchiveObject(vx::ArchiveObject::ObjectDictionary{
             {"G", vx::ArchiveObject(vx::ArchiveObject::ObjectDictionary{{"id", vx::ArchiveObject(vx::Value(3))}})}})}};
    vx::ArchiveObject::ObjectDictionary wrongDescription{{"VXPresetDescriptionKey", vx::ArchiveObject(vx::Value(7))}};
    const struct {
        const char* what;
        vx::Bytes bytes;
    } cases[] = {
        {"not a property list", vx::Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"truncated", truncated},
        {"empty file", vx::Bytes()},
        {"root is an array", archive(vx::ArchiveObject(vx::ArchiveObject::ObjectArray{}))},
        {"parameters are a string", archive(vx::ArchiveObject(wrongParameters))},
        {"a parameter is a number", archive(vx::ArchiveObject(wrongEntry))},
        {"description is a number", archive(vx::ArchiveObject(wrongDescription))},
        {"class outside the parameters", withParameterField("$class", vx::Value(vx::Uid{0}))},
        {"value NaN", withParameterField("_value", vx::Value(std::nan("")))},
        {"maximum infinite", withParameterField("_maxValue", vx::Value(HUGE_VAL))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = root_ / (std::string(c.what) + ".vqp");
        writeBytes(path, c.bytes);
        const auto before = log().size();
        EXPECT_FALSE(VXPreset::initWithPath(path.string()));
        EXPECT_GT(log().size(), before);
        // Unlike an old-format file in the user folder, a damaged file stays where it is after the
        // failed load.
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST_F(PresetFile, AnArchiveNamingAnotherEngineClassIsRefused) {
    // Rename the parameter's class to one the engine archives elsewhere.
    VXPreset preset("p", values(40));
    auto plist = vx::PropertyList::read(*preset.archivedData());
    ASSERT_TRUE(plist);
    bool renamed = false;
    for (auto& object : *plist->dictionary()->find("$objects")->array())
        if (auto* d = object.dictionary(); d && d->contains("$classname")) {
            // Both the name and the class list are replaced, so the two still agree and the file
            // is refused for the class itself, not for a contradiction.
            d->set("$classname", vx::Value("VXLayerController"));
            d->set("$classes", vx::Value(vx::Array{vx::Value("VXLayerController"), vx::Value("NSObject")}));
            renamed = true;
        }
    ASSERT_TRUE(renamed);
    const fs::path path = root_ / "foreign.vqp";
    writeBytes(path, *vx::PropertyList::writeBinary(*plist));
    EXPECT_FALSE(VXPreset::initWithPath(path.string()));
}

TEST_F(PresetFile, OldFormatIsDeletedOnlyInsideTheUserFolder) {
    // In the old format the parameters are a plain array; the present one keeps them in
    // dictionaries by group and identifier.
    vx::ArchiveObject::ObjectDictionary old{
        {"VXPresetParametersKey",
         vx::ArchiveObject(vx::ArchiveObject::ObjectArray{vx::ArchiveObject(parameter("TestEffect_Amount", 3))})}};
    const vx::Bytes bytes = archive(vx::ArchiveObject(old));
    fs::create_directories(root_ / "user" / "User Presets");
    fs::create_directories(root_ / "shipped");
    const fs::path inside = root_ / "user" / "User Presets" / "Old.vqp";
    const fs::path outside = root_ / "shipped" / "Old.vqp";
    writeBytes(inside, bytes);
    writeBytes(outside, bytes);
    // Set before loading, because the load itself does the deleting. The folder covers subfolders:
    // the inside file lies one level down, in User Presets.
    VXPreset::setOldFormatDeletionFolder((root_ / "user").string());

    for (const auto& path : {inside, outside}) {
        auto preset = VXPreset::initWithPath(path.string());
        // An old file is not an error: it loads under its file name with no parameters, whether or
        // not it is deleted.
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->name(), "Old");
        EXPECT_TRUE(preset->parameters()->empty());
    }
    // Both files hold the same bytes, so the folder alone decides which one goes.
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(outside));
}
