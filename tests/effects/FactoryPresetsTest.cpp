// The shipped preset folders: exactly what the calibrated table gives, and
// complete enough to stand in for a photograph's first preset: every ISO
// reaches one preset of each default group, standard and RAW presets set
// their own stack's noise reduction, RAW presets leave the camera's white
// balance alone, and every stored group and parameter exists in the catalogue.

#include "PresetTestSupport.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXFactoryPresetWriter.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayer.h"
#include "platform/FileSystem.h"

using namespace presettest;

namespace {

const fs::path kSource = QUENARA_SOURCE_DIR;
const fs::path kTable = kSource / "effects" / "tools" / "factory_presets.plist";
const fs::path kShipped = kSource / "resources" / "Presets TEVO";

class FactoryPresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerEngineClasses();
        VXEffectCatalogue::registerClasses();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch_ = fs::temp_directory_path() / ("quenara-factory-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    static vx::Value readTable() {
        auto bytes = vx::FileSystem::readFile(kTable.string());
        EXPECT_TRUE(bytes) << kTable;
        if (!bytes) return {};
        auto table = vx::PropertyList::read(*bytes);
        EXPECT_TRUE(table);
        return table ? *table : vx::Value();
    }
    static std::shared_ptr<VXPresetGroup> shippedGroup(const std::string& name) {
        const fs::path folder = kShipped / name;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        return fs::is_directory(folder) ? VXPresetGroup::initWithPath(folder.string()) : nullptr;
    }

    fs::path scratch_;
};

std::map<std::string, vx::Bytes> filesBelow(const fs::path& root) {
    std::map<std::string, vx::Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readBytes(e.path());
    return out;
}

TEST_F(FactoryPresetsTest, RegeneratingFromTheTableGivesTheShippedBytes) {
    const vx::Value table = readTable();
    ASSERT_TRUE(VXFactoryPresetWriter::writeFromTable(table, scratch_.string()));
    const auto generated = filesBelow(scratch_);
    ASSERT_FALSE(generated.empty());
    // Only the table's groups: the shipped folder holds nothing else.
    const auto shipped = filesBelow(kShipped);
    std::set<std::string> names;
    for (const auto& [name, bytes] : shipped) names.insert(name);
    for (const auto& [name, bytes] : generated) {
        names.erase(name);
        auto found = shipped.find(name);
        ASSERT_NE(found, shipped.end()) << name << " is missing from resources/Presets TEVO";
        EXPECT_TRUE(found->second == bytes)
            << name << " differs from what the table gives; run the factory_presets target";
    }
    EXPECT_TRUE(names.empty()) << *names.begin() << " is shipped but not in the table";
}

TEST_F(FactoryPresetsTest, TheBuiltInRootIsTheFirstResourceFolderHoldingThePresetsFolder) {
    const char* saved = std::getenv("QUENARA_RESOURCES");
    const std::string savedValue = saved ? saved : "";
    ::unsetenv("QUENARA_RESOURCES");
    EXPECT_TRUE(fs::equivalent(VXPresetManager::pathForGroupsOfType(VXPresetManager::kBuiltInGroups), kShipped));

    // An override folder without presets is passed over; one with them wins.
    const fs::path empty = scratch_ / "empty", own = scratch_ / "own";
    fs::create_directories(empty);
    fs::create_directories(own / "Presets TEVO" / "Default");
    ::setenv("QUENARA_RESOURCES", (empty.string() + ":" + own.string()).c_str(), 1);
    EXPECT_EQ((own / "Presets TEVO").string(), VXPresetManager::pathForGroupsOfType(VXPresetManager::kBuiltInGroups));
    ::setenv("QUENARA_RESOURCES", empty.string().c_str(), 1);
    EXPECT_TRUE(fs::equivalent(VXPresetManager::pathForGroupsOfType(VXPresetManager::kBuiltInGroups), kShipped));

    if (saved)
        ::setenv("QUENARA_RESOURCES", savedValue.c_str(), 1);
    else
        ::unsetenv("QUENARA_RESOURCES");
}

TEST_F(FactoryPresetsTest, EveryIsoFindsOnePresetOfEachDefaultGroup) {
    struct Row {
        std::int64_t iso;
        bool apple;
        const char* standard;  // the preset of "Default"
        const char* raw;       // of "Default RAW"
    };
    // A photograph without an ISO speed has no camera data to go by: it gets
    // the preset made for such photographs; a RAW file always has its camera.
    // One preset a stop; a phone's speeds take the preset that serves its
    // files at that speed best (the calibration's choice), a speed of 1600
    // the standard "ISO 6400", whose stronger neighbour costs a phone's
    // camera-JPEG grass.
    const Row rows[] = {
        {0, false, "Unknown ISO", "ISO 400"},       {1, false, "ISO 400", "ISO 400"},
        {400, false, "ISO 400", "ISO 400"},         {401, false, "ISO 800", "ISO 800"},
        {800, false, "ISO 800", "ISO 800"},         {801, false, "ISO 1600", "ISO 1600"},
        {1600, false, "ISO 1600", "ISO 1600"},      {3200, false, "ISO 3200", "ISO 3200"},
        {3201, false, "ISO 6400", "ISO 6400"},      {6400, false, "ISO 6400", "ISO 6400"},
        {12800, false, "ISO 12800", "ISO 12800"},   {12801, false, "ISO 25600", "ISO 25600"},
        {25601, false, "ISO 51200", "ISO 51200"},   {INT_MAX, false, "ISO 51200", "ISO 51200"},
        {0, true, "Unknown ISO", "ISO 400"},        {50, true, "ISO 800", "ISO 400"},
        {51, true, "ISO 800", "ISO 800"},           {400, true, "ISO 3200", "ISO 6400"},
        {800, true, "ISO 6400", "ISO 6400"},        {1600, true, "ISO 6400", "ISO 12800"},
        {3200, true, "ISO 25600", "ISO 25600"},     {INT_MAX, true, "ISO 51200", "ISO 51200"},
    };
    for (const char* name : {"Default", "Default RAW"}) {
        auto group = shippedGroup(name);
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->isDefault());
        EXPECT_EQ(std::string(name).find("RAW") != std::string::npos, group->isRAW());
        for (const auto& row : rows) {
            auto preset = group->presetWithIso(row.iso, row.apple);
            ASSERT_TRUE(preset) << name << " ISO " << row.iso << (row.apple ? " Apple" : "");
            EXPECT_EQ(group->isRAW() ? row.raw : row.standard, preset->name())
                << name << " ISO " << row.iso << (row.apple ? " Apple" : "");
        }
    }
    // The looks carry no ISO range: they are never proposed by ISO.
    auto looks = shippedGroup("Presets");
    ASSERT_TRUE(looks);
    EXPECT_FALSE(looks->isRAW());
    EXPECT_FALSE(looks->presets().empty());
    EXPECT_FALSE(looks->presetWithIso(800, false));
}

