#include "app/window/VXMainWindowKeys.h"

#include "ui/canvas/VXPreviewController.h"

#include <string_view>

namespace {

constexpr std::string_view kQuickCompareKey = "\\";
constexpr std::string_view kDigits = "1234567890";

using enum vx::canvas::VXPreviewController::ActionState;

bool isBrushState(std::int8_t state) { return state == kBrush || state == kErase; }

}  // namespace

VXMainWindowKeys::Outcome VXMainWindowKeys::keyDown(const Facts& facts, const Key& key) {
    if (!facts.hasImage) return {};
    // A stroke, Alt (the alternate view) and a canvas drag own the keyboard.
    if (facts.maskDrawing || facts.optionHeld || facts.modifyingCanvas) return {};

    if (key.named == Named::LeftArrow) return {Verb::MoveGrid, kLeftArrow};
    if (key.named == Named::RightArrow) return {Verb::MoveGrid, kRightArrow};

    const std::string_view k = key.character;
    const std::int8_t state = facts.actionState;

    if (k == kQuickCompareKey && !facts.moveMode) {
        if (facts.cropButtonPushed) return {Verb::Consume};
        return {Verb::QuickCompareOn};
    }
    if (k == "x" && facts.brushBarShown) {
        if (state == kBrush) return {Verb::ActionState, kErase};
        if (state == kErase) return {Verb::ActionState, kBrush};
        return {Verb::Consume};
    }
    if (k == "c") {
        // Crop by key is a host run's shortcut; elsewhere the key is swallowed.
        if (!facts.pluginMode) return {Verb::Consume};
        if (state == kCrop) return {Verb::LeaveCrop};
        if (facts.backgroundProgress) return {Verb::Consume};
        return {Verb::ActionState, kCrop};
    }
    if (isBrushState(state)) {
        for (char c : k) {
            const auto at = kDigits.find(c);
            if (at == std::string_view::npos) continue;
            return {Verb::BrushOpacity, c == '0' ? 100 : (c - '0') * 10};
        }
    }
    return {};
}

VXMainWindowKeys::Outcome VXMainWindowKeys::keyUp(bool hasImage, const Key& key) {
    if (hasImage && key.character == kQuickCompareKey) return {Verb::QuickCompareOff};
    return {};
}

VXMainWindowKeys::AlternateView VXMainWindowKeys::flagsChanged(bool optionDown, bool optionKey) {
    if (optionDown) return AlternateView::Show;
    // Either Alt key going up ends the alternate view; a view that stayed on
    // after the right Alt was released would keep showing with no key held.
    if (optionKey) return AlternateView::Hide;
    return AlternateView::Keep;
}
