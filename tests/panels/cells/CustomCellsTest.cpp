// The adjust panel's custom cells through an effect of the tests' own that
// declares custom-cell parameters: swatches, the tone curve, the vignette
// centre with the main window's pick, and the layer properties.

#include "panels/PanelTestSupport.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXPreset.h"
#include "platform/NotificationCenter.h"
#include "ui/panels/adjust/VXCellConfigurator.h"
#include "ui/panels/cells/VXColorFilterPresetsCell.h"
#include "ui/panels/cells/VXCustomCellInterfaces.h"
#include "ui/panels/cells/VXLayerPropertiesCellView.h"
#include "ui/panels/cells/VXSplitToningPreset.h"
#include "ui/panels/cells/VXSplitToningPresetsCell.h"
#include "ui/panels/cells/VXSwatchButton.h"
#include "ui/panels/cells/VXToneCurveCell.h"
#include "ui/panels/cells/VXVignetteControlCell.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/curve/VXCurveView.h"
#include "ui/toolkit/outline/VXOutlineModel.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "widgets/WidgetEvents.h"

#include <QAction>
#include <QMenu>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Builds the dictionary a swatch carries: parameter identifiers as keys, the values to set as
// numbers.
vx::Dictionary values(std::initializer_list<std::pair<const char*, double>> list) {
    vx::Dictionary d;
    for (const auto& [k, v] : list) d.set(k, v);
    return d;
}

// Equal within one step of 8-bit blending.
::testing::AssertionResult near(const QColor& got, const QColor& want) {
    // Each colour channel may differ by one, but alpha has to match exactly.
    if (std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1 &&
        std::abs(got.blue() - want.blue()) <= 1 && got.alpha() == want.alpha())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name(QColor::HexArgb).toStdString() << " is not "
                                         << want.name(QColor::HexArgb).toStdString();
}

// A swatch in the list form that a parameter stores. No effect is passed, as the list form does
// not keep one.
vx::Value swatch(const QColor& color, vx::Dictionary parameters) {
    return VXColorFilterPreset::presetWithColor(color, nullptr, std::move(parameters))->archivedValue();
}

// Two numbers and one parameter of each custom cell.
class ToningEffect : public VXEffect {
public:
    // The order matters: the adjust panel test expects the two numbers in rows 0 and 1 and the
    // custom cells in rows 2 to 5. Red and green share one set of values on purpose so that both
    // match together, blue names the hue alone, and gray names nothing.
    ParameterList defaultParameters() override {
        vx::Array swatches{swatch(Qt::red, values({{"Toning_hue", 10}, {"Toning_amount", 20}})),
                           swatch(Qt::green, values({{"Toning_hue", 10}, {"Toning_amount", 20}})),
                           swatch(Qt::blue, values({{"Toning_hue", 50}})), swatch(Qt::gray, {})};
        return {VXParameter::parameterWithName("Hue", 0, 100, 0, "Toning_hue"),
                VXParameter::parameterWithName("Amount", 0, 100, 0, "Toning_amount"),
                VXCustomCellParameter::parameterWithCellClass("VXColorFilterPresetsCell", swatches, "Toning_swatches"),
                VXCustomCellParameter::parameterWithCellClass(
                    "VXToneCurveCell", {VXToneCurveCell::valueFromToneCurve(VXToneCurveCell::identityCurve())},
                    "Toning_curve"),
                VXCustomCellParameter::parameterWithCellClass("VXVignetteControlCell", {0.5, 0.5}, "Toning_center"),
                VXCustomCellParameter::parameterWithCellClass("VXLayerPropertiesCellView", {}, "Toning_layer")};
    }
};

class ToningGroup : public VXGroup {
public:
    std::string nameKey() const override { return "Toning"; }
    EffectList defaultEffects() override { return {std::make_shared<ToningEffect>()}; }
};

