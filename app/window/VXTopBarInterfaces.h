#pragma once
// The two top-bar interface files: "VXTopBarViewTevo", the application's, and
// "VXExtTopBarViewTevo", the editing extension's (VXTopBarView loads the one
// of the program it is built into). Each builds one VXTopBarView, 36 points
// high, with a row layout the main window puts its buttons into.
//
// The application's bar is see-through, so the window's "top_bar" pattern
// shows, and holds the document's name in its middle (the outlet
// "documentTitle"). The extension's window has no pattern and the photo
// library shows the photo's name itself, so its bar fills itself with the
// bar grey and keeps the middle empty.

class QHBoxLayout;

namespace vx::ui {
class InterfaceRegistry;
class VXTopBarView;
}

class VXTopBarInterfaces {
public:
    static constexpr int kHeight = 36;
    static constexpr const char* kTitleOutlet = "documentTitle";

    static void registerInterfaces(vx::ui::InterfaceRegistry& registry);
    // The row of a bar these files built (null for any other view).
    static QHBoxLayout* rowLayout(vx::ui::VXTopBarView* bar);
};
