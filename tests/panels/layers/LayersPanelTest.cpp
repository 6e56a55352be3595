// The layers panel and its rows on a real layer stack: activation without a
// view, the layer-count notification, drag and drop with its undo, the
// heights, the menus, renaming and opacity as single undo steps, and a layer
// removed while its name is being edited.

#include "panels/PanelTestSupport.h"

#include "ui/panels/layers/VXLayerTableCellView.h"
#include "ui/panels/layers/VXLayerTableRowView.h"
#include "ui/panels/layers/VXLayersViewController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderModel.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Gives the tests below their shared helpers; each test builds a stack with makeStack(), hands it
// to a VXLayersViewController and then checks the stack, the rows and the shared undo history
// against each other. Layers are indexed from the bottom while rows count from the top, so in a
// stack of n layers row r shows layer n - 1 - r. The active layer is global state in
// VXLayerCoordinator, and giving a panel a stack moves it to the bottom layer, so a test that
// needs another layer must activate it afterwards. Calls to settle() let queued notifications
// arrive before the results are read.
class LayersPanel : public panels_test::PanelFixture {
protected:
    // Lists the names from the bottom layer up, the reverse of the order in which the rows show
    // them.
    std::vector<std::string> names(const std::shared_ptr<VXLayerController>& c) {
        std::vector<std::string> out;
        for (const auto& l : c->layers()) out.push_back(l->name());
        return out;
    }
    // Names each layer after its index, so a later order such as L0, L2, L3, L1 shows which layer
    // moved. Calling setName() directly leaves nothing to undo, which the canUndo() checks in the
    // tests rely on.
    void nameLayers(const std::shared_ptr<VXLayerController>& c) {
        int i = 0;
        for (const auto& l : c->layers()) l->setName("L" + std::to_string(i++));
    }
    // Finds the first action whose text is exactly the title and returns null when there is none,
    // so a changed menu title surfaces here as a null action.
    QAction* item(QMenu* menu, const char* title) {
        for (QAction* a : menu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }
};

}  // namespace

TEST_F(LayersPanel, WithoutAViewTheStackActivatesItsBottomLayerAndFollowsTheCount) {
    auto stack = makeStack(3);
    // The top layer is made active first, so that finding layer 0 active afterwards proves the
    // panel changed it.
    VXLayerCoordinator::activateLayer(stack->layers()[2]);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    EXPECT_FALSE(panel.isViewLoaded());
    EXPECT_EQ(VXLayerCoordinator::activeLayer(), stack->layers()[0]);

    // With layer 1 active the new layer goes in at index 2 and becomes active. Removing it
    // activates index 1 again, and undoing the removal activates index 2 once more.
    VXLayerCoordinator::activateLayer(stack->layers()[1]);
    panel.addLayer();
    settle();
    ASSERT_EQ(stack->layers().size(), 4u);
    EXPECT_EQ(VXLayerCoordinator::activeLayer(), stack->layers()[2]) << "the new layer, above the active one";
    panel.removeLayer();
    settle();
    EXPECT_EQ(VXLayerCoordinator::activeLayer(), stack->layers()[1]) << "the layer below the removed one";
    undo.undo();  // the removal comes back: the notification names the re-inserted layer
    settle();
    EXPECT_EQ(stack->layers().size(), 4u);
    EXPECT_EQ(VXLayerCoordinator::activeLayer(), stack->layers()[2]);
    // The bottom layer is never removed.
    VXLayerCoordinator::activateLayer(stack->layers()[0]);
    panel.removeLayer();
    EXPECT_EQ(stack->layers().size(), 4u);
}

