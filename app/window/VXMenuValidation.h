#pragma once
// Which of the main window's menu items are enabled and checked, decided
// from a snapshot of the window's state, so the rules can be read (and
// tested) apart from the widgets. The main window fills the snapshot from
// its bars, its document and the layer coordinator.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class VXMenuValidation {
public:
    struct Context {
        bool pluginMode = false;
        bool inFileMenu = false;
        bool crop = false;      // the crop button is pushed
        bool gradient = false;  // the brush bar is in gradient mode
        bool brushBarShown = false;
        bool maskStrokeInProgress = false;
        bool canUndo = false;
        bool canRedo = false;
        bool specialState = false;  // action state 3 or 4
        bool canPasteMask = false;
        bool canPasteParameters = false;
        bool singleViewMode = false;
        bool canAddLayer = false;
        // The active layer's index in the stack, bottom 0; none: no active layer.
        std::optional<std::size_t> activeLayerIndex;
        bool usesOriginalSource = false;
        std::int32_t blendMode = 0;
        bool navigatorButtonEnabled = false;
        bool navigatorButtonPushed = false;
        int zoomSegment = -1;
        // Whether an application with this identifier is installed.
        std::function<bool(const std::string&)> isInstalled;
    };

    struct Result {
        bool enabled = true;
        // Set when the item shows a check mark; empty leaves its state alone.
        std::optional<bool> checked;
        bool operator==(const Result&) const = default;
    };

    // action: the item's action name ("export:"); tag: the item's tag (the
    // blend mode of a Blend item).
    static Result validateMenuItem(const std::string& action, std::int64_t tag, const Context& context);

    // The first identifier whose application is installed.
    static std::optional<std::string> findExistingProgramID(const std::vector<std::string>& identifiers,
                                                            const std::function<bool(const std::string&)>& isInstalled);

    // The File menu's items that stay enabled in a host's run.
    static bool isPluginFileAction(const std::string& action);
};
