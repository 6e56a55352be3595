// Automatic apply in a plug-in run starts only after the photograph loaded:
// a photograph that cannot be decoded is reported, and nothing is rendered
// or handed back for it.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

class PluginAutoApply : public apptest::AppTest {
protected:
    // Runs a plug-in launch with automatic apply on the file; answers how
    // often a render was asked for.
    int rendersFor(const std::string& image) {
        auto& manager = VXSPluginModeManager::sharedManager();
        manager.setArguments({"-VXPluginMode", "-VXImagePath", image, "-VXSavePath", folder / "result.jpg",
                              "-VXProcessAutomatically", "YES"});
        auto& session = VXPluginSession::shared();
        int renders = 0;
        session.setRenderer([&](const std::shared_ptr<VXDocument>&, VXPluginSession::RenderCompletion) { ++renders; });
        session.setTerminateHandler([](int) {});
        {
            VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
                return std::make_unique<VXMainWindowController>(&controller);
            });
            controller.setNoWindowHandler([] {});
            controller.openUntitledDocumentAndDisplay();
            QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
            while (renders == 0 && dialogs->alerts.empty() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Whatever was queued after the load has had its turn.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        session.setRenderer(&VXExportRenderer::render);
        manager.setArguments({});
        return renders;
    }
};

TEST_F(PluginAutoApply, RunsOnceAfterALoadAndNeverAfterAFailedOne) {
    EXPECT_EQ(rendersFor(writeJPEG("good.jpg")), 1);
    EXPECT_TRUE(dialogs->alerts.empty());

    const std::string damaged = folder / "damaged.jpg";
    fixtures::writeFile(damaged, std::string("\xFF\xD8\xFF\xE0 not a photograph at all", 28));
    EXPECT_EQ(rendersFor(damaged), 0);
    EXPECT_FALSE(dialogs->alerts.empty()) << "the failed load is reported";
}

}  // namespace
