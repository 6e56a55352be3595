/*
 * Keeps two links in process-wide strings that start from build macros and can be replaced at run
 * time. Links are stored as given and checked on each read, so a rejected one simply reads as
 * empty.
 */
#include "app/window/VXRateWindow.h"

#include <QUrl>

#ifndef QUENARA_CONTACT_LINK
#define QUENARA_CONTACT_LINK ""
#endif
#ifndef QUENARA_STORE_LINK
#define QUENARA_STORE_LINK ""
#endif

namespace {

std::string& contact() {
    static std::string link = QUENARA_CONTACT_LINK;
    return link;
}

std::string& store() {
    static std::string link = QUENARA_STORE_LINK;
    return link;
}

// Only a web page with a host: the window opens it in the browser.
std::string checked(const std::string& link) {
    // Strict mode refuses malformed text where the tolerant mode would try to repair it.
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (link.empty() || !url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return {};
    return link;
}

}  // namespace

std::string VXRateWindow::veltrixContactLink() { return checked(contact()); }

std::string VXRateWindow::appStoreLink() { return checked(store()); }

bool VXRateWindow::hasLinks() { return !veltrixContactLink().empty() || !appStoreLink().empty(); }

void VXRateWindow::setLinks(std::string contactLink, std::string storeLink) {
    contact() = std::move(contactLink);
    store() = std::move(storeLink);
}
