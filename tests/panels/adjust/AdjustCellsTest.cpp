// The adjust outline's cells on their own: the configurator's choice of cell,
// the separator's lines, the header's title area and disabled state, and the
// tabbed group's split and height.

#include "panels/PanelTestSupport.h"

#include "effects/VXFinalGroup.h"
#include "engine/VXGroup.h"
#include "engine/VXParameter.h"
#include "engine/VXPicWithTitleSeparatorParameter.h"
#include "engine/VXSepparatorParameter.h"
#include "ui/panels/adjust/VXCellConfigurator.h"
#include "ui/panels/adjust/VXCompositeCell.h"
#include "ui/panels/adjust/VXOutlineHeaderView.h"
#include "ui/panels/adjust/VXOutlineHeaderWithIcon.h"
#include "ui/panels/adjust/VXParametersContainer.h"
#include "ui/panels/adjust/VXPicWithTitleSeparatorCellView.h"
#include "ui/panels/adjust/VXSepparatorCellView.h"
#include "ui/panels/adjust/VXSliderCellView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXCategorySelectView.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "widgets/WidgetEvents.h"

#include <QImage>
#include <QObject>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

class AdjustCells : public panels_test::PanelFixture {};

// A separator subclass that is not the pictogram one: shown as a slider row.
class OtherSeparator : public VXSepparatorParameter {};

// Receives the header's actions through selectors made from member pointers, and counts them so
// that a test can tell a missing call from a repeated one.
class ActionTarget : public QObject {
public:
    int left = 0, right = 0, reset = 0;
    void onLeft(VXCellView*) { ++left; }
    void onRight(VXCellView*) { ++right; }
    void onReset(VXCellView*) { ++reset; }
};

}  // namespace

// Covers the choice for groups and for parameters. The final group gets the header with an icon,
// other groups the plain header; separators are matched by exact class and the remaining
// parameters become slider rows.
TEST_F(AdjustCells, TheConfiguratorChoosesTheCellByTheItemsExactClass) {
    auto layer = VXLayer::corvaneLayer();
    auto configurator = std::make_shared<VXCellConfigurator>();
    configurator->setCellsEnabled(true);
    auto group = layer->groups()[0];
    auto final = layer->groups().back();
    ASSERT_TRUE(std::dynamic_pointer_cast<VXFinalGroup>(final));
    EXPECT_TRUE(dynamic_cast<VXOutlineHeaderWithIcon*>(configurator->makeCellForItem(final, nullptr).get()));
    auto header = configurator->makeCellForItem(group, nullptr);
    // dynamic_cast also accepts derived classes, so the icon header has to be ruled out
    // separately.
    EXPECT_TRUE(dynamic_cast<VXOutlineHeaderView*>(header.get()) && !dynamic_cast<VXOutlineHeaderWithIcon*>(header.get()));

    auto plain = VXSepparatorParameter::parameterWithNameIsTab("Color", false);
    auto pictogram = VXPicWithTitleSeparatorParameter::parameterWithNamePictogramImageName("Tone", "layers_icon");
    auto other = std::make_shared<OtherSeparator>();
    auto number = VXParameter::parameterWithName("Amount", 0, 100, 0, "x.Amount");
    // typeid of a dereferenced polymorphic pointer gives the object's real class, so a derived
    // cell would fail here where a dynamic_cast would pass.
    EXPECT_EQ(typeid(*configurator->makeCellForItem(plain, group)), typeid(VXSepparatorCellView));
    EXPECT_EQ(typeid(*configurator->makeCellForItem(pictogram, group)), typeid(VXPicWithTitleSeparatorCellView));
    EXPECT_EQ(typeid(*configurator->makeCellForItem(other, group)), typeid(VXSliderCellView));
    auto slider = configurator->makeCellForItem(number, group);
    ASSERT_EQ(typeid(*slider), typeid(VXSliderCellView));
    // A plain pointer into the cell that the variable above owns; it is valid only while that
    // owner lives.
    auto* s = static_cast<VXSliderCellView*>(slider.get());
    EXPECT_FALSE(s->bottomCell()) << "not the last parameter of the group";
    EXPECT_EQ(s->slider()->representedObject(), number);
    // The plus sign depends on the parameter's range: 0 to 100 shows it, while 0 to 1000 below
    // does not.
    EXPECT_TRUE(s->slider()->showsPlusSign());
    auto big = VXParameter::parameterWithName("Radius", 0, 1000, 0, "x.Radius");
    EXPECT_FALSE(static_cast<VXSliderCellView*>(configurator->makeCellForItem(big, group).get())->slider()->showsPlusSign());
    // Kept in a variable because the cell is needed again at the end, when the configurator's
    // state changes.
    auto last = configurator->makeCellForItem(group->parameters().back(), group);
    EXPECT_TRUE(static_cast<VXSliderCellView*>(last.get())->bottomCell());

    // Cleaning leaves the cell with no item and no binding.
    VXCellConfigurator::cleanCellBindings(s);
    EXPECT_FALSE(s->item());
    EXPECT_TRUE(s->exposedBindings().empty());
    // The panel-wide state joins every row's own state.
    configurator->setCellsEnabled(false);
    // The cell was made while cells were enabled and is not made again, so the change has to reach
    // existing cells.
    EXPECT_FALSE(static_cast<VXCellView*>(last.get())->enabled());
}

