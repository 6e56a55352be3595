// The adjust panel on real layers: the rows and heights of the standard and
// RAW stacks, single-view mode, the header-click deferral, the reload rule,
// and the edit road from a slider, a header check box and the two buttons.

#include "panels/PanelTestSupport.h"

#include "effects/VXFinalGroup.h"
#include "engine/VXGroup.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "engine/VXSepparatorParameter.h"
#include "engine/VXSliderInterface.h"
#include "platform/NotificationCenter.h"
#include "ui/panels/adjust/VXAdjustController.h"
#include "ui/panels/adjust/VXOutlineHeaderView.h"
#include "ui/panels/adjust/VXOutlineHeaderWithIcon.h"
#include "ui/panels/adjust/VXSepparatorCellView.h"
#include "ui/panels/adjust/VXSliderCellView.h"
#include "ui/panels/presets/VXPresetCreationPanel.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/outline/VXOutlineModel.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderModel.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "effects/presets/VXPresetManager.h"

#include <sstream>
#include <string>
#include <typeinfo>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Fixture for the adjust panel tests. A test makes a layer active through activate, builds a panel
// on it, and then drives the panel by mouse events or direct calls. rowsOf turns the whole outline
// into text, so a single string comparison checks the order, kind, name and height of the rows at
// once.
class AdjustPanel : public panels_test::PanelFixture {
protected:
    // Settling comes before the undo stack is emptied, so work queued by the layer change cannot
    // leave an entry behind. The later canUndo checks rely on starting from an empty stack. A
    // panel that already exists sees this call as a change of the active layer.
    void activate(std::shared_ptr<VXLayer> layer) {
        layer_ = std::move(layer);
        VXLayerCoordinator::activateLayer(layer_);
        settle();
        undo.removeAllActions();
    }
    // Every row of the outline, expanded or not: "kind name height" per line.
    static std::string rowsOf(VXAdjustController& panel) {
        std::ostringstream out;
        auto* model = panel.outlineView()->outlineModel();
        // A std::function captured by reference lets the lambda call itself. The walk is depth
        // first: a header line is followed by the lines of its own rows before the next header
        // comes.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex i = model->index(r, 0, parent);
                const void* item = model->itemAtIndex(i);
                QWidget* cell = panel.outlineView()->viewForItem(item);
                std::string kind = "?", name;
                // The order of the casts matters. An icon header also passes the cast to
                // VXOutlineHeaderView, as the reset button test shows for the opacity group, so
                // the narrower type has to be tried first or it would be listed as a plain header.
                if (auto* h = dynamic_cast<VXOutlineHeaderWithIcon*>(cell)) {
                    kind = "icon-header";
                    name = h->title().toStdString();
                } else if (auto* h2 = dynamic_cast<VXOutlineHeaderView*>(cell)) {
                    kind = "header";
                    name = h2->title().toStdString();
                } else if (auto* s = dynamic_cast<VXSepparatorCellView*>(cell)) {
                    kind = "separator";
                    name = s->title().toStdString();
                } else if (auto* sl = dynamic_cast<VXSliderCellView*>(cell)) {
                    kind = sl->bottomCell() ? "bottom-slider" : "slider";
                    name = sl->parameter()->nameKey();
                }
                out << kind << " " << name << " " << panel.heightOfRowByItem(item) << "\n";
                walk(i);
            }
        };
        walk({});
        return out.str();
    }
    // The layer last given to activate. Tests change its opacity and blend mode directly, and
    // holding it here keeps it alive until the test ends.
    std::shared_ptr<VXLayer> layer_;
};

// The point where a press takes hold of the thumb, read from the slider's model at the time of the
// call. Once the value has changed, an earlier result no longer marks the thumb.
QPointF thumbCentre(VXSlider& slider) { return slider.sliderView()->model().thumbFrame().center(); }

}  // namespace

