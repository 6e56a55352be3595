#pragma once
// Texts shown to the user are looked up by their English key. English is the
// key itself; other languages come from string tables in the resources,
// "<table>.<language>.strings", lines of the form  "key" = "value";
// A table that is missing or damaged shows the keys (or the lines it could
// read) and says so in one log line when it is first loaded.

#include <map>
#include <string>
#include <string_view>

namespace vx {

class Localization {
public:
    static std::string localizedStringForKey(std::string_view key, std::string_view comment = {},
                                             std::string_view table = "Localizable");
    // "en" (the default) shows the keys themselves. Tables load on first use.
    static void setLanguage(std::string language);
    static std::string language();

    using Table = std::map<std::string, std::string, std::less<>>;
    // Parses the text of a table; malformed lines are skipped and counted in
    // malformedLines (blank and comment lines are not malformed).
    static Table parseTable(std::string_view text, int* malformedLines = nullptr);
};

// The usual call at a call site: the comment says where the text appears.
inline std::string VXLocalizedString(std::string_view key, std::string_view comment = {}) {
    return Localization::localizedStringForKey(key, comment);
}

}  // namespace vx
