// A host's photograph that cannot be opened or loaded ends the run as a
// cancel: in the window after the broken-image alert, in hidden automatic
// mode without any window or alert. The host is told, nothing is written
// where it looks for the result, and the process does not run on.
#include "app/AppTestSupport.h"
#include "app/VXCachesFolder.h"
#include "app/VXDocumentController.h"
#include "app/VXRecentDocuments.h"
#include "app/plugin/VXPluginNotifier.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXPreset.h"
#include "shell/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

namespace {

class PluginRunWithoutPhoto : public apptest::AppTest {
protected:
    struct Outcome {
        bool ended = false;
        VXPluginSession::Ending ending = VXPluginSession::Ending::None;
        std::vector<int> statuses;
        std::vector<std::string> posted;
        std::vector<std::string> alerts;
        bool windowVisible = false;
        std::vector<std::string> recent;
    };

    // A host's launch on the file, until the run ends (or a generous limit passes).
    Outcome run(const std::string& image, bool hidden) {
        auto& manager = VXSPluginModeManager::sharedManager();
        std::vector<std::string> arguments{"-VXPluginMode", "-VXImagePath", image, "-VXSavePath", savePath()};
        if (hidden) {
            const auto group = VXPresetManager::sharedManager().defaultPresetGroups().front();
            const auto preset = group->presets().front();
            arguments.insert(arguments.end(), {"-VXHideWindow", "YES", "-VXProcessAutomatically", "YES",
                                               "-VXPresetName", preset->name(), "-VXPresetID", preset->presetID()});
        }
        manager.setArguments(arguments);
        auto notifier = std::make_shared<RecordingNotifier>();
        VXPluginSession session(manager, notifier);
        Outcome outcome;
        session.setTerminateHandler([&](int status) { outcome.statuses.push_back(status); });
        auto* previous = VXPluginSession::setShared(&session);
        // The user's own most recent photograph, which a host's run never noted.
        VXRecentDocuments::clearRecentDocuments();
        VXRecentDocuments::noteNewRecentDocumentURL(folder / "users-own.jpg");
        {
            VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
                return std::make_unique<VXMainWindowController>(&controller);
            });
            controller.setNoWindowHandler([] {});
            controller.openUntitledDocumentAndDisplay();
            outcome.ended = spinUntil([&] { return session.hasEnded(); });
            // Whatever was queued after the ending has had its turn.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            outcome.windowVisible =
                controller.hasMainWindowController() && controller.mainWindowController()->isWindowVisible();
        }
        VXPluginSession::setShared(previous);
        manager.setArguments({});
        outcome.recent = VXRecentDocuments::recentDocumentURLs();
        outcome.ending = session.ending();
        outcome.posted = notifier->posted;
        for (const auto& alert : dialogs->alerts) outcome.alerts.push_back(alert.messageText);
        dialogs->alerts.clear();
        return outcome;
    }

    std::string savePath() const { return folder / "result.jpg"; }
};

TEST_F(PluginRunWithoutPhoto, EndsAsACancelInTheWindowAndInHiddenMode) {
    const std::string damaged = folder / "damaged.jpg";
    fixtures::writeFile(damaged, std::string("\xFF\xD8\xFF\xE0 not a photograph at all", 28));
    // The header reads; the pixels are not there.
    const std::string whole = fixtures::readFile(writeJPEG("whole.jpg", 640, 480));
    const std::string truncated = folder / "truncated.jpg";
    fixtures::writeFile(truncated, whole.substr(0, 700));
    const std::string pipe = folder / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string missing = folder / "missing.jpg";

    const std::vector<std::string> cancelThenOk{"app_termination_cancel", "app_termination_ok"};
    for (const std::string& image : {damaged, truncated, pipe, missing}) {
        for (bool hidden : {false, true}) {
            SCOPED_TRACE(image + (hidden ? " (hidden)" : " (in the window)"));
            const Outcome outcome = run(image, hidden);
            ASSERT_TRUE(outcome.ended) << "the run went on without a photograph";
            EXPECT_EQ(outcome.ending, VXPluginSession::Ending::Cancelled);
            EXPECT_EQ(outcome.statuses, std::vector<int>{VXPluginSession::kExitCancelled});
            EXPECT_EQ(outcome.posted, cancelThenOk);
            EXPECT_FALSE(outcome.windowVisible);
            EXPECT_FALSE(std::filesystem::exists(savePath()));
            EXPECT_EQ(outcome.recent, std::vector<std::string>{folder / "users-own.jpg"});
            if (hidden) {
                EXPECT_TRUE(outcome.alerts.empty()) << outcome.alerts.front();
            } else {
                ASSERT_EQ(outcome.alerts.size(), 1u);
                const std::string name = std::filesystem::path(image).filename().string();
                EXPECT_EQ(outcome.alerts.front(), "The file \"" + name + "\" could not be opened.");
            }
        }
    }
}

// The host's photograph is fine but its copy cannot be made (a file where
// the caches folder goes): the run ends as a cancel all the same, never
// waiting on an alert nobody sees; in the window, one alert says why.
TEST_F(PluginRunWithoutPhoto, ACopyThatCannotBeMadeEndsTheRunAsACancel) {
    const std::string photo = writeJPEG("photo.jpg", 320, 240);
    fixtures::writeFile(folder / "not a folder", "x");
    VXCachesFolder::setCachesPathForTesting(folder / "not a folder");
    const std::vector<std::string> cancelThenOk{"app_termination_cancel", "app_termination_ok"};
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "in the window");
        const Outcome outcome = run(photo, hidden);
        ASSERT_TRUE(outcome.ended) << "the run went on without its copy";
        EXPECT_EQ(outcome.statuses, std::vector<int>{VXPluginSession::kExitCancelled});
        EXPECT_EQ(outcome.posted, cancelThenOk);
        EXPECT_FALSE(outcome.windowVisible);
        EXPECT_FALSE(std::filesystem::exists(savePath()));
        if (hidden) {
            EXPECT_TRUE(outcome.alerts.empty()) << outcome.alerts.front();
        } else {
            ASSERT_EQ(outcome.alerts.size(), 1u);
            EXPECT_EQ(outcome.alerts.front(), "The file \"photo.jpg\" could not be opened.");
        }
    }
    EXPECT_TRUE(dialogs->errors.empty());
}

}  // namespace
