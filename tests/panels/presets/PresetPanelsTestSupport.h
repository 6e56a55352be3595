/*
 * Runs preset panel tests against real engine objects while process-wide state (undo provider,
 * layer coordinator, dialog service) is swapped in by SetUp and put back by TearDown. SetUp
 * captures two different looks from the active layer; makeFolders writes them out as preset files
 * and only then creates the manager, which is null until a test calls it. Engine work passes
 * through processing queues and the main queue, so a test calls settle before it checks results.
 * Dialogs are answered at once from queues the test fills, and what they were asked is kept for
 * checking.
 */
#pragma once
// The presets panels' fixture: built-in and user preset folders in a fresh
// temporary folder, a manager over them, a real layer stack (the effect
// catalogue) on a small generated photograph with its layer active, an undo
// manager, and a dialog service whose answers the test scripts.

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/FaceDetector.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "ui/toolkit/windows/VXDialogService.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace panelstest {

namespace fs = std::filesystem;

// Records every alert and answers from a script (default button when empty).
class ScriptedDialogs final : public VXDialogService {
public:
    std::vector<Alert> alerts;
    std::vector<Alert> sheets;
    std::vector<vx::Error> errors;
    std::deque<int> answers;
    // An entry may itself be nullopt, which gives the same answer as an empty queue: no path
    // chosen.
    std::deque<std::optional<std::string>> savePanelAnswers;
    std::vector<std::string> proposedNames;
    bool modalRunning = false;

    // Modal alerts and sheets draw from this one queue, so a test lists its answers in the order
    // the dialogs appear, whatever their kind.
    int answer() {
        if (answers.empty()) return kDefaultReturn;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    int runModalAlert(const Alert& alert) override {
        alerts.push_back(alert);
        return answer();
    }
    void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) override {
        sheets.push_back(alert);
        // The completion runs before this call returns, so code under test sees its answer without
        // an event loop.
        if (completion) completion(answer());
    }
    void presentError(const vx::Error& error) override { errors.push_back(error); }
    std::optional<std::string> runSavePanel(const std::string&, const std::string& proposed, const std::string&) override {
        proposedNames.push_back(proposed);
        if (savePanelAnswers.empty()) return std::nullopt;
        auto a = savePanelAnswers.front();
        savePanelAnswers.pop_front();
        return a;
    }
    std::optional<std::string> runOpenPanel(const std::string&, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    OpenWindowResult runOpenWindow() override { return {std::nullopt, true}; }
    bool isOpenWindowShown() const override { return false; }
    void closeOpenWindow() override {}
    bool isModalSessionRunning() const override { return modalRunning; }
    void abortModal() override {}
};

class NoFaces final : public vx::FaceDetector {
public:
    // Finding no face for any picture keeps face-centred thumbnail cuts independent of a real
    // detector.
    std::vector<vx::Rect> detectFaces(const float*, std::size_t, std::size_t) override { return {}; }
};

// A file that can't be opened gives empty bytes, the same as an empty file.
inline vx::Bytes readBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return vx::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class PresetPanelsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs for each test, but the classes are registered once per process; the static's
        // initialiser sees to that.
        static const bool once = [] {
            registerEngineClasses();
            VXEffectCatalogue::registerClasses();
            return true;
        }();
        (void)once;
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/quenara-panels-XXXXXX";
        root = mkdtemp(tmpl);
        builtIn = root / "shipped";
        user = root / "user";
        // The provider hands out the address of a fixture member, so TearDown must remove it
        // before the fixture is gone.
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        VXLayerCoordinator::reset();
        dialogs = std::make_shared<ScriptedDialogs>();
        previousDialogs = VXDialogService::setShared(dialogs);

