// The outline hosting cells, its switches and key monitor; the turning
// disclosure arrow; the scroller's geometry.

#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/VXCellView.h"
#include "ui/toolkit/VXScroller.h"
#include "ui/toolkit/outline/VXOutlineDataSource.h"
#include "ui/toolkit/outline/VXOutlineDisclosureView.h"
#include "ui/toolkit/outline/VXOutlineModel.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QVariantAnimation>

#include <map>
#include <memory>
#include <vector>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetTestEnvironment;

namespace {

// Builds a tree of 100 rows, shows it in the outline view and checks hosting, selection, key
// blocking and hover; the disclosure arrow and the scroller are checked on their own. Tree answers
// the outline's questions about children, heights, cells and selection, and records the selections
// reported back. Cells come from the three makeCell factories, which raise this shared counter, so
// the cost of a reload can be counted. The counter runs on through the whole process, so only
// differences between two readings mean anything.
int gCellsMade = 0;

class HeaderCell : public VXCellView {
public:
    // Names the class for the cell machinery; the three cell types here carry distinct names,
    // since heights are remembered per class.
    static constexpr const char* kClassName = "TestOutlineHeaderCell";
    static std::unique_ptr<HeaderCell> makeCell() {
        ++gCellsMade;
        auto c = std::make_unique<HeaderCell>();
        // The height set here is the row height: cellHeight reads 24 for headers, and 44 and 60
        // for the other two kinds.
        c->resize(200, 24);
        return c;
    }
};
class SliderRowCell : public VXCellView {
public:
    static constexpr const char* kClassName = "TestOutlineSliderCell";
    static std::unique_ptr<SliderRowCell> makeCell() {
        ++gCellsMade;
        auto c = std::make_unique<SliderRowCell>();
        c->resize(200, 44);
        return c;
    }
};
class PresetRowCell : public VXCellView {
public:
    static constexpr const char* kClassName = "TestOutlinePresetCell";
    static std::unique_ptr<PresetRowCell> makeCell() {
        ++gCellsMade;
        auto c = std::make_unique<PresetRowCell>();
        c->resize(200, 60);
        return c;
    }
};

// Ten groups (headers) of nine rows each, sliders and presets alternating: 100 cells.
struct Tree final : VXOutlineDataSource {
    struct Node {
        int kind = 0;  // 0 header, 1 slider, 2 preset
        std::vector<Node*> children;
    };
    // Owns the nodes. Each sits in its own allocation, so the raw pointers in roots and children
    // stay valid while this vector grows.
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<Node*> roots;
    // Items the user may not select; a test fills this before clicking.
    std::vector<const void*> refused;
    // The reported selections in order, each with its byUser flag.
    std::vector<std::pair<const void*, bool>> selections;

    Tree() {
        for (int g = 0; g < 10; ++g) {
            roots.push_back(nodes.emplace_back(std::make_unique<Node>()).get());
            for (int r = 0; r < 9; ++r) {
                auto* n = nodes.emplace_back(std::make_unique<Node>()).get();
                // Rows alternate from slider, so a group has five sliders (r = 0, 2, 4, 6, 8) and
                // four presets.
                n->kind = 1 + r % 2;
                roots.back()->children.push_back(n);
            }
        }
    }
    static const Node* N(const void* item) { return static_cast<const Node*>(item); }
    int numberOfChildrenOfItem(const void* item) override {
        // A null item stands for the invisible root, whose children are the group headers.
        return item ? int(N(item)->children.size()) : int(roots.size());
    }
    const void* childOfItem(int i, const void* item) override {
        // The index must lie below numberOfChildrenOfItem for the same item; no range check is
        // made here.
        return item ? N(item)->children[size_t(i)] : roots[size_t(i)];
    }
    bool isItemExpandable(const void* item) override { return N(item)->kind == 0; }
    double heightOfRowByItem(const void* item) override {
        switch (N(item)->kind) {
        case 0: return VXCellView::cellHeight<HeaderCell>();
        case 1: return VXCellView::cellHeight<SliderRowCell>();
        default: return VXCellView::cellHeight<PresetRowCell>();
        }
    }
    QWidget* viewForItem(const void* item) override {
        switch (N(item)->kind) {
        // release() gives the cell up as a raw pointer, so the outline that asked for it has to
        // take ownership.
        case 0: return VXCellView::cell<HeaderCell>().release();
        case 1: return VXCellView::cell<SliderRowCell>().release();
        default: return VXCellView::cell<PresetRowCell>().release();
        }
    }
    bool shouldSelectItem(const void* item) override {
        return std::find(refused.begin(), refused.end(), item) == refused.end();
    }
    void selectionDidChange(const void* item, bool byUser) override { selections.push_back({item, byUser}); }
};

// An unrelated widget that counts the key presses reaching it, which shows whether a monitor
// swallowed them first.
class KeyCounter final : public QWidget {
public:
    std::map<int, int> presses;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        ++presses[e->key()];
        e->accept();
    }
};

