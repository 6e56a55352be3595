/*
 * Builds the Help menu and looks its items up again later by a number kept in a dynamic property,
 * since their titles are translated. The site address and the store specification are process-wide
 * strings that start from build macros and can be replaced at run time. Installing the menu reads
 * both once, so a replacement has to come before it to show in the items. Tagging comes before
 * renaming, which finds its items by tag.
 */
#include "app/window/VXHelpMenu.h"

#include "platform/BuildVariant.h"
#include "platform/BundleInfo.h"
#include "platform/qt/QtLocalization.h"
#include "platform/qt/UrlOpener.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QUrlQuery>

#ifndef QUENARA_WEBSITE
#define QUENARA_WEBSITE ""
#endif
#ifndef QUENARA_STORE_APPLICATIONS
#define QUENARA_STORE_APPLICATIONS ""
#endif

namespace {

// Returns a reference, so the setter writes the very string that pageURL reads; the string is made
// from the macro on the first call.
std::string& siteAddress() {
    static std::string site = QUENARA_WEBSITE;
    return site;
}

std::string& storeApplications() {
    static std::string spec = QUENARA_STORE_APPLICATIONS;
    return spec;
}

QString bundleName() { return QString::fromStdString(vx::BundleInfo::name().value_or("Quenara")); }

// An action without the property reads as 0, so a search for tag 0 would return the first untagged
// item or separator.
QAction* itemWithTag(QMenu* menu, std::int64_t tag) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->property(VXHelpMenu::kTagProperty).toLongLong() == tag) return action;
    return nullptr;
}

void addWebItem(QMenu* menu, const char* title, const char* path, std::int64_t tag = 0) {
    const QString url = VXHelpMenu::pageURL(path);
    // The address is captured as text when the item is made; a later setWebsite does not reach it.
    QAction* action = menu->addAction(vx::localized(title), [url] { vx::UrlOpener::shared()->openURL(QUrl(url)); });
    if (tag) action->setProperty(VXHelpMenu::kTagProperty, qlonglong(tag));
    action->setObjectName(QString::fromUtf8(path));
    action->setVisible(!url.isEmpty());
}

}  // namespace

std::vector<VXHelpMenu::StoreLink> VXHelpMenu::parseStoreLinks(const std::string& spec) {
    std::vector<StoreLink> links;
    for (const QString& entry : QString::fromStdString(spec).split('|', Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf('=');
        // Drops entries with no equals sign (-1) or no title before it (0). In "A|=x|B=y" only
        // "B=y" gets past here, and it then fails the scheme check below. Only the first equals
        // sign divides, so a link's own query may contain more.
        if (equals <= 0) continue;
        StoreLink link{entry.left(equals).trimmed(), entry.mid(equals + 1).trimmed()};
        const QUrl url(link.url, QUrl::StrictMode);
        if (link.title.isEmpty() || !url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) continue;
        links.push_back(std::move(link));
        // Counts accepted links only: nine entries with two bad ones still give seven.
        if (int(links.size()) == kStoreLinkCount) break;
    }
    return links;
}

std::vector<VXHelpMenu::StoreLink> VXHelpMenu::storeLinks() { return parseStoreLinks(storeApplications()); }
void VXHelpMenu::setStoreApplications(std::string spec) { storeApplications() = std::move(spec); }

std::string VXHelpMenu::website() { return siteAddress(); }
void VXHelpMenu::setWebsite(std::string website) { siteAddress() = std::move(website); }

QString VXHelpMenu::pageURL(const std::string& path) {
    if (siteAddress().empty()) return {};
    QUrl url(QString::fromStdString(siteAddress() + path));
    // setQuery replaces the whole query, so one written into the site address or the path would be
    // lost.
    QUrlQuery query;
    query.addQueryItem("product", bundleName());
    url.setQuery(query);
    return url.toString();
}

QMenu* VXHelpMenu::helpMenu(QMenuBar* bar) {
    for (QAction* action : bar->actions())
        if (action->property(kTagProperty).toLongLong() == kHelpMenuTag) return action->menu();
    return nullptr;
}

QMenu* VXHelpMenu::install(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(vx::localized("Help"));
    menu->setObjectName("helpMenu");
    // The tag sits on the menu's own action because that is what the bar's actions() lists in
    // helpMenu.
    menu->menuAction()->setProperty(kTagProperty, qlonglong(kHelpMenuTag));
    addWebItem(menu, "Help", "/help", kHelpItemTag);
    // The welcome screen is the extension's only; it has nothing to show beyond its title.
    QAction* welcome = menu->addAction(vx::localized("Welcome"));
    welcome->setProperty(kTagProperty, qlonglong(kWelcomeItemTag));
    addWebItem(menu, "Video Tutorials", "/webinar");
    addWebItem(menu, "Customer Support", "/contact");
    addWebItem(menu, "Getting Started", "/getstarted/bestphotoapps");
    // The store links: seven items, those without an application hidden.
    QAction* storeSeparator = menu->addSeparator();
    const auto links = storeLinks();
    storeSeparator->setVisible(!links.empty());
    // All the items are made whatever the number of links: with two links, storeLink3 to
    // storeLink7 exist untitled and hidden.
    for (int i = 0; i < kStoreLinkCount; ++i) {
        const StoreLink link = i < int(links.size()) ? links[size_t(i)] : StoreLink{};
        QAction* item = menu->addAction(link.title, [url = link.url] {
            if (!url.isEmpty()) vx::UrlOpener::shared()->openURL(QUrl(url));
        });
        item->setObjectName(QString("storeLink%1").arg(i + 1));
        item->setVisible(!link.url.isEmpty());
    }
    menu->addSeparator();
    // The box's texts are fetched when the item is chosen, not when the menu is built.
    QAction* about = menu->addAction(vx::localized("About %@").replace("%@", bundleName()), [] {
        VXDialogService::Alert alert;
        alert.messageText = aboutTitle().toStdString();
        alert.informativeText = aboutText().toStdString();
        VXDialogService::shared().runModalAlert(alert);
    });
    about->setObjectName("about");
    about->setMenuRole(QAction::AboutRole);
    renameHelpMenuItems(bar);
    return menu;
}

void VXHelpMenu::renameHelpMenuItems(QMenuBar* bar) {
    QMenu* menu = helpMenu(bar);
    if (!menu) return;
    if (QAction* welcome = itemWithTag(menu, kWelcomeItemTag)) {
        if constexpr (vx::kExtensionBuild) {
            welcome->setText(vx::localized("Welcome to %@").replace("%@", bundleName()));
        } else {
            menu->removeAction(welcome);
            // removeAction only takes the item out of the menu, so it must be deleted as well. It
            // leaves the action list at once, so a second call finds no welcome item and deletes
            // nothing twice.
            welcome->deleteLater();
        }
    }
    if (QAction* help = itemWithTag(menu, kHelpItemTag)) help->setText(vx::localized("%@ Help").replace("%@", bundleName()));
}

QString VXHelpMenu::aboutTitle() { return bundleName(); }

QString VXHelpMenu::aboutText() {
    const QString version = QString::fromStdString(vx::BundleInfo::shortVersion().value_or(""));
    QString text = vx::localized("Photo noise reduction");
    // With version "1.2" the untranslated text is "Version 1.2", a line break, then the
    // description; with no version the description stands alone.
    if (!version.isEmpty()) text = vx::localized("Version %@").replace("%@", version) + "\n" + text;
    return text;
}
