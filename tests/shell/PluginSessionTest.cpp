// How a plug-in run ends, with the host's notifications recorded: a result
// that was not written is never reported as done, a failed render answers
// with its error instead of leaving the caller waiting, and every run tells
// the host exactly once.
#include "app/VXDocument.h"
#include "app/export/VXExportRenderer.h"
#include "app/plugin/VXPluginNotifier.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "shell/RecordingNotifier.h"
#include "support/ImageFixtures.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstring>

namespace {

// Builds a tightly packed image: 6 pixels of 24 bits make 144 bits, which is the 18 bytes per row,
// with no padding. Width, height and row size are set before the buffer is allocated, and the gray
// fill is skipped if allocation fails, so the pixels are never written through a missing buffer.
std::shared_ptr<vx::Bitmap> grayBitmap() {
    auto b = std::make_shared<vx::Bitmap>();
    b->width = 6;
    b->height = 4;
    b->bitsPerComponent = 8;
    b->bitsPerPixel = 24;
    b->bytesPerRow = 18;
    if (b->allocate()) std::memset(b->data.get(), 120, b->byteCount());
    return b;
}

// Runs applyPlugin once per table row, each with its own manager, notifier and session, so nothing
// recorded in one row can leak into the next.
TEST(VXPluginSession, EndingsAsTheHostSeesThem) {
    fixtures::TempFolder folder;
    const std::vector<std::string> ok{"app_termination_ok"};
    const std::vector<std::string> cancelOk{"app_termination_cancel", "app_termination_ok"};
    enum class Render { Fails, Delivers };
    const struct Case {
        const char* name;
        Render render;
        std::string savePath;
        std::vector<std::string> posted;
        VXPluginSession::Ending ending;
        // Compared only for rows whose run ends, so the 0 in the row that stays open is never
        // checked.
        int status;
        bool doneWithError;
    } cases[] = {
        {"render fails: the run stays open", Render::Fails, folder / "a.jpg", {}, VXPluginSession::Ending::None, 0, true},
        {"written", Render::Delivers, folder / "b.jpg", ok, VXPluginSession::Ending::Applied, 0, false},
        {"write fails", Render::Delivers, folder / "none/c.jpg", cancelOk, VXPluginSession::Ending::Failed, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder "none" is never created here, so the row saving to none/c.jpg renders
        // normally and then fails at the write.
        auto manager = VXSPluginModeManager::fromArguments({"-VXPluginMode", "-VXSavePath", c.savePath});
        auto notifier = std::make_shared<RecordingNotifier>();
        VXPluginSession session(manager, notifier);
        std::vector<int> terminations;
        int writeAlerts = 0;
        session.setTerminateHandler([&](int s) { terminations.push_back(s); });
        session.setWriteFailureHandler([&](const vx::Error&) { ++writeAlerts; });
        session.setRenderer([&](const std::shared_ptr<VXDocument>&, VXPluginSession::RenderCompletion done) {
            if (c.render == Render::Fails) done(vx::Error(vx::kVXErrorDomain, -1, "no image"));
            else done(VXPluginSession::ExportImage{grayBitmap(), nullptr, "public.jpeg"});
        });
        // Empty means the completion was never called, which is kept apart from a completion that
        // was called with an error.
        std::optional<bool> doneOk;
        session.applyPlugin(nullptr, [&](vx::Status s) { doneOk = bool(s); });
        ASSERT_TRUE(doneOk.has_value()) << "the caller was left waiting";
        EXPECT_EQ(!*doneOk, c.doneWithError);
        EXPECT_EQ(notifier->posted, c.posted);
        EXPECT_EQ(session.ending(), c.ending);
        // Only the failed write raises the alert. A failed render reaches the caller through its
        // completion alone.
        EXPECT_EQ(writeAlerts, c.ending == VXPluginSession::Ending::Failed ? 1 : 0);
        if (c.ending != VXPluginSession::Ending::None) {
            EXPECT_EQ(terminations, std::vector<int>{c.status});
            EXPECT_GE(notifier->flushes, 1) << "flushed before the process ends";
        }
        // A later quit or cancel never tells the host a second time.
        session.endIfNeeded();
        session.cancelPlugin();
        // The run left open by the failed render is closed by the two calls above. Together they
        // must post one cancel and ok pair, not two.
        if (c.ending != VXPluginSession::Ending::None) EXPECT_EQ(notifier->posted, c.posted);
        else EXPECT_EQ(notifier->posted, cancelOk);
    }
}

// A host that keeps the edit gets the one of the moment Apply was pressed,
// before the result is rendered.
TEST(VXPluginSession, TheEditIsHandedBackBeforeTheRender) {
    fixtures::TempFolder folder;
    const std::string smart = folder / "edit.data";
    auto manager = VXSPluginModeManager::fromArguments({"-VXPluginMode", "-VXPluginOwner", "1", "-VXSmartPresetData",
                                                         smart, "-VXSavePath", folder / "result.jpg"});
    VXPluginSession session(manager, std::make_shared<RecordingNotifier>());
    session.setTerminateHandler([](int) {});
    bool storedBeforeRender = false;
    // The file is looked for inside the renderer, because a check after applyPlugin returns could
    // not tell whether the edit was stored before or after rendering.
    session.setRenderer([&](const std::shared_ptr<VXDocument>&, VXPluginSession::RenderCompletion done) {
        storedBeforeRender = std::filesystem::exists(smart);
        done(VXPluginSession::ExportImage{grayBitmap(), nullptr, "public.jpeg"});
    });
    auto document = VXDocument::create();
    // Taken before Apply, so the stored file can be compared byte for byte with the edit as it
    // stood then.
    auto edit = document->documentData();
    ASSERT_TRUE(edit);
    session.applyPlugin(document);
    EXPECT_TRUE(storedBeforeRender);
    const std::string stored = fixtures::readFile(smart);
    EXPECT_EQ(vx::Bytes(stored.begin(), stored.end()), *edit);
    EXPECT_EQ(session.ending(), VXPluginSession::Ending::Applied);
    document->close();
}

TEST(VXPluginSession, ResultTypes) {
    const struct {
        const char* source;
        bool extras;
        const char* result;
    } cases[] = {
        {"public.jpeg", false, "public.jpeg"},
        {"public.jpeg", true, "public.tiff"},
        {"public.png", false, "public.png"},
        {"com.canon.cr2-raw-image", false, "public.tiff"},  // no RAW writer: TIFF rather than nothing
    };
    // The extras flag alone changes the answer for a JPEG source: public.jpeg stays as it is
    // without extras and becomes public.tiff with them.
    for (const auto& c : cases) EXPECT_EQ(VXPluginSession::resultTypeFor(c.source, c.extras), c.result) << c.source;
}

TEST(VXExportRenderer, ADocumentWithoutAPhotographAnswersWithAnError) {
    auto document = VXDocument::create();
    // The outer optional says whether an answer came at all, the inner result whether it was an
    // image or an error. Both are checked below, in that order.
    std::optional<vx::Result<VXExportRenderer::ExportImage>> answer;
    VXExportRenderer::render(document, [&](vx::Result<VXExportRenderer::ExportImage> r) { answer = std::move(r); });
    // The answer may arrive through the event loop, so events are processed in slices of up to 10
    // ms until it comes or the limit passes. A render that never answers then fails the test
    // instead of hanging it.
    QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
    while (!answer && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
    document->close();
}

}  // namespace
