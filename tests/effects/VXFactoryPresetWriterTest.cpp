// The generator of the built-in preset folders: identical bytes on every run,
// folders the manager reads back, and bad tables refused whole.

#include "PresetTestSupport.h"

#include <cmath>

#include "effects/presets/VXFactoryPresetWriter.h"
#include "effects/presets/VXPresetManager.h"

using namespace presettest;

namespace {

// Test values only: the shipped table is calibrated separately.
vx::Value parameterFields(double value) {
    // Range and default are the same for every parameter made here; "Value" alone varies, so two
    // tables built with different numbers differ in that field and nowhere else.
    return vx::Value(vx::Dictionary{
        {"Name", "Amount"}, {"MinValue", 0.0}, {"MaxValue", 100.0}, {"DefaultValue", 0.0}, {"Value", value}});
}

// One row carries both what the folder's listing needs (name, priority, the two ISO ranges) and
// the preset's own content. "Priority" reuses the lower bound, so the rows starting at 0 and 801
// also sort in that order.
vx::Value presetRow(const char* name, int lo, int hi, int phoneLo, int phoneHi, double value) {
    return vx::Value(vx::Dictionary{
        {"Name", name},
        {"Priority", lo},
        {"MinValue", lo},
        {"MaxValue", hi},
        {"iPhoneMinValue", phoneLo},
        {"iPhoneMaxValue", phoneHi},
        {"Description", std::string("for ") + name},
        {"Parameters", vx::Value(vx::Dictionary{
                           {"TestGroup", vx::Value(vx::Dictionary{{"TestEffect_Amount", parameterFields(value)}})}})}});
}

// Both groups get the same two rows, and the ranges meet without a gap: 800 then 801, and 200 then
// 201 for phones. The upper rows end at 2147483647, the largest 32-bit int. Only "Low ISO" depends
// on the argument, which is why table(21) differs from table() in that preset alone.
vx::Value table(double lowValue = 20) {
    vx::Array groups;
    for (const char* group : {"Default", "Default RAW"})
        groups.emplace_back(vx::Dictionary{
            {"Name", group},
            {"Presets", vx::Value(vx::Array{presetRow("Low ISO", 0, 800, 0, 200, lowValue),
                                            presetRow("High ISO", 801, 2147483647, 201, 2147483647, 60)})}});
    return vx::Value(vx::Dictionary{{"Groups", vx::Value(std::move(groups))}});
}

// Keys are paths relative to the root, so trees written to two different places can be compared
// directly. Folders are skipped; an empty one would not show up in the map.
std::map<std::string, vx::Bytes> filesBelow(const fs::path& root) {
    std::map<std::string, vx::Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readBytes(e.path());
    return out;
}

}  // namespace

using FactoryPresetWriter = PresetTest;

TEST_F(FactoryPresetWriter, RegeneratingGivesIdenticalBytes) {
    ASSERT_TRUE(VXFactoryPresetWriter::writeFromTable(table(), (root_ / "a").string()));
    ASSERT_TRUE(VXFactoryPresetWriter::writeFromTable(table(), (root_ / "b").string()));
    const auto a = filesBelow(root_ / "a");
    // Two groups of two presets account for four of the six files. The count also gives the next
    // comparison its meaning, since two empty trees would be equal too.
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(a, filesBelow(root_ / "b"));

    // A changed value changes exactly that preset's file; a stale file does not survive.
    std::ofstream(root_ / "b" / "Default" / "Stale.vqp") << "old";
    // Writes over the tree that is already there, now holding seven files. The count of six below
    // holds only if Stale.vqp is gone.
    ASSERT_TRUE(VXFactoryPresetWriter::writeFromTable(table(21), (root_ / "b").string()));
    const auto b = filesBelow(root_ / "b");
    ASSERT_EQ(b.size(), 6u);
    // Equality is expected exactly where the path lacks "Low ISO.vqp": that file must differ in
    // "Default" and in "Default RAW", and the other four must match byte for byte.
    for (const auto& [file, bytes] : a)
        EXPECT_EQ(bytes == b.at(file), file.find("Low ISO.vqp") == std::string::npos) << file;
}

TEST_F(FactoryPresetWriter, WrittenFoldersAreWhatTheManagerChoosesFrom) {
    // The writer's output folder serves unchanged as the manager's built-in root, so the two must
    // agree on layout and field names.
    ASSERT_TRUE(VXFactoryPresetWriter::writeFromTable(table(), (root_ / "shipped").string()));
    VXPresetManager manager((root_ / "shipped").string(), (root_ / "user").string());
    // Set before the choice, because the flag decides between "Default" and "Default RAW", which
    // hold presets of the same names. The parent folder is checked below for that reason.
    manager.setIsRaw(true);
    auto preset = manager.defaultPresetWithISOSpeed(3200, false);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name(), "High ISO");
    EXPECT_EQ(fs::path(preset->path()).parent_path().filename(), "Default RAW");
    EXPECT_EQ(preset->presetDescription(), "for High ISO");
    EXPECT_EQ(preset->parameters()->at("TestGroup").at("TestEffect_Amount")->value(), 60.0f);
    EXPECT_EQ(manager.defaultPresetWithISOSpeed(150, true)->name(), "Low ISO");
}

TEST_F(FactoryPresetWriter, BadTablesWriteNothing) {
    // The preset list is empty, so the group's name is the one thing left to refuse.
    auto withGroupName = [](const char* name) {
        return vx::Value(vx::Dictionary{
            {"Groups", vx::Value(vx::Array{vx::Value(vx::Dictionary{{"Name", name}, {"Presets", vx::Value(vx::Array{})}})})}});
    };
    // Group name and row are well formed here; a refusal can only come from the parameter's value.
    auto withValue = [](double value) {
        return vx::Value(vx::Dictionary{
            {"Groups", vx::Value(vx::Array{vx::Value(vx::Dictionary{
                           {"Name", "Default"},
                           {"Presets", vx::Value(vx::Array{presetRow("P", 0, 1, 0, 1, value)})}})})}});
    };
    const struct {
        const char* what;
        vx::Value table;
    } cases[] = {
        {"no groups", vx::Value(vx::Dictionary{})},
        {"group leaves the root", withGroupName("..")},
        {"group with a slash", withGroupName("a/b")},
        {"value NaN", withValue(std::nan(""))},
        {"value infinite", withValue(HUGE_VAL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(VXFactoryPresetWriter::writeFromTable(c.table, (root_ / "out").string()));
        // The output folder itself must not appear, so a table has to be checked to the end before
        // the first folder is made. The cases share one path, so anything left behind by one would
        // fail the later ones too.
        EXPECT_FALSE(fs::exists(root_ / "out"));
    }
}