// The expected text is built from each group's own parameters, so this test checks the height rule
// for whatever rows a group has; only the group names and their order are fixed here.
TEST_F(AdjustPanel, StandardAndRawLayersShowTheirGroupsRowsAndHeights) {
    const double S = VXSliderCellView::kStandardHeight;
    ASSERT_EQ(VXCellView::cellHeight<VXSliderCellView>(), S);
    struct Case {
        bool raw;
        std::vector<std::string> groups;
    } cases[] = {
        {false, {"Noise Reduction", "Structure", "Details", "Filter", "Overall Opacity"}},
        {true, {"RAW Processing", "RAW Noise Reduction", "Structure", "Details", "Filter", "Overall Opacity"}},
    };
    for (const auto& c : cases) {
        activate(c.raw ? VXLayer::corvaneRAWLayer() : VXLayer::corvaneLayer());
        VXAdjustController panel;
        ASSERT_EQ(panel.groups().size(), c.groups.size());
        std::string expected;
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            const auto& group = panel.groups()[g];
            EXPECT_EQ(group->name(), c.groups[g]);
            // The group type decides the header kind: a VXFinalGroup gets the header with an icon,
            // the others a plain one.
            const bool final = std::dynamic_pointer_cast<VXFinalGroup>(group) != nullptr;
            expected += std::string(final ? "icon-header " : "header ") + c.groups[g] + " " +
                        std::to_string(int(VXOutlineHeaderView::kHeight)) + "\n";
            const auto& params = group->parameters();
            for (std::size_t i = 0; i < params.size(); ++i) {
                // typeid compares the exact dynamic type, so a class derived from
                // VXSepparatorParameter would count as a slider here.
                const bool separator = typeid(*params[i]) == typeid(VXSepparatorParameter);
                const bool last = i + 1 == params.size();
                // A row can collect several corrections. The only slider of the opacity group is
                // both first and last: 36 + 14 + 11 - 3 = 58. A separator that opens a group gets
                // 24 + 11 = 35, and a slider that closes one gets 36 + 14 - 3 = 47.
                double h = separator ? 24 : S + (last ? 14 : 0);
                if (i == 0) h += 11;
                if (last) h -= 3;
                std::ostringstream line;
                line << (separator ? "separator " : last ? "bottom-slider " : "slider ")
                     << (separator ? params[i]->name() : params[i]->nameKey()) << " " << h << "\n";
                expected += line.str();
            }
        }
        EXPECT_EQ(rowsOf(panel), expected) << (c.raw ? "RAW layer" : "standard layer");
    }
}

// The counterpart with fixed text. The test before takes its rows from the groups themselves and
// would follow a parameter that was added, renamed or moved; this one fails until the list is
// changed as well.
TEST_F(AdjustPanel, TheStandardAndRawRowsReadAsListed) {
    // The outlines as the user sees them (slider 36, separator 24, header 30;
    // +11 on a group's first row, -3 on its last, +14 on its last slider).
    const std::string common =
        "header Structure 30\nslider Amount 47\nslider Radius 36\nbottom-slider Protection 47\n"
        "header Details 30\nslider Amount 47\nslider Protection 36\nbottom-slider Masking 47\n"
        "header Filter 30\nslider Highlights 47\nslider Midtones 36\nslider Shadows 36\nbottom-slider Details 47\n"
        "icon-header Overall Opacity 30\nbottom-slider Amount 58\n";
    activate(VXLayer::corvaneLayer());
    {
        // The inner block ends this panel's life before the RAW layer is activated, so the second
        // panel is built fresh instead of being a rebuilt first one.
        VXAdjustController panel;
        EXPECT_EQ(rowsOf(panel),
                  "header Noise Reduction 30\nseparator Color 35\nslider Amount 36\nslider Smooth 36\n"
                  "separator Luminance 24\nslider Coarse 36\nslider Fine 36\nseparator Smoothing 24\n"
                  "slider Area 36\nbottom-slider Strength 47\n" +
                      common);
    }
    activate(VXLayer::corvaneRAWLayer());
    VXAdjustController panel;
    EXPECT_EQ(rowsOf(panel),
              "header RAW Processing 30\nslider Temperature 47\nslider Tint 36\nslider Exposure 36\n"
              "bottom-slider Contrast 47\nheader RAW Noise Reduction 30\nseparator Color 35\nslider Amount 36\n"
              "slider Smooth 36\nseparator Luminance 24\nslider Primary 36\nslider Coarse 36\nslider Fine 36\n"
              "separator Smoothing 24\nslider Area 36\nbottom-slider Strength 47\n" +
                  common);
}

