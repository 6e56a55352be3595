// Screens of the application shell: the open window with recent files.
#include "app/VXSOpenWindow.h"
#include "ui/screens/ScreenRegistry.h"

using vx::screens::ScreenRegistry;

namespace {

static ScreenRegistry::Add openWindow("app-open-window", [] {
    return std::make_unique<VXSOpenWindow>(std::vector<std::string>{
        "/home/ana/Pictures/2024/Harbour at dusk.jpg", "/home/ana/Pictures/2024/Concert, ISO 6400.NEF",
        "/home/ana/Projects/Night market.vxq", "/home/ana/Pictures/scan-0042.tif"});
});

static ScreenRegistry::Add emptyOpenWindow("app-open-window-first-launch",
                                           [] { return std::make_unique<VXSOpenWindow>(std::vector<std::string>{}); });

}  // namespace
