#include "app/VXApplication.h"

#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/VXInstanceChannel.h"
#include "app/VXQtDialogService.h"
#include "app/VXRecentDocuments.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXLayerController.h"
#include "platform/DecoderProcess.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/panels/textures/VXTexture.h"
#include "ui/toolkit/artwork/ArtworkSkinProvider.h"
#include "ui/toolkit/services/VXAbstractButton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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

struct VXApplication::Parts {
    std::vector<std::string> files;
    Options options;
    std::shared_ptr<VXQtDialogService> dialogs;
    std::shared_ptr<VXDialogService> previousDialogs;
    std::unique_ptr<VXDocumentController> controller;
    std::unique_ptr<QSocketNotifier> quitNotifier;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    struct sigaction previousHup {};
    bool signalsInstalled = false;
    std::unique_ptr<VXInstanceChannel> channel;
    std::unique_ptr<QSocketNotifier> channelNotifier;
    QMetaObject::Connection stateConnection;
};

void VXApplication::markLaunch() { launchTime() = std::chrono::steady_clock::now(); }

double VXApplication::millisecondsSinceLaunch() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launchTime()).count();
}

VXApplication::VXApplication(std::vector<std::string> files, Options options) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.files = std::move(files);
    p.options = std::move(options);
    if (!p.options.exit) p.options.exit = [](int status) { QApplication::exit(status); };
    VXStartup::startInterface(p.options.settings);

    p.dialogs = std::make_shared<VXQtDialogService>();
    p.dialogs->setRecentFilesProvider([] { return VXRecentDocuments::recentDocumentURLs(); });
    p.previousDialogs = VXDialogService::setShared(p.dialogs);

    auto dialogs = p.dialogs;
    p.controller = std::make_unique<VXDocumentController>([this, dialogs]() -> std::unique_ptr<VXDocumentWindowController> {
        auto window = std::make_unique<VXMainWindowController>(parts_->controller.get());
        dialogs->setSheetParent(window->window());
        return window;
    });
    VXDocumentController& controller = *p.controller;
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
    auto exit = p.options.exit;
    controller.setTerminateHandler([&controller, pluginMode, exit] {
        if (pluginMode) {
            // Quitting a host's run: the host is told, nothing is saved. A
            // decode under way is abandoned, not waited for: a document that
            // closes waits for its readers, and the process would run on.
            vx::DecoderProcess::endAll();
            for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
            VXPluginSession::shared().endIfNeeded();
            exit(VXPluginSession::shared().exitStatus());
            return;
        }
        if (!controller.reviewUnsavedDocumentsBeforeTermination()) {
            controller.terminationCancelled();
            return;
        }
        for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
        exit(0);
    });
    controller.setNoWindowHandler([&controller] { controller.exitApp(); });

    // Quit requests from the session or a host (SIGTERM), the terminal (SIGINT) and a closed terminal (SIGHUP).
    if (quitPipe[0] >= 0 || pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &p.previousTerm);
        sigaction(SIGINT, &action, &p.previousInt);
        sigaction(SIGHUP, &action, &p.previousHup);
        p.signalsInstalled = true;
        p.quitNotifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
        QObject::connect(p.quitNotifier.get(), &QSocketNotifier::activated, p.quitNotifier.get(), [&controller] {
            char buffer[16];
            while (read(quitPipe[0], buffer, sizeof buffer) > 0) {
            }
            controller.exitApp();
        });
    }
    p.stateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                                         [&controller](Qt::ApplicationState state) {
                                             if (state != Qt::ApplicationActive) controller.applicationWillResignActive();
                                         });

    // Later starts of the same user hand their files to this instance. A
    // plug-in host's instance edits the host's image only and hears nobody.
    if (p.options.listenForOtherStarts && !pluginMode) {
        if (auto path = VXInstanceChannel::defaultSocketPath()) {
            p.channel = std::make_unique<VXInstanceChannel>(*path);
            if (p.channel->listen()) {
                p.channelNotifier = std::make_unique<QSocketNotifier>(p.channel->fileDescriptor(), QSocketNotifier::Read);
                QObject::connect(p.channelNotifier.get(), &QSocketNotifier::activated, p.channelNotifier.get(),
                                 [&controller, channel = p.channel.get()] {
                                     channel->acceptPending([&controller](std::vector<std::string> paths,
                                                                          VXInstanceChannel::Reply reply) {
                                         // The later start hears the window's decision, and the
                                         // window comes forward only for a file it opens: raised
                                         // over a dialog, it would hide the dialog.
                                         controller.applicationOpenFiles(
                                             paths, [&controller, reply](const std::optional<std::string>& refusal) {
                                                 reply(refusal);
                                                 if (!refusal && controller.hasMainWindowController())
                                                     controller.mainWindowController()->makeKeyAndOrderFront();
                                             });
                                     });
                                 });
            } else {
                p.channel.reset();
            }
        }
    }
}

