/*
 * Counts each request and then calls the presenter, if one is installed, so the count already
 * includes the current request when the presenter runs.
 */
#include "ui/toolkit/services/VXSRateWindow.h"

#include <utility>

namespace vx::ui {

namespace {
int requests = 0;
std::function<void()>& presenter() {
    static std::function<void()> p;
    return p;
}
}  // namespace

void VXSRateWindow::runWindowIfNeeded() {
    ++requests;
    if (presenter()) presenter()();
}

int VXSRateWindow::requestCount() { return requests; }

void VXSRateWindow::setPresenter(std::function<void()> p) { presenter() = std::move(p); }

// An installed presenter stays in place.
void VXSRateWindow::resetForTesting() { requests = 0; }

}  // namespace vx::ui