// Activates a layer with the toning group and starts each test with an empty undo history. Cells
// are made through a real configurator, so its bindings are part of what is tested.
class CustomCells : public panels_test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        // The classes and the cell interfaces are registered under the names that the parameters
        // and the configurator use, before a layer or a cell is made.
        VXEngineClasses::registerEffectClass<ToningEffect>("ToningEffect");
        VXEngineClasses::registerGroupClass<ToningGroup>("ToningGroup");
        VXCustomCellInterfaces::registerInterfaces(InterfaceRegistry::shared());
        VXPanelContext::setWindowHooks({});
        layer = VXLayer::initWithGroups({std::make_shared<ToningGroup>()});
        VXLayerCoordinator::activateLayer(layer);
        // Work that activating the layer left on the main queue runs first, and the history is
        // emptied after it, so that canUndo() speaks for the test's own actions.
        settle();
        undo.removeAllActions();
    }
    void TearDown() override {
        // The hooks are shared by the whole program and some of them refer to a test's local
        // variables, so they must not stay behind for the next test.
        VXPanelContext::setWindowHooks({});
        PanelFixture::TearDown();
    }

    std::shared_ptr<VXEffect> effect() const { return layer->groups()[0]->effects()[0]; }
    std::shared_ptr<VXParameter> number(const char* id) const { return effect()->parameterWithIdentifier(id); }
    // Gives null for an unknown identifier and also for a plain number parameter, because of the
    // cast.
    std::shared_ptr<VXCustomCellParameter> custom(const char* id) const {
        return std::dynamic_pointer_cast<VXCustomCellParameter>(effect()->parameterWithIdentifier(id));
    }
    // Made the way the adjust panel makes it, with the panel switched on.
    template <class T>
    std::unique_ptr<T> cellFor(const std::shared_ptr<VXParameter>& parameter) {
        configurator->setCellsEnabled(true);
        auto cell = configurator->makeCellForItem(parameter, layer->groups()[0]);
        // The cast comes before the release: on a wrong type the first pointer still owns the cell
        // and deletes it, and the caller gets null.
        auto* typed = dynamic_cast<T*>(cell.get());
        EXPECT_TRUE(typed) << typeid(T).name();
        if (!typed) return nullptr;
        cell.release();
        return std::unique_ptr<T>(typed);
    }
    std::vector<bool> pushed(const VXColorFilterPresetsCell& cell) const {
        std::vector<bool> out;
        for (auto* b : cell.buttons()) out.push_back(b->pushed());
        return out;
    }
    // Makes a preset active without applying its parameters, so the values stay as they are and a
    // test can watch the preset being cleared. The history is emptied so that this activation is
    // not taken for a step of the test.
    void activateSomePreset() {
        VXLayerCoordinator::activatePresetShouldApplyParams(std::make_shared<VXPreset>("Mine", VXPresetParameterMap{}),
                                                            false);
        settle();
        undo.removeAllActions();
    }

    std::shared_ptr<VXLayer> layer;
    std::shared_ptr<VXCellConfigurator> configurator = std::make_shared<VXCellConfigurator>();
};

}  // namespace

// --- Swatches ---

TEST_F(CustomCells, SwatchesMatchingTheParametersArePushedOneMainQueueTurnLater) {
    auto cell = cellFor<VXColorFilterPresetsCell>(custom("Toning_swatches"));
    ASSERT_EQ(cell->buttons().size(), 4u);
    // Both numbers start at 0, which fits none of the swatches. The empty one must stay up as
    // well, although it has no value that disagrees.
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{false, false, false, false}));

    number("Toning_hue")->setValue(10);
    number("Toning_amount")->setValue(20);
    // The presets are marked as soon as the values change; the buttons take that over when the
    // main queue runs. The two states differ until settle().
    EXPECT_TRUE(cell->presets()[0]->selected() && cell->presets()[1]->selected());
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{false, false, false, false})) << "not before the main queue runs";
    settle();
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{true, true, false, false})) << "two swatches with one set of values";

    // The hue is still 10, but red and green ask for an amount of exactly 20.
    number("Toning_amount")->setValue(21);
    settle();
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{false, false, false, false})) << "one value off releases them";
    // The amount is still 21, which blue does not mention, so its hue of 50 is enough.
    number("Toning_hue")->setValue(50);
    settle();
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{false, false, true, false}))
        << "a swatch needs only its own values; an empty swatch never matches";
}

// A click joins three effects in one undo step: the two values and the cleared preset.
TEST_F(CustomCells, ASwatchClickSetsItsValuesInOneUndoStepAndClearsThePreset) {
    auto cell = cellFor<VXColorFilterPresetsCell>(custom("Toning_swatches"));
    cell->resize(300, cell->height());
    activateSomePreset();
    WidgetEvents::click(cell->buttons()[0], {5, 5});
    EXPECT_EQ(number("Toning_hue")->value(), 10);
    EXPECT_EQ(number("Toning_amount")->value(), 20);
    // The clicked button does not wait for the main queue. Green, which holds the same values, is
    // pushed after settle() with the others.
    EXPECT_TRUE(cell->buttons()[0]->pushed()) << "pushed at once";
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr);
    settle();
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{true, true, false, false}));
    undo.undo();
    EXPECT_EQ(number("Toning_hue")->value(), 0);
    EXPECT_EQ(number("Toning_amount")->value(), 0);
    EXPECT_NE(VXLayerCoordinator::activePreset(), nullptr) << "the preset comes back in the same step";
    // Two values and the preset came back with one undo, and nothing is left to take back.
    EXPECT_FALSE(undo.canUndo());
    settle();
    EXPECT_EQ(pushed(*cell), (std::vector<bool>{false, false, false, false}));

    // Values already current: nothing to undo, yet the preset is cleared.
    number("Toning_hue")->setValue(50);
    settle();
    activateSomePreset();
    // With the preset cleared beforehand and the hue already at 50, a click on blue has nothing to
    // change and must not leave an empty undo step.
    VXLayerCoordinator::activatePresetShouldApplyParams(nullptr, false);
    undo.removeAllActions();
    WidgetEvents::click(cell->buttons()[2], {5, 5});
    EXPECT_FALSE(undo.canUndo());
    // The same click with a preset active: the values still do not change, but the preset has to
    // go.
    activateSomePreset();
    WidgetEvents::click(cell->buttons()[2], {5, 5});
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr);
    EXPECT_TRUE(cell->buttons()[2]->pushed());
}

