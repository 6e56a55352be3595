// The program as its own start-up makes it (VXApplication over the test's
// QApplication, the real Qt dialogs and open window, the real event loop):
// what the user sees while a photo loads, and the roads that used to lose the
// user's place or end the program. Each run is scripted by a step that the
// event loop calls every few milliseconds until it ends the loop itself.
#include "app/AppTestSupport.h"
#include "app/VXApplication.h"
#include "app/VXDocumentController.h"
#include "app/VXRecentDocuments.h"
#include "app/VXSOpenWindow.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "support/WaitLimit.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/progress/VXLineProgressView.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kScriptDone = 77;
constexpr int kScriptTimedOut = 99;

// Records every window the program shows: progress sheets with their titles,
// open windows and alerts.
class ShownWindows final : public QObject {
public:
    std::vector<QString> sheetTitles;
    int openWindows = 0;
    int alerts = 0;

    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow()) return false;
        if (dynamic_cast<VXSOpenWindow*>(widget)) ++openWindows;
        else if (qobject_cast<QMessageBox*>(widget)) ++alerts;
        else if (auto* content = widget->findChild<QWidget*>("contentView", Qt::FindDirectChildrenOnly)) {
            for (auto* field : content->findChildren<QLineEdit*>()) sheetTitles.push_back(field->text());
            for (auto* label : content->findChildren<QLabel*>()) sheetTitles.push_back(label->text());
        }
        return false;
    }
};

template <class T>
T* visibleWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

class ProgramStartup : public apptest::AppTest {
protected:
    // Runs the application's own event loop; step() runs every 10 ms (also
    // inside the program's modal windows) and ends the run with
    // QApplication::exit(kScriptDone). The program's own quit ends it with its status.
    int runScript(const std::function<void()>& step, int timeoutMs = vx::test::kWaitLimitMs) {
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, &ticks, step);
        ticks.start(10);
        QTimer deadline;  // this run's own: it goes with the run
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &deadline, [] { QApplication::exit(kScriptTimedOut); });
        deadline.start(timeoutMs * vx::test::kSanitizerSlowdown);
        return QApplication::exec();
    }

    static VXMainWindowController* mainWindow(VXDocumentController& controller) {
        return controller.hasMainWindowController() ? dynamic_cast<VXMainWindowController*>(controller.mainWindowController())
                                                    : nullptr;
    }
    static bool loaded(VXDocumentController& controller) {
        auto document = controller.currentDocument();
        return document && document->layerController() && document->layerController()->image() &&
               mainWindow(controller) && mainWindow(controller)->document() == document &&
               !vx::ui::VXProgressSheets::isProgressActive(mainWindow(controller)->window());
    }

    std::string photo() { return writeJPEG("photo.jpg", 1600, 1200); }
    // The first third of a good photo: a file that starts right and breaks off.
    std::string cutCopy(const std::string& of) {
        const std::string cut = folder / "cut.jpg";
        const std::string bytes = fixtures::readFile(of);
        fixtures::writeFile(cut, bytes.substr(0, bytes.size() / 3));
        return cut;
    }
    // A script step: saves the loaded photo as a project and opens that.
    static bool saveAsProjectAndOpen(VXDocumentController& controller, const std::string& project) {
        if (!controller.currentDocument()->saveToURL(project, VXDocumentSavingIdentifier)) return false;
        controller.openWithURL(project);
        return true;
    }
    static VXApplication::Options options() { return {VXStartup::Settings::CallerInstalls, false, {}}; }
};

TEST_F(ProgramStartup, TheProgramsOwnStartUpShowsTheProcessingSheetAndTheProgressLineAndAnUntouchedPhotoIsNoEdit) {
    // Only the program's own start-up can bring the sheet's interface file back.
    vx::ui::InterfaceRegistry::shared().unregisterInterface(vx::ui::VXProgressSheets::kInterfaceName);
    ShownWindows shown;
    VXApplication program({photo()}, options());
    program.launch();
    auto& controller = program.documentController();
    EXPECT_EQ(runScript([&] {
                  if (loaded(controller)) QApplication::exit(kScriptDone);
              }),
              kScriptDone);
    EXPECT_EQ(shown.sheetTitles, std::vector<QString>{"Processing..."});
    EXPECT_EQ(QApplication::font().family(), vx::ui::ToolkitFonts::family());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    auto* window = mainWindow(controller);
    ASSERT_NE(window, nullptr);
    auto* line = window->backgroundProgressView();
    ASSERT_NE(line, nullptr);
    QWidget* bar = window->exifInfoBarController()->view();
    EXPECT_EQ(line->parentWidget(), bar);
    EXPECT_EQ(line->geometry(), QRect(0, bar->height() - 2, bar->width(), 2));
    EXPECT_TRUE(line->isVisible());

    // Opening is not editing: nothing to undo, nothing to ask about at quit.
    auto document = controller.currentDocument();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager().canUndo());
    EXPECT_TRUE(controller.reviewUnsavedDocumentsBeforeTermination());
    EXPECT_EQ(shown.alerts, 0);
}