// Gap t lies above row t, so gap 0 is above the top row and gap n is below the bottom one. A layer
// at index d sits in row n - d - 1, and the gaps on either side of that row would leave it where
// it is.
TEST_F(LayersPanel, DropsBetweenRowsFollowTheGapRules) {
    auto stack = makeStack(4);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    // n = 4; the dragged layer's index d; a gap t is refused at n-d-1 and n-d (no move) and past the bottom row.
    struct Case {
        // With n = 4, index 1 is in row 2: gaps 2 and 3 touch that row and are refused, gap 4
        // would put the layer below the bottom one, and gaps 0 and 1 are real moves.
        int d, t;
        bool accepted;
    } cases[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {1, 3, false}, {1, 4, false}, {3, 0, false},
                 {3, 1, false}, {3, 2, true},  {3, 3, true},  {2, 1, false}, {2, 2, false}, {2, 3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(panel.validateDrop(QString("_com.layer.index:%1").arg(c.d), c.t, false, true), c.accepted)
            << "d " << c.d << " t " << c.t;
    // Onto a row, from another application, without the prefix, or naming no movable layer: refused.
    EXPECT_FALSE(panel.validateDrop("_com.layer.index:1", 0, true, true));
    // Same text and gap as an accepted drop in the table above; only the last argument differs, so
    // the source alone causes the refusal.
    EXPECT_FALSE(panel.validateDrop("_com.layer.index:1", 0, false, false));
    // Index 0 is the bottom layer, which stays in place, and index 4 is the first one past the top
    // of a four-layer stack.
    for (const char* forged : {"1", "com.layer.index:1", "_com.layer.index:0", "_com.layer.index:4",
                               "_com.layer.index:999", "_com.layer.index:-1", "_com.layer.index:x"})
        EXPECT_FALSE(panel.validateDrop(forged, 0, false, true)) << forged;
    // The drop itself checks the text again and reports failure, so it doesn't depend on
    // validateDrop() having been called first.
    EXPECT_FALSE(panel.acceptDrop("_com.layer.index:999", 0));
    // What rows can be dragged: any but the bottom one, and only with three layers or more.
    EXPECT_EQ(panel.dragStringForRow(2).value_or(""), "_com.layer.index:1");
    // Row 3 of four is index 0, the bottom layer, so no drag text is produced.
    EXPECT_FALSE(panel.dragStringForRow(3));
    auto two = makeStack(2);
    VXLayersViewController small;
    small.setLayerController(two);
    EXPECT_FALSE(small.dragStringForRow(0));
}

// Row 2 of four shows index 1, and gap 0 puts it above everything, at index 3. The layers it
// passes each move down one place, giving L0, L2, L3, L1.
TEST_F(LayersPanel, DraggingIndexOneAboveTheTopRowMovesItToThreeAndUndoReturnsIt) {
    auto stack = makeStack(4);
    nameLayers(stack);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    panel.view();
    ASSERT_TRUE(panel.acceptDrop(*panel.dragStringForRow(2), 0));
    EXPECT_EQ(names(stack), (std::vector<std::string>{"L0", "L2", "L3", "L1"}));
    EXPECT_EQ(panel.cellAtRow(0)->cellLayer()->name(), "L1") << "the rows follow";
    settle();
    undo.undo();
    EXPECT_EQ(names(stack), (std::vector<std::string>{"L0", "L1", "L2", "L3"}));
    undo.redo();
    EXPECT_EQ(names(stack), (std::vector<std::string>{"L0", "L2", "L3", "L1"}));
    undo.undo();
    EXPECT_EQ(names(stack), (std::vector<std::string>{"L0", "L1", "L2", "L3"}));
    // One undo empties the history, so the whole move was registered as a single step.
    EXPECT_FALSE(undo.canUndo());
}

// Six layers are one more than the table shows at once, so its height stays at five rows plus 2.
TEST_F(LayersPanel, TheTableShowsFiveRowsAtMostAndCollapsesBelowSight) {
    auto stack = makeStack(6);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    panel.view();
    const double table = 5 * VXLayersViewController::kRowHeight + 2;
    EXPECT_EQ(panel.tableContainerHeight(), table);
    EXPECT_EQ(panel.requiredHeight(), table + 6 + VXLayersViewController::kHeaderHeight);
    EXPECT_EQ(panel.tableContainerFrame().y(), 6);
    int told = 0;
    panel.setHeightChangeCallback([&](bool) { ++told; });
    panel.setControlsExpanded(false, false);
    // Collapsing slides the container up by its full height, so it ends just above the top edge,
    // and only the header counts towards the required height.
    EXPECT_EQ(panel.tableContainerFrame().y(), -table);
    EXPECT_EQ(panel.requiredHeight(), VXLayersViewController::kHeaderHeight);
    EXPECT_FALSE(panel.addLayerButton()->buttonEnabled());
    EXPECT_GE(told, 1);
}

// Takes one panel from a single layer to eight, then switches the crop and gradient modes through
// hooks to see which mask commands each one blocks.
TEST_F(LayersPanel, ButtonsAndMenusFollowTheStackAndTheEditingModes) {
    auto one = makeStack(1);
    VXLayersViewController panel;
    panel.setLayerController(one);
    panel.view();
    EXPECT_EQ(panel.selectedRow(), -1) << "one layer: no row is selected";
    EXPECT_FALSE(panel.shouldSelectRow(0));
    EXPECT_FALSE(panel.removeLayerButton()->buttonEnabled());
    EXPECT_FALSE(panel.blendModeButton()->buttonEnabled());
    QMenu* menu = panel.menuForRow(0);
    EXPECT_FALSE(item(menu, "Blend")->isEnabled());
    EXPECT_FALSE(item(menu, "Use Original Image")->isEnabled());
    EXPECT_FALSE(panel.cellAtRow(0)->checkBox()->buttonEnabled()) << "the bottom layer's check box";

    auto eight = makeStack(8);
    panel.setLayerController(eight);
    EXPECT_FALSE(panel.addLayerButton()->buttonEnabled());
    // The menu is fetched again after the stack changes. With eight layers, duplicating is refused
    // just as adding is.
    menu = panel.menuForRow(0);
    EXPECT_FALSE(panel.validateMenuItem(item(menu, "Duplicate Layer")));

    bool crop = false, gradient = false;
    // The hooks capture the two flags by reference, so setting a flag in the loop changes the
    // panel's next answer without installing the hooks again.
    VXPanelContext::setHooks({nullptr, nullptr, [&] { return crop; }, [&] { return gradient; }});
    // Cropping blocks copying and changing the mask, while the gradient mode blocks only copying.
    // Pasting settings depends in all three cases on canPasteParameters() alone, not on the mode.
    struct Case {
        bool crop, gradient;
        bool copyMask, pasteSettings, invertMask;
    } cases[] = {{false, false, true, VXLayerCoordinator::canPasteParameters(), true},
                 {true, false, false, VXLayerCoordinator::canPasteParameters(), false},
                 {false, true, false, VXLayerCoordinator::canPasteParameters(), true}};
    for (const auto& c : cases) {
        crop = c.crop;
        gradient = c.gradient;
        EXPECT_EQ(panel.validateMenuItem(item(menu, "Copy Mask")), c.copyMask);
        EXPECT_EQ(panel.validateMenuItem(item(menu, "Paste Settings")), c.pasteSettings);
        for (const char* t : {"Invert Mask", "Clear Mask", "Fill Mask"})
            EXPECT_EQ(panel.validateMenuItem(item(menu, t)), c.invertMask) << t;
    }
}

TEST_F(LayersPanel, ChoosingOverlayChecksExactlyThatItem) {
    auto stack = makeStack(2);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    panel.view();
    // The panel has just activated the bottom layer, so the upper one is made active and the
    // controls are refreshed before the blend menu is used.
    VXLayerCoordinator::activateLayer(stack->layers()[1]);
    panel.validateControls();
    QMenu* menu = panel.blendModeButton()->popUpMenu();
    ASSERT_TRUE(menu);
    QAction* overlay = item(menu, "Overlay");
    ASSERT_TRUE(overlay);
    overlay->trigger();
    // Each blend action carries its mode as a number in data(), and that number is what reaches
    // the layer.
    EXPECT_EQ(stack->layers()[1]->blendMode(), overlay->data().toLongLong());
    // Checks the other items too, so a check mark left on the earlier mode would fail here.
    for (QAction* a : menu->actions()) EXPECT_EQ(a->isChecked(), a == overlay) << a->text().toStdString();
    EXPECT_EQ(panel.blendModeButton()->title(), "Overlay");
}

// Renames through the cell's editor and then drags the opacity slider, clearing the undo history
// in between so that each gesture is counted on its own.
TEST_F(LayersPanel, RenameAndOpacityGesturesAreSingleUndoSteps) {
    auto stack = makeStack(2);
    nameLayers(stack);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    QWidget* view = panel.view();
    view->show();
    auto* cell = panel.cellAtRow(0);
    ASSERT_EQ(cell->cellLayer(), stack->layers()[1]);
    // A row above the active layer ignores its controls, so this layer must be active before its
    // slider can be dragged.
    VXLayerCoordinator::activateLayer(stack->layers()[1]);
    panel.validateControls();

    // A single click on the name does not edit; a double click does, with the whole name selected.
    const QPoint name = cell->textField()->geometry().center();
    QTest::mouseClick(cell, Qt::LeftButton, {}, name);
    EXPECT_FALSE(cell->isEditing());
    QTest::mouseDClick(cell, Qt::LeftButton, {}, name);
    ASSERT_TRUE(cell->isEditing());
    EXPECT_EQ(cell->editTextField()->selectedText(), "L1");
    cell->editTextField()->setText("");
    EXPECT_FALSE(cell->textShouldEndEditing()) << "an empty name keeps editing";
    cell->editTextField()->setText("Sky");
    // A successful end of editing is what commits the text: the layer takes the new name and the
    // change becomes undoable.
    EXPECT_TRUE(cell->textShouldEndEditing());
    EXPECT_EQ(stack->layers()[1]->name(), "Sky");
    settle();
    undo.undo();
    EXPECT_EQ(stack->layers()[1]->name(), "L1");
    EXPECT_EQ(cell->textField()->text(), "L1") << "the label follows the undo";
    undo.redo();
    EXPECT_EQ(stack->layers()[1]->name(), "Sky");
    EXPECT_EQ(cell->textField()->text(), "Sky");
    // Drops the rename steps; otherwise the last canUndo() check would find them behind the
    // opacity step.
    undo.removeAllActions();

    // Opacity: a drag from 100 down is one undo step back to 100.
    VXSlider& slider = *cell->slider();
    const QPointF at = slider.sliderView()->model().thumbFrame().center();
    WidgetEvents::press(slider.sliderView(), at);
    // The thumb moves left 10 pixels at a time, up to 50. Settling after each move spreads the
    // drag over several rounds of queued work, and it must still end as one undo step.
    for (int i = 1; i <= 5; ++i) {
        WidgetEvents::move(slider.sliderView(), at - QPointF(10 * i, 0), Qt::LeftButton);
        settle();
    }
    WidgetEvents::release(slider.sliderView(), at - QPointF(50, 0));
    settle();
    // Only a drop below 100 is checked, because the value reached by 50 pixels depends on the
    // slider's width.
    EXPECT_LT(stack->layers()[1]->opacity(), 100);
    undo.undo();
    settle();  // the layer reports its opacity on the main queue
    EXPECT_EQ(stack->layers()[1]->opacity(), 100);
    EXPECT_EQ(slider.value(), 100) << "an idle slider follows the layer";
    EXPECT_FALSE(undo.canUndo());
}

// Removes the layer behind the edited cell directly on the stack, without going through the
// panel's own button. The edit must end and the typed text be dropped, not written to the detached
// layer.
TEST_F(LayersPanel, ALayerRemovedWhileItsNameIsEditedEndsTheEditWithoutTouchingIt) {
    auto stack = makeStack(3);
    nameLayers(stack);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    panel.view()->show();
    // Holding the layer here lets its name be checked after the stack has let go of it.
    auto removed = stack->layers()[2];
    auto* cell = panel.cellAtRow(0);
    ASSERT_EQ(cell->cellLayer(), removed);
    cell->setEditingEnabled(true);
    ASSERT_TRUE(cell->isEditing());
    cell->editTextField()->setText("Typed");
    stack->removeLayer(removed);  // e.g. undo of its insertion, or a revert
    settle();
    EXPECT_EQ(removed->name(), "L2") << "the removed layer keeps its name";
    EXPECT_EQ(names(stack), (std::vector<std::string>{"L0", "L1"}));
    for (int r = 0; r < panel.numberOfRows(); ++r) EXPECT_FALSE(panel.cellAtRow(r)->isEditing());
    // Only the removal itself can be undone: no rename was registered.
    undo.undo();
    settle();
    EXPECT_EQ(names(stack), (std::vector<std::string>{"L0", "L1", "L2"}));
    EXPECT_FALSE(undo.canUndo());
}

// Counts notifications of a changed active layer to tell the panel's own reselection apart from a
// user's click.
TEST_F(LayersPanel, OnlyTheUsersClickChoosesALayerAndRowsAboveTheActiveOneIgnoreTheirControls) {
    auto stack = makeStack(3);
    VXLayersViewController panel;
    panel.setLayerController(stack);
    panel.view()->show();
    int changes = 0;
    // Observing starts after the panel has activated the bottom layer, so that first change isn't
    // counted.
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXActiveLayerDidChangeNotification, nullptr, [&](const vx::Notification&) { ++changes; }));
    panel.reloadTableData();
    EXPECT_EQ(changes, 0) << "showing the selection again activates nothing new";
    // Row 2 of three is the bottom layer, index 0, which became active when the panel got the
    // stack.
    EXPECT_EQ(panel.selectedRow(), 2);
    auto* top = panel.cellAtRow(0);
    EXPECT_FALSE(top->active());
    EXPECT_FALSE(top->checkBox()->pushed()) << "above the active layer: shown released";
    // With this attribute Qt passes mouse events over the slider to what lies beneath, so the row
    // can still be clicked there.
    EXPECT_TRUE(top->slider()->testAttribute(Qt::WA_TransparentForMouseEvents));
    WidgetEvents::click(panel.rowViewAtRow(0), QPointF(100, 10));
    EXPECT_EQ(VXLayerCoordinator::activeLayer(), stack->layers()[2]);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(panel.cellAtRow(0)->active());
}