VXApplication::~VXApplication() {
    Parts& p = *parts_;
    QObject::disconnect(p.stateConnection);
    p.channelNotifier.reset();
    p.channel.reset();
    p.quitNotifier.reset();
    // The controller waits for the loads and for the removal of the closed
    // documents' copies: a quit signal heard meanwhile must not end the
    // process before those are gone.
    p.controller.reset();
    if (p.signalsInstalled) {
        sigaction(SIGTERM, &p.previousTerm, nullptr);
        sigaction(SIGINT, &p.previousInt, nullptr);
        sigaction(SIGHUP, &p.previousHup, nullptr);
    }
    VXDialogService::setShared(p.previousDialogs);
}

VXDocumentController& VXApplication::documentController() { return *parts_->controller; }

VXQtDialogService& VXApplication::dialogs() { return *parts_->dialogs; }

void VXApplication::launch() {
    Parts& p = *parts_;
    p.controller->applicationWillFinishLaunching();
    vx::ui::VXAbstractButton::setDefaultTextOffset(QPointF(0, 2));
    VX_LOG_INFO("Quenara Launch args %zu", p.files.size());
    if (!p.files.empty() && !VXSPluginModeManager::sharedManager().isPluginMode()) {
        std::vector<std::string> absolute;
        for (const auto& f : p.files) absolute.push_back(std::filesystem::absolute(f).string());
        p.controller->applicationOpenFiles(absolute);
    } else {
        p.controller->openUntitledDocumentAndDisplay();
    }
}

int VXApplication::run(int argc, char** argv, const std::vector<std::string>& files) {
    QApplication application(argc, argv);
    // A window's canvas will be made: its renderer is chosen meanwhile. A
    // host's hidden run shows no canvas, which then loads no GL driver.
    const auto& plugin = VXSPluginModeManager::sharedManager();
    const bool hidden = plugin.isPluginMode() && plugin.isHideWindow();
    vx::ui::DisplayRendererChoice::prepare(hidden ? vx::ui::DisplayRendererChoice::Windows::Hidden
                                                  : vx::ui::DisplayRendererChoice::Windows::Shown);
    // The window's artwork is read meanwhile too, off the main thread.
    if (!hidden) vx::ui::ArtworkSkinProvider::readAhead(application.devicePixelRatio());
    // And the display's colour cube, which the first picture of a photo waits for.
    if (!hidden) vx::ui::DisplayColorMapping::shared().prepareCube();
    vx::QtMainQueueDriver driver;
    int status = 0;
    {
        VXApplication shell(files, {});
        shell.launch();
        status = QApplication::exec();
        // A host's run is over once the host was told. Work still under way
        // (a render or decode the quit abandoned, previews and faces of the
        // preset's layer) is nobody's any more, and waiting for it would keep
        // this process busy beside the host's next run. The result was written
        // before the host was told; the copy of the host's photograph goes
        // with its document (a finished run has not closed it), the settings
        // are written, and the decoder helpers are ended on the way out.
        if (VXSPluginModeManager::sharedManager().isPluginMode() && VXPluginSession::shared().hasEnded()) {
            VXDocumentController& controller = shell.documentController();
            for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
            VXDocument::waitForLoads();
            vx::UserDefaults::standard()->flush();
            std::fflush(nullptr);
            std::quick_exit(status);
        }
        VXLayerController::waitForBackgroundWork();
        vx::ui::VXTexture::waitForBackgroundWork();
        vx::UserDefaults::standard()->flush();
    }
    return status;
}
