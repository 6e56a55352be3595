// Screens of the side panels: the layers panel with four layers, the adjust
// panel of a standard and of a RAW layer, and the preset-name sheet.
#include "effects/VXEffectCatalogue.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/MainQueue.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/panels/adjust/VXAdjustController.h"
#include "ui/panels/layers/VXLayersViewController.h"
#include "ui/panels/presets/VXPresetCreationPanel.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// Puts the engine into a fixed state and builds the side panels over it, one widget per registered
// screen. The layers screen hands its stack to the panel, while the adjust screen only activates a
// layer, which the panel has to find through the shared coordinator. Image work runs on a queue of
// its own, so constructors settle it before they read or show its results. The preset-name screen
// borrows a sheet shared by the whole process and must give it back.
std::shared_ptr<VXImage> screenImage() {
    auto image = std::make_shared<VXImage>(120, 80);
    float* p = image->data();
    // Fills all 38400 floats with a ramp from 0.3 to 0.492 that repeats every 97 values. As 97 is
    // no multiple of 4, the channels of a pixel differ.
    for (std::uint64_t i = 0; i < 120 * 80 * 4; ++i) p[i] = 0.3f + 0.002f * float(i % 97);
    return image;
}

// The empty job waits for the image queue first, so that results it posts to the main queue are
// delivered by the second step. One pass only: image work started by those deliveries is not
// waited for.
void settle() {
    VXLayerController::imageProcessingQueue()->sync([] {});
    vx::MainQueue::runUntilIdle();
}

class LayersScreen : public QWidget {
public:
    LayersScreen() {
        VXEffectCatalogue::registerClasses();
        stack = VXLayerController::create();
        stack->setImage(screenImage());
        // The loop below reads layers().back(), which needs the stack to hold a layer already.
        settle();
        while (stack->layers().size() < 4) stack->addLayerAboveLayer(stack->layers().back());
        settle();
        const char* names[] = {"Background", "Sky", "Faces", "Shadows"};
        // New layers went above the last one, so index 0 is the bottom of the stack and index 3
        // the top.
        for (std::size_t i = 0; i < 4; ++i) stack->layers()[i]->setName(names[i]);
        stack->layers()[2]->setOpacity(60, false);
        stack->layers()[3]->setEnabled(false);
        stack->layers()[2]->setBlendMode(3, false);
        panel = std::make_unique<VXLayersViewController>();
        panel->setLayerController(stack);
        VXLayerCoordinator::activateLayer(stack->layers()[2]);
        QWidget* view = panel->view();
        view->setParent(this);
        panel->reloadTableData();
        // Asked after the reload, so that the height accounts for the four rows.
        resize(260, int(panel->requiredHeight()));
        view->setGeometry(rect());
    }
    std::shared_ptr<VXLayerController> stack;
    // Declared after the stack, so it is destroyed while the stack is still held.
    std::unique_ptr<VXLayersViewController> panel;
};

class AdjustScreen : public QWidget {
public:
    explicit AdjustScreen(bool raw) {
        VXEffectCatalogue::registerClasses();
        layer = raw ? VXLayer::corvaneRAWLayer() : VXLayer::corvaneLayer();
        // Comes before the panel is made, because the panel is given no layer of its own.
        VXLayerCoordinator::activateLayer(layer);
        settle();
        auto* panel = new VXAdjustController(this);
        resize(260, raw ? 1100 : 900);
        panel->setGeometry(rect());
        // A changed value and a switched-off group, as a session shows them.
        layer->groups()[raw ? 1 : 0]->parameters()[1]->setValue(40);
        // RAW indices are one higher than the standard ones, 4 against 3 here, so the lists need
        // at least five and four groups.
        layer->groups()[raw ? 4 : 3]->setEnabled(false, false);
    }
    std::shared_ptr<VXLayer> layer;
};

// Shows the one sheet of the process inside itself and gives it back when it goes.
class SheetHost : public QWidget {
public:
    // A QWidget deletes its children, so the shared sheet must be detached before the base
    // destructor runs.
    ~SheetHost() override {
        auto& sheet = VXPresetCreationPanel::shared();
        sheet.hide();
        sheet.setParent(nullptr, Qt::Dialog);
    }
};

std::unique_ptr<QWidget> creationPanel() {
    auto host = std::make_unique<SheetHost>();
    host->resize(340, 150);
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    host->setPalette(palette);
    VXPresetCreationPanel::runPanelForWindow(nullptr, "Enter preset name:", "Untitled", "Add", [](bool, const QString&) {});
    auto& sheet = VXPresetCreationPanel::shared();
    sheet.hide();
    // Qt::Widget makes the sheet an embedded child in place of a window; the destructor restores
    // Qt::Dialog.
    sheet.setParent(host.get(), Qt::Widget);
    sheet.move(10, 12);
    sheet.textField()->setText("Night:Street");
    sheet.ok();  // refused: the red error line shows
    // Needed because setParent leaves a widget hidden.
    sheet.show();
    return host;
}

ScreenRegistry::Add layers("panels-layers", [] { return std::make_unique<LayersScreen>(); });
ScreenRegistry::Add adjustStandard("panels-adjust-standard", [] { return std::make_unique<AdjustScreen>(false); });
ScreenRegistry::Add adjustRaw("panels-adjust-raw", [] { return std::make_unique<AdjustScreen>(true); });
ScreenRegistry::Add creation("panels-preset-name", [] { return creationPanel(); });

}  // namespace