// Paints the cell into an image and samples single pixels, so it checks what is drawn and not only
// the stored state.
TEST_F(AdjustCells, ASeparatorDrawsItsLinesAtTheLineLevelAndDimsItsTitleWhenOff) {
    VXSepparatorCellView cell;
    cell.resize(200, 24);
    // Without a title: dark at L = 12 and light at L - 1 (y up), from x 10 to 9 + w.
    QImage image = cell.grab().toImage();
    // The levels count upwards from the bottom while image rows count downwards, so the row is 24
    // - 1 - level. Level 12 becomes row 11 and level 11 becomes row 12, which puts the light line
    // directly below the dark one.
    const int dark = 24 - 1 - 12, light = 24 - 1 - 11;
    for (int x : {10, 100, 198}) {
        EXPECT_EQ(QColor(image.pixel(x, dark)), VXSepparatorCellView::darkLineColor()) << x;
        EXPECT_EQ(QColor(image.pixel(x, light)), VXSepparatorCellView::lightLineColor()) << x;
    }
    // One pixel left of where the line starts, which proves the inset and not just the line.
    EXPECT_NE(QColor(image.pixel(9, dark)), VXSepparatorCellView::darkLineColor());
    // With a title the lines stop short of it, on both sides.
    cell.setTitle("Luminance");
    image = cell.grab().toImage();
    // The samples at 12 and 196 lie near the two ends and keep the line, while the one at 100
    // falls in the space cleared for the centred title.
    EXPECT_EQ(QColor(image.pixel(12, dark)), VXSepparatorCellView::darkLineColor());
    EXPECT_NE(QColor(image.pixel(100, dark)), VXSepparatorCellView::darkLineColor());
    EXPECT_EQ(QColor(image.pixel(196, dark)), VXSepparatorCellView::darkLineColor());
    EXPECT_EQ(cell.titleColor().alphaF(), 1.0f);
    cell.setEnabled(false);
    // Compared with a tolerance because QColor stores alpha as an integer, so 0.6 does not come
    // back exactly.
    EXPECT_NEAR(cell.titleColor().alphaF(), 0.6, 0.01);
}

// Follows one header through its clicks, its title colours and its disabled state. The steps build
// on each other: the state button leaves the header unchecked, and the later checks rely on that.
TEST_F(AdjustCells, AHeaderOpensOnTitleClicksOnlyAndIgnoresEverythingWhileDisabled) {
    auto group = VXLayer::corvaneLayer()->groups()[1];
    auto header = VXOutlineHeaderView::makeCell();
    header->resize(260, VXOutlineHeaderView::kHeight);
    ActionTarget target;
    header->setTarget(&target);
    header->setLeftItemAction(VXSelector<VXCellView>::of(&ActionTarget::onLeft));
    header->setRightItemAction(VXSelector<VXCellView>::of(&ActionTarget::onRight));
    header->setResetAction(VXSelector<VXCellView>::of(&ActionTarget::onReset));
    header->setItem(group);
    header->setChecked(true);
    header->setExpanded(true);
    // A click within the title closes the expanded header and sends the left action once.
    WidgetEvents::click(header.get(), QPointF(40, 15));
    EXPECT_FALSE(header->expanded());
    EXPECT_EQ(target.left, 1);
    WidgetEvents::click(header.get(), QPointF(200, 15));  // right of the title field
    EXPECT_EQ(target.left, 1);
    // The position is relative to the button itself. The click turns the check off and sends the
    // right action, leaving the left count as it was.
    WidgetEvents::click(header->stateButton(), QPointF(5, 5));
    EXPECT_EQ(target.right, 1);
    EXPECT_FALSE(header->checked());
    EXPECT_EQ(header->titleColor(), VXOutlineHeaderView::textColourInactive());
    header->setMouseInside(true);
    // The hover colour takes precedence over the inactive one, although the header is still
    // unchecked.
    EXPECT_EQ(header->titleColor(), VXOutlineHeaderView::textColourMouseOver());
    header->setMouseInside(false);

    // Shown before the header is disabled, so that the ignored attempt to hide it below can be
    // noticed.
    header->setResetButtonHidden(false);
    header->setEnabled(false);
    WidgetEvents::click(header.get(), QPointF(40, 15));
    EXPECT_EQ(target.left, 1) << "disabled: title clicks do nothing";
    // The header is unchecked at this point, so a setChecked that took effect would be visible.
    header->setChecked(true);
    EXPECT_FALSE(header->checked()) << "disabled: setChecked is ignored";
    header->setResetButtonHidden(true);
    EXPECT_FALSE(header->resetButton()->isHidden()) << "disabled: the reset button keeps its state";
    header->setEnabled(true);
    // The same call as before now works, which shows that only the disabled state had blocked it.
    header->setResetButtonHidden(true);
    EXPECT_TRUE(header->resetButton()->isHidden());

    auto icon = VXOutlineHeaderWithIcon::makeCell();
    icon->setItem(VXLayer::corvaneLayer()->groups().back());
    // No setChecked call was made, so the check comes with the item.
    EXPECT_TRUE(icon->checked());
    EXPECT_EQ(icon->titleColor(), VXOutlineHeaderView::textColourDefault());
}