// The swatch names Toning_hue, which the active layer does have, yet the swatch's own parameter
// belongs to no active effect. The swatch therefore has no effect to set values on, and the hue
// stays at 0.
TEST_F(CustomCells, SwatchesOfAParameterNoActiveEffectHoldsSetNothingButStillPushAndClear) {
    auto stray = VXCustomCellParameter::parameterWithCellClass(
        "VXColorFilterPresetsCell", {swatch(Qt::red, values({{"Toning_hue", 10}}))}, "Stray_swatches");
    auto cell = cellFor<VXColorFilterPresetsCell>(stray);
    ASSERT_EQ(cell->buttons().size(), 1u);
    EXPECT_EQ(cell->presets()[0]->effect(), nullptr);
    activateSomePreset();
    cell->presetClick(cell->buttons()[0]);
    EXPECT_EQ(number("Toning_hue")->value(), 0);
    EXPECT_TRUE(cell->buttons()[0]->pushed());
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr);
}

TEST_F(CustomCells, TheSwatchRowIsBuiltOncePerListAndFollowsANewList) {
    auto parameter = custom("Toning_swatches");
    auto cell = cellFor<VXColorFilterPresetsCell>(parameter);
    // A copy of the button pointers, so the comparison below asks for the very same widgets and
    // not just for equal ones.
    const auto first = cell->buttons();
    cell->setItem(parameter);
    EXPECT_EQ(cell->buttons(), first) << "the same parameter again keeps its buttons";

    // A shorter list under the same parameter: the row follows, and an old
    // button's tag no longer reaches past it.
    parameter->updateValues({swatch(Qt::blue, values({{"Toning_hue", 50}}))}, false);
    // The row follows the new list at once, without another setItem() and without a turn of the
    // main queue.
    ASSERT_EQ(cell->buttons().size(), 1u);
    VXSwatchButton stale;
    // presetClick() finds the swatch through the button's tag. Tag 3 was the last of four swatches
    // and now lies beyond a list of one, so the click must be ignored.
    stale.setProperty("tag", qint64(3));
    cell->presetClick(&stale);
    EXPECT_EQ(number("Toning_hue")->value(), 0);
    cell->presetClick(cell->buttons()[0]);
    EXPECT_EQ(number("Toning_hue")->value(), 50);

    // Without an item the row is emptied, so no button remains that could refer to the old list.
    cell->setItem(nullptr);
    EXPECT_TRUE(cell->buttons().empty());
}

TEST_F(CustomCells, SwatchButtonsAreEnabledOnlyWhileTheParameterAndThePanelAre) {
    auto parameter = custom("Toning_swatches");
    auto cell = cellFor<VXColorFilterPresetsCell>(parameter);
    auto allEnabled = [&] {
        int n = 0;
        // Each enabled button counts as one, so 4 means the whole row and 0 means none of it.
        for (auto* b : cell->buttons()) n += b->buttonEnabled();
        return n;
    };
    EXPECT_EQ(allEnabled(), 4);
    parameter->setEnabled(false);
    EXPECT_EQ(allEnabled(), 0);
    parameter->setEnabled(true);
    // The parameter has just been switched on again, so the panel's switch alone is what disables
    // the row here.
    configurator->setCellsEnabled(false);
    EXPECT_EQ(allEnabled(), 0);
    configurator->setCellsEnabled(true);
    EXPECT_EQ(allEnabled(), 4);
}

