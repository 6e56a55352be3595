/*
 * Looks up real files in two temporary folders listed in QUENARA_RESOURCES, checking the search
 * order and the refusal of names that lead outside them.
 */
#include "platform/ResourceResolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(ResourceResolver, FindsFilesInTheEnvironmentFoldersFirstAndRefusesEscapes) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at once apart.
    fs::path root = fs::temp_directory_path() / ("quenara-res-" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    std::ofstream(root / "b" / "thing.txt") << "from b";
    std::ofstream(root / "secret") << "outside";
    std::string list = (root / "a").string() + ":" + (root / "b").string();
    ::setenv("QUENARA_RESOURCES", list.c_str(), 1);

    auto path = vx::ResourceResolver::pathForResource("thing", "txt");
    ASSERT_TRUE(path);
    EXPECT_EQ(*vx::ResourceResolver::contentsOfResource("thing", "txt"), "from b");
    // The same name now exists in both folders, and the one listed first must win.
    std::ofstream(root / "a" / "thing.txt") << "from a";
    EXPECT_EQ(*vx::ResourceResolver::contentsOfResource("thing.txt"), "from a");

    // From folder a this path reaches a file that exists, so absence cannot explain the refusal.
    EXPECT_FALSE(vx::ResourceResolver::pathForResource("../secret"));
    EXPECT_FALSE(vx::ResourceResolver::pathForResource((root / "secret").string()));
    EXPECT_FALSE(vx::ResourceResolver::pathForResource("missing"));

    ::unsetenv("QUENARA_RESOURCES");
    fs::remove_all(root);
}

}  // namespace
