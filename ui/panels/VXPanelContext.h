#pragma once
// What the side panels ask of the application around them: the window to
// attach sheets to, how errors are shown, and the main window's editing modes.
// The application shell installs its answers; until then (and in tests) the
// defaults hold: no window, errors logged, no crop or gradient mode.

#include "platform/Error.h"

#include <functional>
#include <memory>

class QWidget;
class VXLayerController;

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

    // The main window's centre pick and the current document, for the cells
    // that use them. A pick is a one-shot callback: the window calls it with
    // the next clicked point, or with (-1, -1) when an editing mode cancels
    // it. Until installed: no pick is pending, a pick goes nowhere, and there
    // is no current layer stack.
    using CenterPickCallback = std::function<void(double x, double y)>;
    struct WindowHooks {
        std::function<bool()> hasPendingCenterPick;
        // A null callback withdraws the pending pick.
        std::function<void(CenterPickCallback)> pickCenterWithCallback;
        std::function<std::shared_ptr<VXLayerController>()> currentLayerController;
    };
    static void setWindowHooks(WindowHooks hooks);
    static bool hasPendingCenterPick();
    static void pickCenterWithCallback(CenterPickCallback callback);
    static std::shared_ptr<VXLayerController> currentLayerController();

    static QWidget* window();
    static void presentError(const vx::Error& error);
    static bool isCropMode();
    static bool isGradientMode();
};

}  // namespace vx::ui