// Runs both kinds of swatch through the same checks. They differ in size, position and strength of
// the top light, but the frame and the pushed rim sit in the same places.
TEST_F(CustomCells, SwatchButtonsStandInOneRowAndDrawTheirFaces) {
    auto colourCell = VXColorFilterPresetsCell::makeCell();
    auto splitCell = VXSplitToningPresetsCell::makeCell();
    struct Case {
        VXColorFilterPresetsCell* cell;
        QRectF second;  // button 1, y up
        std::shared_ptr<VXColorFilterPreset> preset;
        // The edge rows are the face colour blended with white or black. For blue, 36 percent
        // white gives 255 * 0.36 = 92 in red and green, and 36 percent black leaves 255 * 0.64 =
        // 163. The split swatch's top is lighter by 20 percent, which gives 51.
        QColor centre, topLine, bottomLine;
    } cases[] = {
        {colourCell.get(), QRectF(74, colourCell->height() - 24, 31, 24),
         VXColorFilterPreset::presetWithColor(QColor(0, 0, 255), nullptr, {}), QColor(0, 0, 255),
         QColor(92, 92, 255), QColor(0, 0, 163)},
        {splitCell.get(), QRectF(56, splitCell->height() - 10 - 22, 28, 22),
         VXSplitToningPreset::presetWithGradientColors({QColor(255, 0, 0), QColor(255, 0, 0)}, nullptr, {}),
         QColor(255, 0, 0), QColor(255, 51, 51), QColor(163, 0, 0)},
    };
    for (const auto& c : cases) {
        const auto& g = c.cell->buttonGeometry();
        // Frames have y up, so a button's y is the cell height less its top margin and its own
        // height: no margin for the colour cell, 10 points for the split one.
        EXPECT_EQ(c.cell->buttonFrameAtIndex(1), c.second);
        const QImage plain = c.cell->imageForPreset(*c.preset, false);
        const QImage down = c.cell->imageForPreset(*c.preset, true);
        const int w = int(g.width), h = int(g.height);
        ASSERT_EQ(plain.size(), QSize(w, h));
        EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0) << "only the pushed image has the rim";
        EXPECT_EQ(down.pixelColor(0, 0), QColor(251, 206, 106));
        // The rim lies outside the black frame. The plain image leaves that border transparent, so
        // the face does not move when a button is pushed.
        EXPECT_EQ(down.pixelColor(2, 2), QColor(Qt::black));
        EXPECT_EQ(plain.pixelColor(w - 3, h / 2), QColor(Qt::black)) << "the black frame";
        EXPECT_EQ(plain.pixelColor(w / 2, h / 2), c.centre);
        EXPECT_TRUE(near(plain.pixelColor(w / 2, 3), c.topLine)) << "light along the top";
        EXPECT_TRUE(near(plain.pixelColor(w / 2, h - 4), c.bottomLine)) << "shade along the bottom";
        EXPECT_EQ(plain.pixelColor(w / 2, 4), c.centre) << "one row each";
    }
    // The gradient runs from its first colour at the top left to its last at the bottom right.
    auto split = VXSplitToningPreset::presetWithGradientColors({Qt::white, Qt::black}, nullptr, {});
    const QImage image = splitCell->imageForPreset(*split, false);
    // The samples lie near opposite corners of the 28 x 22 image, clear of the light in row 3 and
    // the shade in row 18, so that they show the gradient alone.
    EXPECT_GT(image.pixelColor(4, 5).lightness(), 200);
    EXPECT_LT(image.pixelColor(23, 17).lightness(), 50);
}

TEST_F(CustomCells, SwatchesKeepTheirFieldsThroughTheListFormAndCopies) {
    auto effect = this->effect();
    auto colour = VXColorFilterPreset::presetWithColor(QColor(10, 20, 30), effect, values({{"Toning_hue", 4}}));
    // Both are marked as selected so that a flag lost on the way would show.
    colour->setSelected(true);
    auto split = VXSplitToningPreset::presetWithGradientColors({Qt::red, Qt::blue}, effect, values({{"a", 1}}));
    split->setSelected(true);

    auto back = VXColorFilterPreset::presetWithArchivedValue(colour->archivedValue());
    // The list form also tells the two kinds apart: a plain colour must not come back as a split
    // toning preset.
    ASSERT_TRUE(back && !std::dynamic_pointer_cast<VXSplitToningPreset>(back));
    EXPECT_EQ(back->color(), QColor(10, 20, 30));
    EXPECT_EQ(back->parametersWithValues(), colour->parametersWithValues());
    EXPECT_TRUE(back->selected());
    EXPECT_EQ(back->effect(), nullptr) << "the effect is never stored";
    auto splitBack = std::dynamic_pointer_cast<VXSplitToningPreset>(VXColorFilterPreset::presetWithArchivedValue(split->archivedValue()));
    ASSERT_TRUE(splitBack);
    EXPECT_EQ(splitBack->gradientColors(), (std::vector<QColor>{Qt::red, Qt::blue}));
    // A split preset has its gradient and no single colour, so color() is invalid.
    EXPECT_FALSE(splitBack->color().isValid());
    // A value that is not a stored swatch gives null.
    EXPECT_EQ(VXColorFilterPreset::presetWithArchivedValue(vx::Value(3)), nullptr);

    auto colourCopy = colour->copy();
    // The two kinds copy differently. A colour preset keeps its selected flag, while the split
    // preset below drops it; neither copy keeps the effect.
    EXPECT_TRUE(colourCopy->selected() && colourCopy->color() == colour->color() && !colourCopy->effect());
    auto splitCopy = split->copy();
    EXPECT_TRUE(std::dynamic_pointer_cast<VXSplitToningPreset>(splitCopy));
    EXPECT_FALSE(splitCopy->selected() || splitCopy->effect() || splitCopy->color().isValid());
    EXPECT_EQ(splitCopy->parametersWithValues(), split->parametersWithValues());
}

