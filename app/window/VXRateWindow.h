#pragma once
// The links the rate-the-application window offers: the maker's contact page
// and the application's page in a store. Both are addresses of the build
// (QUENARA_CONTACT_LINK, QUENARA_STORE_LINK); unset, or anything but an
// https address, answers empty and the window leaves that link out. There is
// no address built in.

#include "ui/toolkit/services/VXSRateWindow.h"

#include <string>

class VXRateWindow : public vx::ui::VXSRateWindow {
public:
    static std::string veltrixContactLink();
    static std::string appStoreLink();
    // Whether the window has anything to offer.
    static bool hasLinks();
    // Replaces the build's addresses (tests and the gallery).
    static void setLinks(std::string contactLink, std::string storeLink);
};
