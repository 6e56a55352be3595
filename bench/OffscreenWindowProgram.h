#pragma once
// What the window benches set up before they make a window, as the window
// program does: offscreen Qt, settings and user data in a folder of their
// own, spare decoder helpers, the main queue on Qt's loop, the toolkit's
// fonts and interfaces, and user defaults over QSettings.

#include "platform/DecoderProcess.h"
#include "platform/ThreadPriority.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/ToolkitInterfaces.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

class OffscreenWindowProgram {
public:
    OffscreenWindowProgram(int& argc, char** argv) : settings_(prepare()), app_(argc, argv) {
        vx::ui::ToolkitFonts::install();
        vx::ui::ToolkitInterfaces::registerInterfaces(vx::ui::InterfaceRegistry::shared());
        vx::UserDefaults::setStandard(
            std::make_shared<vx::QSettingsUserDefaults>(vx::QSettingsUserDefaults::standardFilePath()));
    }

private:
    // Runs before QApplication exists: the platform and the folders it reads.
    static std::unique_ptr<QTemporaryDir> prepare() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto settings = std::make_unique<QTemporaryDir>();
        ::setenv("XDG_CONFIG_HOME", qPrintable(settings->filePath("config")), 1);
        ::setenv("XDG_DATA_HOME", qPrintable(settings->filePath("data")), 1);
        vx::lowerBackgroundPriority(vx::kWindowBackgroundNiceness);
        vx::DecoderProcess::setSpareCount(2);
        vx::DecoderProcess::startSpares();
        return settings;
    }

    std::unique_ptr<QTemporaryDir> settings_;
    QApplication app_;
    vx::QtMainQueueDriver driver_;
};
