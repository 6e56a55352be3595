// The window's own road against the batch: a photograph opened as the program
// opens it (the document controller, the main window, the document's load
// with its quick stand-in, the proposed preset), exported with the window's
// Export command and its writer, and the same file run through
// `quenara --batch` with the same preset. A camera RAW file and a JPEG alike
// come out the same on both roads, and the canvas is given the same picture.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/export/VXExportCommands.h"
#include "app/export/VXExportOptionsView.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "road/RoadSupport.h"
#include "shell/ScriptedExportDialogs.h"
#include "support/CameraTags.h"
#include "support/DngWriter.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXSavePanel.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <QComboBox>
#include <QMainWindow>

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

using Mean = std::array<double, 3>;

// Mean of each colour channel of a 16-bit RGB bitmap, 0..1.
Mean meanOf(const vx::Bitmap& bitmap) {
    Mean mean{0, 0, 0};
    const std::size_t samples = bitmap.samplesPerPixel();
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(bitmap.data.get() + y * bitmap.bytesPerRow);
        for (std::size_t x = 0; x < bitmap.width; ++x)
            for (std::size_t c = 0; c < 3; ++c) mean[c] += row[x * samples + c] / 65535.0;
    }
    for (double& m : mean) m /= double(bitmap.width * bitmap.height);
    return mean;
}

// Mean of each colour channel, 0..1.
Mean meanOf(const std::string& path) {
    OIIO::ImageBuf image(path);
    Mean mean{-1, -1, -1};
    if (!image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) return mean;
    const auto stats = OIIO::ImageBufAlgo::computePixelStats(image);
    for (int c = 0; c < 3 && c < int(stats.avg.size()); ++c) mean[std::size_t(c)] = stats.avg[std::size_t(c)];
    return mean;
}

class WindowExportRoad : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        panels = std::make_shared<ScriptedExportDialogs>();
        VXDialogService::setShared(panels);
    }

    // Opens the file in the main window as the program does, waits for the
    // first render of the edit on the canvas, and exports it as a 16-bit sRGB
    // TIFF with the window's Export command. The name of the preset the
    // window proposed goes to `preset`, the mean of the canvas's picture of
    // the whole photograph (in sRGB, as the export converts it) to `shown`.
    bool exportFromWindow(const std::string& source, const fs::path& folder, std::string& preset, Mean& shown) {
        VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
            return std::make_unique<VXMainWindowController>(&controller);
        });
        controller.setNoWindowHandler([] {});
        std::shared_ptr<VXDocument> document;
        controller.openDocumentWithContentsOfURL(source, true,
                                                 [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        if (!spinUntil([&] { return document && document->windowController(); })) return false;
        auto* window = dynamic_cast<VXMainWindowController*>(document->windowController());
        if (!window) return false;
        int renders = 0;
        window->previewView()->controller().setPreviewShownHandler([&] { ++renders; });
        if (!spinUntil([&] { return renders > 0 && VXLayerCoordinator::activePreset(); })) return false;
        preset = VXLayerCoordinator::activePreset()->name();

        // The picture the canvas is given of the whole photograph at half size.
        auto engine = document->layerController();
        const vx::Size size = engine->image()->size();
        engine->setProcessRect(vx::Rect(0, 0, size.width, size.height), vx::Size(size.width / 2, size.height / 2));
        std::shared_ptr<VXImage> picture;
        engine->getOutputImages([&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) { picture = image; });
        if (!spinUntil([&] { return picture != nullptr; })) return false;
        picture->setColorSpaceType(VXExportColorSpace::SRGB);
        picture->setExportDepth(16);
        shown = meanOf(*picture->exportBitmap());

        VXExportCommands& commands = window->exportCommands();
        const std::string name = fs::path(source).stem().string();
        panels->savePanelScript = [&](VXSavePanel& panel) {
            VXExportOptionsView* view = commands.accessory();
            view->popUpButton()->setCurrentText(QString::fromStdString(VXExportOptionsView::displayNameForType("public.tiff")));
            view->typeDidChange();
            view->depthPopUpButton()->setCurrentIndex(1);       // 16 bits
            view->colorSpacePopUpButton()->setCurrentIndex(0);  // sRGB
            panel.chooseFile(folder.string(), name);
            return true;
        };
        commands.export_();
        const bool written = spinUntil([&] {
            return commands.accessory() == nullptr && !vx::ui::VXProgressSheets::isProgressActive(window->window()) &&
                   fs::exists(folder / (name + ".tif"));
        });
        controller.closeDocument(document);
        spinUntil([] { return false; }, 200);
        return written;
    }

    road::Outcome batch(const std::string& source, const fs::path& folder, const std::string& preset) {
        return road::runProcess({QUENARA_BINARY, "--batch", "--preset", preset, "--format", "tiff", "--depth", "16",
                                 "--color-space", "srgb", "-o", folder.string(), source},
                                {{"QT_QPA_PLATFORM", "offscreen"}}, folder.parent_path());
    }

    std::shared_ptr<ScriptedExportDialogs> panels;
};