// File > Close (the window's close) goes back to the open window; closing
// that one ends the program with status 0.
TEST_F(ProgramStartup, ClosingTheWindowReturnsToTheOpenWindow) {
    ShownWindows shown;
    VXApplication program({photo()}, options());
    program.launch();
    auto& controller = program.documentController();
    enum { Loading, Closed, Back } stage = Loading;
    const int status = runScript([&] {
        if (stage == Loading && loaded(controller)) {
            mainWindow(controller)->window()->close();
            stage = Closed;
        } else if (stage == Closed) {
            if (auto* open = visibleWindow<VXSOpenWindow>()) {
                stage = Back;
                open->reject();  // the program ends now, through its own quit
            }
        }
    });
    EXPECT_EQ(stage, Back);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.openWindows, 1);
    EXPECT_TRUE(controller.documents().empty());
}

// A damaged photo chosen in the open window is reported, the open window
// comes back, and a double click on a recent photo there opens it.
TEST_F(ProgramStartup, ARecentPhotoOpensFromTheOpenWindowAfterAFailedOpen) {
    const std::string good = photo();
    const std::string damaged = folder / "damaged.jpg";
    fixtures::writeFile(damaged, std::string("\xFF\xD8\xFF\xE0 not a photograph at all", 28));
    VXRecentDocuments::noteNewRecentDocumentURL(good);
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(true), VXDocumentController::kShouldOpenCustomOpenDialog);
    ShownWindows shown;
    VXApplication program({}, options());
    program.launch();
    auto& controller = program.documentController();
    enum { First, Failed, Second, Opening } stage = First;
    const int status = runScript([&] {
        if (auto* alert = visibleWindow<QMessageBox>()) {
            alert->accept();
            return;
        }
        auto* open = visibleWindow<VXSOpenWindow>();
        if (stage == First && open) {
            open->choosePath(damaged);
            stage = Failed;
        } else if (stage == Failed && open) {
            stage = Second;
            auto* list = open->findChild<QListWidget*>("recentFiles");
            ASSERT_TRUE(list && list->count() == 1);
            // What a double click on the entry does.
            emit list->itemActivated(list->item(0));
            stage = Opening;
        } else if (stage == Opening && loaded(controller)) {
            QApplication::exit(kScriptDone);
        }
    });
    EXPECT_EQ(status, kScriptDone) << "the program ended by itself";
    EXPECT_EQ(stage, Opening);
    EXPECT_EQ(shown.alerts, 1);
    EXPECT_EQ(shown.openWindows, 2);
    ASSERT_TRUE(controller.currentDocument());
    EXPECT_EQ(controller.currentDocument()->filePath(), good);
}

// A damaged file opened over a project: reported, and the project stays
// open in the window (it loads again); no open window.
TEST_F(ProgramStartup, ADamagedFileOpenedOverAProjectLeavesTheProjectOpen) {
    const std::string first = photo();
    const std::string project = folder / "kept.vxq";
    const std::string damaged = cutCopy(first);
    ShownWindows shown;
    VXApplication program({first}, options());
    program.launch();
    auto& controller = program.documentController();
    std::shared_ptr<VXDocument> kept;
    enum { Photo, Project, Damaged } stage = Photo;
    const int status = runScript([&] {
        if (auto* alert = visibleWindow<QMessageBox>()) {
            alert->accept();
            return;
        }
        if (!loaded(controller)) return;
        if (stage == Photo) {
            ASSERT_TRUE(saveAsProjectAndOpen(controller, project));
            stage = Project;
        } else if (stage == Project && controller.currentDocument()->fileURL() == project) {
            kept = controller.currentDocument();
            controller.openWithURL(damaged);
            stage = Damaged;
        } else if (stage == Damaged && shown.alerts == 1 && controller.currentDocument() == kept) {
            QApplication::exit(kScriptDone);
        }
    });
    EXPECT_EQ(status, kScriptDone);
    EXPECT_EQ(shown.alerts, 1);
    EXPECT_EQ(shown.openWindows, 0);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isClosed());
    EXPECT_EQ(controller.documents(), std::vector<std::shared_ptr<VXDocument>>{kept});
    EXPECT_TRUE(mainWindow(controller)->isWindowVisible());
}

