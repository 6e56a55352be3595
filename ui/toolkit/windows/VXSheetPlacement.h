#pragma once
// Where a sheet hangs on its window, and keeping it there. A sheet is centred
// across its window with its top edge at the window's sheet edge: the top of
// the window, unless the window names another edge (the main window: the
// lower edge of its top bar). An attached sheet is placed again whenever its
// window moves, resizes or is shown, and when it is shown or resized itself,
// so a sheet opened before the window manager placed the window ends up
// under the bar all the same. Main thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace vx::ui {

class VXSheetPlacement {
public:
    // The y of the sheet edge in the window's coordinates (y down).
    using SheetEdge = std::function<int()>;
    // Null restores the window's top edge. The window keeps it for its life.
    static void setSheetEdge(QWidget* window, SheetEdge edge);
    static int sheetEdge(const QWidget* window);

    // The sheet's frame in the window's coordinates.
    static QRect sheetRect(const QWidget* window, QSize sheetSize);
    // Places the sheet now and follows the window until the sheet is gone.
    static void attach(QWidget* sheet, QWidget* window);
    // Places the sheet (a top level) in screen coordinates over the window.
    static void place(QWidget* sheet, const QWidget* window);
};

}  // namespace vx::ui