// --- Tone curve ---

TEST_F(CustomCells, ACurveGestureIsOneUndoStepAndAKnotDraggedOffIsOneMore) {
    auto parameter = custom("Toning_curve");
    auto cell = cellFor<VXToneCurveCell>(parameter);
    VXCurveView* view = cell->curveView();
    // The values from before the press, kept for comparison with the result of the undo.
    const vx::Array before = parameter->values();
    activateSomePreset();

    // Press makes a knot, two drag steps move it, a plain release ends it.
    WidgetEvents::press(view, {90, 100});
    // The main queue runs after each event, so the gesture stretches over several turns. It must
    // still be recorded as one step.
    settle();
    // The press alone clears the preset, before there is any drag.
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr);
    for (QPointF p : {QPointF(95, 120), QPointF(100, 140)}) {
        WidgetEvents::move(view, p, Qt::LeftButton);
        settle();
    }
    WidgetEvents::release(view, {100, 140});
    settle();
    const vx::Array after = parameter->values();
    ASSERT_NE(after, before);
    auto stored = VXToneCurveCell::toneCurveFromValue(after[0]);
    ASSERT_TRUE(stored);
    // The two end points of the identity curve and the new knot.
    EXPECT_EQ(stored->controlPoints().size(), 3u);
    undo.undo();
    EXPECT_EQ(parameter->values(), before) << "one step back to the curve from before the press";
    EXPECT_EQ(view->toneCurve(), VXToneCurveCell::identityCurve()) << "the editor follows the undo";
    EXPECT_FALSE(undo.canUndo());

    // A knot pressed, dragged off the curve area and released there is removed:
    // the drag and the removal are two steps.
    undo.redo();
    settle();
    undo.removeAllActions();
    ASSERT_EQ(view->model().knots().size(), 3u);
    // The knot was left at this point, so the press takes hold of it and does not add a fourth.
    WidgetEvents::press(view, {100, 140});
    settle();
    WidgetEvents::move(view, {100, 10}, Qt::LeftButton);
    settle();
    // Negative coordinates lie outside the view. The knot goes when the button is released out
    // here, which is why the removal is a step of its own.
    WidgetEvents::move(view, {-40, -40}, Qt::LeftButton);
    settle();
    WidgetEvents::release(view, {-40, -40});
    settle();
    EXPECT_EQ(VXToneCurveCell::toneCurveFromValue(parameter->values()[0])->controlPoints().size(), 2u);
    undo.undo();
    EXPECT_EQ(VXToneCurveCell::toneCurveFromValue(parameter->values()[0])->controlPoints().size(), 3u)
        << "the removal alone";
    undo.undo();
    EXPECT_EQ(parameter->values(), after) << "then the drag";
}

// Uses the point at which a press adds a knot in the test above, so unchanged values mean that the
// press was refused.
TEST_F(CustomCells, ADisabledCurveTakesNoClicksAndFades) {
    auto parameter = custom("Toning_curve");
    auto cell = cellFor<VXToneCurveCell>(parameter);
    EXPECT_EQ(cell->alphaValue(), 1.0);
    parameter->setEnabled(false);
    EXPECT_EQ(cell->alphaValue(), 0.4);
    const vx::Array before = parameter->values();
    WidgetEvents::press(cell->curveView(), {90, 100});
    WidgetEvents::release(cell->curveView(), {90, 100});
    EXPECT_EQ(parameter->values(), before);
    parameter->setEnabled(true);
    // The parameter is on again by now; the panel's switch is enough to fade the cell.
    configurator->setCellsEnabled(false);
    EXPECT_EQ(cell->alphaValue(), 0.4);
}

// The comparison is exact, so a coordinate such as 0.3333333333 must not be rounded in the list
// form.
TEST_F(CustomCells, CurvesPassThroughTheListFormExactly) {
    const VXToneCurve curve = VXToneCurve::curveWithPoints({{0, 0.1}, {0.3333333333, 0.7}, {1, 0.95}}, 0.42);
    EXPECT_EQ(VXToneCurveCell::toneCurveFromValue(VXToneCurveCell::valueFromToneCurve(curve)), curve);
    // Refused are an empty value, a bare number, a dictionary without control points, and control
    // points that are numbers where points belong.
    for (const vx::Value& bad : {vx::Value(), vx::Value(1), vx::Value(vx::Dictionary{{"power", 0.5}}),
                                 vx::Value(vx::Dictionary{{"controlPoints", vx::Array{1, 2}}, {"power", 0.5}})})
        EXPECT_FALSE(VXToneCurveCell::toneCurveFromValue(bad));
}

