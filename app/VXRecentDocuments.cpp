#include "app/VXRecentDocuments.h"

#include "platform/UserDefaults.h"

#include <algorithm>

std::vector<std::string> VXRecentDocuments::recentDocumentURLs() {
    std::vector<std::string> out;
    const vx::Value stored = vx::UserDefaults::standard()->objectForKey(kDefaultsKey);
    if (const vx::Array* list = stored.array())
        for (const auto& v : *list)
            if (v.string() && !v.string()->empty() && out.size() < kMaxEntries) out.push_back(*v.string());
    return out;
}

namespace {

void store(const std::vector<std::string>& paths) {
    vx::Array list;
    for (const auto& p : paths) list.emplace_back(p);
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