        // A real layer stack on a small photograph, its layer active.
        controller = VXLayerController::create();
        controller->setFaceDetector(std::make_shared<NoFaces>());
        controller->setImage(makeImage(160, 120));
        layer = controller->layers().front();
        // The layer must be active before the looks are captured, because preparePresetParameters
        // takes no layer and asks the coordinator.
        VXLayerCoordinator::activateLayer(layer);
        settle();
        // Real values for the presets: one changed parameter of the layer.
        lookA = changedLook(0.6f);
        // The two fractions differ so that presets made from lookA and lookB give different
        // thumbnails.
        lookB = changedLook(0.3f);
        resetLayer();
        settle();
        // Setting up the looks changed parameters while the undo manager was installed; clearing
        // it lets a test count its own undo steps from zero.
        undo.removeAllActions();
    }
    void TearDown() override {
        // Lets queued work finish while the controller and layer it may use still exist.
        settle();
        VXLayerCoordinator::reset();
        controller.reset();
        layer.reset();
        manager.reset();
        VXDialogService::setShared(previousDialogs);
        vx::setCurrentUndoManagerProvider(nullptr);
        VXPreset::setOldFormatDeletionFolder({});
        // With an error code remove_all doesn't throw, so a failed cleanup can't fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Waits for the processing queue, then for previews, then delivers their results on the main
    // queue; the last processEvents handles events those results posted. It is a single pass: work
    // started by the delivered results may still be running, which is why tests that wait for
    // thumbnails call it in a loop.
    static void settle() {
        VXLayerController::imageProcessingQueue()->sync([] {});
        VXLayerController::previewGenerationQueue()->sync([] {});
        QApplication::processEvents();
        vx::MainQueue::runUntilIdle();
        QApplication::processEvents();
    }

    // Each pixel is four floats, the first fixed at 1. Integer division makes 3 by 3 blocks: at
    // (0,0) the sum is 0 and t is -0.08, at (3,0) it is 1 and t is +0.08. At 160 by 120 the other
    // three values stay between 0.12 and about 0.78, so none is clipped at 0 or 1.
    static std::shared_ptr<VXImage> makeImage(std::uint64_t w, std::uint64_t h) {
        auto image = std::make_shared<VXImage>(w, h);
        float* p = image->data();
        for (std::uint64_t y = 0; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x) {
                // Rows follow each other without padding: with w = 160, pixel (0,1) starts at
                // float 640.
                float* px = p + 4 * (y * w + x);
                px[0] = 1;
                // A gradient with fine texture, so detail settings show.
                const float t = ((x / 3 + y / 3) % 2) ? 0.08f : -0.08f;
                px[1] = 0.2f + 0.5f * float(x) / float(w) + t;
                px[2] = 0.3f + 0.4f * float(y) / float(h) + t;
                px[3] = 0.5f + t;
            }
        return image;
    }

    // The structure amount of the layer: a preset-able parameter that shows in a thumbnail.
    std::shared_ptr<VXParameter> presetParameter() const {
        for (const auto& g : layer->groups())
            for (const auto& p : g->parameters())
                if (p->identifier() == "VXStructureEffect_LStructureAmountGlobal") return p;
        return nullptr;
    }
    VXPresetParameterMap changedLook(float fraction) {
        auto p = presetParameter();
        EXPECT_TRUE(p);
        // EXPECT only records the failure, and ASSERT can't be used in a function that returns a
        // value, so the null case leaves here with an empty map.
        if (!p) return {};
        // The fraction is a position in the parameter's range: 0.6 of a range from -100 to 100
        // sets 20.
        p->setValue(p->minValue() + fraction * (p->maxValue() - p->minValue()));
        // The layer's own preset forms: copied, since the layer goes on changing them.
        VXPreset copy;
        copy.setParameters(VXLayerCoordinator::preparePresetParameters());
        return *copy.parameters();
    }
    void resetLayer() {
        for (const auto& g : layer->groups())
            for (const auto& p : g->parameters()) p->reset();
    }

    // A failed ASSERT leaves this helper only; makeFolders would carry on with the next preset.
    void writePreset(const fs::path& folder, const std::string& name, const VXPresetParameterMap& values) {
        fs::create_directories(folder);
        auto preset = VXPreset::initWithPath((folder / (VXPreset::fileNameFromName(name) + ".vqp")).string());
        ASSERT_TRUE(preset);
        preset->setParameters(values);
        ASSERT_TRUE(preset->save());
    }

    // Built-in: "Default" (Bravo, alpha, Charlie; Bravo has a picture),
    // "Portrait" (Face), "Default RAW" (Raw One). User: "User Presets" (zeta, Beta).
    void makeFolders() {
        writePreset(builtIn / "Default", "Bravo", lookA);
        writePreset(builtIn / "Default", "alpha", lookB);
        writePreset(builtIn / "Default", "Charlie", lookA);
        vx::Dictionary entry{{"Name", vx::Value("Bravo")}, {"CellImageName", vx::Value("bravo_cell")}};
        auto xml = vx::PropertyList::writeXml(
            vx::Value(vx::Dictionary{{"Presets", vx::Value(vx::Array{vx::Value(entry)})}}));
        ASSERT_TRUE(xml);
        // The temporary stream is closed at the end of the statement, so the list is on disk
        // before the manager is created.
        std::ofstream(builtIn / "Default" / "PresetsInfo.plist") << *xml;
        writePreset(builtIn / "Portrait", "Face", lookB);
        writePreset(builtIn / "Default RAW", "Raw One", lookA);
        writePreset(user / "User Presets", "zeta", lookB);
        writePreset(user / "User Presets", "Beta", lookA);
        // Created last, so the whole set of files is in place whenever the manager reads them.
        manager = std::make_unique<VXPresetManager>(builtIn.string(), user.string());
    }

    std::shared_ptr<VXPresetGroup> builtInGroup(const std::string& name) const {
        for (const auto& g : manager->defaultPresetGroups())
            if (g->name() == name) return g;
        return nullptr;
    }
    std::shared_ptr<VXPresetGroup> userGroup() const {
        for (const auto& g : manager->customPresetGroups())
            if (g->name() == kVXUserPresetsFolderName) return g;
        return nullptr;
    }
    // Built-in groups are searched first, so a user preset with the same name as a built-in one is
    // not found. The match is case-sensitive, and null means that no group holds the name, which
    // tests use to confirm a removal.
    std::shared_ptr<VXPreset> preset(const std::string& name) const {
        for (const auto& list : {manager->defaultPresetGroups(), manager->customPresetGroups()})
            for (const auto& g : list)
                for (const auto& p : g->presets())
                    if (p->name() == name) return p;
        return nullptr;
    }
    static std::vector<std::string> names(const std::vector<std::shared_ptr<VXPreset>>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p->name());
        return out;
    }

    fs::path root, builtIn, user;
    vx::UndoManager undo;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<VXDialogService> previousDialogs;
    std::shared_ptr<VXLayerController> controller;
    std::shared_ptr<VXLayer> layer;
    std::unique_ptr<VXPresetManager> manager;
    VXPresetParameterMap lookA, lookB;
};

}  // namespace panelstest
