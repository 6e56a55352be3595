#include "app/VXApplication.h"

#include "engine/VXLayerController.h"
#include "app/VXDocumentController.h"
#include "app/VXInstanceChannel.h"
#include "app/VXMainWindowController.h"
#include "app/VXQtDialogService.h"
#include "app/VXRecentDocuments.h"
#include "app/VXPluginSession.h"
#include "app/VXSPluginModeManager.h"
#include "engine/VXLayerController.h"
#include "platform/BundleInfo.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "platform/UserDefaults.h"
#include "ui/panels/VXTexture.h"
#include "ui/toolkit/services/VXAbstractButton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::chrono::steady_clock::time_point& launchTime() {
    static std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    return t;
}

int quitPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    (void)!write(quitPipe[1], &c, 1);
}

}  // namespace

void VXApplication::markLaunch() { launchTime() = std::chrono::steady_clock::now(); }

double VXApplication::millisecondsSinceLaunch() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launchTime()).count();
}

int VXApplication::run(int argc, char** argv, const std::vector<std::string>& files) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quenara");
    QApplication::setOrganizationName("Veltrix Software");
    QGuiApplication::setDesktopFileName("com.veltrix.quenara");
    vx::BundleInfo::set("Quenara", QUENARA_VERSION);
    vx::QtMainQueueDriver driver;
    vx::UserDefaults::setStandard(
        std::make_shared<vx::QSettingsUserDefaults>(vx::FileSystem::applicationDataFolder() + "/Settings.ini"));
    auto dialogs = std::make_shared<VXQtDialogService>();
    dialogs->setRecentFilesProvider([] { return VXRecentDocuments::recentDocumentURLs(); });
    auto previousDialogs = VXDialogService::setShared(dialogs);

    VXDocumentController controller([&controller, dialogs]() -> std::unique_ptr<VXDocumentWindowController> {
        auto window = std::make_unique<VXMainWindowController>(&controller);
        dialogs->setSheetParent(window->window());
        return window;
    });
    const bool pluginMode = VXSPluginModeManager::sharedManager().isPluginMode();
    if (pluginMode) {
        VXPluginSession::shared().setWriteFailureHandler([](const vx::Error& error) {
            VXDialogService::Alert alert;
            alert.messageText = "Image cannot be saved";
            alert.informativeText = error.localizedDescription();
            alert.defaultButton = "OK";
            VXDialogService::shared().runModalAlert(alert);
        });
    }
    controller.setTerminateHandler([&controller, pluginMode] {
        if (pluginMode) {
            // Quitting a host's run: the host is told, nothing is saved.
            for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
            VXPluginSession::shared().endIfNeeded();
            QApplication::exit(VXPluginSession::shared().exitStatus());
            return;
        }
        if (!controller.reviewUnsavedDocumentsBeforeTermination()) return;
        for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
        QApplication::quit();
    });
    controller.setNoWindowHandler([&controller] { controller.exitApp(); });

    // Quit requests from the session (SIGTERM) and the terminal (SIGINT).
    if (pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &application, [&controller] {
        char buffer[16];
        while (read(quitPipe[0], buffer, sizeof buffer) > 0) {
        }
        controller.exitApp();
    });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
                     [&controller](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) controller.applicationWillResignActive();
                     });

    // Later starts of the same user hand their files to this instance. A
    // plug-in host's instance edits the host's image only and hears nobody.
    std::unique_ptr<VXInstanceChannel> channel;
    std::unique_ptr<QSocketNotifier> channelNotifier;
    if (!VXSPluginModeManager::sharedManager().isPluginMode()) {
        if (auto path = VXInstanceChannel::defaultSocketPath()) {
            channel = std::make_unique<VXInstanceChannel>(*path);
            if (channel->listen()) {
                channelNotifier = std::make_unique<QSocketNotifier>(channel->fileDescriptor(), QSocketNotifier::Read);
                QObject::connect(channelNotifier.get(), &QSocketNotifier::activated, &application,
                                 [&controller, &channel] {
                                     channel->acceptPending([&controller](std::vector<std::string> paths) {
                                         controller.applicationOpenFiles(paths);
                                         if (controller.hasMainWindowController())
                                             controller.mainWindowController()->makeKeyAndOrderFront();
                                     });
                                 });
            } else {
                channel.reset();
            }
        }
    }

    controller.applicationWillFinishLaunching();
    vx::ui::VXAbstractButton::setDefaultTextOffset(QPointF(0, 2));
    VX_LOG_INFO("Quenara Launch args %zu", files.size());

    if (!files.empty() && !VXSPluginModeManager::sharedManager().isPluginMode()) {
        std::vector<std::string> absolute;
        for (const auto& f : files) absolute.push_back(std::filesystem::absolute(f).string());
        controller.applicationOpenFiles(absolute);
    } else {
        controller.openUntitledDocumentAndDisplay();
    }
    const int status = QApplication::exec();
    VXLayerController::waitForBackgroundWork();
    vx::ui::VXTexture::waitForBackgroundWork();
    VXDialogService::setShared(previousDialogs);
    return status;
}
