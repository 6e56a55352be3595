/*
 * Turns an English key into text of the current language, using tables parsed from string
 * resources and cached in one mutex-guarded state. A lookup in English returns the key at once; in
 * another language it loads the table on first use and falls back to the key when there is no
 * entry. Changing the language drops the cached tables, so the next lookup loads them again. The
 * parser works line by line and touches no shared state.
 */
#include "platform/Localization.h"

#include "platform/Log.h"
#include "platform/ResourceResolver.h"

#include <mutex>

namespace vx {

namespace {
struct State {
    // Guards both members below. It stays held while a table loads, so two threads cannot load the
    // same one.
    std::mutex mutex;
    std::string language = "en";
    // table name -> key -> text, for the current language
    std::map<std::string, Localization::Table, std::less<>> tables;
};

State& state() {
    static State s;
    return s;
}

// Reads one quoted string starting at text[i] == '"'; returns false when malformed.
bool readQuoted(std::string_view text, std::size_t& i, std::string& out) {
    // Without an opening quote i stays where it was; on success it ends just past the closing
    // quote.
    if (i >= text.size() || text[i] != '"') return false;
    ++i;
    out.clear();
    while (i < text.size()) {
        char c = text[i++];
        if (c == '"') return true;
        if (c == '\\' && i < text.size()) {
            // The escaped character is consumed here, so \" does not end the string.
            char e = text[i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default: out += e; break;
            }
        } else {
            out += c;
        }
    }
    // The line ended before a closing quote.
    return false;
}

void skipSpace(std::string_view text, std::size_t& i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
}
}  // namespace

namespace {
bool isBlankOrComment(std::string_view line) {
    std::size_t i = 0;
    skipSpace(line, i);
    line.remove_prefix(i);
    return line.empty() || line.starts_with("/*") || line.starts_with("*") || line.starts_with("//");
}
}  // namespace

Localization::Table Localization::parseTable(std::string_view text, int* malformedLines) {
    Table table;
    int malformed = 0;
    if (malformedLines) *malformedLines = 0;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // For a last line without a newline this is size + 1, which ends the loop.
        lineStart = lineEnd + 1;

        std::size_t i = 0;
        std::string key, value;
        auto parsed = [&] {
            skipSpace(line, i);
            if (!readQuoted(line, i, key)) return false;
            skipSpace(line, i);
            if (i >= line.size() || line[i] != '=') return false;
            ++i;
            skipSpace(line, i);
            if (!readQuoted(line, i, value)) return false;
            skipSpace(line, i);
            return i < line.size() && line[i] == ';';
        };
        // emplace leaves an existing entry alone, so the first of two lines with the same key
        // wins.
        if (parsed())
            table.emplace(std::move(key), std::move(value));
        else if (!isBlankOrComment(line))
            ++malformed;
    }
    if (malformedLines) *malformedLines = malformed;
    return table;
}

std::string Localization::localizedStringForKey(std::string_view key, std::string_view, std::string_view table) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.language == "en") return std::string(key);
    auto t = s.tables.find(table);
    if (t == s.tables.end()) {
        Table entries;
        const std::string file = std::string(table) + "." + s.language + ".strings";
        if (auto text = ResourceResolver::contentsOfResource(std::string(table) + "." + s.language, "strings")) {
            int malformed = 0;
            entries = parseTable(*text, &malformed);
            if (malformed > 0)
                VX_LOG_WARNING("Localization: %s is damaged (%d unreadable lines); those texts show their keys",
                               file.c_str(), malformed);
        } else {
            VX_LOG_WARNING("Localization: %s is missing; its texts show their keys", file.c_str());
        }
        // A missing table is cached as an empty one, so its warning is not repeated on each
        // lookup.
        t = s.tables.emplace(std::string(table), std::move(entries)).first;
    }
    auto e = t->second.find(key);
    return e == t->second.end() ? std::string(key) : e->second;
}

void Localization::setLanguage(std::string language) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (language.empty()) language = "en";
    if (language == s.language) return;
    s.language = std::move(language);
    s.tables.clear();
}

std::string Localization::language() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.language;
}

}  // namespace vx
