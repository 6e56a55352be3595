#pragma once
// The modal progress sheets the application puts over a window during long
// operations (export, batch). A sheet is the interface file "VXProgressWindow":
// a window whose content view (the child named "contentView", else the window
// itself) holds an indicator to animate and a text field for the title. It is
// shown window-modal, hanging from its window's sheet edge and following the
// window (VXSheetPlacement); one sheet per window.
// A sheet is a translucent window where the screen composes one over the
// window below (ScreenCompositing); where it does not (an X display without a
// compositing manager, as Xvfb and many remote and virtual displays run, or a
// platform that draws in memory), it is opaque: its backdrop is painted in its
// panel's colour and its rounded corners are cut from the window's shape.
// Main thread only.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vx::ui {

class VXProgressSheets {
public:
    static constexpr const char* kInterfaceName = "VXProgressWindow";

    // Shows a sheet over the window; nothing when it already carries one (or no
    // sheet can be made).
    static void beginProgressForWindow(QWidget* window, const std::optional<QString>& title = std::nullopt);
    // Ends the window's sheet; nothing when it carries none.
    static void endProgressForWindow(QWidget* window);
    static bool isProgressActive(const QWidget* window);
    // Whether a sheet is drawn opaque (see above).
    static bool isOpaque(const QWidget* sheet);
    // Puts the window's sheet above it again, for a window just raised: a
    // window manager keeps a sheet above its window, an X display without one
    // does not, and the sheet would be hidden behind it. Nothing without a sheet.
    static void orderSheetFront(QWidget* window);

    // The windows that carry a sheet and their sheets, index by index; both are
    // made on first use and dropped when the last sheet ends.
    static QList<QPointer<QWidget>>& windows();
    static QList<QPointer<QWidget>>& sheets();
    // Whether the two lists exist now.
    static bool hasLists();
};

}  // namespace vx::ui
