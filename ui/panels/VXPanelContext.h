#pragma once
// What the side panels ask of the application around them: the window to
// attach sheets to, how errors are shown, and the main window's editing modes.
// The application shell installs its answers; until then (and in tests) the
// defaults hold: no window, errors logged, no crop or gradient mode.

#include "platform/Error.h"

#include <functional>

class QWidget;

namespace vx::ui {

class VXPanelContext {
public:
    struct Hooks {
        std::function<QWidget*()> window;
        std::function<void(const vx::Error&)> presentError;
        std::function<bool()> isCropMode;
        std::function<bool()> isGradientMode;
    };
    static void setHooks(Hooks hooks);
    static QWidget* window();
    static void presentError(const vx::Error& error);
    static bool isCropMode();
    static bool isGradientMode();
};

}  // namespace vx::ui