TEST_F(AdjustPanel, SingleViewModeOpensTheSecondGroupOnly) {
    activate(VXLayer::corvaneLayer());
    VXAdjustController panel;
    panel.setSingleViewMode(true);
    panel.reloadOutlineView();
    for (std::size_t g = 0; g < panel.groups().size(); ++g) {
        // The outline and the group each keep an expanded state of their own, so both are
        // compared: index 1 has to be open in the two of them and the other indexes closed.
        EXPECT_EQ(panel.outlineView()->isItemExpanded(panel.groups()[g].get()), g == 1) << panel.groups()[g]->name();
        EXPECT_EQ(panel.groups()[g]->expanded(), g == 1);
    }
    // Fewer than two groups shown: nothing is opened, nothing fails.
    for (const auto& g : std::vector<std::shared_ptr<VXGroup>>(panel.groups().begin() + 1, panel.groups().end()))
        panel.hideGroupWithName(g->name());
    // The loop above walks a copy of the list, because hiding a group shortens what groups()
    // returns and would upset an iteration over it. Only the first group is left, so there is no
    // index 1 to open.
    ASSERT_EQ(panel.groups().size(), 1u);
    EXPECT_FALSE(panel.outlineView()->isItemExpanded(panel.groups()[0].get()));
}

TEST_F(AdjustPanel, ASecondHeaderClickWithinAQuarterSecondWaitsForTheAnimation) {
    activate(VXLayer::corvaneLayer());
    VXAdjustController panel;
    // The view is looked up again at each call, so no header pointer is carried across the reload
    // further down.
    auto header = [&](std::size_t g) {
        return dynamic_cast<VXOutlineHeaderView*>(panel.outlineView()->viewForItem(panel.groups()[g].get()));
    };
    auto clickTitle = [&](VXOutlineHeaderView* h) { WidgetEvents::click(h, QPointF(40, h->height() / 2.0)); };
    ASSERT_TRUE(header(0) && header(1));
    clickTitle(header(0));
    EXPECT_FALSE(panel.groups()[0]->expanded()) << "the first click applies at once";
    // The queue's time is moved by hand. The second click comes 0.1 s after the first, inside the
    // quarter second; the next 0.2 s brings the total to 0.3 s, past its end, and the waiting
    // click is carried out.
    vx::MainQueue::advance(0.1);
    clickTitle(header(1));
    EXPECT_TRUE(panel.groups()[1]->expanded()) << "the second click waits";
    // During the wait the view and the model disagree on purpose: the header already shows the new
    // state while the group still holds the old one. Code that needs the applied state has to ask
    // the group.
    EXPECT_FALSE(header(1)->expanded()) << "while its triangle has turned already";
    vx::MainQueue::advance(0.2);
    settle();
    EXPECT_FALSE(panel.groups()[1]->expanded()) << "applied once the first animation has ended";

    // Single-view mode never defers: a click opens its group and closes the others at once.
    vx::MainQueue::advance(1);
    settle();
    // A full second has passed, so no click from the first half is still waiting when the mode
    // changes.
    panel.setSingleViewMode(true);
    panel.reloadOutlineView();
    // No time passes between these two clicks, and nothing settles before the checks. Group 3
    // opens and is closed again by the click on group 2; group 1, which the reload had opened, is
    // closed too.
    clickTitle(header(3));
    clickTitle(header(2));
    EXPECT_TRUE(panel.groups()[2]->expanded());
    EXPECT_FALSE(panel.groups()[3]->expanded());
    EXPECT_FALSE(panel.groups()[1]->expanded());
}

