// Sheets on the main window hang from the top bar's lower edge, centred, and
// stay there when the window moves or resizes after they opened (as it does
// when the window manager places a window that opened with its sheet up).
// The window keeps its size while a progress sheet is up.
#include "app/window/VXMainWindowController.h"
#include "support/WaitLimit.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace {

using vx::ui::VXProgressSheets;

QWidget* sheetOf(QWidget* window) {
    const int i = VXProgressSheets::windows().indexOf(window);
    return i < 0 ? nullptr : VXProgressSheets::sheets()[i].data();
}

QPoint expectedOrigin(const VXMainWindowController& controller, const QWidget* sheet) {
    const QWidget* window = controller.window();
    const int barBottom = controller.topBar()->mapTo(window, QPoint(0, controller.topBar()->height())).y();
    return window->mapToGlobal(QPoint((window->width() - sheet->width()) / 2, barBottom));
}

TEST(MainWindowSheets, AProgressSheetHangsUnderTheTopBarAndFollowsTheWindow) {
    VXMainWindowController controller(nullptr);
    QMainWindow* window = controller.window();
    window->resize(1100, 720);
    window->move(40, 30);
    // Opened before the window is on screen, as a document bound at launch does.
    VXProgressSheets::beginProgressForWindow(window, QString("Processing..."));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, vx::test::kWaitLimitMs));
    QWidget* sheet = sheetOf(window);
    ASSERT_TRUE(sheet);
    EXPECT_GT(controller.sheetEdge(), 0);
    EXPECT_EQ(sheet->pos(), expectedOrigin(controller, sheet));

    window->move(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(sheet->pos(), expectedOrigin(controller, sheet)) << "moved with the window";

    // No resizing under the sheet: a resize is undone at once.
    window->resize(900, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1100, 720); }, vx::test::kWaitLimitMs))
        << "size kept";
    QTest::qWait(50);
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_EQ(sheet->pos(), expectedOrigin(controller, sheet));

    VXProgressSheets::endProgressForWindow(window);
    window->resize(900, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(900, 600); }, vx::test::kWaitLimitMs))
        << "resizable again once the sheet is gone";
    EXPECT_EQ(controller.windowWillResize(QSize(1, 1), QSize(2, 2)), QSize(2, 2));
    window->hide();
}

}  // namespace
