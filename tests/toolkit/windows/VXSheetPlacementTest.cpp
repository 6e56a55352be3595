// A sheet hangs centred from its window's sheet edge and follows the window;
// a sheet taken to another window stops following the first.
#include "support/WaitLimit.h"
#include "ui/toolkit/windows/VXSheetPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace {

using vx::ui::VXSheetPlacement;

// Checks the placement first as arithmetic on hidden windows, then on shown ones, where the
// sheet's global position must match a point mapped from its window. The edge comes from a
// callback set per window, so one sheet hangs at different heights under different windows.
TEST(VXSheetPlacement, SheetHangsFromTheWindowsEdgeAndFollowsOnlyItsWindow) {
    QWidget window, other;
    window.resize(600, 400);
    window.move(50, 60);
    other.resize(500, 300);
    other.move(700, 60);
    EXPECT_EQ(VXSheetPlacement::sheetRect(&window, {200, 100}), QRect(200, 0, 200, 100)) << "the top by default";
    int edge = 36;
    VXSheetPlacement::setSheetEdge(&window, [&] { return edge; });
    EXPECT_EQ(VXSheetPlacement::sheetRect(&window, {200, 100}), QRect(200, 36, 200, 100));

    window.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vx::test::kWaitLimitMs));
    QWidget sheet(&window, Qt::Sheet | Qt::FramelessWindowHint);
    sheet.resize(200, 100);
    VXSheetPlacement::attach(&sheet, &window);
    VXSheetPlacement::attach(&sheet, &window);  // once is enough
    sheet.show();
    EXPECT_EQ(sheet.pos(), window.mapToGlobal(QPoint(200, 36)));

    // The callback captured this variable by reference, so the next placement reads 50 without
    // another setSheetEdge; x becomes (800 - 200) / 2 = 300.
    edge = 50;
    window.move(150, 90);
    window.resize(800, 400);
    QApplication::processEvents();
    EXPECT_EQ(sheet.pos(), window.mapToGlobal(QPoint(300, 50)));

    sheet.setParent(&other, Qt::Sheet | Qt::FramelessWindowHint);
    VXSheetPlacement::attach(&sheet, &other);
    // setParent hides a widget, so the sheet must be shown again. It lands at x = (500 - 200) / 2
    // = 150, and at y = 0 because this window was given no edge.
    sheet.show();
    EXPECT_EQ(sheet.pos(), other.mapToGlobal(QPoint(150, 0)));
    window.move(10, 10);
    QApplication::processEvents();
    EXPECT_EQ(sheet.pos(), other.mapToGlobal(QPoint(150, 0))) << "no longer follows the window it left";

    VXSheetPlacement::setSheetEdge(&window, nullptr);
    EXPECT_EQ(VXSheetPlacement::sheetEdge(&window), 0);
}

}  // namespace
