// Opening a photograph in the main window, end to end on the offscreen
// platform with the real decoder, engine and canvas: the preset proposed for
// the photo's ISO speed is active, the canvas shows the curtain at 200 % and
// a render arrives; a parameter change brings a new render; a damaged file is
// reported and the open window comes back.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXGroup.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/DecoderProcess.h"
#include "platform/ResourceResolver.h"
#include "support/CutShortRawFiles.h"
#include "support/SanitizerSlowdown.h"
#include "support/ThreadClock.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSize>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

class OpenToCanvas : public apptest::AppTest {
protected:
    // Runs the event loop until done() or the (generous) deadline.
    void spinFor(int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static std::shared_ptr<VXParameter> parameter(const std::shared_ptr<VXLayer>& layer, const std::string& id) {
        for (const auto& group : layer->groups())
            for (const auto& p : group->parameters())
                if (p->identifier() == id) return p;
        return nullptr;
    }
};

TEST_F(OpenToCanvas, IsoPresetCurtainAt200RenderRerenderProjectKeepsItsValuesDamagedFilesReturnToTheOpenWindow) {
    const std::string photo = folder / "iso800.jpg";
    fixtures::writeImage(photo, 640, 480, 3, OIIO::TypeDesc::UINT8,
                         [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40 + (x * y) % 7) % 256); },
                         [](OIIO::ImageSpec& spec) { spec.attribute("Exif:PhotographicSensitivity", 800); });

    int shown = 0;  // outlives the window
    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});
    std::shared_ptr<VXDocument> document;
    controller.openDocumentWithContentsOfURL(photo, true,
                                             [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
    ASSERT_TRUE(spinUntil([&] { return document && document->windowController(); }));
    auto* window = dynamic_cast<VXMainWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    auto& preview = window->previewView()->controller();  // the first window's
    preview.setPreviewShownHandler([&] { ++shown; });

    ASSERT_TRUE(spinUntil([&] { return shown > 0; })) << "a render arrives on the canvas";
    EXPECT_TRUE(dialogs->alerts.empty());
    auto preset = VXLayerCoordinator::activePreset();
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name(), "ISO 800");
    EXPECT_EQ(document->layerController()->presetHash(), preset->hash()) << "remembered for the project file";
    auto layer = VXLayerCoordinator::activeLayer();
    ASSERT_TRUE(layer);
    auto fine = parameter(layer, "VXDenoiseEffect_Amount");
    ASSERT_TRUE(fine);
    EXPECT_FLOAT_EQ(fine->value(), 8) << "the preset's values are on the layer";
    EXPECT_EQ(preview.mode(), vx::canvas::VXPreviewController::kCurtain);
    ASSERT_TRUE(spinUntil([&] { return std::abs(preview.mainImageView().currentScale() - 2.0) < 1e-6; }))
        << preview.mainImageView().currentScale();

    // Whatever the first load still had queued comes in before the change.
    spinFor(2500);
    const int before = shown;
    fine->setValue(60);
    EXPECT_TRUE(spinUntil([&] { return shown > before; })) << "the change renders again";

    // Saved as a project and opened again: the remembered preset is active and
    // the edit's own values stay.
    const std::string project = folder / "edit.vxq";
    ASSERT_TRUE(document->saveToURL(project, VXDocumentSavingIdentifier));
    controller.closeDocument(document);
    document.reset();
    VXLayerCoordinator::reset();
    controller.openDocumentWithContentsOfURL(project, true,
                                             [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
    ASSERT_TRUE(spinUntil([&] { return document && document->windowController() && VXLayerCoordinator::activePreset(); }));
    window = dynamic_cast<VXMainWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(document->isProject());
    ASSERT_TRUE(VXLayerCoordinator::activePreset());
    EXPECT_EQ(VXLayerCoordinator::activePreset()->name(), "ISO 800");
    ASSERT_TRUE(VXLayerCoordinator::activeLayer());
    auto restored = parameter(VXLayerCoordinator::activeLayer(), "VXDenoiseEffect_Amount");
    ASSERT_TRUE(restored);
    EXPECT_FLOAT_EQ(restored->value(), 60) << "the project's value, not the preset's";
    restored->setValue(70);  // so that closing asks about the change

    // The window closes (the change is not kept) and the open window comes up.
    dialogs->alertAnswers.push_back(VXDialogService::kAlternateReturn);
    window->window()->close();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openWindowRuns > 0; }));
    EXPECT_TRUE(controller.documents().empty());
    document.reset();

    // Damaged files chosen there: the alert, then the open window again. The
    // first is refused before it is shown; the cut one fails while decoding.
    std::string good;
    {
        std::ifstream in(photo, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A camera RAW file whose picture data are cut short (an RW2 declaring 20 MB in 12 KB).
    std::string cutRaw;
    for (const auto& f : vx::test::cutShortRawFiles())
        if (f.name == "declares-20-mb.rw2") cutRaw.assign(f.bytes.begin(), f.bytes.end());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header-only.jpg", std::string("\xFF\xD8\xFF\xE0 not a photograph at all", 28)},
        {"cut.jpg", good.substr(0, good.size() / 3)},
        {"declares-20-mb.rw2", cutRaw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = folder / c.name;
        fixtures::writeFile(damaged, c.bytes);
        const int openRuns = dialogs->openWindowRuns;
        const std::size_t alerts = dialogs->alerts.size();
        controller.openWithURL(damaged);
        EXPECT_TRUE(spinUntil([&] { return dialogs->alerts.size() > alerts && dialogs->openWindowRuns > openRuns; }));
        ASSERT_GT(dialogs->alerts.size(), alerts);
        const std::string message = dialogs->alerts.back().messageText;
        // Either road names the file and this program.
        EXPECT_EQ(message, std::string("The file \"") + c.name + "\" could not be opened.");
        EXPECT_NE(dialogs->alerts.back().informativeText.find("Quenara"), std::string::npos);
        // The camera RAW file's alert says how it is damaged.
        const std::string& informative = dialogs->alerts.back().informativeText;
        EXPECT_EQ(informative.ends_with("\n\nThe camera RAW file's picture data are cut short."),
                  std::string(c.name).ends_with(".rw2"))
            << informative;
        EXPECT_TRUE(controller.documents().empty());
        EXPECT_FALSE(window->isWindowVisible());
    }
}

// A photo opened while another one is shown: the window never waits on the
// main thread for the decoder to read the file (here a decoder that takes two
// seconds before it reads anything, as a busy machine's can). The photo shown
// stays, under the "Processing..." sheet, until the new one's header is read;
// from its binding the new photo is under the sheet until its load completes
// and its picture is on the canvas. The watchdog covers the open up to the
// binding and the rest up to the first preview. It counts the main thread's
// own time between two of its ticks, not the time other processes of a busy
// machine had the processor (a look at the file on the main thread holds it
// for a second and more of the decoder's wait; the stack's set-up and the
// panels in one turn held it 180-370 ms here with two cores); the figures of
// every phase with two 24 MP photos are bench/open_second_photo_bench's.
TEST_F(OpenToCanvas, ASecondPhotoOpensUnderTheSheetWithoutHoldingTheWindow) {
    const std::string first = folder / "first.jpg", second = folder / "second.jpg";
    auto pattern = [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40 + (x * y) % 7) % 256); };
    ASSERT_TRUE(fixtures::writeImage(first, 640, 480, 3, OIIO::TypeDesc::UINT8, pattern));
    ASSERT_TRUE(fixtures::writeImage(second, 3000, 2000, 3, OIIO::TypeDesc::UINT8, pattern));

    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});
    std::shared_ptr<VXDocument> document;
    controller.openDocumentWithContentsOfURL(
        first, true, [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
    ASSERT_TRUE(spinUntil([&] { return document && document->windowController(); }));
    auto* window = dynamic_cast<VXMainWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    int shown = 0;
    window->previewView()->controller().setPreviewShownHandler([&] { ++shown; });
    ASSERT_TRUE(spinUntil([&] { return shown > 0; }));
    spinFor(1500);  // what the first photo still had queued
    const auto previous = document;

    fixtures::TempFolder helperFolder;
    const std::string helper = helperFolder / "decoder";
    const auto real = vx::ResourceResolver::pathForHelper("quenara-decoder");
    ASSERT_TRUE(real);
    fixtures::writeFile(helper, "#!/bin/sh\nsleep 2\nexec '" + *real + "' \"$@\"\n");
    ::chmod(helper.c_str(), 0755);
    vx::DecoderProcess::setHelperPath(helper);

    QElapsedTimer clock;
    clock.start();
    double lastTick = 0, longest = 0, longestFromBinding = 0;
    bool bound = false;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = vx::test::ThreadClock::milliseconds();
        (bound ? longestFromBinding : longest) = std::max(bound ? longestFromBinding : longest, now - lastTick);
        lastTick = now;
    });
    ticks.start();
    lastTick = vx::test::ThreadClock::milliseconds();
    document.reset();
    controller.openDocumentWithContentsOfURL(
        second, true, [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
    ASSERT_TRUE(document);
    QWidget* mainWindow = window->window();
    bool sawWaiting = false, sawBound = false, sheetMissing = false;
    const int before = shown;
    auto& canvas = window->previewView()->controller().mainImageView();
    // The canvas's picture when the sheet came down over the loaded photo.
    std::optional<QSize> pictureAtSheetEnd;
    QDeadlineTimer deadline(120000 * vx::test::kSanitizerSlowdown);
    while (!(document->layerController()->image() && shown > before && pictureAtSheetEnd) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool sheet = vx::ui::VXProgressSheets::isProgressActive(mainWindow);
        const bool loaded = document->layerController()->image() != nullptr;
        if (loaded && !sheet && !pictureAtSheetEnd) {
            const auto& picture = canvas.croppedImageLayer()->contents();
            pictureAtSheetEnd = picture ? QSize(picture->width(), picture->height()) : QSize();
        }
        if (window->document() == previous && clock.elapsed() > 600) {
            // Past the show delay, the header not yet read: the photo shown stays, under the sheet.
            sawWaiting = true;
            if (!sheet) sheetMissing = true;
        } else if (window->document() == document && !loaded) {
            sawBound = bound = true;
            if (!sheet) sheetMissing = true;
        }
    }
    ticks.stop();
    vx::DecoderProcess::setHelperPath(std::nullopt);
    ASSERT_TRUE(document->layerController()->image()) << "the second photo loads";
    EXPECT_EQ(window->document(), document);
    EXPECT_TRUE(sawWaiting) << "the decoder's wait passed with the photo shown before";
    EXPECT_TRUE(sawBound) << "the photo was bound before its load completed";
    EXPECT_FALSE(sheetMissing) << "the sheet is up from the show delay until the load completes";
    EXPECT_FALSE(vx::ui::VXProgressSheets::isProgressActive(mainWindow));
    EXPECT_TRUE(dialogs->alerts.empty());
    // The limits are the main thread's own processor time; a sanitizer build
    // runs that work several times slower.
    const double limit = 300.0 * vx::test::kSanitizerSlowdown;
    EXPECT_LT(longest, limit) << "the main thread was held for " << longest << " ms before the binding";
    // No stale, missing or half-made picture under a lifted sheet: the whole
    // photo's, built off the main thread, is on the canvas.
    ASSERT_TRUE(pictureAtSheetEnd) << "the sheet came down";
    // The new photo's 3:2 (perhaps fitted to the picture limit), not the 4:3 of the one before.
    EXPECT_GT(pictureAtSheetEnd->width(), 0);
    EXPECT_NEAR(pictureAtSheetEnd->width() * 2.0 / 3.0, pictureAtSheetEnd->height(), 1.0);
    EXPECT_FALSE(window->previewView()->controller().picturesPending());
    // From the binding on, the photo's pictures, the curtain's before image
    // and the stack's set-up are made off the main thread, and the panels
    // take their turns one by one: 17-32 ms here with two cores.
    EXPECT_LT(longestFromBinding, limit) << "the main thread was held for " << longestFromBinding
                                         << " ms between the binding and the first preview";
    window->previewView()->controller().setPreviewShownHandler({});
}

}  // namespace