// --- Vignette centre ---

namespace {
// The main window's side of the pick.
struct FakeWindow {
    // The callback of a pick in progress; it is empty while no pick is pending.
    VXPanelContext::CenterPickCallback pending;
    // Counts each call of the second hook, including one that passes an empty callback to withdraw
    // a pick.
    int handOffs = 0;
    void install() {
        // The hooks keep a pointer to this object, so it has to outlive the cells that use them.
        // The first tells whether a pick is pending, the second takes its callback, and the third,
        // for the document's stack, is not needed here.
        VXPanelContext::setWindowHooks({[this] { return bool(pending); },
                                        [this](VXPanelContext::CenterPickCallback c) {
                                            ++handOffs;
                                            pending = std::move(c);
                                        },
                                        nullptr});
    }
    // A canvas click, or the cancel of an editing mode with (-1, -1).
    void report(double x, double y) {
        // The callback is taken out and the field cleared before the call, so code run by the
        // callback already finds no pick pending. The explicit reset is there because a move alone
        // need not empty the source.
        auto callback = std::move(pending);
        pending = nullptr;
        if (callback) callback(x, y);
    }
};
}  // namespace

TEST_F(CustomCells, APickedPointBecomesTheCentreAndACancelledPickLeavesIt) {
    FakeWindow window;
    window.install();
    auto parameter = custom("Toning_center");
    auto cell = cellFor<VXVignetteControlCell>(parameter);
    VXButton* place = cell->placeCenterButton();
    struct Case {
        double x, y;
        vx::Array centre;
    } cases[] = {{0.25, 0.75, {0.25, 0.75}}, {-1, -1, {0.5, 0.5}}, {0, -1, {0.5, 0.5}}, {0, 0, {0.0, 0.0}}};
    for (const auto& c : cases) {
        parameter->updateValues({0.5, 0.5}, false);
        undo.removeAllActions();
        WidgetEvents::click(place, {5, 5});
        ASSERT_TRUE(place->pushed());
        ASSERT_TRUE(window.pending);
        window.report(c.x, c.y);
        EXPECT_EQ(parameter->values(), c.centre) << c.x << ", " << c.y;
        EXPECT_FALSE(place->pushed());
        // A cancelled pick must leave no undo step, so undo is possible exactly when the centre
        // has moved.
        EXPECT_EQ(undo.canUndo(), (c.centre != vx::Array{0.5, 0.5}));
    }
    // The last case left the centre at (0, 0), and its single step leads back to the middle.
    undo.undo();
    EXPECT_EQ(parameter->values(), (vx::Array{0.5, 0.5}));

    // The pushed button pressed again withdraws the pick.
    WidgetEvents::click(place, {5, 5});
    WidgetEvents::click(place, {5, 5});
    EXPECT_FALSE(place->pushed());
    EXPECT_FALSE(window.pending);
    // Four clicks in the loop, one to start this pick and one to withdraw it, which also passes
    // through the hook.
    EXPECT_EQ(window.handOffs, 6);
}

TEST_F(CustomCells, ResetDuringAPickReleasesTheButtonButTheClickStillPlacesTheCentre) {
    FakeWindow window;
    window.install();
    auto parameter = custom("Toning_center");
    // A centre away from the middle, so that the reset has something to change and to record.
    parameter->updateValues({0.1, 0.2}, false);
    auto cell = cellFor<VXVignetteControlCell>(parameter);
    WidgetEvents::click(cell->placeCenterButton(), {5, 5});
    WidgetEvents::click(cell->resetButton(), {5, 5});
    EXPECT_EQ(parameter->values(), (vx::Array{0.5, 0.5}));
    // The reset releases the button but leaves the window's callback in place, so the report below
    // still moves the centre.
    EXPECT_FALSE(cell->placeCenterButton()->pushed());
    EXPECT_TRUE(undo.canUndo());
    window.report(0.9, 0.8);
    EXPECT_EQ(parameter->values(), (vx::Array{0.9, 0.8}));

    // A cell made while a pick is pending shows it; a pick outliving its cell
    // still places the centre.
    WidgetEvents::click(cell->placeCenterButton(), {5, 5});
    auto second = cellFor<VXVignetteControlCell>(parameter);
    EXPECT_TRUE(second->placeCenterButton()->pushed());
    // The cell that started the pick is gone before the window reports, so the callback must not
    // depend on it.
    cell.reset();
    window.report(0.3, 0.4);
    EXPECT_EQ(parameter->values(), (vx::Array{0.3, 0.4}));
}