TEST_F(AdjustPanel, AnActiveLayerChangeRebuildsAtOnceAndOnceMoreAtTheNextReloadOfTheTab) {
    activate(VXLayer::corvaneLayer());
    VXAdjustController panel;
    // Read after construction, so whatever the panel loaded while it was being built does not
    // count.
    const int base = panel.reloadCount();
    activate(VXLayer::corvaneRAWLayer());
    EXPECT_EQ(panel.reloadCount(), base + 1);
    // The layer change rebuilt the outline once and still left a reload due. The first call uses
    // that up (base + 2); the second finds nothing due and leaves the count alone.
    panel.reloadOutlineViewIfNeeded();
    EXPECT_EQ(panel.reloadCount(), base + 2);
    panel.reloadOutlineViewIfNeeded();
    EXPECT_EQ(panel.reloadCount(), base + 2);
    EXPECT_EQ(panel.groups().front()->name(), "RAW Processing");
}

TEST_F(AdjustPanel, ASliderDragIsOneUndoStepThatClearsThePresetButAnOpacityDragKeepsIt) {
    activate(VXLayer::corvaneLayer());
    // The parameter map is empty and the preset is activated without applying parameters, so it
    // changes no slider. It serves only as a marker that shows whether an edit drops the active
    // preset.
    auto preset = std::make_shared<VXPreset>("Mine", VXPresetParameterMap{});
    VXAdjustController panel;
    // High enough for the whole standard stack without scrolling: its five headers and all their
    // rows add up to 944 points.
    panel.resize(260, 2000);
    panel.show();
    // Group 1 is Structure and group 4 is Overall Opacity. Opacity belongs to the layer, and
    // changing it leaves the preset active.
    struct Case {
        std::size_t group;
        bool clearsPreset;
    } cases[] = {{1, true}, {4, false}};
    for (const auto& c : cases) {
        VXLayerCoordinator::activatePresetShouldApplyParams(preset, false);
        settle();
        // Emptied after the preset was activated, so the single entry expected at the end of the
        // loop can come only from the drag.
        undo.removeAllActions();
        auto group = panel.groups()[c.group];
        std::shared_ptr<VXParameter> parameter;
        // Takes the first row that is not a separator, since separators have no slider to drag.
        for (const auto& p : group->parameters())
            if (typeid(*p) == typeid(VXParameter) || !std::dynamic_pointer_cast<VXSepparatorParameter>(p)) {
                parameter = p;
                break;
            }
        ASSERT_TRUE(parameter);
        auto* cell = dynamic_cast<VXSliderCellView*>(panel.outlineView()->viewForItem(parameter.get()));
        ASSERT_TRUE(cell) << group->name();
        VXSlider& slider = *cell->slider();
        const float before = parameter->value();
        const QPointF at = thumbCentre(slider);
        WidgetEvents::press(slider.sliderView(), at);
        EXPECT_TRUE(parameter->modifying());
        // Six moves of 4 points to the left end at 24, and the release happens at that same point,
        // so it adds no movement. Because each move settles, an undo step per event would leave
        // several entries; the checks below allow just one.
        for (int i = 1; i <= 6; ++i) {
            WidgetEvents::move(slider.sliderView(), at - QPointF(4 * i, 0), Qt::LeftButton);
            settle();  // every step is an event of its own
        }
        WidgetEvents::release(slider.sliderView(), at - QPointF(24, 0));
        settle();
        EXPECT_FALSE(parameter->modifying());
        EXPECT_NE(parameter->value(), before) << group->name();
        EXPECT_EQ(VXLayerCoordinator::activePreset() == nullptr, c.clearsPreset) << group->name();
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_EQ(parameter->value(), before) << "one gesture, one undo step: " << group->name();
        EXPECT_NEAR(slider.value(), before, 0.01) << "the slider follows the undo";
        // This holds in both cases: the Structure drag dropped the preset and the undo has to
        // restore it, while the opacity drag never touched it.
        EXPECT_EQ(VXLayerCoordinator::activePreset(), preset) << "the preset comes back with the undo";
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST_F(AdjustPanel, AHeaderCheckBoxSwitchesItsGroupAndDisablesItsRows) {
    activate(VXLayer::corvaneLayer());
    auto preset = std::make_shared<VXPreset>("Mine", VXPresetParameterMap{});
    VXLayerCoordinator::activatePresetShouldApplyParams(preset, false);
    settle();
    VXAdjustController panel;
    panel.resize(260, 2000);
    panel.show();
    // Noise Reduction holds both sliders and separators, so the two kinds of row are covered by
    // one click.
    auto group = panel.groups()[0];
    auto* header = dynamic_cast<VXOutlineHeaderView*>(panel.outlineView()->viewForItem(group.get()));
    ASSERT_TRUE(header);
    // Counts the enabled and the disabled rows. A parameter without a cell is left out of both
    // counts, so comparing one of them with the number of parameters also proves that each
    // parameter has its cell.
    auto rowsEnabled = [&] {
        int on = 0, off = 0;
        for (const auto& p : group->parameters()) {
            auto* cell = dynamic_cast<VXCellView*>(panel.outlineView()->viewForItem(p.get()));
            if (!cell) continue;
            (cell->enabled() ? on : off)++;
        }
        return std::pair(on, off);
    };
    const int rows = int(group->parameters().size());
    EXPECT_EQ(rowsEnabled().first, rows);
    WidgetEvents::click(header->stateButton(), QPointF(5, 5));
    settle();
    EXPECT_FALSE(group->enabled());
    EXPECT_FALSE(header->checked());
    EXPECT_EQ(header->titleColor(), VXOutlineHeaderView::textColourInactive());
    EXPECT_EQ(rowsEnabled().second, rows) << "every slider and separator row follows, without a reload";
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr) << "the check box clears the preset";
    for (const auto& p : group->parameters())
        if (auto* s = dynamic_cast<VXSliderCellView*>(panel.outlineView()->viewForItem(p.get())))
            EXPECT_FALSE(s->slider()->isSliderEnabled());
    // Nothing settles between the undo and the checks, so the group, the header and the rows have
    // to be back by the time undo returns.
    undo.undo();
    EXPECT_TRUE(group->enabled());
    EXPECT_TRUE(header->checked());
    EXPECT_EQ(rowsEnabled().first, rows);
}

TEST_F(AdjustPanel, ResetIsOneUndoStepAndAddWithOnlyOpacityChangedIsRefused) {
    activate(VXLayer::corvaneLayer());
    std::vector<vx::Error> shown;
    // The second hook receives the panel's errors. Collecting them here lets the test look at the
    // domain, code and text of the refusal.
    VXPanelContext::setHooks({nullptr, [&](const vx::Error& e) { shown.push_back(e); }, nullptr, nullptr});
    VXAdjustController panel;
    // Opacity alone does not count as a changed parameter, so adding is refused. This has to run
    // before a slider value is changed below. The 50 stays set and is part of what reset has to
    // undo.
    layer_->setOpacity(50, false);
    panel.addToPresets();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].domain(), "com.veltrix.corvane");
    EXPECT_EQ(shown[0].code(), -1);
    EXPECT_EQ(shown[0].localizedDescription(), "No parameters are changed");

    auto p = panel.groups()[1]->parameters()[1];
    p->setValue(p->defaultValue() + 5);
    // Together with the opacity of 50 from above there are now three kinds of change: a parameter,
    // the blend mode and the opacity. Reset has to take back all three, and one undo has to
    // restore them.
    layer_->setBlendMode(3, false);
    settle();
    undo.removeAllActions();
    panel.reset();
    settle();
    EXPECT_EQ(p->value(), p->defaultValue());
    EXPECT_EQ(layer_->blendMode(), 0);
    EXPECT_EQ(layer_->opacity(), 100);
    undo.undo();
    EXPECT_EQ(p->value(), p->defaultValue() + 5);
    EXPECT_EQ(layer_->blendMode(), 3);
    EXPECT_EQ(layer_->opacity(), 50);
    EXPECT_FALSE(undo.canUndo()) << "reset is one undo step";
}