// "Maximum" is the strongest noise reduction a user can pick in one click; it
// once rendered exactly as the strongest ISO preset, and on RAW photographs
// it still did after that was mended for the others.
TEST_F(FactoryPresetsTest, MaximumReducesMoreNoiseThanTheStrongestIsoPresetInBothStacks) {
    auto looks = shippedGroup("Presets");
    ASSERT_TRUE(looks);
    auto maximum = looks->preseetWithName("Maximum");
    ASSERT_TRUE(maximum && maximum->parameters());
    // A slider the preset leaves out goes back to its default, 0 for these.
    auto valueOf = [](const VXPresetParameterMap::mapped_type& group, const char* identifier) {
        const auto p = group.find(identifier);
        return p != group.end() && p->second ? p->second->value() : 0.f;
    };
    for (const char* groupName : {"Default", "Default RAW"}) {
        auto defaults = shippedGroup(groupName);
        ASSERT_TRUE(defaults);
        auto strongest = defaults->preseetWithName("ISO 51200");
        ASSERT_TRUE(strongest && strongest->parameters()) << groupName;
        const char* stack = defaults->isRAW() ? "VXRawDenoiseGroup" : "VXDenoiseGroup";
        const auto& most = maximum->parameters()->at(stack);
        const auto& strongestValues = strongest->parameters()->at(stack);
        bool differs = false;
        for (const auto& [identifier, parameter] : most)
            differs = differs || parameter->value() != valueOf(strongestValues, identifier.c_str());
        EXPECT_TRUE(differs) << groupName;
        EXPECT_GE(valueOf(most, "VXDenoiseEffect_Amount") + valueOf(most, "VXDenoiseCoarseEffect_Amount") +
                      valueOf(most, "VXRawDenoiseEffect_AmountLuma"),
                  valueOf(strongestValues, "VXDenoiseEffect_Amount") +
                      valueOf(strongestValues, "VXDenoiseCoarseEffect_Amount") +
                      valueOf(strongestValues, "VXRawDenoiseEffect_AmountLuma"))
            << groupName;
    }
}

TEST_F(FactoryPresetsTest, PresetsSetTheirStacksNoiseReductionWithCatalogueIdentifiers) {
    auto standardLayer = VXLayer::corvaneLayer();
    auto rawLayer = VXLayer::corvaneRAWLayer();
    // group identifier → its parameters' identifiers, in either stack
    std::map<std::string, std::set<std::string>> catalogue;
    for (const auto& layer : {standardLayer, rawLayer})
        for (const auto& group : layer->groups())
            for (const auto& p : group->parameters()) catalogue[group->identifier()].insert(p->identifier());

    for (const char* name : {"Default", "Default RAW", "Presets"}) {
        auto group = shippedGroup(name);
        ASSERT_TRUE(group);
        for (const auto& preset : group->presets()) {
            const std::string where = std::string(name) + "/" + preset->name();
            auto parameters = preset->parameters();
            ASSERT_TRUE(parameters) << where;
            const bool raw = group->isRAW();
            const bool look = std::string(name) == "Presets";
            EXPECT_EQ(!raw, parameters->count("VXDenoiseGroup") == 1) << where;
            EXPECT_EQ(raw || look, parameters->count("VXRawDenoiseGroup") == 1) << where;
            // Absent, the group goes back to the photograph's own white balance.
            EXPECT_EQ(0u, parameters->count("VXWhiteBalanceGroup")) << where;
            for (const auto& [groupId, entries] : *parameters) {
                ASSERT_EQ(1u, catalogue.count(groupId)) << where << ": " << groupId;
                for (const auto& [identifier, parameter] : entries) {
                    ASSERT_TRUE(parameter) << where << ": " << identifier;
                    // A misspelt identifier would be dropped without a word when the preset is applied.
                    EXPECT_EQ(1u, catalogue[groupId].count(identifier)) << where << ": " << groupId << "/" << identifier;
                    EXPECT_GE(parameter->value(), parameter->minValue()) << where << ": " << identifier;
                    EXPECT_LE(parameter->value(), parameter->maxValue()) << where << ": " << identifier;
                }
            }
        }
    }
}

}  // namespace
