#pragma once
// Whether the screen composes a translucent window over what lies behind it.
// An X screen does so only while a compositing manager runs, which owns the
// screen's "_NET_WM_CM_S<number>" selection; without one the X server shows
// a translucent window's pixels as nothing at all. A platform that draws
// windows in memory (offscreen, minimal, vnc, linuxfb) composes nothing
// either; the others (Wayland) always do. Main thread.

#include <QString>

#include <optional>

namespace vx::ui {

class ScreenCompositing {
public:
    // The answer for a platform and, on X, whether the compositing manager's
    // selection has an owner (none: it could not be asked).
    static bool composites(const QString& platformName, std::optional<bool> managerOwnsSelection);
    // Asks the running application's display, every time: a compositing
    // manager may start or stop while the program runs.
    static bool currentScreenComposites();
    // Tests answer in the display's place (none: the display answers again).
    static void setAnswerForTests(std::optional<bool> composites);

private:
    // Whether the X display's compositing manager selection has an owner; none without an X connection.
    static std::optional<bool> xManagerOwnsSelection();
};

}  // namespace vx::ui
