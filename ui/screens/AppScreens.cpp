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

#include "app/VXMainWindowController.h"

#include <QMainWindow>
#include <QVBoxLayout>

namespace {

// The main window's shell with its empty slots (canvas, side panel, info
// bar), held inside a plain widget that owns its controller.
class MainWindowShell final : public QWidget {
public:
    MainWindowShell() : controller_(std::make_unique<VXMainWindowController>(nullptr)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QMainWindow* window = controller_->window();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        resize(1100, 700);
    }

private:
    std::unique_ptr<VXMainWindowController> controller_;
};

static ScreenRegistry::Add mainWindowShell("app-main-window-shell", [] { return std::make_unique<MainWindowShell>(); });

}  // namespace