struct OutlineFixture : ::testing::Test {
    Tree tree;
    // Held by pointer so that a test can destroy the view midway. Declared after the tree, it is
    // also destroyed before it, so the data source outlives the view.
    std::unique_ptr<VXOutlineView> outline = std::make_unique<VXOutlineView>();
    void SetUp() override {
        outline->resize(240, 400);
        outline->setDataSource(&tree);
        outline->reloadData();
        outline->show();
        // Expanding comes after reloadData because the model must know the items first.
        for (auto* g : tree.roots) outline->expandItem(g);
        // Lets pending layout and show events run before tests ask for row rectangles.
        QApplication::processEvents();
    }
};

TEST_F(OutlineFixture, HostsOneCellPerRowWithTheHeightOfItsClass) {
    const std::map<int, int> expected{{0, 24}, {1, 44}, {2, 60}};
    int cells = 0;
    // The rows add up to 10 * (24 + 5 * 44 + 4 * 60) = 4840 points in a view 400 high, so this
    // also covers rows far out of sight.
    for (auto& n : tree.nodes) {
        QWidget* cell = outline->viewForItem(n.get());
        ASSERT_NE(cell, nullptr);
        ++cells;
        EXPECT_EQ(outline->heightOfItem(n.get()), expected.at(n->kind));
        const QModelIndex i = outline->outlineModel()->indexOfItem(n.get());
        EXPECT_EQ(outline->visualRect(i).height(), expected.at(n->kind));
    }
    EXPECT_EQ(cells, 100);
    // Rows follow each other with no indentation and no branch area.
    EXPECT_EQ(outline->visualRect(outline->outlineModel()->indexOfItem(tree.roots[0]->children[0])).left(), 0);
    // An empty frame leaves no room for the built-in disclosure control.
    EXPECT_EQ(outline->frameOfOutlineCellAtRow(3), QRectF());

    // A reload makes fresh cells but measures no class again, and keeps groups open.
    const int before = gCellsMade;
    outline->reloadData();
    // The heights were measured when the fixture loaded. A cell made just for measuring would push
    // the difference above 100.
    EXPECT_EQ(gCellsMade - before, 100);
    // The items keep their addresses across the reload, so the open state can be matched to them
    // again.
    EXPECT_TRUE(outline->isItemExpanded(tree.roots[4]));
}

TEST_F(OutlineFixture, UserSelectionAsksTheDataSourceButTheProgramsDoesNot) {
    auto* refusedRow = tree.roots[0]->children[0];
    auto* allowedRow = tree.roots[0]->children[1];
    tree.refused = {refusedRow};
    auto centreOf = [&](const void* item) {
        const QRect r = outline->visualRect(outline->outlineModel()->indexOfItem(item));
        // Qt counts y down from the top while the event helper takes it up from the bottom, hence
        // the flip.
        return QPointF(r.center().x(), outline->viewport()->height() - r.center().y());
    };
    auto clickOn = [&](const void* item) {
        // The cell covers its row; clicks reach the view where the cell lets them through.
        outline->viewForItem(item)->setAttribute(Qt::WA_TransparentForMouseEvents);
        WidgetEvents::click(outline->viewport(), centreOf(item));
    };
    clickOn(refusedRow);
    EXPECT_EQ(outline->selectedItem(), nullptr);
    clickOn(allowedRow);
    EXPECT_EQ(outline->selectedItem(), allowedRow);
    ASSERT_FALSE(tree.selections.empty());
    EXPECT_TRUE(tree.selections.back().second);

    // A selection made by the program skips shouldSelectItem, so the refused row is taken, yet it
    // is still reported, with byUser false.
    outline->selectItem(refusedRow);
    EXPECT_EQ(outline->selectedItem(), refusedRow);
    EXPECT_EQ(tree.selections.back(), (std::pair<const void*, bool>{refusedRow, false}));

    // Interaction off: clicks do nothing at all.
    outline->setUserInterractionEnabled(false);
    clickOn(allowedRow);
    EXPECT_EQ(outline->selectedItem(), refusedRow);
}

