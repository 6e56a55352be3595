/*
 * Checks lookup of user-visible strings by language: English hands back the key, table text is
 * parsed into key and value pairs, and another language is read from a strings file in a resource
 * folder. Language and QUENARA_RESOURCES are process-wide, so the last test sets the variable
 * before choosing German and restores English at its end.
 */
#include "platform/Localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(Localization, EnglishShowsTheKeyItself) {
    vx::Localization::setLanguage("en");
    EXPECT_EQ(vx::VXLocalizedString("Unable to open document", "alert title"), "Unable to open document");
}

TEST(Localization, TablesParseQuotedPairsAndSkipMalformedLines) {
    auto table = vx::Localization::parseTable(
        "/* comment */\n"
        "\"Amount\" = \"Stärke\";\n"
        "\"Say \\\"hi\\\"\" = \"Sag \\\"hallo\\\"\";\n"
        "\"broken\" = \"no semicolon\"\n"
        "junk\n");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("Amount"), "Stärke");
    EXPECT_EQ(table.at("Say \"hi\""), "Sag \"hallo\"");
}

TEST(Localization, OtherLanguagesComeFromResourceTablesWithTheKeyAsFallback) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("quenara-l10n-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, closed at the end of this statement, so the table is on disk
    // before setLanguage runs.
    std::ofstream(dir / "Localizable.de.strings") << "\"Layer\" = \"Ebene\";\n";
    ::setenv("QUENARA_RESOURCES", dir.c_str(), 1);
    vx::Localization::setLanguage("de");
    EXPECT_EQ(vx::VXLocalizedString("Layer"), "Ebene");
    EXPECT_EQ(vx::VXLocalizedString("Amount"), "Amount");
    vx::Localization::setLanguage("en");
    EXPECT_EQ(vx::VXLocalizedString("Layer"), "Layer");
    ::unsetenv("QUENARA_RESOURCES");
    fs::remove_all(dir);
}

}  // namespace
