// The window's title and the top bar's label name the file the document is:
// the photo when it was opened, the project after every save under a new
// name, and still the last file after a save that failed or was cancelled.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "app/window/VXTopBarInterfaces.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "ui/toolkit/windows/VXTopBarView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

namespace {

class MainWindowTitle : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        VXLayerCoordinator::reset();
        controller = std::make_unique<VXDocumentController>([this]() -> std::unique_ptr<VXDocumentWindowController> {
            return std::make_unique<VXMainWindowController>(controller.get());
        });
        controller->setNoWindowHandler([] {});
        controller->openDocumentWithContentsOfURL(
            writeJPEG("photo.jpg", 160, 120), true,
            [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        ASSERT_TRUE(spinUntil([&] { return document && document->windowController(); }));
        window = dynamic_cast<VXMainWindowController*>(document->windowController());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(
            spinUntil([&] { return VXLayerCoordinator::activeLayer() && document->layerController()->image(); }));
        window->showWindow();
        VXLayerController::waitForBackgroundWork();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        if (controller && document) controller->closeDocument(document);
        document.reset();
        controller.reset();
        VXLayerCoordinator::reset();
        AppTest::TearDown();
    }

    std::string title() const { return window->window()->windowTitle().toStdString(); }
    std::string label() const {
        auto* l = window->topBarView()->findChild<QLabel*>(VXTopBarInterfaces::kTitleOutlet);
        return l ? l->text().toStdString() : "<no label>";
    }
    // The File menu's item for a document command, as the user picks it.
    void choose(const QString& command) {
        for (QAction* menu : window->window()->menuBar()->actions()) {
            if (!menu->menu()) continue;
            emit menu->menu()->aboutToShow();
            for (QAction* item : menu->menu()->actions())
                if (item->data().toString() == command) {
                    ASSERT_TRUE(item->isEnabled()) << command.toStdString();
                    item->trigger();
                    return;
                }
        }
        FAIL() << "no menu item " << command.toStdString();
    }

    std::unique_ptr<VXDocumentController> controller;
    std::shared_ptr<VXDocument> document;
    VXMainWindowController* window = nullptr;
};

TEST_F(MainWindowTitle, FollowsTheDocumentsFileAfterEverySave) {
    EXPECT_EQ(title(), "photo.jpg - Quenara");
    EXPECT_EQ(label(), "photo.jpg");

    // Save As names the project (the notice before the first save is answered Continue).
    dialogs->savePanelAnswers.push_back(folder / "Trip.vxq");
    choose("saveDocumentAs:");
    ASSERT_TRUE(std::filesystem::exists(folder / "Trip.vxq"));
    EXPECT_EQ(title(), "Trip.vxq - Quenara");
    EXPECT_EQ(label(), "Trip.vxq");

    // A second Save As, the extension added to the chosen name.
    dialogs->savePanelAnswers.push_back(folder / "Evening");
    choose("saveDocumentAs:");
    ASSERT_TRUE(std::filesystem::exists(folder / "Evening.vxq"));
    EXPECT_EQ(title(), "Evening.vxq - Quenara");
    EXPECT_EQ(label(), "Evening.vxq");

    // Cancelled, and failed (no such folder): the name stays the last file's.
    dialogs->savePanelAnswers.push_back(std::nullopt);
    choose("saveDocumentAs:");
    dialogs->savePanelAnswers.push_back(folder / "missing/Elsewhere.vxq");
    choose("saveDocumentAs:");
    EXPECT_EQ(dialogs->errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_EQ(title(), "Evening.vxq - Quenara");
    EXPECT_EQ(label(), "Evening.vxq");

    // Save writes the same file and keeps its name; the save question names it too.
    choose("saveDocument:");
    EXPECT_EQ(dialogs->errors.size(), 1u);
    EXPECT_EQ(title(), "Evening.vxq - Quenara");
    document->updateChangeCount(VXDocument::Change::Done);
    dialogs->alertAnswers.push_back(VXDialogService::kOtherReturn);  // Cancel: the window stays
    EXPECT_FALSE(window->windowShouldClose());
    ASSERT_FALSE(dialogs->alerts.empty());
    EXPECT_NE(dialogs->alerts.back().messageText.find("\"Evening.vxq\""), std::string::npos)
        << dialogs->alerts.back().messageText;
    EXPECT_EQ(title(), "Evening.vxq - Quenara");
}

}  // namespace
