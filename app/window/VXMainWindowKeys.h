#pragma once
// What the main window does with a key: the decisions of its key handling,
// free of widgets. The window gathers the facts of the moment, asks here, and
// carries out the answer (VXMainWindowController::keyDown and friends).
//
// Keys are told apart by the character they produce on the current layout
// (KeyEquivalent), except the arrows and Alt (the Option key), which are told
// apart by key.

#include <cstdint>
#include <string>

class VXMainWindowKeys {
public:
    // The preset grid's direction codes for the arrows.
    static constexpr int kLeftArrow = 123;
    static constexpr int kRightArrow = 124;

    enum class Named : std::uint8_t { None, LeftArrow, RightArrow };

    struct Key {
        Named named = Named::None;
        std::string character;  // the key's character on the layout, lower case; empty for none
    };

    // The window's state when a key goes down.
    struct Facts {
        bool hasImage = true;           // the document's layer stack has its photograph
        bool maskDrawing = false;       // a stroke of the active layer's mask is under way
        bool optionHeld = false;        // Alt is held
        bool modifyingCanvas = false;   // either canvas is being dragged
        bool moveMode = false;          // the space bar holds the canvas in move mode
        bool cropButtonPushed = false;  // crop mode
        bool brushBarShown = false;
        std::int8_t actionState = 0;    // a vx::canvas::VXPreviewController::ActionState
        bool pluginMode = false;
        bool backgroundProgress = false;  // background progress is running
    };

    enum class Verb : std::uint8_t {
        PassOn,          // the next responder gets the key
        Consume,         // taken, nothing happens
        MoveGrid,        // the preset grid moves its selection (value: direction code)
        QuickCompareOn,  // the quick-compare button is pushed and quick compare turned on
        QuickCompareOff, // the quick-compare button is released and quick compare turned off
        ActionState,     // change to the action state in value
        LeaveCrop,       // back to the state before crop, the zoom before crop restored
        BrushOpacity,    // the brush bar's opacity becomes value (percent)
    };

    struct Outcome {
        Verb verb = Verb::PassOn;
        int value = 0;
        bool operator==(const Outcome&) const = default;
    };

    static Outcome keyDown(const Facts& facts, const Key& key);
    // A key release: only the quick-compare key is answered, and only with a photograph.
    static Outcome keyUp(bool hasImage, const Key& key);

    // What a change of the modifier keys does to the layer stack's alternate view.
    enum class AlternateView : std::uint8_t { Show, Hide, Keep };
    // optionDown: Alt is held after the change; optionKey: the change was an
    // Alt key (left or right) going down or up.
    static AlternateView flagsChanged(bool optionDown, bool optionKey);
};
