// Screens of the shell's hand-offs and small windows: the batch window
// (empty, and after a run with a failed file), the tips window (welcome and a
// tip, with the newsletter box of a build that names a service and without
// it), the shared progress sheet (spinning and at 30 %), the Share menu and
// the share picker.
#include "app/VXDocument.h"
#include "app/batch/VXBatchSettingsController.h"
#include "app/batch/VXBatchWindow.h"
#include "app/plugin/VXSPluginsInstallWindow.h"
#include "app/share/VXShareActions.h"
#include "app/share/VXShareController.h"
#include "app/share/VXSmugMugAuthorizationSheet.h"
#include "app/window/VXNewsletterService.h"
#include "app/window/VXProgressWindowController.h"
#include "app/window/VXTipsWindowController.h"
#include "platform/Localization.h"
#include "tools/screens/ScreenRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

using vx::screens::ScreenRegistry;

namespace {

// A finished run over real files: three photographs and a damaged one.
class BatchAfterRun final : public QWidget {
public:
    // Does the whole job before it returns: it writes the sample files, fills the window, runs the
    // batch and waits, so the window already holds its results when the gallery shows it.
    BatchAfterRun() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        window_ = new VXBatchWindow(this);
        // Having a parent is not enough to embed a window class: while it carries the window flag
        // it stays a window of its own. Plain widget flags make it a child that the layout places
        // and the grab includes.
        window_->setWindowFlags(Qt::Widget);
        layout->addWidget(window_);
        resize(window_->size());
        std::vector<std::string> files;
        const char* names[] = {"Harbour at dusk.jpg", "Concert, ISO 6400.jpg", "scan-0042.jpg", "Street at night.jpg"};
        for (int i = 0; i < 4; ++i) {
            const QString path = folder_.filePath(names[i]);
            // The third file gets a few bytes with no picture data behind them, so that the run
            // has one file it cannot process beside three good ones.
            if (i == 2) {
                QFile damaged(path);
                if (damaged.open(QIODevice::WriteOnly)) damaged.write("\xFF\xD8\xFF\xE0 damaged");
            } else {
                QImage image(96, 64, QImage::Format_RGB32);
                // The index shifts the red channel, so the generated gradients differ from file to
                // file.
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 96; ++x) image.setPixel(x, y, qRgb(x * 2 + i * 30, y * 3, 120 - x));
                image.save(path, "JPG");
            }
            files.push_back(path.toStdString());
        }
        // Files, output folder, type and settings are all handed over before start(), so the run
        // begins with its full setup.
        window_->addFiles(files);
        window_->setOutputFolder(folder_.filePath("Cleaned").toStdString());
        window_->setOutputType("public.jpeg");
        vx::Dictionary settings;
        settings.set("autoNoiseReduction", vx::Value(false));
        settings.set("noiseReductionPresetName", vx::Value(std::string()));
        window_->settingsController()->setBatchSettings(settings);
        window_->start();
        // The wait keeps handling events, since queued calls and timers of this thread would not
        // be delivered if it slept. After 60 seconds it gives up, and the window is grabbed in
        // whatever state it has reached.
        QElapsedTimer timer;
        timer.start();
        while (window_->isRunning() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

private:
    // Holds the source files and the "Cleaned" output folder, and is removed from disk together
    // with this widget.
    QTemporaryDir folder_;
    VXBatchWindow* window_ = nullptr;
};

// With afterRun a real batch is run inside BatchAfterRun. Otherwise the window is filled with
// preset names, four paths and a folder but not started, so it shows the list as it stands before
// a run.
std::unique_ptr<QWidget> batchWindow(bool afterRun) {
    if (afterRun) return std::make_unique<BatchAfterRun>();
    auto window = std::make_unique<VXBatchWindow>();
    window->settingsController()->setPresetsNames({"", "Low ISO", "High ISO", "Night Sky"});
    window->addFiles({"/home/ana/Pictures/Harbour at dusk.jpg", "/home/ana/Pictures/Concert, ISO 6400.NEF",
                      "/home/ana/Pictures/scan-0042.tif", "/home/ana/Pictures/Street at night.jpg"});
    window->setOutputFolder("/home/ana/Pictures/Cleaned");
    return window;
}

// The object registers the screen before main() starts, while the lambda puts off building the
// widget until the gallery calls it. That order matters: a QWidget cannot be created before
// QApplication exists.
static ScreenRegistry::Add batchEmpty("app-batch-window", [] { return batchWindow(false); });
static ScreenRegistry::Add batchDone("app-batch-window-results", [] { return batchWindow(true); });

// The tips window of a build with a newsletter service, or without one.
static std::unique_ptr<VXTipsWindowController> tipsWindow(bool newsletter, bool tipPage) {
    // Chosen before the controller is built, so its texts do not depend on the language of the
    // machine that makes the pictures.
    vx::Localization::setLanguage("en");
    // The address is in force only while the controller is built and turned to its page, and is
    // reset below before returning. Code that asks for it later, when the window is shown, gets
    // the reset value, so the choice has to be made by then.
    VXNewsletterService::setSubscriptionURLForTesting(newsletter ? "https://news.example.com/subscribe" : "");
    auto tips = std::make_unique<VXTipsWindowController>();
    if (tipPage) {
        // The tip pages are opened first and the index is chosen after that. Without tipPage the
        // controller stays on the page it starts with.
        tips->showTips();
        tips->setCurrentIndex(1);
    }
    VXNewsletterService::setSubscriptionURLForTesting({});
    return tips;
}

// The four registrations cover both pages, each without and with the newsletter address.
static ScreenRegistry::Add tipsWelcome("app-tips-welcome", [] { return tipsWindow(false, false); });
static ScreenRegistry::Add tipsWelcomeNewsletter("app-tips-welcome-newsletter", [] { return tipsWindow(true, false); });
static ScreenRegistry::Add tipsPage("app-tips-tip", [] { return tipsWindow(false, true); });
static ScreenRegistry::Add tipsPageNewsletter("app-tips-tip-newsletter", [] { return tipsWindow(true, true); });

// The shared sheet inside a stand-in window, spinning or at 30 %.
class ProgressSheetScreen final : public QWidget {
public:
    // Borrows the one shared progress sheet and places it inside this widget. The steps depend on
    // their order: end an earlier sheet, begin a new one for this window, set the progress, then
    // embed the sheet.
    explicit ProgressSheetScreen(bool determinate) {
        resize(420, 150);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(60, 60, 60));
        setPalette(p);
        auto& sheet = VXProgressWindowController::sharedController();
        // Both progress screens work on the same shared object, so a sheet still running from
        // another caller is ended before a new one begins.
        VXProgressWindowController::end();
        VXProgressWindowController::beginForWindow(this, "Processing...");
        // Only the determinate screen reports a fraction, 0.3 for 30 %. The other leaves the sheet
        // as beginForWindow() set it up.
        if (determinate) sheet.setProgress(0.3);
        // The gallery grabs one widget: the sheet is drawn inside its window here.
        sheet.setParent(this, Qt::Widget);
        sheet.move(30, 0);
        // setParent() hides a widget, even one that was visible, so the sheet has to be shown
        // again after it moves into this window.
        sheet.show();
    }
    ~ProgressSheetScreen() override {
        auto& sheet = VXProgressWindowController::sharedController();
        VXProgressWindowController::end();
        sheet.setWindowFlags(Qt::Sheet | Qt::Dialog);
    }
};

