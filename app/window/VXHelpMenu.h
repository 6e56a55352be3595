#pragma once
// The Help menu: the help item ("<name> Help", tag 986645), the welcome item
// (tag 986646, which only the extension keeps), video tutorials, customer
// support, getting started and the about box. The web items open the maker's
// pages in the desktop's browser; the program is built without a site address
// unless QUENARA_WEBSITE names one, and then those items are hidden rather than
// opening nothing. The main window adds the tips item (tag 9) and the
// acknowledgements item. Seven store-link items open the store pages of the
// maker's other applications; the build names them
// (QUENARA_STORE_APPLICATIONS, "Title=https://...|..."), and an item without
// an application is hidden.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;

class VXHelpMenu {
public:
    static constexpr std::int64_t kHelpMenuTag = 7;
    static constexpr std::int64_t kHelpItemTag = 986645;
    static constexpr std::int64_t kWelcomeItemTag = 986646;
    // The QAction property holding an item's tag.
    static constexpr const char* kTagProperty = "vxTag";

    // The maker's site ("https://host"), empty when the build names none.
    static std::string website();
    static void setWebsite(std::string website);
    // The page at path with the query key "product" naming this program; empty without a site.
    static QString pageURL(const std::string& path);

    // The maker's other applications and their store pages, at most seven.
    static constexpr int kStoreLinkCount = 7;
    struct StoreLink {
        QString title;
        QString url;
        bool operator==(const StoreLink&) const = default;
    };
    static std::vector<StoreLink> storeLinks();
    // Entries without a title or a web link ("http" or "https") are skipped; those after the seventh are dropped.
    static std::vector<StoreLink> parseStoreLinks(const std::string& spec);
    static void setStoreApplications(std::string spec);

    // Adds the Help menu to the bar and titles it (renameHelpMenuItems).
    static QMenu* install(QMenuBar* bar);
    // Titles the help item "%@ Help" with the program's name and removes the
    // welcome item (the extension keeps it, titled "Welcome to %@").
    static void renameHelpMenuItems(QMenuBar* bar);
    static QMenu* helpMenu(QMenuBar* bar);

    // The about box's texts.
    static QString aboutTitle();
    static QString aboutText();
};
