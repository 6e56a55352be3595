// A hidden plug-in run whose photo's decoder waits for memory on a computer
// short of it ends within the memory wait: cancelled, the host told so, and
// a line of the log that names the computer's memory as the reason.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/plugin/VXPluginNotifier.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetManager.h"
#include "platform/Log.h"
#include "shell/RecordingNotifier.h"
#include "support/HelperWaitingForMemory.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The log sink set in the test captures nothing, so the lines it gathers sit in a static that both
// the sink and the test body can reach. They outlast a test, hence the clear before the sink is
// set.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

class PluginMemoryWait : public apptest::AppTest {};

TEST_F(PluginMemoryWait, AHiddenRunWhoseDecoderWaitsForMemoryEndsCancelledWithTheReason) {
    // Holds the first preset of the first group that has one; once it is set, the loops run on
    // without changing it.
    std::optional<std::pair<std::string, std::string>> preset;
    for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
        for (const auto& p : group->presets())
            if (!preset) preset = {p->name(), p->presetID()};
    ASSERT_TRUE(preset);
    const std::string photo = writeJPEG("photo.jpg"), result = folder / "result.jpg";

    auto& manager = VXSPluginModeManager::sharedManager();
    manager.setArguments({"-VXPluginMode", "-VXImagePath", photo, "-VXSavePath", result, "-VXHideWindow", "YES",
                          "-VXProcessAutomatically", "YES", "-VXPresetName", preset->first, "-VXPresetID",
                          preset->second});
    auto notifier = std::make_shared<RecordingNotifier>();
    VXPluginSession session(manager, notifier);
    // The session is a local, so the previous shared one is kept to be put back before this one is
    // destroyed.
    VXPluginSession* previous = VXPluginSession::setShared(&session);
    std::optional<int> status;
    // Records the status instead of ending the test process; the optional stays empty until then,
    // which is what the event loop below waits on.
    session.setTerminateHandler([&](int s) { status = s; });
    loggedLines().clear();
    vx::setLogSink([](vx::LogLevel, const char* line) { loggedLines().emplace_back(line); });
    {
        // Declared before the controller, so it is destroyed after it. Both go at the end of this
        // block, while the sink and the shared session are still in place.
        vx::test::HelperWaitingForMemory waiting;
        VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
            return std::make_unique<VXMainWindowController>(&controller);
        });
        controller.setNoWindowHandler([] {});
        controller.openUntitledDocumentAndDisplay();
        QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
        while (!status && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Global state is restored ahead of the assertions, because a failed ASSERT_TRUE returns from
    // the test at once. A timeout also comes through here, with status still empty.
    vx::setLogSink(nullptr);
    VXPluginSession::setShared(previous);
    manager.setArguments({});

    ASSERT_TRUE(status) << "the run did not end";
    EXPECT_EQ(*status, VXPluginSession::kExitCancelled);
    EXPECT_EQ(session.ending(), VXPluginSession::Ending::Cancelled);
    // Comparing whole vectors checks order and count too: a repeated cancel, or an ok that came
    // first, would fail.
    EXPECT_EQ(notifier->posted,
              (std::vector<std::string>{VXPluginNotifier::kCancelNotification, VXPluginNotifier::kOkNotification}));
    EXPECT_FALSE(std::filesystem::exists(result));
    // Nobody to ask: no alert, and the log says why there is no result.
    EXPECT_TRUE(dialogs->alerts.empty());
    // One line must hold both parts: rfind from position 0 matches only at the line's start, while
    // the reason may stand anywhere in it.
    bool said = false;
    for (const std::string& line : loggedLines())
        if (line.rfind("No result for the host: ", 0) == 0 &&
            line.find("the image is too large for this computer's memory") != std::string::npos)
            said = true;
    EXPECT_TRUE(said);
}

}  // namespace
