#pragma once
// The services layer's rate-the-application window. Whether the window
// appears is the window's own decision; the program only gives it the
// chance (runWindowIfNeeded). Every chance is counted. Where there is no
// store to rate the program in, nothing is shown; a host that can show the
// window installs it as the presenter.
//
// Main thread only.

#include <functional>

namespace vx::ui {

class VXSRateWindow {
public:
    static void runWindowIfNeeded();
    // How often the window was given its chance.
    static int requestCount();
    // Called at each chance (null: nothing is shown).
    static void setPresenter(std::function<void()> presenter);
    static void resetForTesting();
};

}  // namespace vx::ui