TEST_F(CustomCells, VignetteButtonsFollowTheParameterTheCellAndModeChanges) {
    auto parameter = custom("Toning_center");
    auto cell = cellFor<VXVignetteControlCell>(parameter);
    // Adds up the two enabled flags: 2 for both buttons, 0 for neither. A 1 would mean that they
    // had come apart.
    auto both = [&] { return cell->placeCenterButton()->buttonEnabled() + cell->resetButton()->buttonEnabled(); };
    EXPECT_EQ(both(), 2);
    parameter->setEnabled(false);
    EXPECT_EQ(both(), 0);
    parameter->setEnabled(true);
    EXPECT_EQ(both(), 2);
    configurator->setCellsEnabled(false);
    EXPECT_EQ(both(), 0);
    configurator->setCellsEnabled(true);
    // Without the configurator's binding the parameter's switch is seen at the next mode change.
    cell->unbindAllExposedBindings();
    parameter->setEnabled(false);
    // With the binding gone the buttons still show the old state, although the parameter is
    // already off.
    EXPECT_EQ(both(), 2);
    // The cell reads the parameter again while the notification is being posted; no turn of the
    // main queue is needed.
    vx::NotificationCenter::defaultCenter().post(kVXOverlayChangedNotification);
    EXPECT_EQ(both(), 0);
}

// --- Layer properties ---

TEST_F(CustomCells, TheBottomLayerOfTheDocumentsStackCannotBeChangedHere) {
    auto stack = makeStack(2);
    std::shared_ptr<VXLayerController> document = stack;
    // The hook refers to the variable itself, so changing it in the loop changes which document
    // the cells see.
    VXPanelContext::setWindowHooks({nullptr, nullptr, [&] { return document; }});
    struct Case {
        std::shared_ptr<VXLayer> layer;
        bool hasDocument;
        bool enabled;
    } cases[] = {{stack->layers()[0], true, false},
                 {stack->layers()[1], true, true},
                 {VXLayer::corvaneLayer(), true, true},
                 {stack->layers()[0], false, true}};
    // Disabled takes both conditions: the layer is the bottom one and it lies in the document's
    // stack. The same layer without a document can be changed, and so can a layer from outside the
    // stack.
    for (const auto& c : cases) {
        document = c.hasDocument ? stack : nullptr;
        auto cell = VXLayerPropertiesCellView::makeCell();
        // Made without the configurator, so the layer is handed over here.
        cell->setCurrentLayer(c.layer);
        EXPECT_EQ(cell->enabled(), c.enabled);
        EXPECT_EQ(cell->blendModeButton()->buttonEnabled(), c.enabled);
        EXPECT_EQ(cell->useOriginalSourceButton()->buttonEnabled(), c.enabled);
        EXPECT_EQ(cell->labelsAlpha(), c.enabled ? 1.0 : 0.4);
    }
}

// The two menus differ: choosing a blend mode can be undone, choosing the source records nothing.
TEST_F(CustomCells, ABlendModeIsOneUndoStepAndTheSourceNone) {
    auto stack = makeStack(2);
    VXPanelContext::setWindowHooks({nullptr, nullptr, [&] { return stack; }});
    auto top = stack->layers()[1];
    VXLayerCoordinator::activateLayer(top);
    settle();
    undo.removeAllActions();
    auto cell = cellFor<VXLayerPropertiesCellView>(
        VXCustomCellParameter::parameterWithCellClass("VXLayerPropertiesCellView", {}, "x_layer"));
    ASSERT_EQ(cell->currentLayer(), top) << "the configurator hands over the active layer";
    EXPECT_EQ(cell->blendModeButton()->title(), "Normal");

    QMenu* blend = cell->blendModeButton()->popUpMenu();
    ASSERT_EQ(blend->actions().size(), 7);
    std::vector<qint64> tags;
    for (QAction* a : blend->actions()) tags.push_back(a->data().toLongLong());
    // The tags leave out 2, so position and mode part ways after the second item: the item at
    // index 3 carries 4, the mode the layer receives. Code must go by the tag and not by the
    // position.
    EXPECT_EQ(tags, (std::vector<qint64>{0, 1, 3, 4, 5, 6, 7}));
    blend->actions()[3]->trigger();  // Multiply
    EXPECT_EQ(top->blendMode(), 4);
    EXPECT_EQ(cell->blendModeButton()->title(), "Multiply");
    settle();
    undo.undo();
    EXPECT_EQ(top->blendMode(), 0);
    EXPECT_EQ(cell->blendModeButton()->title(), "Normal") << "the title follows the undo";

    // Changing the layer directly must reach the button's title as well.
    top->setUseOriginalSource(true);
    EXPECT_EQ(cell->useOriginalSourceButton()->title(), "Original Image");
    undo.removeAllActions();
    QMenu* source = cell->useOriginalSourceButton()->popUpMenu();
    source->actions()[1]->trigger();  // Previous Layer
    EXPECT_FALSE(top->useOriginalSource());
    EXPECT_EQ(cell->useOriginalSourceButton()->title(), "Previous Layer");
    EXPECT_FALSE(undo.canUndo());

    // Opening a menu marks exactly the layer's item, whatever was marked before.
    top->setBlendMode(6, false);
    // With every item marked beforehand, opening the menu has to clear the wrong marks and not
    // merely set the right one.
    for (QAction* a : blend->actions()) a->setChecked(true);
    for (QAction* a : source->actions()) a->setChecked(true);
    for (QMenu* menu : {blend, source}) {
        // Emitting the signal by hand does what opening would trigger, without a menu on the
        // screen.
        emit menu->aboutToShow();
        std::vector<qint64> checked;
        for (QAction* a : menu->actions())
            if (a->isChecked()) checked.push_back(a->data().toLongLong());
        // The blend menu marks the tag equal to the layer's mode, 6. The source menu marks 1,
        // Previous Layer, because the layer no longer uses the original source.
        EXPECT_EQ(checked, (std::vector<qint64>{menu == blend ? 6 : 1}));
    }
}

