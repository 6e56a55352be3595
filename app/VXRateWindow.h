#pragma once
// The links the rate-the-application window offers. There is no application
// store on this platform and the window is never shown: the store link is
// empty, and so is the contact link until the project has a page for it.

#include "ui/toolkit/services/VXSRateWindow.h"

#include <string>

class VXRateWindow : public vx::ui::VXSRateWindow {
public:
    static std::string veltrixContactLink();
    static std::string appStoreLink();
};