// Checks by pointer that row and cell views are reused when the stack is replaced, and that
// nothing of the old stack stays in them: layer, name, open edit, selection or menu target.
TEST_F(LayersPanel, ANewStackTakesTheRowsThereAreAndShowsItsOwnLayers) {
    auto first = makeStack(2);
    nameLayers(first);
    VXLayersViewController panel;
    panel.setLayerController(first);
    panel.view()->show();
    const std::vector<VXLayerTableRowView*> rows = {panel.rowViewAtRow(0), panel.rowViewAtRow(1)};
    const std::vector<VXLayerTableCellView*> cells = {panel.cellAtRow(0), panel.cellAtRow(1)};
    // Leaves an edit open on the first stack, so the first replacement has to end it in a cell
    // that is kept.
    cells[0]->setEditingEnabled(true);
    cells[0]->editTextField()->setText("Typed");

    // The next photograph's stack, with as many, more and fewer layers.
    const struct {
        int layers;
        std::size_t keptRows;
    } cases[] = {{2, 2}, {3, 2}, {1, 1}};
    // The order matters, as each stack replaces the one before: going from two layers to three
    // keeps both original rows, and going from three to one keeps only the top row.
    for (const auto& c : cases) {
        auto next = makeStack(c.layers);
        for (int i = 0; i < c.layers; ++i) next->layers()[std::size_t(i)]->setName("N" + std::to_string(i));
        panel.setLayerController(next);
        settle();
        ASSERT_EQ(panel.numberOfRows(), c.layers);
        for (std::size_t r = 0; r < c.keptRows; ++r) {
            EXPECT_EQ(panel.rowViewAtRow(int(r)), rows[r]) << c.layers;
            EXPECT_EQ(panel.cellAtRow(int(r)), cells[r]) << c.layers;
        }
        for (int r = 0; r < c.layers; ++r) {
            auto* cell = panel.cellAtRow(r);
            // With three layers, row 0 must show index 2, named N2, and row 2 must show index 0,
            // named N0.
            EXPECT_EQ(cell->cellLayer(), next->layers()[std::size_t(c.layers - 1 - r)]) << c.layers << " " << r;
            EXPECT_EQ(cell->textField()->text().toStdString(), "N" + std::to_string(c.layers - 1 - r));
            EXPECT_FALSE(cell->isEditing());
            EXPECT_EQ(cell->canDisableLayer(), r != c.layers - 1);
            // The new stack's bottom layer becomes active, so the last row is selected; a single
            // layer leaves no row selected.
            EXPECT_EQ(panel.rowViewAtRow(r)->isSelected(), c.layers > 1 && r == c.layers - 1) << "the bottom layer";
        }
        // The row's menu acts on the new stack's layer.
        QMenu* menu = panel.rowViewAtRow(c.layers - 1)->rowMenu();
        ASSERT_NE(menu, nullptr);
        panel.performMenuCommand(item(menu, "Duplicate Layer"));
        settle();
        EXPECT_EQ(int(next->layers().size()), c.layers + 1);
        // Takes the duplicate back, so the next round starts from the number of rows given in the
        // table.
        undo.undo();
        settle();
    }
    // The edit of the first photograph's layer ended without renaming it.
    EXPECT_EQ(names(first), (std::vector<std::string>{"L0", "L1"}));
}