TEST_F(WindowExportRoad, ARawFileAndAJpegExportedFromTheWindowMatchTheBatchOfTheSameFileAndPreset) {
    auto scene = vx::test::loadLinearPhoto(QUENARA_TESTDATA "/coffee.png");
    ASSERT_TRUE(scene) << scene.error().localizedDescription();
    const std::string raw = folder / "coffee.dng";
    ASSERT_TRUE(vx::test::writeDng(raw, *scene, vx::test::DngSpec()));
    const std::string jpeg = folder / "harbour.jpg";
    fixtures::writeImage(jpeg, 320, 240, 3, OIIO::TypeDesc::UINT8,
                         [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40 + (x * y) % 7) % 256); },
                         [](OIIO::ImageSpec& spec) { spec.attribute("Exif:PhotographicSensitivity", 800); });

    for (const std::string& source : {raw, jpeg}) {
        SCOPED_TRACE(source);
        const std::string stem = fs::path(source).stem().string();
        const fs::path windowFolder = folder / (stem + "-window"), batchFolder = folder / (stem + "-batch");
        fs::create_directories(windowFolder);
        fs::create_directories(batchFolder);
        std::string preset;
        Mean shown{};
        ASSERT_TRUE(exportFromWindow(source, windowFolder, preset, shown));
        EXPECT_TRUE(panels->alerts.empty());
        const road::Outcome r = batch(source, batchFolder, preset);
        ASSERT_EQ(r.status, 0) << r.err;

        const Mean fromWindow = meanOf((windowFolder / (stem + ".tif")).string());
        const Mean fromBatch = meanOf((batchFolder / (stem + ".tif")).string());
        std::printf("%s (%s): window %.4f %.4f %.4f, batch %.4f %.4f %.4f, canvas %.4f %.4f %.4f\n", stem.c_str(),
                    preset.c_str(), fromWindow[0], fromWindow[1], fromWindow[2], fromBatch[0], fromBatch[1], fromBatch[2],
                    shown[0], shown[1], shown[2]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(fromBatch[std::size_t(c)], 0.05) << "channel " << c;
            EXPECT_NEAR(fromWindow[std::size_t(c)], fromBatch[std::size_t(c)], 0.01 * fromBatch[std::size_t(c)])
                << "channel " << c;
            // The canvas's picture is reduced to half size (in the encoded
            // values), which moves a mean a little: 3 % or 1 % of full scale.
            EXPECT_NEAR(shown[std::size_t(c)], fromBatch[std::size_t(c)], std::max(0.03 * fromBatch[std::size_t(c)], 0.01))
                << "channel " << c << " of the canvas's picture";
        }
    }
}

