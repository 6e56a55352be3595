/*
 * Gives an empty string for both of the window's links.
 */
#include "app/VXRateWindow.h"

std::string VXRateWindow::veltrixContactLink() { return {}; }

std::string VXRateWindow::appStoreLink() { return {}; }
