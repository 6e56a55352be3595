#include "app/VXStartup.h"

#include "app/VXProgramInfo.h"
#include "app/window/VXAcknowledgementWindow.h"
#include "app/window/VXTopBarInterfaces.h"
#include "effects/VXEffectCatalogue.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "ui/panels/cells/VXCustomCellInterfaces.h"
#include "ui/panels/textures/VXDirtAndScratchesCell.h"
#include "ui/panels/textures/VXFramesCellView.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/ToolkitInterfaces.h"

#include <QGuiApplication>

#include <memory>

void VXStartup::startInterface(Settings settings) {
    VXProgramInfo::announce();
    QCoreApplication::setApplicationName(VXProgramInfo::kName);
    QCoreApplication::setOrganizationName(VXProgramInfo::kOrganization);
    QGuiApplication::setDesktopFileName("com.veltrix.quenara");
    // The program decides when it ends (the open window comes back when the
    // editing window closes); a window closing is never a quit by itself.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    vx::ui::ToolkitFonts::install();
    VXEffectCatalogue::registerClasses();
    // Registering again replaces a builder with the same one.
    auto& registry = vx::ui::InterfaceRegistry::shared();
    vx::ui::ToolkitInterfaces::registerInterfaces(registry);
    vx::ui::VXCustomCellInterfaces::registerInterfaces(registry);
    vx::ui::VXFramesCellView::registerInterface(registry);
    vx::ui::VXDirtAndScratchesCell::registerInterface(registry);
    VXAcknowledgementWindow::registerInterface(registry);
    VXTopBarInterfaces::registerInterfaces(registry);
    if (settings == Settings::Persistent)
        vx::UserDefaults::setStandard(
            std::make_shared<vx::QSettingsUserDefaults>(vx::FileSystem::applicationDataFolder() + "/Settings.ini"));
}
