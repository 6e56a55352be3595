// Progress sheets over windows: one per window, shown with the title, lists
// made on first use and dropped with the last sheet.

#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/ViewZOrder.h"
#include "ui/toolkit/progress/VXAnimatedIndicator.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <gtest/gtest.h>

#include <QLabel>

using vx::ui::VXProgressSheets;

namespace {
QLabel* titleOf(QWidget* sheet) { return sheet->findChild<QLabel*>(); }
vx::ui::VXAnimatedIndicator* indicatorOf(QWidget* sheet) {
    for (QWidget* w : sheet->findChildren<QWidget*>())
        if (auto* i = dynamic_cast<vx::ui::VXAnimatedIndicator*>(w)) return i;
    return nullptr;
}
}  // namespace

TEST(VXProgressSheets, BeginTwiceShowsOneSheetAndEndTwiceEndsIt) {
    QWidget window, other;
    window.resize(500, 300);
    other.resize(400, 300);
    window.show();
    other.show();
    EXPECT_FALSE(VXProgressSheets::hasLists());

    VXProgressSheets::beginProgressForWindow(&window, QString("Exporting"));
    VXProgressSheets::beginProgressForWindow(&window, QString("Again"));
    ASSERT_TRUE(VXProgressSheets::isProgressActive(&window));
    ASSERT_EQ(VXProgressSheets::windows().size(), 1);
    ASSERT_EQ(VXProgressSheets::sheets().size(), 1);
    QWidget* sheet = VXProgressSheets::sheets()[0];
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(titleOf(sheet)->text(), "Exporting");
    ASSERT_NE(indicatorOf(sheet), nullptr);
    EXPECT_TRUE(indicatorOf(sheet)->isAnimating());

    VXProgressSheets::beginProgressForWindow(&other);  // without a title the file's text stays
    EXPECT_EQ(VXProgressSheets::windows().size(), 2);
    EXPECT_EQ(titleOf(VXProgressSheets::sheets()[1])->text(), "Processing...");

    VXProgressSheets::endProgressForWindow(&window);
    EXPECT_FALSE(VXProgressSheets::isProgressActive(&window));
    EXPECT_EQ(VXProgressSheets::windows().size(), 1);
    VXProgressSheets::endProgressForWindow(&window);  // again: nothing
    EXPECT_EQ(VXProgressSheets::windows().size(), 1);
    VXProgressSheets::endProgressForWindow(&other);
    EXPECT_FALSE(VXProgressSheets::hasLists());  // dropped with the last sheet
    VXProgressSheets::endProgressForWindow(&other);
    EXPECT_FALSE(VXProgressSheets::hasLists());
}

TEST(VXProgressSheets, WithoutItsInterfaceFileNoSheetIsShown) {
    auto& registry = vx::ui::InterfaceRegistry::shared();
    auto saved = registry.load(VXProgressSheets::kInterfaceName);
    ASSERT_TRUE(saved);
    registry.unregisterInterface(VXProgressSheets::kInterfaceName);
    QWidget window;
    VXProgressSheets::beginProgressForWindow(&window, QString("x"));
    EXPECT_FALSE(VXProgressSheets::isProgressActive(&window));
    EXPECT_FALSE(VXProgressSheets::hasLists());
    registry.registerInterface(VXProgressSheets::kInterfaceName, [saved](QObject* owner) { return saved->instantiate(owner); });
}