static ScreenRegistry::Add progressSpinning("app-progress-sheet", [] { return std::make_unique<ProgressSheetScreen>(false); });
static ScreenRegistry::Add progressAt30("app-progress-sheet-30", [] { return std::make_unique<ProgressSheetScreen>(true); });

// The Share menu as it drops from the menu bar, with a photo open.
class ShareMenuScreen final : public QWidget {
public:
    // document_ is declared before share_, and members are built in that order, so the document
    // exists before the actions get a callback that returns it. The callback reads the member
    // through this, so it must not be called after the screen is gone.
    ShareMenuScreen() : document_(VXDocument::create()), share_(this, [this] { return document_; }) {
        resize(360, 260);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QMenuBar(this);
        // An empty handler, so choosing the export item writes nothing from this screen.
        share_.setExportHandler([] {});
        QMenu* menu = share_.buildMenu(bar);
        layout->setMenuBar(bar);
        // A menu opened from a menu bar is a popup window, which rendering this widget would not
        // include. A second menu with plain widget flags lies in the layout instead and takes the
        // same QAction objects, so its texts and enabled states match the real menu.
        menu_ = new QMenu(this);
        menu_->setWindowFlags(Qt::Widget);
        for (QAction* a : menu->actions()) menu_->addAction(a);
        layout->addWidget(menu_, 0, Qt::AlignLeft | Qt::AlignTop);
        // The stretch takes up the spare height, so the menu is not pulled down to the bottom of
        // the window.
        layout->addStretch(1);
    }

private:
    std::shared_ptr<VXDocument> document_;
    VXShareActions share_;
    QMenu* menu_ = nullptr;
};

static ScreenRegistry::Add shareMenu("app-share-menu", [] { return std::make_unique<ShareMenuScreen>(); });

