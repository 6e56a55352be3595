// Start-up: the plug-in session's launch arguments, and the installer mode of
// the built program (no display; the list read back by Python's plistlib).

#include "app/plugin/VXSPluginModeManager.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Each case hands fromArguments its own list, so the shared manager is left alone. A value that
// was not given must come back empty rather than as an empty string, since callers test the result
// itself to tell whether it was passed.
TEST(PluginModeManager, ReadsTheSessionFromLaunchArguments) {
    auto none = VXSPluginModeManager::fromArguments({"photo.jpg"});
    EXPECT_FALSE(none.isPluginMode());
    EXPECT_FALSE(none.imagePath());
    EXPECT_FALSE(none.exportPresetsPath());
    EXPECT_FALSE(none.smartPressetData());

    // Session values without -VXPluginMode are not a session.
    auto stray = VXSPluginModeManager::fromArguments({"-VXImagePath", "/p/a.jpg", "-VXPluginOwner", "1"});
    EXPECT_FALSE(stray.imagePath());
    EXPECT_EQ(stray.pluginOwner(), 0);

    // The mode flag stands alone and takes no value, while each of the other names takes the
    // argument after it. Values keep their spaces, the owner becomes a number, and YES and NO
    // become booleans.
    auto m = VXSPluginModeManager::fromArguments({"-VXPluginMode", "-VXPluginOwner", "1", "-VXImagePath", "/p/a b.tif",
                                                  "-VXSavePath", "/p/out.tif", "-VXPresetName", "Night",
                                                  "-VXPresetID", "abc", "-VXHideWindow", "YES",
                                                  "-VXProcessAutomatically", "NO", "-VXOriginalImageName", "a b.tif"});
    EXPECT_TRUE(m.isPluginMode());
    EXPECT_EQ(m.pluginOwner(), 1);
    EXPECT_EQ(m.imagePath(), "/p/a b.tif");
    EXPECT_EQ(m.savePath(), "/p/out.tif");
    EXPECT_EQ(m.presetName(), "Night");
    EXPECT_EQ(m.presetID(), "abc");
    EXPECT_TRUE(m.isHideWindow());
    EXPECT_FALSE(m.isProcessAutomatically());
    EXPECT_EQ(m.originalImageName(), "a b.tif");
    // The session keeps the raw list too: one flag and eight name and value pairs give 1 + 8 * 2 =
    // 17.
    EXPECT_EQ(m.arguments().size(), 17u);

    // What is left for opening files: the mode flag goes alone and -VXImagePath goes with its
    // value x. The "--" is dropped as well and ends the options, so "-b" after it survives as a
    // file name.
    EXPECT_EQ(VXSPluginModeManager::remainingArguments({"-VXPluginMode", "-VXImagePath", "x", "a.jpg", "--", "-b"}),
              (std::vector<std::string>{"a.jpg", "-b"}));
    // Unlike the image path, the export path is read without -VXPluginMode.
    EXPECT_EQ(VXSPluginModeManager::fromArguments({"-VXExportPresetsPath", "/p/list.plist"}).exportPresetsPath(),
              "/p/list.plist");
}

// The arguments are pasted into a shell command as they are, so callers must put quotes around
// paths.
int runProgram(const std::string& arguments) {
    // No display of any kind: the installer mode must not need one.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QUENARA_RESOURCES='" +
                                std::string(QUENARA_SOURCE_DIR) + "/resources' '" + QUENARA_BINARY + "' " + arguments +
                                " >/dev/null 2>&1";
    // std::system returns a wait status, not the exit code; -1 stands for a command that did not
    // exit normally.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstallerMode, WritesThePresetsListWithoutADisplay) {
    fixtures::TempFolder folder;
    const std::string list = folder / "presets.plist";
    ASSERT_EQ(runProgram("-VXExportPresetsPath '" + list + "'"), 0);
    ASSERT_TRUE(fs::exists(list));
    // The list is flat and alternates: group names at even indexes, each followed by that group's
    // array of presets. At least one preset must exist in all, though a single group may be empty.
    const std::string script =
        "import plistlib, sys\n"
        "items = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "assert isinstance(items, list) and len(items) >= 2 and len(items) % 2 == 0, items\n"
        "names = items[0::2]\n"
        "assert all(isinstance(n, str) and n for n in names), names\n"
        "for presets in items[1::2]:\n"
        "    assert all(set(p) == {'name', 'id'} for p in presets), presets\n"
        "assert sum(len(p) for p in items[1::2]) > 0\n";
    fixtures::writeFile(folder / "check.py", script);
    // A failed assert ends Python with a nonzero status, so 0 means that every check passed.
    EXPECT_EQ(std::system(("python3 '" + folder / "check.py" + "' '" + list + "'").c_str()), 0);
}

TEST(InstallerMode, FailsWhenTheListCannotBeWritten) {
    fixtures::TempFolder folder;
    // Only the nonzero result matters here, not its value. The missing parent folder must not be
    // created on the way.
    EXPECT_NE(runProgram("-VXExportPresetsPath '" + folder / "missing/folder/presets.plist" + "'"), 0);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

}  // namespace