// --- In the adjust panel ---

TEST_F(CustomCells, TheConfiguratorMakesEachCustomCellByItsClassName) {
    struct Case {
        const char* parameter;
        const char* cell;
    } cases[] = {{"Toning_swatches", "VXColorFilterPresetsCell"},
                 {"Toning_curve", "VXToneCurveCell"},
                 {"Toning_center", "VXVignetteControlCell"},
                 {"Toning_layer", "VXLayerPropertiesCellView"}};
    for (const auto& c : cases) {
        configurator->setCellsEnabled(true);
        auto cell = configurator->makeCellForItem(custom(c.parameter), layer->groups()[0]);
        ASSERT_TRUE(cell) << c.cell;
        EXPECT_EQ(cell->item(), custom(c.parameter));
        EXPECT_TRUE(VXEngineClasses::isCellClassName(c.cell));
        // Makes a second cell straight from the interface registered under the class name.
        // Comparing the dynamic types shows that the name leads to the same class by both ways.
        auto fromFile = InterfaceRegistry::instantiateFirst<VXCellView>(*InterfaceRegistry::shared().load(c.cell), nullptr);
        EXPECT_EQ(typeid(*fromFile), typeid(*cell));
        // Cleaning the bindings also takes the item away, so the cell no longer refers to the
        // parameter.
        VXCellConfigurator::cleanCellBindings(cell.get());
        EXPECT_FALSE(cell->item());
    }
    auto split = VXCustomCellParameter::parameterWithCellClass("VXSplitToningPresetsCell", {}, "x_split");
    // The effect has no split toning parameter, so one is made here. An empty list and a missing
    // group must not keep the configurator from making the cell.
    EXPECT_TRUE(dynamic_cast<VXSplitToningPresetsCell*>(configurator->makeCellForItem(split, nullptr).get()));
}

// Goes through the real panel and its outline instead of a configurator of the test's own.
TEST_F(CustomCells, TheAdjustPanelShowsTheCustomRowsAtTheirCellsHeights) {
    VXAdjustController panel;
    panel.resize(260, 1200);
    panel.show();
    auto* model = panel.outlineView()->outlineModel();
    const QModelIndex group = model->index(0, 0, {});
    // One row for each parameter of the effect: two numbers and four custom cells.
    ASSERT_EQ(model->rowCount(group), 6);
    struct Row {
        // A reference, because type information cannot be copied.
        const std::type_info& cell;
        double height;
    } rows[] = {{typeid(VXColorFilterPresetsCell), VXColorFilterPresetsCell::kCellHeight},
                {typeid(VXToneCurveCell), VXToneCurveCell::kCellHeight},
                {typeid(VXVignetteControlCell), VXVignetteControlCell::kCellHeight},
                {typeid(VXLayerPropertiesCellView), VXLayerPropertiesCellView::kCellHeight}};
    // Rows 0 and 1 are Hue and Amount, so row r is compared with entry r - 2: row 2 with the
    // swatches, row 5 with the layer properties.
    for (int r = 2; r < 6; ++r) {
        const void* item = model->itemAtIndex(model->index(r, 0, group));
        QWidget* cell = panel.outlineView()->viewForItem(item);
        ASSERT_TRUE(cell) << r;
        EXPECT_EQ(typeid(*cell), rows[r - 2].cell) << r;
        EXPECT_EQ(panel.heightOfRowByItem(item), rows[r - 2].height) << r;
        // The layer properties row must also have been given the active layer; the other cells
        // fail this cast and skip the check.
        if (auto* properties = dynamic_cast<VXLayerPropertiesCellView*>(cell))
            EXPECT_EQ(properties->currentLayer(), layer);
    }
}
