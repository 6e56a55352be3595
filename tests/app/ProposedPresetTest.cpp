// The preset a freshly loaded photograph gets: the remembered one, else the
// default group's preset for the ISO speed in whole steps (truncated, never
// rounded), and a host's named preset over both when the host is owner 0.
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXImage.h"
#include "engine/VXPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

class ProposedPreset : public ::testing::Test {
protected:
    void SetUp() override { VXPresetManager::sharedManager().setIsRaw(false); }
    void TearDown() override { VXSPluginModeManager::sharedManager().setArguments({}); }

    static std::shared_ptr<VXPreset> named(const std::string& name) {
        auto group = VXPresetManager::sharedManager().currentDefaultPresetGroup();
        return group ? group->preseetWithName(name) : nullptr;
    }
    static std::string nameOf(const std::shared_ptr<VXPreset>& preset) { return preset ? preset->name() : "(none)"; }
};

TEST_F(ProposedPreset, IsoSpeedIsTruncatedToWholeSteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float iso;
        bool apple;
        const char* expected;
    } cases[] = {
        {400.9f, false, "ISO 400"},      // rounding would give 401, the next range
        {401.0f, false, "ISO 800"},
        {800.99f, false, "ISO 800"},
        {100.9f, true, "ISO 800"},       // the ranges for phones
        {101.0f, true, "ISO 1600"},
        {0.5f, false, "Unknown ISO"},    // truncated to 0, the speed of a photo without one; rounding gives 1
        {nan, false, "(none)"},          // an unreadable speed proposes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iso) + (c.apple ? " apple" : ""));
        EXPECT_EQ(nameOf(VXMainWindowController::proposedPreset(0, false, c.iso, c.apple)), c.expected);
    }
}

TEST_F(ProposedPreset, RememberedPresetThenIsoThenAHostsNamedPreset) {
    auto high = named("ISO 3200");
    auto low = named("ISO 400");
    ASSERT_TRUE(high && low);
    const std::string id = high->presetID();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::uint64_t remembered;
        bool restoredEdit;
        const char* expected;
    } cases[] = {
        {"remembered", {}, low->hash(), false, "ISO 400"},
        {"remembered hash naming nothing, a photograph", {}, 12345, false, "ISO 800"},
        {"remembered hash naming nothing, a project", {}, 12345, true, "(none)"},
        {"host owner 0 names a preset", {"-VXPluginMode", "-VXPresetName", "ISO 3200", "-VXPresetID", id}, 0, false,
         "ISO 3200"},
        {"the host's preset wins over a remembered one",
         {"-VXPluginMode", "-VXPresetName", "ISO 3200", "-VXPresetID", id}, low->hash(), true, "ISO 3200"},
        {"another owner's preset is ignored",
         {"-VXPluginMode", "-VXPluginOwner", "1", "-VXPresetName", "ISO 3200", "-VXPresetID", id}, 0, false,
         "ISO 800"},
        {"a name without an identifier is ignored", {"-VXPluginMode", "-VXPresetName", "ISO 3200"}, 0, false,
         "ISO 800"},
        {"an unknown preset leaves the choice", {"-VXPluginMode", "-VXPresetName", "Gone", "-VXPresetID", "none"}, 0,
         false, "ISO 800"},
        {"outside a host's run the names are not read", {"-VXPresetName", "ISO 3200", "-VXPresetID", id}, 0, false,
         "ISO 800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VXSPluginModeManager::sharedManager().setArguments(c.arguments);
        EXPECT_EQ(nameOf(VXMainWindowController::proposedPreset(c.remembered, c.restoredEdit, 800.f, false)),
                  c.expected);
    }
}

// A host names a preset by its group's identifier; a photo that is not RAW
// gets the preset of that name from the standard group, as a batch does.
TEST_F(ProposedPreset, AHostsRawPresetIdentifierGivesAJpegTheStandardPresetOfThatName) {
    auto& manager = VXPresetManager::sharedManager();
    auto raw = manager.presetWithNameForRaw("ISO 3200", true);
    auto standard = manager.presetWithNameForRaw("ISO 3200", false);
    ASSERT_TRUE(raw && standard);
    ASSERT_NE(raw, standard);
    VXSPluginModeManager::sharedManager().setArguments(
        {"-VXPluginMode", "-VXPresetName", "ISO 3200", "-VXPresetID", raw->presetID()});
    const VXImage jpeg(4, 4);
    ASSERT_FALSE(VXPresetManager::isRawPhoto(jpeg));
    EXPECT_EQ(VXMainWindowController::proposedPreset(0, false, jpeg), standard);
}

}  // namespace
