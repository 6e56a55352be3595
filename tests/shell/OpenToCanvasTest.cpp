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
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMainWindow>

#include <fstream>
#include <iterator>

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
    ASSERT_TRUE(spinUntil([&] { return std::abs(preview.mainImageView().currentScale() - 2.0) < 1e-6; }, 5000))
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
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header-only.jpg", std::string("\xFF\xD8\xFF\xE0 not a photograph at all", 28)},
        {"cut.jpg", good.substr(0, good.size() / 3)},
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
        EXPECT_TRUE(controller.documents().empty());
        EXPECT_FALSE(window->isWindowVisible());
    }
}

}  // namespace