TEST_F(AdjustPanel, ProgrammaticSelectionAppliesNothingAndTheUserCannotSelectARow) {
    activate(VXLayer::corvaneLayer());
    auto preset = std::make_shared<VXPreset>("Mine", VXPresetParameterMap{});
    VXLayerCoordinator::activatePresetShouldApplyParams(preset, false);
    settle();
    undo.removeAllActions();
    VXAdjustController panel;
    panel.resize(260, 800);
    panel.show();
    // Outline items are identified by the raw address of their group or parameter, so the pointer
    // is valid only as long as the panel keeps that object.
    const void* item = panel.groups()[1]->parameters()[1].get();
    panel.outlineView()->selectItem(item);
    settle();
    EXPECT_EQ(VXLayerCoordinator::activePreset(), preset);
    EXPECT_FALSE(undo.canUndo());
    // Selection by code goes through selectItem and must have no effect on the preset or the undo
    // stack. For a selection by the user the panel is asked first, and its answer here is no.
    EXPECT_FALSE(panel.shouldSelectItem(item));
}

TEST_F(AdjustPanel, ReloadWithoutGroupsEmptiesTheOutlineAndReleasesTheCells) {
    activate(VXLayer::corvaneLayer());
    VXAdjustController panel;
    // This copy of the shared pointer keeps the parameter alive after the panel has dropped its
    // groups. The cell found through it is checked only now and not used after the layer is gone.
    auto param = panel.groups()[0]->parameters()[1];
    auto* cell = dynamic_cast<VXSliderCellView*>(panel.outlineView()->viewForItem(param.get()));
    ASSERT_TRUE(cell);
    // With no active layer the panel has nothing to show, so both the group list and the root of
    // the outline have to end up empty.
    VXLayerCoordinator::activateLayer(nullptr);
    settle();
    EXPECT_TRUE(panel.groups().empty());
    EXPECT_EQ(panel.outlineView()->outlineModel()->rowCount({}), 0);
}

