/*
 * Turns the manifest text into a list of entries plus an index from name to position, and keeps
 * one shared copy built from the resources. Lookups by name go through the index to the list, so
 * the two must be filled together. A lookup that fails gives null or an invalid size, not an
 * error.
 */
#include "ui/toolkit/artwork/SkinManifest.h"

#include "platform/Log.h"
#include "platform/ResourceResolver.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vx::ui {

std::optional<SkinManifest> SkinManifest::parse(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value("images").isArray()) {
        VX_LOG_WARNING("Skins: the manifest is damaged (%s)", error.errorString().toUtf8().constData());
        return std::nullopt;
    }
    SkinManifest manifest;
    // An entry without a name, or without exactly two positive sizes, is skipped while the rest
    // still load.
    for (const QJsonValue& v : doc.object().value("images").toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonArray size = o.value("size").toArray();
        const std::string name = o.value("name").toString().toStdString();
        if (name.empty() || size.size() != 2 || size[0].toDouble() <= 0 || size[1].toDouble() <= 0) continue;
        // The position is taken before the push, so it is the new entry's own. With a repeated
        // name the list keeps both and the index finds the later.
        manifest.index_[name] = manifest.entries_.size();
        manifest.entries_.push_back({name, QSizeF(size[0].toDouble(), size[1].toDouble()), o});
    }
    return manifest;
}

const SkinManifest& SkinManifest::standard() {
    // Initialising a local static is thread-safe, which matters because the read-ahead thread and
    // the main thread may both get here first.
    static const SkinManifest manifest = [] {
        if (auto text = ResourceResolver::contentsOfResource("skins/skins", "json")) {
            if (auto parsed = parse(QByteArray::fromStdString(*text))) return std::move(*parsed);
        } else {
            VX_LOG_WARNING("Skins: skins/skins.json is missing; every named image draws nothing");
        }
        return SkinManifest{};
    }();
    return manifest;
}

const SkinManifest::Entry* SkinManifest::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

QSizeF SkinManifest::sizeOf(std::string_view name) const {
    const Entry* e = find(name);
    return e ? e->size : QSizeF();
}

}  // namespace vx::ui
