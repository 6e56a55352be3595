// The cell base: made from interface files by class name, heights cached per
// class, weak targets, bindings, and renaming in place.

#include "platform/Observable.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/VXCellView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

using vx::test::WidgetEvents;
using vx::test::WidgetTestEnvironment;
using vx::ui::InterfaceRegistry;
using vx::ui::VXBinding;
using vx::ui::VXCellView;
using vx::ui::VXSelector;

namespace {

class RowCell : public VXCellView {
public:
    static constexpr const char* kClassName = "TestRowCell";
};
class SpecialRowCell : public RowCell {
public:
    static constexpr const char* kClassName = "TestSpecialRowCell";
};
class MissingCell : public VXCellView {
public:
    static constexpr const char* kClassName = "TestMissingCell";
};
class LateCell : public VXCellView {
public:
    static constexpr const char* kClassName = "TestLateCell";
};
class CodeCell : public VXCellView {
public:
    static constexpr const char* kClassName = "TestCodeCell";
    static std::unique_ptr<CodeCell> makeCell() {
        auto c = std::make_unique<CodeCell>();
        c->resize(100, 28);
        return c;
    }
};

std::vector<QObject*> buildRow(QObject*) {
    auto* cell = new RowCell;
    cell->resize(200, 44);
    return {new QObject, cell};  // a helper object first, as interface files often have
}

struct Registered {
    Registered() {
        auto& r = InterfaceRegistry::shared();
        r.registerInterface("TestRowCell", buildRow);
        // A subclass's file that holds only a base-class cell.
        r.registerInterface("TestSpecialRowCell", buildRow);
    }
};

// The enabled-state holder the side panels bind "enabled2" to.
class Switch final : public vx::Observable {
public:
    bool content() const { return on_; }
    void setContent(bool on) {
        on_ = on;
        didChangeValueForKey("content");
    }

private:
    bool on_ = true;
};

class Panel final : public QObject {
public:
    std::vector<VXCellView*> left, right;
    void leftClicked(VXCellView* c) { left.push_back(c); }
    void rightClicked(VXCellView* c) { right.push_back(c); }
};

}  // namespace

TEST(VXCellView, CellsComeFromTheInterfaceFileOfTheirOwnClass) {
    static Registered registered;
    auto& registry = InterfaceRegistry::shared();
    const int loadsBefore = registry.loadCount("TestRowCell");
    auto a = VXCellView::cell<RowCell>();
    auto b = VXCellView::cell<RowCell>();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_LE(registry.loadCount("TestRowCell") - loadsBefore, 1);  // one load, then the cache
    EXPECT_EQ(VXCellView::cellHeight<RowCell>(), 44);

    // A subclass whose file holds only the base class gets nothing.
    EXPECT_EQ(VXCellView::cell<SpecialRowCell>(), nullptr);
    // A subclass that makes itself in code does not need a file.
    EXPECT_EQ(VXCellView::cellHeight<CodeCell>(), 28);
}

TEST(VXCellView, AMissingFileGivesNoCellAndACachedHeightOfZero) {
    auto& registry = InterfaceRegistry::shared();
    const int before = registry.loadCount("TestMissingCell");
    EXPECT_EQ(VXCellView::cell<MissingCell>(), nullptr);
    EXPECT_EQ(VXCellView::nib<MissingCell>(), nullptr);
    EXPECT_EQ(VXCellView::nib<MissingCell>(), nullptr);
    // A failed load leaves nothing cached: every call looks again.
    EXPECT_EQ(registry.loadCount("TestMissingCell") - before, 3);
    EXPECT_EQ(VXCellView::cellHeight<MissingCell>(), 0);
    // The 0 height is cached: a file that appears later does not change it.
    EXPECT_EQ(VXCellView::cellHeight<LateCell>(), 0);
    registry.registerInterface("TestLateCell", [](QObject*) {
        auto* c = new LateCell;
        c->resize(10, 30);
        return std::vector<QObject*>{c};
    });
    EXPECT_EQ(VXCellView::cellHeight<LateCell>(), 0);
    EXPECT_NE(VXCellView::cell<LateCell>(), nullptr);
}

TEST(VXCellView, ActionsReachOnlyALiveTargetOfTheirClass) {
    VXCellView cell;
    cell.sendLeftAction();  // nothing set: nothing happens
    auto panel = std::make_unique<Panel>();
    cell.setTarget(panel.get());
    cell.sendRightAction();  // no right action yet
    cell.setLeftItemAction(VXSelector<VXCellView>::of(&Panel::leftClicked));
    cell.setRightItemAction(VXSelector<VXCellView>::of(&Panel::rightClicked));
    cell.sendLeftAction();
    cell.sendRightAction();
    EXPECT_EQ(panel->left, std::vector<VXCellView*>{&cell});
    EXPECT_EQ(panel->right, std::vector<VXCellView*>{&cell});

    // A target of another class, and a target that has gone away, receive nothing.
    QObject other;
    cell.setTarget(&other);
    cell.sendLeftAction();
    cell.setTarget(panel.get());
    panel.reset();
    EXPECT_EQ(cell.target(), nullptr);
    cell.sendLeftAction();
}