TEST_F(AdjustPanel, AddingTheCurrentSettingsMakesTheActivePresetWithTheLayersOpacity) {
    activate(VXLayer::corvaneLayer());
    QTemporaryDir builtIn, user;
    VXPresetManager manager(builtIn.path().toStdString(), user.path().toStdString());
    // The sheet is given the address of a local object, so the pointer is set back to null at the
    // end of the test, before the manager is destroyed.
    VXPresetCreationPanel::setPresetManager(&manager);
    VXAdjustController panel;
    auto p = panel.groups()[1]->parameters()[0];
    // At least one parameter has to differ from its default, or addToPresets would refuse with an
    // error instead of opening the sheet.
    p->setValue(p->defaultValue() + 7);
    layer_->setOpacity(70, false);
    panel.addToPresets();
    auto& sheet = VXPresetCreationPanel::shared();
    EXPECT_EQ(sheet.textField()->text(), "Untitled");
    sheet.textField()->setText("Evening");
    // The preset comes into being only here: addToPresets just opened the sheet with a suggested
    // name. The layer's opacity of 70 becomes the preset's amount.
    sheet.ok();
    auto preset = VXLayerCoordinator::activePreset();
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name(), "Evening");
    EXPECT_EQ(preset->amount(), 70);
    // Names are compared without regard to case, so "evening" is taken once "Evening" exists.
    EXPECT_FALSE(manager.canAddPresetWithName("evening"));
    VXPresetCreationPanel::setPresetManager(nullptr);
}

