// Screens of the adjust panel's custom cells. No effect of the program
// declares such a parameter, so the screens bring an effect of their own:
// the adjust panel showing it, and each cell on its own in its main states.
#include "effects/VXEffectCatalogue.h"
#include "engine/VXCustomCellParameter.h"
#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/MainQueue.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/panels/adjust/VXAdjustController.h"
#include "ui/panels/adjust/VXCellConfigurator.h"
#include "ui/panels/cells/VXColorFilterPresetsCell.h"
#include "ui/panels/cells/VXCustomCellInterfaces.h"
#include "ui/panels/cells/VXLayerPropertiesCellView.h"
#include "ui/panels/cells/VXSplitToningPreset.h"
#include "ui/panels/cells/VXSplitToningPresetsCell.h"
#include "ui/panels/cells/VXToneCurveCell.h"
#include "ui/panels/cells/VXVignetteControlCell.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/curve/VXCurveView.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// Builds a small effect with one numeric and five custom-cell parameters and shows it in two ways.
// The swatch helpers archive presets that carry a hue value, and the effect offers these as the
// choices of its preset parameters. ToningStack registers the classes, puts the effect on an
// active layer and waits for the work this starts. One screen hands the layer's group to the
// adjust controller, the other has a configurator make the cells singly. Both hold the stack as a
// member, so it exists before their constructor bodies run.
vx::Value colourSwatch(QColor color, double hue) {
    vx::Dictionary values;
    values.set("ScreenToning_hue", hue);
    return VXColorFilterPreset::presetWithColor(color, nullptr, std::move(values))->archivedValue();
}

vx::Value gradientSwatch(QColor from, QColor to, double hue) {
    vx::Dictionary values;
    values.set("ScreenToning_hue", hue);
    return VXSplitToningPreset::presetWithGradientColors({from, to}, nullptr, std::move(values))->archivedValue();
}

class ScreenToningEffect : public VXEffect {
public:
    // The identifiers tie the parts together: ScreenToning_hue is also the key inside the
    // swatches' values, and the screens look cells up by the other strings. Hue starts at 20, the
    // value stored in the second swatch of both rows.
    ParameterList defaultParameters() override {
        vx::Array colours{colourSwatch(QColor(214, 69, 65), 10), colourSwatch(QColor(233, 160, 60), 20),
                          colourSwatch(QColor(90, 170, 90), 30), colourSwatch(QColor(70, 130, 200), 40),
                          colourSwatch(QColor(140, 90, 180), 50)};
        vx::Array gradients{gradientSwatch(QColor(40, 80, 160), QColor(240, 200, 120), 10),
                            gradientSwatch(QColor(30, 120, 110), QColor(230, 150, 90), 20),
                            gradientSwatch(QColor(90, 60, 130), QColor(220, 210, 150), 30),
                            gradientSwatch(QColor(20, 20, 20), QColor(250, 240, 220), 40),
                            gradientSwatch(QColor(120, 40, 40), QColor(200, 220, 240), 50)};
        // The points make an S: input 0.3 goes down to 0.22 and 0.7 up to 0.82, so the middle
        // climbs 0.6 over 0.4, a slope of 1.5.
        const VXToneCurve curve = VXToneCurve::curveWithPoints({{0, 0.05}, {0.3, 0.22}, {0.7, 0.82}, {1, 1}}, 0.5);
        return {VXParameter::parameterWithName("Hue", 0, 100, 20, "ScreenToning_hue"),
                VXCustomCellParameter::parameterWithCellClass("VXColorFilterPresetsCell", colours, "ScreenToning_colours"),
                VXCustomCellParameter::parameterWithCellClass("VXSplitToningPresetsCell", gradients, "ScreenToning_split"),
                VXCustomCellParameter::parameterWithCellClass("VXToneCurveCell",
                                                              {VXToneCurveCell::valueFromToneCurve(curve)},
                                                              "ScreenToning_curve"),
                VXCustomCellParameter::parameterWithCellClass("VXVignetteControlCell", {0.5, 0.5}, "ScreenToning_center"),
                VXCustomCellParameter::parameterWithCellClass("VXLayerPropertiesCellView", {}, "ScreenToning_layer")};
    }
};

class ScreenToningGroup : public VXGroup {
public:
    std::string nameKey() const override { return "Toning"; }
    EffectList defaultEffects() override { return {std::make_shared<ScreenToningEffect>()}; }
};

// Waits for the processing queue first, then runs what is pending on the main queue. In the other
// order, results that processing posts to the main queue would still be waiting on return.
void settle() {
    VXLayerController::imageProcessingQueue()->sync([] {});
    vx::MainQueue::runUntilIdle();
}

// Has to run before a layer or cell is made; ToningStack calls it first thing, so it runs again
// for each stack.
void registerScreenClasses() {
    VXEffectCatalogue::registerClasses();
    VXEngineClasses::registerEffectClass<ScreenToningEffect>("ScreenToningEffect");
    VXEngineClasses::registerGroupClass<ScreenToningGroup>("ScreenToningGroup");
    VXCustomCellInterfaces::registerInterfaces(InterfaceRegistry::shared());
}

