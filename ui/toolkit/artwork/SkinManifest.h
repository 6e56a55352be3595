#pragma once
// The list of every named image ("resources/skins/skins.json"): its name, its
// size in points and how the artwork generator draws it. Sizes are contracts
// (a slider's geometry follows its thumb's width, the page control its dot's),
// so layouts and tests read them here, never from guesses.

#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::ui {

class SkinManifest {
public:
    struct Entry {
        std::string name;
        QSizeF size;          // points
        QJsonObject drawing;  // the generator's description (shape, colours, ...)
    };

    // Parses the manifest text; nothing (and one log line) when it is damaged.
    static std::optional<SkinManifest> parse(const QByteArray& json);
    // The manifest among the resources, loaded once; empty (with one log line) when missing.
    static const SkinManifest& standard();

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(std::string_view name) const;
    // Invalid when the name is not listed.
    QSizeF sizeOf(std::string_view name) const;

private:
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace vx::ui