// Opens the share picker from a button, as a toolbar would, and closes it again with the screen.
// The picker is reached through static functions and no pointer to it is kept here.
class SharePickerScreen final : public QWidget {
public:
    SharePickerScreen() {
        resize(420, 520);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(52, 52, 52));
        setPalette(p);
        auto* anchor = new QPushButton("Share", this);
        // There is no layout, so the anchor is placed by hand. Starting at 180 and 60 wide, its
        // middle is at 210, the middle of the 420 wide window.
        anchor->setGeometry(180, 12, 60, 24);
        // The first callback ignores the chosen item, so nothing is shared. The second answers
        // true for each item name except "messages", which gives the picker one item that is
        // treated differently.
        VXShareController::showFromView(anchor, [](const std::string&) {},
                                        [](const std::string& item) { return item != "messages"; });
    }
    // Runs while the anchor button still exists: the destructor's body comes first, and QWidget
    // deletes its children afterwards.
    ~SharePickerScreen() override { VXShareController::dismiss(); }
};

static ScreenRegistry::Add sharePicker("app-share-picker", [] { return std::make_unique<SharePickerScreen>(); });


// The account sheet against a stand-in service on this machine that hands out
// a temporary token, or against a closed port (the service cannot be reached).
class AuthorizationSheetScreen final : public QWidget {
public:
    // Starts a small HTTP server, points the sheet at it and waits until the token request has
    // ended, so the grab shows the state after the request. The server listens in both cases,
    // because that is how a port number is obtained.
    explicit AuthorizationSheetScreen(bool reachable) {
        // No port is given, so the system picks a free one and the screen does not clash with
        // other programs.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // Replies at the first bytes received without reading what was asked, so a connection
            // gets the same answer whatever its path. The socket is also the context object, which
            // drops the handler when the socket is deleted.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                const QByteArray body = "oauth_token=7f3Kq2Lm9xWz&oauth_token_secret=s&oauth_callback_confirmed=true";
                // The length is counted from the body itself, so the reply stays well formed when
                // the body is changed.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the bytes still waiting have been written, so the reply is not
                // cut short.
                socket->disconnectFromHost();
            });
        });
        // Read before the server may be closed, since a closed server reports port 0. Closing it
        // then leaves a real port number with no listener behind it, and the connection fails
        // without leaving this machine.
        const quint16 port = server_.serverPort();
        if (!reachable) server_.close();
        VXSmugMugSettings settings;
        settings.apiKey = "k";
        settings.apiSecret = "s";
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        sheet_ = new VXSmugMugAuthorizationSheet(settings, [](bool) {}, this,
                                                 "http://127.0.0.1:" + std::to_string(port) + "/services/oauth/1.0a/");
        sheet_->setWindowFlags(Qt::Widget);
        layout->addWidget(sheet_);
        sheet_->start();
        QElapsedTimer timer;
        timer.start();
        // Server and sheet live on the same thread, so the request can be answered only while this
        // loop handles events. It ends when the sheet leaves the Requesting state, by success or
        // failure, or after 10 seconds.
        while (sheet_->state() == VXSmugMugAuthorizationSheet::State::Requesting && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The code and the album are typed in only for the screen whose service answers. The
        // failed screen keeps its fields as the sheet left them.
        if (reachable) {
            sheet_->codeField()->setText("482913");
            sheet_->albumField()->setText("Travel2026");
        }
        // Takes the preferred size but no less than 480 in width: a hint of 400 x 300 becomes 480
        // x 300, and 520 x 300 stays as it is. The 0 puts no lower limit on the height.
        resize(sheet_->sizeHint().expandedTo(QSize(480, 0)));
    }

private:
    QTcpServer server_;
    VXSmugMugAuthorizationSheet* sheet_ = nullptr;
};

static ScreenRegistry::Add smugMugCode("app-smugmug-authorization", [] {
    return std::make_unique<AuthorizationSheetScreen>(true);
});
static ScreenRegistry::Add smugMugFailed("app-smugmug-authorization-failed", [] {
    return std::make_unique<AuthorizationSheetScreen>(false);
});

// The command field is filled for a fixed program path, so the picture does not change with the
// place the gallery runs from.
static ScreenRegistry::Add pluginsInstall("app-plugins-install", [] {
    auto window = std::make_unique<VXSPluginsInstallWindow>("Quenara", "Quenara", VXSPluginsInstallWindow::kApplicationUUID);
    window->setWindowFlags(Qt::Widget);
    window->commandField()->setText(
        QString::fromStdString(VXSPluginsInstallWindow::externalEditorCommand("/usr/bin/quenara")));
    window->resize(window->sizeHint().expandedTo(QSize(540, 0)));
    return window;
});

}  // namespace