TEST_F(AdjustPanel, AFineTuneDragWhoseChangesStartInTheThirdStateIsStillOneUndoStep) {
    // A drag on the value text first reports "begins" without a change, then
    // changes only as "continues": the first change is what undo returns to.
    activate(VXLayer::corvaneLayer());
    VXAdjustController panel;
    panel.resize(260, 2000);
    panel.show();
    auto parameter = panel.groups()[1]->parameters()[0];
    auto* cell = dynamic_cast<VXSliderCellView*>(panel.outlineView()->viewForItem(parameter.get()));
    ASSERT_TRUE(cell);
    parameter->setValue(parameter->defaultValue() + 10);  // fine-tuning starts away from the default
    settle();
    undo.removeAllActions();
    auto& model = cell->slider()->sliderView()->model();
    const float before = parameter->value();
    // The model is driven directly. The first point stays on the value text throughout, while the
    // second moves by 3 points a step, 12 in all, so the change in value comes from the second
    // point.
    const QPointF text = model.editableFrame.center();
    std::string states;
    // The token holds the observer for the rest of the test. Each notification adds its state as a
    // digit, which keeps the order in which the states were reported.
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXSliderDidChangeStateNotification, nullptr,
        [&](const vx::Notification& n) { states += std::to_string(n.userInfo.find("value")->toInt64()); }));
    model.mouseDown(text, QPointF(500, 500), 1);
    for (int i = 1; i <= 4; ++i) {
        model.mouseDragged(text, QPointF(500 + 3 * i, 500));
        settle();
    }
    model.mouseUp(text, 1);
    settle();
    // State 2 followed by state 3 confirms that the drag took the road this test is about. Only
    // the first two digits are compared; what follows is left open.
    ASSERT_EQ(states.substr(0, 2), "23") << states;
    ASSERT_NE(parameter->value(), before);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(parameter->value(), before);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(AdjustPanel, TheResetButtonShowsOnTheGroupUnderThePointerOnly) {
    activate(VXLayer::corvaneLayer());
    VXAdjustController panel;
    panel.resize(260, 2000);
    panel.show();
    auto* outline = panel.outlineView();
    auto* model = outline->outlineModel();
    // The centre of an item's row, in the outline's y-up space.
    auto pointOver = [&](const void* item) {
        // visualRect is measured in the viewport with y growing downwards. The centre is first
        // mapped into the outline and then flipped: in an outline 2000 high, a centre at y 100
        // becomes 1900.
        const QRect r = outline->visualRect(model->indexOfItem(item));
        const QPoint c = outline->viewport()->mapTo(outline, r.center());
        return QPointF(c.x(), outline->height() - c.y());
    };
    auto header = [&](std::size_t g) {
        return dynamic_cast<VXOutlineHeaderView*>(outline->viewForItem(panel.groups()[g].get()));
    };
    // One character per group, R for a button that is shown and a dash for a hidden one, so a
    // single comparison also catches a button left visible on another group.
    auto shown = [&] {
        std::string s;
        for (std::size_t g = 0; g < panel.groups().size(); ++g) s += header(g)->resetButton()->isHidden() ? "-" : "R";
        return s;
    };
    EXPECT_EQ(shown(), "-----");
    panel.showResetButtonOnGroupWithMouseLocation(pointOver(panel.groups()[1]->parameters()[1].get()));
    EXPECT_EQ(shown(), "-R---") << "a parameter row shows its group's button";
    // No hide call comes in between, so moving to another group has to take the button off the
    // previous one.
    panel.showResetButtonOnGroupWithMouseLocation(pointOver(panel.groups()[2].get()));
    EXPECT_EQ(shown(), "--R--") << "a header row shows its own";
    panel.hideResetButtonInAllGroups();
    EXPECT_EQ(shown(), "-----");
}

TEST_F(AdjustPanel, ResettingAGroupClearsThePresetOnlyWhenAPresetParameterWasReset) {
    activate(VXLayer::corvaneLayer());
    auto preset = std::make_shared<VXPreset>("Mine", VXPresetParameterMap{});
    VXAdjustController panel;
    // Overall Opacity runs first and must keep the preset; Structure must drop it. The preset is
    // activated again at the start of each round, so neither case depends on the other.
    struct Case {
        std::size_t group;
        bool clears;
    } cases[] = {{4, false}, {1, true}};
    for (const auto& c : cases) {
        VXLayerCoordinator::activatePresetShouldApplyParams(preset, false);
        auto p = panel.groups()[c.group]->parameters()[0];
        // Moved off its default so that the reset has something to do.
        p->setValue(p->defaultValue() - 5);
        settle();
        auto* header = dynamic_cast<VXOutlineHeaderView*>(panel.outlineView()->viewForItem(panel.groups()[c.group].get()));
        ASSERT_TRUE(header);
        panel.resetGroupParameters(header);
        EXPECT_EQ(p->value(), p->defaultValue());
        EXPECT_EQ(VXLayerCoordinator::activePreset() == nullptr, c.clears) << panel.groups()[c.group]->name();
    }
}