// The window's export carries every camera tag of the table as the source
// holds it, a lens-range tag (LensInfo) among them.
TEST_F(WindowExportRoad, TheExportCarriesEveryCameraTagAsTheSourceHoldsIt) {
    const std::string jpeg = folder / "table.jpg";
    ASSERT_TRUE(fixtures::writeImage(jpeg, 96, 64, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); }));
    ASSERT_TRUE(fixtures::writeCameraTags(jpeg));
    const fs::path out = folder / "exported";
    fs::create_directories(out);
    std::string preset;
    Mean shown{};
    ASSERT_TRUE(exportFromWindow(jpeg, out, preset, shown));
    const auto differing = fixtures::differingCameraTags(jpeg, (out / "table.tif").string());
    std::printf("[ figures  ] window export: %zu of the table's %zu tags as the source's\n",
                fixtures::cameraTags().size() - differing.size(), fixtures::cameraTags().size());
    EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
}

// The window proposes a camera RAW photo the RAW group's preset of its ISO
// speed and puts its values on the RAW layer, whose noise reduction reads
// them; the preset list and the grid's thumbnails turn to the RAW groups. A
// JPEG opened next turns them back.
TEST_F(WindowExportRoad, ARawPhotoOpenedInTheWindowGetsTheRawPresetOfItsIsoSpeedOnItsRawLayer) {
    auto scene = vx::test::loadLinearPhoto(QUENARA_TESTDATA "/coffee.png");
    ASSERT_TRUE(scene) << scene.error().localizedDescription();
    vx::test::DngSpec spec;
    spec.iso = 3200;
    spec.noise = vx::test::SensorNoise{8.0, 4.0, 7};
    const std::string raw = folder / "night.dng";
    ASSERT_TRUE(vx::test::writeDng(raw, *scene, spec));
    const std::string jpeg = folder / "day.jpg";
    fixtures::writeImage(
        jpeg, 160, 120, 3, OIIO::TypeDesc::UINT8,
        [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); },
        [](OIIO::ImageSpec& spec) { spec.attribute("Exif:PhotographicSensitivity", 3200); });
    auto& manager = VXPresetManager::sharedManager();
    const auto rawPreset = manager.defaultPresetWithISOSpeedForRaw(3200, false, true);
    const auto standardPreset = manager.defaultPresetWithISOSpeedForRaw(3200, false, false);
    ASSERT_TRUE(rawPreset && standardPreset);
    ASSERT_NE(rawPreset, standardPreset);

    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});
    for (const std::string& source : {raw, jpeg}) {
        SCOPED_TRACE(source);
        const bool isRaw = source == raw;
        std::shared_ptr<VXDocument> document;
        controller.openDocumentWithContentsOfURL(
            source, true, [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        ASSERT_TRUE(spinUntil(
            [&] { return document && document->layerController()->image() && VXLayerCoordinator::activePreset(); }));
        EXPECT_EQ(VXLayerCoordinator::activePreset(), isRaw ? rawPreset : standardPreset)
            << VXLayerCoordinator::activePreset()->name();
        EXPECT_EQ(manager.isRaw(), isRaw);
        ASSERT_TRUE(manager.currentDefaultPresetGroup());
        EXPECT_EQ(manager.currentDefaultPresetGroup()->isRAW(), isRaw) << "the grid's thumbnails show the other kind";

        // The preset's noise-reduction values are the layer's own.
        const auto& layers = document->layerController()->layers();
        ASSERT_EQ(layers.size(), 1u);
        const std::string noiseGroup = isRaw ? "VXRawDenoiseGroup" : "VXDenoiseGroup";
        const auto values = (isRaw ? rawPreset : standardPreset)->parameters();
        ASSERT_TRUE(values && values->count(noiseGroup));
        int compared = 0, nonZero = 0;
        for (const auto& group : layers.front()->groups()) {
            if (group->identifier() != noiseGroup) continue;
            for (const auto& parameter : group->parameters()) {
                const auto found = values->at(noiseGroup).find(parameter->identifier());
                if (found == values->at(noiseGroup).end()) continue;
                EXPECT_FLOAT_EQ(parameter->value(), found->second->value()) << parameter->identifier();
                ++compared;
                nonZero += found->second->value() != 0.0f;
            }
        }
        EXPECT_GT(compared, 0) << "the layer has no " << noiseGroup;
        EXPECT_GT(nonZero, 0) << "the preset cleans nothing";
        controller.closeDocument(document);
        spinUntil([] { return false; }, 200);
    }
}

}  // namespace
