// The open road of the document controller on a virtual clock, with scripted
// dialogs and a fake main window: the launch road, files handed over, the
// save-changes sheet, the show delay, broken files, quitting and the menus.

#include "AppTestSupport.h"

#include "app/VXDocumentController.h"
#include "app/VXRecentDocuments.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "engine/VXGroup.h"
#include "engine/VXLayerController.h"
#include "platform/DecoderProcess.h"
#include "platform/MainQueue.h"
#include "platform/MemoryBudget.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceResolver.h"
#include "platform/UserDefaults.h"
#include "support/NamedPipe.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using apptest::FakeWindow;

namespace {

class DocumentControllerTest : public apptest::AppTest {
protected:
    FakeWindow* window = nullptr;
    int windowsMade = 0;
    std::unique_ptr<VXDocumentController> controller;

    void SetUp() override {
        AppTest::SetUp();
        vx::MainQueue::setVirtualClock(true);
        controller = std::make_unique<VXDocumentController>([this] {
            auto w = std::make_unique<FakeWindow>();
            window = w.get();
            ++windowsMade;
            return w;
        });
    }
    void TearDown() override {
        controller.reset();
        window = nullptr;
        vx::MainQueue::runUntilIdle();
        vx::MainQueue::setVirtualClock(false);
        VXSPluginModeManager::sharedManager().setArguments({});
        AppTest::TearDown();
    }
    void settle(double seconds = 0) {
        vx::MainQueue::runUntilIdle();
        // What the decodes under way find (is the file a photograph?) reaches
        // the main queue before the clock moves on, and before the turn ends
        // for a document that waited for it.
        VXDocument::waitForLoads();
        vx::MainQueue::runUntilIdle();
        vx::MainQueue::advance(seconds);
        VXDocument::waitForLoads();
        vx::MainQueue::runUntilIdle();
        vx::MainQueue::runOnce();  // ends the turn: the undo group of the turn closes
    }
    std::shared_ptr<VXDocument> shownDocument() const { return window ? window->current : nullptr; }
};

TEST_F(DocumentControllerTest, LaunchReopensTheMostRecentImageOrShowsTheOpenWindow) {
    const std::string photo = writeJPEG("recent.jpg");
    struct Case {
        const char* name;
        std::vector<std::string> recent;
        bool askFirst;
        bool reopens;
    };
    const std::string project = folder / "older.vxq";
    for (const Case& c : {Case{"empty list", {}, false, false}, Case{"recent image", {photo}, false, true},
                          Case{"recent project", {project, photo}, false, false},
                          Case{"open window asked for", {photo}, true, false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (auto it = c.recent.rbegin(); it != c.recent.rend(); ++it) VXRecentDocuments::noteNewRecentDocumentURL(*it);
        vx::UserDefaults::standard()->setObjectForKey(vx::Value(c.askFirst), VXDocumentController::kShouldOpenCustomOpenDialog);

        controller->openUntitledDocumentAndDisplay();
        settle(0.5);
        if (c.reopens) {
            ASSERT_TRUE(shownDocument());
            EXPECT_EQ(shownDocument()->filePath(), photo);
            EXPECT_TRUE(window->visible);
            EXPECT_EQ(dialogs->openWindowRuns, 0);
        } else {
            EXPECT_EQ(dialogs->openWindowRuns, 1);
            EXPECT_TRUE(controller->documents().empty());
            EXPECT_FALSE(shownDocument());
        }
    }
}

TEST_F(DocumentControllerTest, OpenWindowChoicesOpenTheFileOrThePanel) {
    const std::string photo = writeJPEG("chosen.jpg");
    dialogs->openWindowAnswers = {{photo, false}};
    controller->runCustomOpenDialog();
    settle(0.005);
    EXPECT_TRUE(controller->documents().empty());  // chosen files open 0.01 s later
    settle(0.01);
    ASSERT_EQ(controller->documents().size(), 1u);
    settle(0.5);
    ASSERT_TRUE(shownDocument());
    EXPECT_EQ(shownDocument()->filePath(), photo);
    EXPECT_EQ(controller->lastOpenedFileDirectoryURL(), folder.path.string());

    dialogs->openWindowAnswers = {{std::nullopt, false}};
    controller->runCustomOpenDialog();
    EXPECT_EQ(dialogs->openPanelRuns, 1);
    EXPECT_EQ(dialogs->openPanelExtensions, VXDocumentController::openableExtensions());
}

// What the controller queued for later (a chosen file, the no-window check,
// handed-over files) finds it gone and does nothing.
TEST_F(DocumentControllerTest, BlocksQueuedByAControllerThatIsGoneDoNothing) {
    const std::string photo = writeJPEG("late.jpg");
    int noWindowCalls = 0;
    controller->setNoWindowHandler([&] { ++noWindowCalls; });
    dialogs->openWindowAnswers = {{photo, false}, {std::nullopt, true}};
    controller->runCustomOpenDialog();
    controller->runCustomOpenDialog();
    controller->applicationOpenFiles({photo});
    controller.reset();
    settle(0.5);
    EXPECT_EQ(noWindowCalls, 0);
    EXPECT_TRUE(VXRecentDocuments::recentDocumentURLs().empty()) << "nothing was opened";
}

TEST_F(DocumentControllerTest, OnlyTheFirstOfSeveralHandedOverFilesOpens) {
    const std::string a = writeJPEG("a.jpg"), b = writeJPEG("b.jpg"), c = writeJPEG("c.jpg");
    controller->applicationOpenFiles({a, b, c});
    settle(0.5);
    ASSERT_EQ(controller->documents().size(), 1u);
    EXPECT_EQ(shownDocument()->filePath(), a);
    EXPECT_EQ(VXRecentDocuments::recentDocumentURLs(), std::vector<std::string>{a});

    // Handed over while an alert runs: ignored.
    dialogs->modal = true;
    controller->applicationOpenFiles({b});
    settle(0.5);
    EXPECT_EQ(shownDocument()->filePath(), a);
}

// A file handed over is opened, or the one who handed it over hears why
// not, once the window has decided (never before): the open panel up is
// cancelled for it; a photo on its way in, a dialog or a sheet keeps it out.
// A sheet is window-modal, a modal session to the dialog service: the
// Processing sheet over a photo opening is told as that opening, another
// sheet as a sheet, and only a window of its own as a dialog.
TEST_F(DocumentControllerTest, AFileHandedOverIsOpenedOrRefusedWithTheReason) {
    const std::string a = writeJPEG("a.jpg"), b = writeJPEG("b.jpg");
    using Decision = std::optional<std::optional<std::string>>;  // none: not decided yet
    auto handOver = [&](const std::string& path) {
        auto decision = std::make_shared<Decision>();
        controller->applicationOpenFiles({path}, [decision](const std::optional<std::string>& refusal) {
            EXPECT_FALSE(*decision) << "decided twice";
            *decision = refusal;
        });
        EXPECT_FALSE(*decision) << "decided before the window looked";
        return decision;
    };
    controller->applicationOpenFiles({a});
    settle(0.5);
    ASSERT_EQ(shownDocument()->filePath(), a);

    struct Case {
        const char* what;
        std::function<void()> arrange, restore;
        std::optional<std::string> refusal;  // none: b opens
    };
    const Case cases[] = {
        {"a dialog is open", [&] { dialogs->modal = true; }, [&] { dialogs->modal = false; },
         "the window is busy: a dialog is open"},
        {"a sheet is open", [&] { window->sheet = dialogs->modalSheet = true; },
         [&] { window->sheet = dialogs->modalSheet = false; }, "the window is busy: a sheet is open on it"},
        {"the Processing sheet is up over a photo opening",
         [&] { window->sheet = window->opening = dialogs->modalSheet = true; },
         [&] { window->sheet = window->opening = dialogs->modalSheet = false; },
         "the window is busy: a photo is opening"},
        {"an alert is up over the Processing sheet",
         [&] { window->sheet = window->opening = dialogs->modalSheet = dialogs->modal = true; },
         [&] { window->sheet = window->opening = dialogs->modalSheet = dialogs->modal = false; },
         "the window is busy: a dialog is open"},
        {"a photo waits to be shown", [&] { controller->openWithURL(a); }, [&] { settle(0.5); },
         "the window is busy: a photo is opening"},
        {"the open panel is up", [&] { dialogs->openPanelShown = dialogs->modal = true; }, [] {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        auto decision = handOver(b);
        settle();
        ASSERT_TRUE(*decision) << "no decision";
        EXPECT_EQ(**decision, c.refusal);
        c.restore();
        settle(0.5);
        EXPECT_EQ(shownDocument()->filePath(), c.refusal ? a : b);
        EXPECT_FALSE(dialogs->openPanelShown);
    }
    EXPECT_EQ(dialogs->openPanelsCancelled, 1);
    EXPECT_TRUE(dialogs->alerts.empty());
}

// The folder for temporary copies cannot be had (a file in its place): the
// photo is refused with one alert that says so, not a second one that calls
// the photo damaged.
TEST_F(DocumentControllerTest, ACopyThatCannotBeMadeIsSaidOnceWithItsCause) {
    const std::string photo = writeJPEG("photo.jpg");
    fixtures::writeFile(folder / "not a folder", "x");
    VXCachesFolder::setCachesPathForTesting(folder / "not a folder");
    controller->applicationOpenFiles({photo});
    settle(0.5);
    EXPECT_FALSE(shownDocument());
    EXPECT_TRUE(dialogs->errors.empty());
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "The file \"photo.jpg\" could not be opened.");
    EXPECT_EQ(dialogs->alerts[0].informativeText,
              "The folder \"" + folder / "not a folder" + "\" cannot be used for temporary copies.");
    EXPECT_TRUE(controller->documents().empty());
}

TEST_F(DocumentControllerTest, SaveChangesSheetDecidesWhetherTheNextFileOpens) {
    const std::string a = writeJPEG("a.jpg"), b = writeJPEG("b.jpg");
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(true), VXDocument::kSaveWarningWasShowKey);
    struct Case {
        const char* name;
        int answer;
        std::optional<std::string> savePanel;
        bool opensB;
    };
    for (const Case& c : {Case{"Don't Save", VXDialogService::kAlternateReturn, {}, true},
                          Case{"Cancel", VXDialogService::kOtherReturn, {}, false},
                          Case{"Save", VXDialogService::kDefaultReturn, folder / "saved", true},
                          Case{"Save, panel cancelled", VXDialogService::kDefaultReturn, std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        vx::UserDefaults::standard()->setObjectForKey(vx::Value(true), VXDocument::kSaveWarningWasShowKey);
        controller->applicationOpenFiles({a});
        settle(0.5);
        auto first = shownDocument();
        ASSERT_TRUE(first);
        first->updateChangeCount(VXDocument::Change::Done);

        controller->applicationOpenFiles({b});
        settle();
        ASSERT_EQ(dialogs->sheets.size(), 1u);
        EXPECT_EQ(dialogs->sheets[0].messageText, "Do you want to save the changes made to the document \"a.jpg\"");
        EXPECT_EQ(dialogs->sheets[0].defaultButton, "Save...");
        EXPECT_EQ(dialogs->sheets[0].alternateButton, "Don't Save");
        EXPECT_EQ(dialogs->sheets[0].otherButton, "Cancel");
        EXPECT_EQ(dialogs->sheets[0].informativeText, "Your changes will be lost if you don't save them.");
        if (c.savePanel) dialogs->savePanelAnswers = {c.savePanel};
        dialogs->answerSheet(c.answer);
        settle(0.5);
        EXPECT_EQ(shownDocument()->filePath(), c.opensB ? b : a);
        EXPECT_EQ(first->isClosed(), c.opensB);
        if (c.savePanel) {
            EXPECT_TRUE(fs::exists(*c.savePanel + ".vxq"));
        }
        EXPECT_EQ(controller->hasSaveCallback(), c.answer == VXDialogService::kOtherReturn);
    }
}

// Making the window and showing the photo in it are turns of their own: the
// window is made while the show waits its delay, and one open makes one window.
TEST_F(DocumentControllerTest, TheWindowIsMadeOnATurnOfItsOwnBeforeThePhotoIsShown) {
    const std::string a = writeJPEG("a.jpg"), b = writeJPEG("b.jpg");
    controller->openWithURL(a);
    EXPECT_EQ(windowsMade, 0) << "nothing is made within the open's own turn";
    vx::MainQueue::runUntilIdle();
    EXPECT_EQ(windowsMade, 1);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(shownDocument());
    controller->openWithURL(b);
    settle(VXDocumentController::kShowDocumentDelay);
    ASSERT_TRUE(shownDocument());
    EXPECT_EQ(shownDocument()->filePath(), b);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(windowsMade, 1);
}

TEST_F(DocumentControllerTest, TwoOpensWithinTheDelayShowOnlyTheSecond) {
    const std::string a = writeJPEG("a.jpg"), b = writeJPEG("b.jpg");
    controller->openWithURL(a);
    settle(0.3);
    controller->openWithURL(b);
    settle(0.3);
    EXPECT_FALSE(shownDocument());
    settle(0.3);
    ASSERT_TRUE(shownDocument());
    EXPECT_EQ(shownDocument()->filePath(), b);
    ASSERT_EQ(window->shown.size(), 1u);
    ASSERT_EQ(controller->documents().size(), 1u);
    EXPECT_EQ(controller->documents().front(), shownDocument());
}

TEST_F(DocumentControllerTest, BrokenFilesAlertAndLeaveTheRecentList) {
    const std::string older = writeJPEG("older.jpg"), newer = writeJPEG("newer.jpg");
    VXRecentDocuments::noteNewRecentDocumentURL(older);
    VXRecentDocuments::noteNewRecentDocumentURL(newer);
    const std::string broken = folder / "broken.jpg";
    fixtures::writeFile(broken, "this is not a photograph");
    controller->openWithURL(broken);
    settle(0.5);
    EXPECT_FALSE(shownDocument());
    EXPECT_TRUE(controller->documents().empty());
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "The file \"broken.jpg\" could not be opened.");
    EXPECT_EQ(VXRecentDocuments::recentDocumentURLs(), (std::vector<std::string>{newer, older}));

    // A damaged project: the alert says why, and nothing is opened or written.
    const std::string project = folder / "damaged.vxq";
    fixtures::writeFile(project, "bplist00 garbage");
    controller->openWithURL(project);
    settle(0.5);
    EXPECT_FALSE(shownDocument());
    ASSERT_EQ(dialogs->alerts.size(), 2u);
    EXPECT_EQ(dialogs->alerts[1].messageText, "The file \"damaged.vxq\" could not be opened.");
    EXPECT_NE(dialogs->alerts[1].informativeText.find("damaged"), std::string::npos);
    EXPECT_TRUE(copies().empty());
}

// The decode under way says whether a file is a photograph once it has read
// its header; the window never waits for that on the main thread. Meanwhile
// it shows that it works over the photo it shows; then the new photo is
// bound, or a file that is none is refused with its alert, never shown, and
// the photo shown stays.
TEST_F(DocumentControllerTest, AFileIsShownOrRefusedOnlyWhenTheDecodeHasReadItsHeader) {
    const std::string first = writeJPEG("first.jpg"), second = writeJPEG("second.jpg");
    const std::string broken = folder / "broken.jpg";
    fixtures::writeFile(broken, std::string("\xFF\xD8\xFF\xE0 this is not a photograph", 30));
    controller->openWithURL(first);
    settle(0.5);
    ASSERT_TRUE(shownDocument());
    ASSERT_TRUE(window->visible);
    EXPECT_EQ(window->openings, 0) << "the header was read within the show delay";

    // A decoder that takes its time before it reads anything.
    fixtures::TempFolder helperFolder;
    const std::string helper = helperFolder / "decoder";
    const auto real = vx::ResourceResolver::pathForHelper("quenara-decoder");
    ASSERT_TRUE(real);
    fixtures::writeFile(helper, "#!/bin/sh\nsleep 1\nexec '" + *real + "' \"$@\"\n");
    ::chmod(helper.c_str(), 0755);
    vx::DecoderProcess::setHelperPath(helper);
    const struct {
        std::string path;
        bool photo;
    } cases[] = {{second, true}, {broken, false}, {first, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs->alerts.clear();
        const auto before = shownDocument();
        const auto bound = window->shown.size();
        controller->openWithURL(c.path);
        vx::MainQueue::runUntilIdle();
        vx::MainQueue::advance(VXDocumentController::kShowDocumentDelay);
        vx::MainQueue::runUntilIdle();
        // Past the show delay the decoder has not answered: nothing bound, nothing said, the window works.
        EXPECT_EQ(shownDocument(), before);
        EXPECT_EQ(window->shown.size(), bound);
        EXPECT_TRUE(window->opening);
        EXPECT_TRUE(dialogs->alerts.empty());
        settle();
        EXPECT_FALSE(window->opening);
        ASSERT_TRUE(shownDocument());
        if (c.photo) {
            EXPECT_EQ(shownDocument()->filePath(), c.path);
            EXPECT_TRUE(dialogs->alerts.empty());
        } else {
            EXPECT_EQ(shownDocument(), before) << "the photo shown stays";
            EXPECT_EQ(window->shown.size(), bound) << "the broken file is never bound";
            ASSERT_EQ(dialogs->alerts.size(), 1u);
            EXPECT_EQ(dialogs->alerts[0].messageText, "The file \"broken.jpg\" could not be opened.");
        }
    }
    vx::DecoderProcess::setHelperPath(std::nullopt);
    EXPECT_EQ(controller->documents().size(), 1u);
}

// A limit of this computer is told as it is, never as a damaged file: an
// image larger than the memory takes (known from its header, at once) and one
// whose decoder runs out of processor time.
TEST_F(DocumentControllerTest, ImagesBeyondThisComputersLimitsAlertWithTheLimit) {
    constexpr std::uint64_t MB = std::uint64_t(1) << 20;
    const std::string huge = folder / "huge.png";
    ASSERT_TRUE(fixtures::writePNGDeclaring(huge, 20000, 20000));
    vx::MemoryBudget::setAvailableBytes(4096 * MB);
    controller->openWithURL(huge);
    settle(0.5);
    vx::MemoryBudget::setAvailableBytes(std::nullopt);
    EXPECT_FALSE(shownDocument());
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "The file \"huge.png\" could not be opened.");
    const std::uint64_t neededMB = (vx::MemoryBudget::bytesNeeded(20000, 20000) + MB / 2) / MB;
    EXPECT_EQ(dialogs->alerts[0].informativeText, "The image is too large for this computer's memory (" +
                                                      std::to_string(neededMB) + " MB needed, 4096 MB available).");

    // The sentence for each of the decoder's errors: limits as they are, the rest none.
    struct Case {
        vx::Error error;
        std::optional<std::string> sentence;
    };
    for (const Case& c : std::vector<Case>{
             {vx::DecoderProcess::errorFor(vx::kErrorCancelled), "The image is too slow to decode."},
             {vx::DecoderProcess::errorFor(vx::kErrorTooLarge), "The image is too large."},
             {vx::DecoderProcess::errorFor(vx::kErrorCorruptData), std::nullopt},
             {vx::DecoderProcess::errorFor(vx::kErrorUnsupported), std::nullopt},
             {vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, "Cannot write /c/1_tmp.jpg: no space left"),
              "Cannot write /c/1_tmp.jpg: no space left."},
         }) {
        SCOPED_TRACE(c.error.localizedDescription());
        EXPECT_EQ(VXDocumentWindowController::limitSentence(c.error), c.sentence);
    }

    // A decoder that works past its processor time: too slow, not damaged.
    const vx::DecoderProcess::Limits saved = vx::DecoderProcess::limits();
    vx::DecoderProcess::Limits tiny = saved;
    tiny.cpuSeconds = 0.3;
    vx::DecoderProcess::setLimits(tiny);
    fixtures::TempFolder helperFolder;
    const std::string helper = helperFolder / "decoder";
    fixtures::writeFile(helper, "#!/bin/sh\nhead -c 8 <&3 >/dev/null; while :; do :; done\n");
    ::chmod(helper.c_str(), 0755);
    vx::DecoderProcess::setHelperPath(helper);
    controller->openWithURL(writeJPEG("slow.jpg"));
    settle(0.5);
    vx::DecoderProcess::setHelperPath(std::nullopt);
    vx::DecoderProcess::setLimits(saved);
    ASSERT_EQ(dialogs->alerts.size(), 2u);
    EXPECT_EQ(dialogs->alerts[1].messageText, "The file \"slow.jpg\" could not be opened.");
    EXPECT_EQ(dialogs->alerts[1].informativeText, "The image is too slow to decode.");
}

TEST_F(DocumentControllerTest, TheAlertSaysWhenTheFileIsMissingOrAFolder) {
    fs::create_directory(folder / "album.jpg");
    fixtures::writeFile(folder / "broken.jpg", "this is not a photograph");
    const struct {
        const char* name;
        const char* says;  // "": no reason beyond the damaged-file text
    } cases[] = {{"missing.jpg", "There is no file of this name."},
                 {"album.jpg", "It is a folder, not a file."},
                 {"broken.jpg", ""}};
    for (const auto& c : cases) {
        dialogs->alerts.clear();
        controller->openWithURL(folder / c.name);
        settle(0.5);
        EXPECT_FALSE(shownDocument()) << c.name;
        ASSERT_EQ(dialogs->alerts.size(), 1u) << c.name;
        EXPECT_EQ(dialogs->alerts[0].messageText, "The file \"" + std::string(c.name) + "\" could not be opened.");
        const std::string& text = dialogs->alerts[0].informativeText;
        if (*c.says)
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("\n"), std::string::npos) << text;
    }
}

// A pipe is refused at once on the window's roads and never opened (opening
// it waits for a writer, and the window with it): given as a photo, as a
// project, and as a plug-in host's photo, with the words the batch uses.
TEST_F(DocumentControllerTest, APipeIsRefusedAtOnceAsPhotoProjectOrAHostsPhoto) {
    fixtures::NamedPipe photo(folder / "pipe.jpg"), project(folder / "pipe.vxq");
    ASSERT_TRUE(photo.made() && project.made());
    auto refused = [&](const std::string& name) {
        settle(0.5);
        EXPECT_FALSE(shownDocument()) << name;
        ASSERT_EQ(dialogs->alerts.size(), 1u) << name;
        EXPECT_EQ(dialogs->alerts[0].messageText, "The file \"" + name + "\" could not be opened.");
        EXPECT_NE(dialogs->alerts[0].informativeText.find("not an ordinary file"), std::string::npos)
            << dialogs->alerts[0].informativeText;
        dialogs->alerts.clear();
    };
    controller->openWithURL(photo);
    refused("pipe.jpg");
    controller->openWithURL(project);
    refused("pipe.vxq");
    VXSPluginModeManager::sharedManager().setArguments({"-VXPluginMode", "-VXImagePath", photo.path()});
    controller->openUntitledDocumentAndDisplay();
    refused("pipe.jpg");
    EXPECT_FALSE(photo.waited()) << "the photo was opened and waited on";
    EXPECT_FALSE(project.waited()) << "the project was opened and waited on";
}

TEST_F(DocumentControllerTest, QuitEndsAModalAlertAtOnceAndTerminatesHalfASecondLater) {
    int terminated = 0, announced = 0;
    controller->setTerminateHandler([&] {
        EXPECT_EQ(announced, 1);
        ++terminated;
    });
    auto token = vx::NotificationCenter::defaultCenter().addObserver(kVXApplicationWillTerminateNotification, nullptr,
                                                                     [&](const vx::Notification&) { ++announced; });
    dialogs->modal = true;
    controller->exitApp();
    controller->exitApp();
    EXPECT_EQ(dialogs->aborts, 1);
    settle(0.49);
    EXPECT_EQ(terminated, 0);
    settle(0.02);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(terminated, 1);
    vx::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_FALSE(VXDocumentController::applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(DocumentControllerTest, QuitOffersUnsavedDocumentsForSaving) {
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(true), VXDocument::kSaveWarningWasShowKey);
    controller->openWithURL(writeJPEG("edited.jpg"));
    settle(0.5);
    EXPECT_TRUE(controller->reviewUnsavedDocumentsBeforeTermination());  // nothing changed: no question
    EXPECT_TRUE(dialogs->alerts.empty());
    shownDocument()->updateChangeCount(VXDocument::Change::Done);

    dialogs->alertAnswers = {VXDialogService::kOtherReturn};
    EXPECT_FALSE(controller->reviewUnsavedDocumentsBeforeTermination());
    dialogs->alertAnswers = {VXDialogService::kDefaultReturn};  // Save, but the panel is cancelled
    EXPECT_FALSE(controller->reviewUnsavedDocumentsBeforeTermination());
    dialogs->alertAnswers = {VXDialogService::kDefaultReturn};
    dialogs->savePanelAnswers = {folder / "kept.vxq"};
    EXPECT_TRUE(controller->reviewUnsavedDocumentsBeforeTermination());
    EXPECT_TRUE(fs::exists(folder / "kept.vxq"));
    EXPECT_FALSE(shownDocument()->isDocumentEdited());
    shownDocument()->updateChangeCount(VXDocument::Change::Done);
    dialogs->alertAnswers = {VXDialogService::kAlternateReturn};
    EXPECT_TRUE(controller->reviewUnsavedDocumentsBeforeTermination());
}

// An edit makes the shown document edited; undone, it leaves it as opened,
// and opening another photo asks nothing; redone, it is a change again.
TEST_F(DocumentControllerTest, EditsOfTheShownDocumentMakeItEditedUntilUndone) {
    controller->openWithURL(writeJPEG("undo.jpg"));
    settle(0.5);
    auto document = shownDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(vx::currentUndoManager(), &document->undoManager());
    EXPECT_FALSE(document->isDocumentEdited());
    auto group = document->layerController()->layers().front()->groups().front();
    group->setEnabled(!group->enabled());
    settle();
    EXPECT_TRUE(document->undoManager().canUndo());
    EXPECT_TRUE(document->isDocumentEdited());

    document->undoManager().undo();
    settle();
    EXPECT_FALSE(document->undoManager().canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    document->undoManager().redo();
    settle();
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager().undo();
    settle();

    const std::string other = writeJPEG("other.jpg");
    controller->applicationOpenFiles({other});
    settle(0.5);
    EXPECT_TRUE(dialogs->sheets.empty());
    EXPECT_TRUE(dialogs->alerts.empty());
    ASSERT_TRUE(shownDocument());
    EXPECT_EQ(shownDocument()->filePath(), other);
}

TEST_F(DocumentControllerTest, FileMenuFollowsTheEditingModeAndPluginMode) {
    controller->mainWindowController();
    using Item = VXDocumentController::MenuItem;
    const Item open{"openDocument:", true, false}, recent{"openRecentItem:", false, true},
        save{"saveDocument:", true, false}, saveAs{"saveDocumentAs:", true, false}, undo{"undo:", false, false};
    for (const Item& i : {open, recent, save, saveAs, undo}) EXPECT_TRUE(controller->validateMenuItem(i)) << i.action;
    window->crop = true;
    EXPECT_TRUE(controller->validateMenuItem(open));
    EXPECT_TRUE(controller->validateMenuItem(recent));
    EXPECT_FALSE(controller->validateMenuItem(save));
    EXPECT_FALSE(controller->validateMenuItem(saveAs));
    EXPECT_TRUE(controller->validateMenuItem(undo));
    window->crop = false;
    window->sheet = true;
    EXPECT_FALSE(controller->validateMenuItem(open));
    EXPECT_FALSE(controller->validateMenuItem(recent));
    EXPECT_TRUE(controller->validateMenuItem(save));
    window->sheet = false;
    VXSPluginModeManager::sharedManager().setArguments({"-VXPluginMode"});
    for (const Item& i : {open, save, saveAs}) EXPECT_FALSE(controller->validateMenuItem(i)) << i.action;
    EXPECT_TRUE(controller->validateMenuItem(undo));
}

TEST_F(DocumentControllerTest, OpenPanelIsCentredHalfTheScreenHigh) {
    auto f = VXDocumentController::openPanelFrameForScreen(1920, 1080);
    EXPECT_EQ(f.height, 540);
    EXPECT_EQ(f.width, 864);
    EXPECT_EQ(f.x, 528);
    EXPECT_EQ(f.y, 270);
    EXPECT_EQ(controller.get(), VXDocumentController::sharedDocumentController());
    EXPECT_EQ(controller->mainWindowController(), controller->mainWindowController());
    EXPECT_EQ(windowsMade, 1);
}

}  // namespace
