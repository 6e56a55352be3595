#pragma once
// The recent-documents list behind Open Recent: file paths, newest first, at
// most kMaxEntries, kept in the user defaults under "VXRecentDocumentPaths"
// so that it survives the run and every instance sees the same list. Paths
// are kept as bytes (a name that is not UTF-8 is stored as data).

#include <string>
#include <vector>

class VXRecentDocuments {
public:
    static constexpr std::size_t kMaxEntries = 10;
    static constexpr const char* kDefaultsKey = "VXRecentDocumentPaths";

    static std::vector<std::string> recentDocumentURLs();
    // Puts the path first (removing an older entry of it).
    static void noteNewRecentDocumentURL(const std::string& path);
    static void clearRecentDocuments();
    // Drops the newest entry; the others keep their order.
    static void removeLastRecentURL();
};
