// Where the application shell differs between the two programs: the run
// report at launch, the tips at start-up, the window's top-bar pattern, the
// crop bar's layout, the plug-in installation offer after a photograph
// loads, and the rate window's chance after a photo was exported or handed
// on. Built and run once per program.

#include "app/AppTestSupport.h"
#include "app/VXApplicationLauncher.h"
#include "app/VXDocumentController.h"
#include "app/share/VXShareActions.h"
#include "app/window/VXExtentionMainWindow.h"
#include "app/window/VXMainWindowController.h"
#include "app/window/VXRateWindow.h"
#include "app/window/VXTipsWindowController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/BuildVariant.h"
#include "platform/BundleInfo.h"
#include "support/WaitLimit.h"
#include "ui/canvas/bars/VXSizeTextLabel.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/services/VXServiceUtils.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "widgets/TestSkinProvider.h"
#include "widgets/WidgetTestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMainWindow>

#include <cstdlib>

#include <sys/stat.h>

#if QUENARA_EXTENSION_BUILD
// The preprocessor picks the suite name, so the same tests report under a different name in each
// program's run.
#define VARIANT ShellInTheExtension
#else
#define VARIANT ShellInTheApplication
#endif

namespace {

// Expected values are chosen with ordinary conditions on this constant, so the branches for both
// programs are compiled in each build.
constexpr bool kExtension = vx::kExtensionBuild;

// Turns the event loop until done() holds or the time is up. done() is asked once more at the end,
// so a condition that came true in the last turn still counts.
template <typename F>
bool spinUntil(F done, int ms = vx::test::kWaitLimitMs) {
    // The limit grows with the sanitizer slowdown: with a factor of 3, a limit of 100 ms would
    // become 300 ms.
    QDeadlineTimer deadline(ms * vx::test::kSanitizerSlowdown);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Has no early exit, because it serves to show that something does not happen. The time is taken
// as given, without the slowdown factor.
void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class VARIANT : public apptest::AppTest {};

TEST_F(VARIANT, OnlyTheExtensionReportsItsRunAtLaunch) {
    // The count is static and outlives a test, so it is cleared before the one launch measured
    // here.
    vx::ui::VXServiceUtils::resetForTesting();
    // Fake windows keep a real main window out of this launch.
    VXDocumentController controller([]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<apptest::FakeWindow>();
    });
    controller.applicationWillFinishLaunching();
    EXPECT_EQ(vx::ui::VXServiceUtils::runReportCount(), kExtension ? 1 : 0);
}

TEST_F(VARIANT, TipsAtStartUpFollowTheSettingOnlyInTheApplication) {
    // An empty stored value means no entry in the settings, and it counts as yes: the application
    // then shows the tips, as it does for a stored true. The extension answers false for all three
    // rows.
    const struct {
        std::optional<bool> stored;
        bool application;
    } cases[] = {{std::nullopt, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        auto defaults = vx::UserDefaults::standard();
        // The rows share one store, so the row without a value has to remove the key and not
        // merely leave it unset.
        if (c.stored) defaults->setObjectForKey(vx::Value(*c.stored), VXTipsWindowController::kShowTipsOnStartupKey);
        else defaults->removeObjectForKey(VXTipsWindowController::kShowTipsOnStartupKey);
        EXPECT_EQ(VXTipsWindowController::wantsShowAtStartup(), kExtension ? false : c.application)
            << (c.stored ? int(*c.stored) : -1);
    }
}

TEST_F(VARIANT, TopBarPatternOnlyOnTheApplicationsWindow) {
    // The image is in place before the window is built, so a null pattern in the extension comes
    // from the program's choice and not from a missing skin.
    vx::test::WidgetTestEnvironment::skins()->setImage("top_bar", {32, 32}, QColor(42, 42, 42));
    VXMainWindowController controller(nullptr);
    auto* window = dynamic_cast<VXExtentionMainWindow*>(controller.window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->patternImage().isNull(), kExtension);
    // A brush has the texture style only when it is made from a picture, so this tells a patterned
    // bar from a plainly coloured one.
    const QBrush bar = controller.topBar()->palette().brush(QPalette::Window);
    EXPECT_EQ(bar.style() == Qt::TexturePattern, !kExtension);
}

// Each program's crop bar, at its own default width, shows every control
// inside the bar and none over another.
TEST_F(VARIANT, CropBarIsTheProgramsOwnAndItsControlsFit) {
    auto bar = VXMainWindowController::newCropBarController();
    ASSERT_TRUE(bar);
    QWidget* view = bar->view();
    EXPECT_EQ(view->objectName().toStdString(), kExtension ? "VXExtCropBarController" : "VXCropBarController");
    EXPECT_EQ(view->size(), QSize(kExtension ? 840 : 1202, 36));
    // The bar is never shown here, so the layout is asked for directly before any geometry is
    // read.
    bar->layoutControls();
    const std::vector<std::pair<const char*, QWidget*>> controls = {
        {"angle", bar->angleSlider()},         {"size", bar->sizeLabel()},
        {"width", bar->widthTextField()},      {"times", bar->multiplyLabel()},
        {"height", bar->heightTextField()},    {"guides label", bar->guidesLabel()},
        {"guides", bar->guidesButton()},       {"ratio label", bar->ratioLabel()},
        {"ratio", bar->ratioButton()},         {"cancel", bar->cancelButton()},
        {"apply", bar->applyButton()},
    };
    // Geometries are relative to a widget's parent, so comparing them with the view's rectangle
    // and with each other relies on the controls being direct children of the view.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect r = controls[i].second->geometry();
        EXPECT_TRUE(view->rect().contains(r)) << controls[i].first;
        // Starting after i tests each pair once, 55 pairs for the 11 controls. Controls that
        // merely touch pass: one covering x 0 to 9 does not intersect one starting at x 10.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(r.intersects(controls[j].second->geometry())) << controls[i].first << " / " << controls[j].first;
    }
}

// A photograph loads in the main window: the application then offers its
// plug-ins (the first time with an explanation), the extension never does.
TEST_F(VARIANT, PluginInstallationIsOfferedAfterALoadOnlyInTheApplication) {
    vx::BundleInfo::set("Quenara", "1.0");
    int starts = 0, checks = 0;
    // The two callbacks count calls through references to these locals. The empty installer set
    // near the end of the test takes them out again.
    VXMainWindowController::setPluginInstaller({[&](QWidget*) { ++starts; }, [&](QWidget*) { ++checks; }});
    const std::string photo = writeJPEG("offer.jpg", 96, 64);
    // The factory names the controller inside its own initializer, which works because only its
    // address is used.
    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});
    std::shared_ptr<VXDocument> document;
    controller.openDocumentWithContentsOfURL(photo, true,
                                             [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
    // The order matters: the document is null until the callback has run, and its window is asked
    // for only after that. The active layer comes last, as the sign that the photograph has
    // arrived in the window.
    ASSERT_TRUE(spinUntil([&] { return document && document->windowController() && VXLayerCoordinator::activeLayer(); }));
    auto* window = dynamic_cast<VXMainWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    if (kExtension) {
        spinFor(1500);  // time enough for a queued offer to run
        EXPECT_EQ(starts + checks, 0);
        EXPECT_TRUE(dialogs->alerts.empty());
        // The first-run flag must stay absent too, not just false, since the extension makes no
        // offer that could set it.
        EXPECT_TRUE(vx::UserDefaults::standard()->objectForKey(VXMainWindowController::kApplicationIsNotFirstTimeRunning).isNull());
    } else {
        // The offer need not have run when the layer appears, so the test waits for it.
        ASSERT_TRUE(spinUntil([&] { return starts > 0; }));
        EXPECT_EQ(checks, 0);
        ASSERT_EQ(dialogs->alerts.size(), 1u);
        EXPECT_EQ(dialogs->alerts[0].messageText, "Installing Quenara as a plug-in needs to locate supported host software.");
        EXPECT_EQ(dialogs->alerts[0].informativeText, "The system may ask you to enter account password.");
        EXPECT_TRUE(vx::UserDefaults::standard()->boolForKey(VXMainWindowController::kApplicationIsNotFirstTimeRunning));
        // Later offers only check what is installed, without a word.
        window->offerPluginInstallation();
        // With the first-run flag now set, the second call takes the checking route: checks goes
        // from 0 to 1 and the number of alerts stays at 1.
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(dialogs->alerts.size(), 1u);
    }
    // Without an installer there is nothing to offer.
    VXMainWindowController::setPluginInstaller({});
    // Comparing with the earlier sum suits both programs: it is 0 in the extension and at least 2
    // in the application.
    const int before = starts + checks;
    window->offerPluginInstallation();
    EXPECT_EQ(starts + checks, before);
    controller.closeDocument(document);
}

// The rate window gets its chance in the extension once the photo is on its
// way (exported, handed to an application, attached to an e-mail, its
// upload started), never in the application, and never when nothing left.
TEST_F(VARIANT, RateWindowGetsItsChanceAfterExportAndSharingOnlyInTheExtension) {
    const std::string runtime = folder / "runtime";
    const std::string data = folder / "data";
    // A runtime directory is expected to be open to its user only, so the mode is set explicitly
    // after creation instead of being left to the umask.
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    std::filesystem::create_directories(std::filesystem::path(data) / "Veltrix Software" / "Quenara");
    // A connected account whose upload goes to a closed port on this
    // machine: the upload starts and fails at once, nothing leaves it.
    fixtures::writeFile(data + "/Veltrix Software/Quenara/SmugMug.ini",
                        "[SmugMug]\nAPIKey=k\nAPISecret=s\nAccessToken=t\nAccessTokenSecret=u\n"
                        "AlbumUri=/api/v2/album/x\nEndpoint=http://127.0.0.1:9/\n");
    // In a desktop entry, %f stands for the one file that is handed to the application.
    const std::string entry = folder / "viewer.desktop";
    fixtures::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    // An empty saved value records that the variable was not set at all, which the clean-up at the
    // end must tell apart from an empty string.
    struct Env {
        const char* name;
        std::optional<std::string> saved;
    } env[] = {{"XDG_RUNTIME_DIR", {}}, {"XDG_DATA_HOME", {}}};
    for (auto& e : env) {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv calls below.
        if (const char* v = std::getenv(e.name)) e.saved = v;
    }
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    auto document = VXDocument::create();
    document->setURL(writeJPEG("share.jpg", 48, 32));
    bool loaded = false;
    // Only a non-null image sets the flag, so a failed load runs into the time limit and stops the
    // test before anything is shared.
    document->load([&](std::shared_ptr<VXImage> image) { loaded = image != nullptr; });
    ASSERT_TRUE(spinUntil([&] { return loaded; }));

    bool launches = true;
    QWidget window;
    // The launcher reads launches by reference, so each row below can change its outcome without
    // building the share actions again.
    VXShareActions share(&window, [&] { return document; },
                         VXApplicationLauncher([&](const std::string&, const std::vector<std::string>&) { return launches; }));
    // asks is what the extension should do; the application expects no request for any row. The
    // SmugMug row asks although its upload fails, because the start of the upload is what counts.
    const struct {
        VXShareActions::Target target;
        bool launcherSucceeds;
        bool asks;
    } cases[] = {
        {VXShareActions::Target::DefaultApplication, true, true},
        {VXShareActions::Target::Application, true, true},
        {VXShareActions::Target::Email, true, true},
        {VXShareActions::Target::SmugMug, true, true},
        {VXShareActions::Target::DefaultApplication, false, false},
        {VXShareActions::Target::Email, false, false},
    };
    for (const auto& c : cases) {
        // Clearing the count for each row makes the expected number 0 or 1 and not a running
        // total.
        vx::ui::VXSRateWindow::resetForTesting();
        launches = c.launcherSucceeds;
        bool done = false;
        // The completion is awaited for the failing rows as well, so it has to be called whether
        // or not the launch succeeds.
        share.share(c.target, {"viewer.desktop", "Viewer", entry}, [&](const std::string&) { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }));
        // The && binds tighter than the ?:, so 1 is expected only when both the extension is
        // running and the row asks.
        EXPECT_EQ(VXRateWindow::requestCount(), kExtension && c.asks ? 1 : 0)
            << int(c.target) << " " << c.launcherSucceeds;
    }
    EXPECT_FALSE(dialogs->alerts.empty()) << "the failed hand-ons and the upload said so";

    // The export's saving step.
    vx::ui::VXSRateWindow::resetForTesting();
    // The step is called directly on a controller without a document, and the test never creates
    // the named file: only the request is of interest.
    VXMainWindowController controller(nullptr);
    controller.exportedFileWasWritten(folder / "exported.jpg");
    EXPECT_EQ(VXRateWindow::requestCount(), kExtension ? 1 : 0);

    document->close();
    // The environment belongs to the whole process, so later tests would otherwise inherit these
    // folders. Variables that were not set before are removed, not set to an empty string.
    for (const auto& e : env) {
        if (e.saved) ::setenv(e.name, e.saved->c_str(), 1);
        else ::unsetenv(e.name);
    }
}

}  // namespace