// A child widget does not paint its palette's window colour unless auto-fill is on, so both
// settings are needed.
void paintBackground(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, QColor(49, 49, 49));
    w->setPalette(palette);
}

// A stack of two layers whose upper one (active) carries the toning group.
struct ToningStack {
    ToningStack() {
        registerScreenClasses();
        stack = VXLayerController::create();
        auto image = std::make_shared<VXImage>(40, 30);
        float* p = image->data();
        // Four floats per pixel, 40 * 30 * 4 = 4800 in all; the bound must follow the size given
        // to the image.
        for (std::uint64_t i = 0; i < 40 * 30 * 4; ++i) p[i] = 0.4f;
        stack->setImage(image);
        settle();
        top = VXLayer::initWithGroups({std::make_shared<ScreenToningGroup>()});
        VXLayerCoordinator::activateLayer(top);
        top->setBlendMode(3, false);
        top->setUseOriginalSource(true);
        settle();
    }
    // Looks in the first effect of the first group, where the constructor put the toning effect.
    // The cast yields null for a parameter that is not a custom cell.
    std::shared_ptr<VXCustomCellParameter> parameter(const char* id) const {
        return std::dynamic_pointer_cast<VXCustomCellParameter>(
            top->groups()[0]->effects()[0]->parameterWithIdentifier(id));
    }
    std::shared_ptr<VXLayerController> stack;
    std::shared_ptr<VXLayer> top;
};

// The adjust panel with the toning group open.
class AdjustCustomScreen : public QWidget {
public:
    AdjustCustomScreen() {
        paintBackground(this);
        auto* panel = new VXAdjustController(this);
        resize(280, 560);
        // No layout is used here, so the panel takes its size once, from the resize above.
        panel->setGeometry(rect());
        panel->setItemExpanded(toning.top->groups()[0], true);
        panel->reloadOutlineView();
    }
    ToningStack toning;
};

// Each cell alone, with a caption: a pushed swatch of each row, the curve, a
// pending centre pick, and the layer properties of a changeable layer and of
// the bottom one.
class CustomCellsScreen : public QWidget {
public:
    CustomCellsScreen() {
        paintBackground(this);
        bottom = toning.stack->layers()[0];
        // The last hook hands out this screen's stack and captures this, so the destructor has to
        // take the hooks back.
        VXPanelContext::setWindowHooks({[] { return true; }, nullptr, [this] { return toning.stack; }});
        configurator->setCellsEnabled(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(2);
        // Fixes the cell's present size as its minimum, so the column cannot squeeze it. The
        // layout makes the cell a child of this screen, which is why the unique pointer lets go of
        // it.
        auto add = [&](const QString& caption, std::unique_ptr<VXCellView> cell) {
            auto* label = new QLabel(caption, this);
            label->setStyleSheet("color: rgb(150, 150, 150); font-size: 10px;");
            column->addWidget(label);
            cell->setMinimumSize(cell->size());
            column->addWidget(cell.release());
        };
        add("VXColorFilterPresetsCell (hue 20: second swatch pushed)", make("ScreenToning_colours"));
        add("VXSplitToningPresetsCell", make("ScreenToning_split"));
        add("VXToneCurveCell", make("ScreenToning_curve"));
        add("VXVignetteControlCell (centre pick pending)", make("ScreenToning_center"));
        add("VXLayerPropertiesCellView (upper layer)", make("ScreenToning_layer"));
        // A second cell for the same parameter, pointed at the bottom layer once made. The static
        // cast relies on the class name the effect declares for ScreenToning_layer; change the two
        // together.
        auto bottomCell = make("ScreenToning_layer");
        static_cast<VXLayerPropertiesCellView*>(bottomCell.get())->setCurrentLayer(bottom);
        add("VXLayerPropertiesCellView (bottom layer: fixed)", std::move(bottomCell));
        column->addStretch(1);
        resize(290, 600);
        settle();
    }
    // Without this the hook would keep a pointer to a destroyed screen.
    ~CustomCellsScreen() override { VXPanelContext::setWindowHooks({}); }

    std::unique_ptr<VXCellView> make(const char* id) {
        return configurator->makeCellForItem(toning.parameter(id), toning.top->groups()[0]);
    }

    ToningStack toning;
    std::shared_ptr<VXLayer> bottom;
    std::shared_ptr<VXCellConfigurator> configurator = std::make_shared<VXCellConfigurator>();
};

// Registration runs during static initialisation, and a widget cannot be built before the
// QApplication exists, so the screen is made inside a function.
ScreenRegistry::Add adjustCustom("panels-adjust-custom-cells", [] { return std::make_unique<AdjustCustomScreen>(); });
ScreenRegistry::Add customCells("panels-custom-cells", [] { return std::make_unique<CustomCellsScreen>(); });

}  // namespace