// The same over an edited project, handed over as by the file manager: the
// save question answered "Don't Save", the damaged file reported. The project
// comes back as it was: edited, with the step to undo, asked about at quit.
TEST_F(ProgramStartup, AFailedOpenOverAnEditedProjectKeepsTheEditAndItsUndo) {
    const std::string first = photo();
    const std::string project = folder / "edited.vxq";
    const std::string damaged = cutCopy(first);
    ShownWindows shown;
    VXApplication program({first}, options());
    program.launch();
    auto& controller = program.documentController();
    std::shared_ptr<VXDocument> kept;
    std::shared_ptr<VXPreset> applied, proposed;
    std::vector<QString> messages;
    enum { Photo, Project, Edited, Damaged } stage = Photo;
    const int status = runScript([&] {
        if (auto* alert = visibleWindow<QMessageBox>()) {
            messages.push_back(alert->text());
            for (QAbstractButton* button : alert->buttons())
                if (button->text() == "Don't Save") {
                    button->click();
                    return;
                }
            alert->accept();
            return;
        }
        if (!loaded(controller)) return;
        if (stage == Photo) {
            ASSERT_TRUE(saveAsProjectAndOpen(controller, project));
            stage = Project;
        } else if (stage == Project && controller.currentDocument()->fileURL() == project) {
            kept = controller.currentDocument();
            ASSERT_FALSE(kept->isDocumentEdited());
            proposed = VXLayerCoordinator::activePreset();
            for (const auto& preset : VXPresetManager::sharedManager().currentDefaultPresetGroup()->presets())
                if (preset != proposed) applied = preset;
            ASSERT_TRUE(applied);
            VXLayerCoordinator::activatePreset(applied);
            stage = Edited;
        } else if (stage == Edited && kept->isDocumentEdited()) {
            ASSERT_TRUE(kept->undoManager().canUndo());
            controller.applicationOpenFiles({damaged});
            stage = Damaged;
        } else if (stage == Damaged && messages.size() == 2 && controller.currentDocument() == kept) {
            QApplication::exit(kScriptDone);
        }
    });
    EXPECT_EQ(status, kScriptDone);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].startsWith("Do you want to save the changes")) << messages[0].toStdString();
    EXPECT_EQ(messages[1], "The file \"cut.jpg\" could not be opened.");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isClosed());
    EXPECT_EQ(controller.documents(), std::vector<std::shared_ptr<VXDocument>>{kept});
    auto* window = mainWindow(controller);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->document(), kept);
    EXPECT_TRUE(window->isWindowVisible());

    EXPECT_TRUE(kept->isDocumentEdited()) << "the change is still unsaved";
    EXPECT_TRUE(kept->undoManager().canUndo());
    EXPECT_TRUE(window->undoButton()->isEnabled());
    EXPECT_EQ(VXLayerCoordinator::activePreset(), applied);
    kept->undoManager().undo();
    EXPECT_EQ(VXLayerCoordinator::activePreset(), proposed) << "the undo step still reaches the project's layer";
    kept->undoManager().redo();
    EXPECT_EQ(VXLayerCoordinator::activePreset(), applied);
}

// SIGTERM at logout while the first photo still loads: the program ends
// once, with status 0, without an open window or a question.
TEST_F(ProgramStartup, SigtermWhileThePhotoLoadsEndsTheProgramAtOnce) {
    ShownWindows shown;
    VXApplication program({photo()}, options());
    program.launch();
    bool sent = false;
    const int status = runScript([&] {
        if (!sent && !shown.sheetTitles.empty()) {
            sent = true;
            ::kill(::getpid(), SIGTERM);
        }
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.openWindows, 0);
    EXPECT_EQ(shown.alerts, 0);
    EXPECT_TRUE(program.documentController().documents().empty());
}

// SIGTERM on a photo the user did not touch: no question, status 0.
TEST_F(ProgramStartup, SigtermOnAnUntouchedPhotoAsksNothing) {
    ShownWindows shown;
    VXApplication program({photo()}, options());
    program.launch();
    bool sent = false;
    const int status = runScript([&] {
        if (!sent && loaded(program.documentController())) {
            sent = true;
            ::kill(::getpid(), SIGTERM);
        }
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.alerts, 0);
}

}  // namespace
