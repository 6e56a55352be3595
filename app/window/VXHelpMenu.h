#pragma once
// The Help menu: the help item ("<name> Help", tag 986645), the welcome item
// (tag 986646, which only the extension keeps), video tutorials, customer
// support, getting started and the about box. The web items open the maker's
// pages in the desktop's browser; the program is built without a site address
// unless QUENARA_WEBSITE names one, and then those items are hidden rather than
// opening nothing. The main window adds the tips item (tag 9) and the
// acknowledgements item. The store-link items (the maker's other applications
// in the platform's application store) are left out: the desktop here has no
// store page for them to open.

#include <QString>

#include <cstdint>
#include <string>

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
