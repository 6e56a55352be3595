// The settings store and the file helpers that presets and documents share.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

TEST(UserDefaults, StandardIsReplaceableAndNullRemovesAKey) {
    auto mine = std::make_shared<vx::InMemoryUserDefaults>();
    // The standard store is shared by the whole process, so the test resets it at the end;
    // otherwise its keys would show up in later tests.
    vx::UserDefaults::setStandard(mine);
    EXPECT_EQ(vx::UserDefaults::standard().get(), mine.get());

    auto defaults = vx::UserDefaults::standard();
    defaults->setObjectForKey(vx::Value(vx::Dictionary{{"1", true}}), "VXPresetFavoriteKey");
    defaults->setObjectForKey(vx::Value("text"), "Other");
    EXPECT_TRUE(defaults->dictionaryForKey("VXPresetFavoriteKey").find("1")->toBool());
    // A value of another kind reads as an empty dictionary, so callers can look up keys without
    // checking the type first.
    EXPECT_TRUE(defaults->dictionaryForKey("Other").empty());  // not a dictionary
    defaults->setObjectForKey(vx::Value(), "Other");
    EXPECT_TRUE(defaults->objectForKey("Other").isNull());
    EXPECT_TRUE(defaults->synchronize());

    vx::UserDefaults::setStandard(nullptr);  // back to a fresh in-memory store
    EXPECT_NE(vx::UserDefaults::standard().get(), mine.get());
    EXPECT_TRUE(vx::UserDefaults::standard()->objectForKey("VXPresetFavoriteKey").isNull());
}

TEST(FileSystem, AtomicWriteReplacesTheFileAndLeavesNothingBehind) {
    // mkdtemp writes the folder's final name over the X characters, so this must be a writable
    // array, not a pointer to a literal.
    char tmpl[] = "/tmp/quenara-fs-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path file = dir / "a.vqp";
    // The temporary stream closes at the end of the statement, so the old contents are on disk
    // before they are replaced.
    std::ofstream(file) << "old";
    const vx::Bytes bytes{'n', 'e', 'w'};
    ASSERT_TRUE(vx::FileSystem::writeFileAtomically(file.string(), bytes));
    EXPECT_EQ(*vx::FileSystem::readFile(file.string()), bytes);
    // One entry means that the write left no temporary file beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The parent folder "no" does not exist, and the write reports that as a failure instead of
    // creating it.
    auto missingFolder = vx::FileSystem::writeFileAtomically((dir / "no" / "b").string(), bytes);
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().code(), vx::kErrorWriteFailed);

    EXPECT_EQ(vx::FileSystem::readFile((dir / "none").string()).error().code(), vx::kErrorFileNotFound);
    EXPECT_FALSE(vx::FileSystem::readFile(dir.string()));  // a folder is not a file
    EXPECT_TRUE(vx::FileSystem::isDirectory(dir.string()));
    EXPECT_FALSE(vx::FileSystem::isRegularFile(dir.string()));
    fs::remove_all(dir);
}

TEST(FileSystem, ApplicationDataFolderFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards `saved` serves only
    // as a null test, which tells an unset variable from an empty one.
    const std::string restore = saved ? saved : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(vx::FileSystem::applicationDataFolder(), "/srv/data/Veltrix Software/Quenara");
    // The XDG rules accept absolute paths only, so a relative one is passed over and the folder
    // falls back to .local/share under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(vx::FileSystem::applicationDataFolder(), "/home/someone/.local/share/Veltrix Software/Quenara");
    setenv("HOME", home.c_str(), 1);
    if (saved)
        setenv("XDG_DATA_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
