/*
 * Decides a menu item's state by running its action name through a chain of rules: the first match
 * returns, and a name no rule lists stays enabled. The host-run rules stand ahead of the chain, so
 * they override later ones for the same action. A check value is set just for the zoom, navigator,
 * single view, original source and blend mode items. Nothing is remembered between calls; the
 * answer depends on the arguments alone.
 */
#include "app/window/VXMenuValidation.h"

#include <array>
#include <utility>

namespace {

bool isOneOf(const std::string& action, std::initializer_list<const char*> actions) {
    for (const char* a : actions)
        if (action == a) return true;
    return false;
}

}  // namespace

bool VXMenuValidation::isPluginFileAction(const std::string& action) {
    return isOneOf(action, {"export:", "showPresetsFolder:", "shareTo:", "orderPrints:", "revertDocument:", "openIn:"});
}

std::optional<std::string> VXMenuValidation::findExistingProgramID(
    const std::vector<std::string>& identifiers, const std::function<bool(const std::string&)>& isInstalled) {
    // Calling an empty std::function would throw, so a missing callback counts as nothing
    // installed.
    if (!isInstalled) return std::nullopt;
    for (const auto& identifier : identifiers)
        if (isInstalled(identifier)) return identifier;
    return std::nullopt;
}

VXMenuValidation::Result VXMenuValidation::validateMenuItem(const std::string& action, std::int64_t tag,
                                                            const Context& c) {
    if (c.pluginMode) {
        // Returns for the whole File menu, so no later rule applies there: "export:" stays enabled
        // even during crop, and "exportToLightroom:" is disabled even when the program is
        // installed.
        if (c.inFileMenu) return {isPluginFileAction(action), std::nullopt};
        if (action == "onCropButton:") return {false, std::nullopt};
    }
    // Gradient mode and crop each block the items that depend on this.
    const bool editing = !c.gradient && !c.crop;
    auto installed = [&](const char* identifier) { return c.isInstalled && c.isInstalled(identifier); };

    static const std::array<std::pair<const char*, const char*>, 4> exporters{{
        {"exportToiPhoto:", "com.apple.iPhoto"},
        {"exportToAperture:", "com.apple.Aperture"},
        {"exportToPhotoshop:", "com.adobe.Photoshop"},
        {"exportToPhotoshopElements:", "com.adobe.PhotoshopElements"},
    }};
    for (const auto& [name, identifier] : exporters)
        if (action == name) return {installed(identifier), std::nullopt};
    if (action == "exportToLightroom:")
        return {findExistingProgramID({"com.adobe.Lightroom5", "com.adobe.Lightroom4", "com.adobe.Lightroom3"},
                                      c.isInstalled)
                    .has_value(),
                std::nullopt};

    if (isOneOf(action, {"zoomIn:", "zoomOut:"})) return {editing, std::nullopt};
    // The numbers are segment indexes compared with zoomSegment: at 2, "halfSize:" is checked and
    // the other three are explicitly unchecked; at -1 all four are unchecked. The check mark is
    // reported even while the item is disabled.
    static const std::array<std::pair<const char*, int>, 4> zoomItems{{
        {"actualSize:", 1}, {"fitToScreen:", 3}, {"doubleSize:", 0}, {"halfSize:", 2}}};
    for (const auto& [name, segment] : zoomItems)
        if (action == name) return {editing, c.zoomSegment == segment};
    if (action == "showNavigator:") return {c.navigatorButtonEnabled, c.navigatorButtonPushed};
    if (isOneOf(action, {"increaseBrushSize:", "decreaseBrushSize:", "increaseBrushSoftness:", "decreaseBrushSoftness:"}))
        return {c.brushBarShown && !c.gradient, std::nullopt};
    if (isOneOf(action, {"invertMask:", "clearMask:", "fillMask:"})) return {editing, std::nullopt};
    if (action == "showMask:") return {!c.crop, std::nullopt};
    if (action == "doUndo:")
        return {!c.maskStrokeInProgress && c.canUndo && !c.specialState, std::nullopt};
    if (action == "doRedo:")
        return {!c.maskStrokeInProgress && c.canRedo && !c.specialState, std::nullopt};
    if (action == "pasteLayerMask:") return {editing && c.canPasteMask, std::nullopt};
    if (action == "copyLayerMask:") return {editing, std::nullopt};
    if (action == "pasteLayerSettings:") return {c.canPasteParameters, std::nullopt};
    if (action == "toggleSingleViewMode:") return {true, c.singleViewMode};
    if (action == "toggleStyles:") return {!c.crop, std::nullopt};
    if (action == "duplicateLayer:") return {c.canAddLayer && editing, std::nullopt};
    // Without an active layer there is no bottom layer to protect.
    const bool upperLayer = c.activeLayerIndex != std::optional<std::size_t>(0);
    if (action == "useOriginalSource:") return {upperLayer, c.usesOriginalSource};
    // One action serves every blend mode item, and the tag tells them apart: with blendMode 5,
    // just the item tagged 5 is checked.
    if (action == "selectBlendMode:") return {upperLayer, c.blendMode == tag};
    if (action == "onShowColorTemperature:") return {!c.crop, std::nullopt};
    if (isOneOf(action, {"openIn:", "shareTo:", "orderPrints:", "copyLayerSettings:", "showClipping:", "export:"}))
        return {editing, std::nullopt};
    return {true, std::nullopt};
}