// First checks the container alone, for how it splits parameters, its height and its
// notifications, then a composite cell built over a second container with the same parameters.
TEST_F(AdjustCells, ATabbedGroupSplitsItsParametersAndMeasuresTheSelectedTab) {
    // Uses one string as both name and identifier, so the short letters are enough to tell the
    // parameters apart.
    auto p = [](const char* id) { return VXParameter::parameterWithName(id, 0, 100, 0, id); };
    auto tab = [](const char* name) { return VXSepparatorParameter::parameterWithNameIsTab(name, true); };
    const auto a = p("a"), b = p("b"), c = p("c"), d = p("d"), loose = p("loose");
    const auto colour = VXSepparatorParameter::parameterWithNameIsTab("Color", false);
    // loose, [Luma: a, b], [Chroma: c], plain separator ends the tab, d is loose, [Luma again: the same list].
    std::vector<std::shared_ptr<VXParameter>> params{loose, tab("Luma"), a, b, tab("Chroma"), c, colour, d, tab("Luma")};
    int told = 0;
    VXParametersContainer container(params, [&](VXParametersContainer*) { ++told; }, false);
    // The names keep their order and repeats, while the parameter lists are looked up by name.
    // Both Luma entries therefore lead to the one list holding a and b.
    EXPECT_EQ(container.tabNames(), (std::vector<std::string>{"Luma", "Chroma", "Luma"}));
    EXPECT_EQ(container.tabParameters().at("Luma").size(), 2u);
    // Parameters before the first tab or after the plain separator belong to no tab and are
    // collected here in their original order.
    EXPECT_EQ(container.loseParameters(), (VXParametersContainer::ParameterList{loose, d}));
    const double S = VXSliderCellView::kStandardHeight;
    // The 2 * S in front is for the selected tab's rows a and b; the bracket covers the two loose
    // rows and does not depend on the tab. Selecting Chroma, which has only c, lowers the height
    // by exactly one S.
    EXPECT_EQ(container.currentHeight(), 50 + 2 * S + (2 * S + 24) - 3);
    container.setSelectedTabIndex(1);
    EXPECT_EQ(container.currentHeight(), 50 + S + (2 * S + 24) - 3);
    EXPECT_EQ(told, 1);
    // Selecting the tab that is already selected must not notify again, so the count stays at 1.
    container.setSelectedTabIndex(1);
    EXPECT_EQ(told, 1);

    // The tabbed row: the first parameter of the tab on top, the strip above the tab's rows.
    auto group = VXLayer::corvaneLayer()->groups()[1];
    auto configurator = std::make_shared<VXCellConfigurator>();
    configurator->setCellsEnabled(true);
    configurator->setCompositeCellWidth(260);
    // Shared by the test and the cell, so a tab change made through the cell can be read back
    // here. A null callback means nobody is told.
    auto shared = std::make_shared<VXParametersContainer>(params, nullptr, false);
    VXCompositeCell cell(shared, group, 260, configurator);
    EXPECT_EQ(cell.height(), int(shared->currentHeight()));
    // Fatal because the first two cells are read by index next.
    ASSERT_EQ(cell.cells().size(), 2u + 1u + 2u);
    EXPECT_EQ(cell.cells()[0]->modelFrame().y(), 10);
    EXPECT_EQ(static_cast<VXSliderCellView*>(cell.cells()[1])->parameter(), a) << "the tab's first parameter on top";
    EXPECT_EQ(cell.tabViewFrame().y(), 10 + 2 * S + 7);
    cell.tabStrip()->setSelectedSegmentIndex(1);
    // After this call the container must hold the strip's index, and the cell must have shrunk to
    // the new height, since Chroma has one row where Luma has two.
    cell.groupChanged();
    EXPECT_EQ(shared->selectedTabIndex(), 1);
    EXPECT_EQ(cell.height(), int(shared->currentHeight()));

    // All tab separators unnamed: no tab, an empty row that still shows the loose parameters.
    VXParametersContainer noTabs({tab(""), a, b}, nullptr, false);
    EXPECT_TRUE(noTabs.tabNames().empty());
    // With no tab to select, the current list is empty instead of the lookup failing.
    EXPECT_TRUE(noTabs.currentTabParameters().empty());
}