TEST(VXCellView, TheSecondEnabledFlagCountsOnlyWhileBound) {
    VXCellView cell;
    auto holder = std::make_shared<Switch>();
    int enabledChanges = 0;
    auto observation = cell.observe("enabled", [&](std::string_view) { ++enabledChanges; });

    cell.setEnabled2(false);  // not bound: no effect on enabled
    EXPECT_TRUE(cell.enabled());

    // Bound: the first value is pushed at once, later ones follow.
    holder->setContent(false);
    cell.bind("enabled2", VXBinding::bind<Switch>(holder, "content", [&cell](Switch& s) { cell.setEnabled2(s.content()); }));
    cell.setEnabled(true);
    EXPECT_FALSE(cell.enabled());
    holder->setContent(true);
    EXPECT_TRUE(cell.enabled());
    holder->setContent(false);
    EXPECT_FALSE(cell.enabled());
    EXPECT_EQ(cell.exposedBindings(), std::vector<std::string>{"enabled2"});
    EXPECT_GE(enabledChanges, 4);

    // Removed: no more changes reach the cell, and the flag no longer counts.
    cell.unbindAllExposedBindings();
    holder->setContent(true);
    holder->setContent(false);
    EXPECT_TRUE(cell.enabled());
    EXPECT_TRUE(cell.exposedBindings().empty());
}

TEST(VXBinding, PushesTheFirstValueFollowsChangesAndStopsWhenRemovedOrTheSourceGoes) {
    auto source = std::make_shared<Switch>();
    std::vector<bool> seen;
    VXBinding binding = VXBinding::bind<Switch>(source, "content", [&](Switch& s) { seen.push_back(s.content()); });
    EXPECT_EQ(seen, std::vector<bool>{true});
    source->setContent(false);
    source->setContent(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(binding.isActive());
    binding.reset();
    source->setContent(false);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(binding.isActive());

    VXBinding second = VXBinding::bind<Switch>(source, "content", [&](Switch& s) { seen.push_back(s.content()); });
    source.reset();
    EXPECT_FALSE(second.isActive());
}

namespace {
// A cell with a title field in a shown, active window, as a panel row.
struct RenameFixture {
    QWidget window;
    VXCellView* cell = new VXCellView(&window);
    QLineEdit* field = new QLineEdit(cell);
    QWidget* elsewhere = new QWidget(&window);
    std::vector<QString> asked;

    explicit RenameFixture(const QString& title) {
        window.resize(300, 100);
        cell->setGeometry(0, 0, 300, 40);
        field->setGeometry(10, 10, 200, 20);
        field->setText(title);
        cell->setTextField(field);
        elsewhere->setGeometry(0, 50, 300, 50);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, vx::test::kWaitLimitMs));
    }
    void refuseEmptyNames() {
        cell->setRenameCallback([this](QString& name, bool& accept) {
            asked.push_back(name);
            accept = !name.isEmpty();
        });
    }
};
}  // namespace

TEST(VXCellViewRename, EscapeBringsTheOldTitleBack) {
    RenameFixture f("Portrait");
    f.cell->rename();
    EXPECT_TRUE(f.cell->isEditing());
    EXPECT_EQ(f.cell->textColor(), QColor(Qt::black));
    EXPECT_FALSE(f.field->isReadOnly());
    f.field->setText("Landscape");
    WidgetEvents::key(f.field, Qt::Key_Escape);
    EXPECT_FALSE(f.cell->isEditing());
    EXPECT_EQ(f.field->text(), "Portrait");
    EXPECT_EQ(f.cell->textColor(), QColor(Qt::white));
    EXPECT_TRUE(f.field->isReadOnly());
}

TEST(VXCellViewRename, ReturnWithARefusedNameKeepsEditing) {
    RenameFixture f("Portrait");
    f.refuseEmptyNames();
    f.cell->rename();
    f.field->setText("");
    WidgetEvents::key(f.field, Qt::Key_Return);
    EXPECT_TRUE(f.cell->isEditing());
    f.field->setText("Studio");
    WidgetEvents::key(f.field, Qt::Key_Return);
    EXPECT_FALSE(f.cell->isEditing());
    EXPECT_EQ(f.field->text(), "Studio");
    EXPECT_EQ(f.asked, (std::vector<QString>{"", "Studio"}));
}

TEST(VXCellViewRename, APressOutsideWithAnEmptyTitleShowsTheOldOneAndAsksOnce) {
    RenameFixture f("Portrait");
    f.refuseEmptyNames();
    // Renaming twice still installs one monitor, so one press asks once.
    f.cell->rename();
    f.cell->rename();
    f.field->setText("");
    WidgetEvents::press(f.field, QPointF(5, 5));  // inside the field: nothing
    EXPECT_TRUE(f.cell->isEditing());
    f.asked.clear();
    WidgetEvents::press(f.elsewhere, QPointF(5, 5));
    EXPECT_EQ(f.asked, std::vector<QString>{""});
    EXPECT_FALSE(f.cell->isEditing());
    EXPECT_EQ(f.field->text(), "Portrait");
    // The monitor goes with the press that ended renaming.
    EXPECT_FALSE(f.cell->isMonitoringPresses());
    WidgetEvents::press(f.elsewhere, QPointF(5, 5));
    EXPECT_EQ(f.asked.size(), 1u);
}

TEST(VXCellViewRename, AnAcceptedNameFromTheCallbackIsShown) {
    RenameFixture f("Portrait");
    f.cell->setRenameCallback([](QString& name, bool& accept) {
        name = name.trimmed();
        accept = true;
    });
    f.cell->rename();
    f.field->setText("  Night  ");
    WidgetEvents::press(f.elsewhere, QPointF(5, 5));
    EXPECT_EQ(f.field->text(), "Night");
}

TEST(VXCellViewRename, ACellThatGoesAwayTakesItsMonitorWithIt) {
    const int before = vx::ui::LocalEventMonitor::activeCount();
    {
        RenameFixture f("Portrait");
        f.cell->rename();
        EXPECT_EQ(vx::ui::LocalEventMonitor::activeCount(), before + 1);
    }
    EXPECT_EQ(vx::ui::LocalEventMonitor::activeCount(), before);
}