TEST_F(OutlineFixture, DisabledScrollingSwallowsPagingAndVerticalArrowsEverywhere) {
    // Other monitors may already be installed, so the checks compare with this count and not with
    // zero.
    const int monitors = LocalEventMonitor::activeCount();
    KeyCounter other;
    outline->setScrollingEnabled(false);
    // The repeated call must not install a second monitor, as one later enabling call has to bring
    // the count back.
    outline->setScrollingEnabled(false);
    EXPECT_EQ(LocalEventMonitor::activeCount(), monitors + 1);
    EXPECT_TRUE(outline->hasKeyMonitor());

    struct Case {
        int key;
        bool reaches;
    };
    for (Case c : {Case{Qt::Key_PageUp, false}, Case{Qt::Key_PageDown, false}, Case{Qt::Key_Up, false},
                   Case{Qt::Key_Down, false}, Case{Qt::Key_Left, true}, Case{Qt::Key_Right, true},
                   Case{Qt::Key_A, true}}) {
        // The key goes to a widget outside the outline, so a key that is missing was stopped
        // application-wide and not by the outline's own handler.
        WidgetEvents::key(&other, c.key);
        EXPECT_EQ(other.presses[c.key], c.reaches ? 1 : 0) << c.key;
    }
    // The wheel does not move the rows either.
    const int top = outline->verticalScrollBar()->value();
    // A negative delta scrolls down, where 4840 points of rows leave plenty of room, so a still
    // scroll bar proves the wheel was ignored.
    WidgetEvents::wheel(outline->viewport(), {100, 300}, QPoint(0, -480));
    EXPECT_EQ(outline->verticalScrollBar()->value(), top);

    outline->setScrollingEnabled(true);
    EXPECT_EQ(LocalEventMonitor::activeCount(), monitors);
    WidgetEvents::key(&other, Qt::Key_Up);
    // The count was 0 while the monitor stood, so 1 means this press alone arrived.
    EXPECT_EQ(other.presses[Qt::Key_Up], 1);
    WidgetEvents::wheel(outline->viewport(), {100, 300}, QPoint(0, -480));
    EXPECT_GT(outline->verticalScrollBar()->value(), top);

    // A view destroyed while still standing removes its monitor.
    outline->setScrollingEnabled(false);
    // The destructor has to take the monitor away, or it would go on swallowing keys for a view
    // that no longer exists.
    outline.reset();
    EXPECT_EQ(LocalEventMonitor::activeCount(), monitors);
}

TEST(VXOutlineView, HoverTakesFocusUnlessATextFieldHasItAndReportsThePointer) {
    Tree tree;
    QWidget window;
    window.resize(300, 500);
    auto* field = new QLineEdit(&window);
    auto* outline = new VXOutlineView(&window);
    outline->setGeometry(0, 40, 240, 400);
    outline->setDataSource(&tree);
    outline->reloadData();
    std::vector<QPointF> moved, exited;
    outline->setMouseMovedHandler([&](QPointF p) { moved.push_back(p); });
    outline->setMouseExitHandler([&](QPointF p) { exited.push_back(p); });
    outline->setBecomeFirstResponderOnMouseOver(true);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // depend on this wait.
    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] { return window.isActiveWindow(); }));

    field->setFocus();
    WidgetEvents::enter(outline, {10, 10});
    EXPECT_TRUE(field->hasFocus()) << "an active text field keeps the focus";
    field->clearFocus();
    // The same entry as before; only the text field's lost focus differs, so that is what decides.
    WidgetEvents::enter(outline, {10, 10});
    EXPECT_TRUE(outline->hasFocus());

    WidgetEvents::move(outline->viewport(), {30, 390});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(moved[0].x(), 30, 1);
    // The event is sent to the viewport but reported in the outline's coordinates; one point of
    // tolerance allows for rounding between the two.
    EXPECT_NEAR(moved[0].y(), 390, 1);  // y up from the outline's bottom
    WidgetEvents::leave(outline);
    EXPECT_EQ(exited.size(), 1u);
}

