#include "app/VXRecentDocuments.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <algorithm>

std::vector<std::string> VXRecentDocuments::recentDocumentURLs() {
    std::vector<std::string> out;
    const vx::Value stored = vx::UserDefaults::standard()->objectForKey(kDefaultsKey);
    if (const vx::Array* list = stored.array())
        for (const auto& v : *list) {
            std::string path;
            if (v.string())
                path = *v.string();
            else if (v.data())
                path.assign(v.data()->begin(), v.data()->end());
            if (!path.empty() && out.size() < kMaxEntries) out.push_back(std::move(path));
        }
    return out;
}

namespace {

void store(const std::vector<std::string>& paths) {
    vx::Array list;
    // A path is bytes: one that is not UTF-8 is kept as data, which a
    // property list holds as it is.
    for (const auto& p : paths) {
        if (vx::PropertyList::isStorableString(p))
            list.emplace_back(p);
        else
            list.emplace_back(vx::Bytes(p.begin(), p.end()));
    }
    auto defaults = vx::UserDefaults::standard();
    defaults->setObjectForKey(vx::Value(std::move(list)), VXRecentDocuments::kDefaultsKey);
    defaults->synchronize();
}

}  // namespace

void VXRecentDocuments::noteNewRecentDocumentURL(const std::string& path) {
    if (path.empty()) return;
    auto paths = recentDocumentURLs();
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (paths.size() > kMaxEntries) paths.resize(kMaxEntries);
    store(paths);
}

void VXRecentDocuments::clearRecentDocuments() { store({}); }

void VXRecentDocuments::removeLastRecentURL() {
    auto paths = recentDocumentURLs();
    if (paths.empty()) return;
    // As the list can only be noted one entry at a time: clear it and note the
    // rest again from the oldest, which keeps their order.
    paths.erase(paths.begin());
    clearRecentDocuments();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) noteNewRecentDocumentURL(*it);
}