TEST(VXOutlineDisclosureView, TurnsAQuarterInATenthOfASecondStepsFromTheAngleOnScreen) {
    VXOutlineDisclosureView view;
    view.resize(12, 12);
    view.setExpanded(true, true);
    QVariantAnimation* turn = view.turnAnimation();
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->duration(), 200);
    struct Step {
        int ms;
        double angle;
    };
    for (Step s : {Step{0, 0}, Step{100, -45}, Step{200, -90}}) {
        // Sets the animation's clock directly, so no real time passes. The turn is linear: 100 of
        // 200 ms gives half of -90, which is -45.
        turn->setCurrentTime(s.ms);
        EXPECT_DOUBLE_EQ(view.currentAngle(), s.angle) << s.ms;
    }
    // A reversal in the middle turns back from where the arrow is.
    view.setExpanded(false, false);
    view.setExpanded(true, true);
    view.turnAnimation()->setCurrentTime(100);
    view.setExpanded(false, true);
    // Starting from -45, the angle on screen, avoids a jump to the full -90 before turning back.
    EXPECT_DOUBLE_EQ(view.turnAnimation()->startValue().toDouble(), -45);
    EXPECT_DOUBLE_EQ(view.turnAnimation()->endValue().toDouble(), 0);
    view.turnAnimation()->setCurrentTime(200);
    EXPECT_DOUBLE_EQ(view.currentAngle(), 0);

    // Setting the present state animated still runs a (still) turn of 0.2 s.
    view.setExpanded(false, true);
    // A turn from 0 to 0 moves nothing but still runs, so code that waits for the animation to
    // finish need not treat this case apart.
    EXPECT_EQ(view.turnAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(view.turnAnimation()->startValue().toDouble(), 0);
    EXPECT_DOUBLE_EQ(view.turnAnimation()->endValue().toDouble(), 0);
    EXPECT_FALSE(view.expanded());
}

TEST(VXOutlineDisclosureView, NotExpandableDrawsAtHalfOpacityAndAnImageNameLoadsTheSkin) {
    WidgetTestEnvironment::skins()->setImage("arrow_group", {12, 12}, Qt::red);
    VXOutlineDisclosureView view;
    EXPECT_TRUE(view.expandable());
    view.setExpandable(true);
    EXPECT_EQ(view.imageOpacity(), 1.0);
    view.setExpandable(false);
    EXPECT_EQ(view.imageOpacity(), 0.5);
    view.setImageName("arrow_group");
    EXPECT_EQ(view.image().size(), QSize(12, 12));
    // An unknown name clears the image instead of keeping the previous arrow.
    view.setImageName("no_such_arrow");
    EXPECT_TRUE(view.image().isNull());
    view.resize(12, 12);
    view.grab();  // a missing image draws nothing, and does not fail
}

TEST(VXScroller, KnobIsCentredAcrossTheSlotWhoseWidthIsTheScrollerWidth) {
    auto skins = WidgetTestEnvironment::skins();
    skins->setImage("scroller_back", {11, 32}, Qt::black);
    skins->setImage("scroller_center", {7, 8}, Qt::gray);
    // Widths are cached for the process, so a measurement made earlier would hide the images set
    // above.
    VXScroller::forgetMeasuredWidths();
    double back = 0, thumb = 0;
    VXScroller::getBackWidth(&back, &thumb);
    EXPECT_EQ(back, 11);
    EXPECT_EQ(thumb, 7);
    EXPECT_EQ(VXScroller::scrollerWidthForControlSize(), 11);
    // Measured once for the process.
    skins->setImage("scroller_back", {15, 32}, Qt::black);
    // Still 11 although the skin is now 15 wide: a skin change is seen only after
    // forgetMeasuredWidths.
    EXPECT_EQ(VXScroller::scrollerWidthForControlSize(), 11);
    VXScroller::forgetMeasuredWidths();
    EXPECT_EQ(VXScroller::scrollerWidthForControlSize(), 15);
    VXScroller::forgetMeasuredWidths();

    // Centred in the slot's 11, not in the 15 given: (11 - 7) / 2 = 2. The position and length
    // along the bar, 30 and 50, pass through.
    EXPECT_EQ(VXScroller::knobRect({0, 30, 15, 50}, true, 11, 7), QRectF(2, 30, 7, 50));
    EXPECT_EQ(VXScroller::knobRect({30, 0, 50, 15}, false, 11, 7), QRectF(30, 2, 50, 7));
    // An odd difference keeps its half point: (12 - 7) / 2 = 2.5.
    EXPECT_EQ(VXScroller::knobRect({0, 0, 9, 9}, true, 12, 7), QRectF(2.5, 0, 7, 9));
    // The slot takes its width from the back image and its length from the bounds.
    EXPECT_EQ(VXScroller::slotRect({0, 0, 15, 100}, true, {11, 32}), QRectF(0, 0, 11, 100));
    EXPECT_EQ(VXScroller::slotRect({0, 0, 100, 15}, false, {32, 11}), QRectF(0, 0, 100, 11));

    VXScroller bar(Qt::Vertical);
    // The shape decides, not the orientation given to the constructor; a square counts as
    // horizontal.
    for (auto [size, vertical] : {std::pair{QSize(11, 100), true}, std::pair{QSize(100, 11), false},
                                  std::pair{QSize(20, 20), false}}) {
        bar.resize(size);
        EXPECT_EQ(bar.isVertical(), vertical) << size.width() << "x" << size.height();
    }
    bar.resize(11, 100);
    bar.setRange(0, 100);
    bar.grab();
}

}  // namespace
