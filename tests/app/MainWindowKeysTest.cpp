// The main window's keys in every editing state: what each key does in the
// states 0 (none), 1 (brush), 2 (erase), 3 (gradient) and 4 (crop), in and
// outside a host's run, and what holds every key back.
#include "app/window/VXMainWindowController.h"
#include "app/window/VXMainWindowKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Keys = VXMainWindowKeys;
using Verb = Keys::Verb;
using Outcome = Keys::Outcome;

// The three outcomes here leave the value at its default, and the helpers after them fill it in. A
// row therefore checks both what a key does and the number that goes with it.
const Outcome kPass{Verb::PassOn};
const Outcome kTaken{Verb::Consume};
const Outcome kCompareOn{Verb::QuickCompareOn};
// The value is the editing state the window should switch to, so state(4) means crop.
Outcome state(int s) { return {Verb::ActionState, s}; }
Outcome opacity(int percent) { return {Verb::BrushOpacity, percent}; }
// The code is the number expected with an arrow key: 123 for left and 124 for right.
Outcome grid(int code) { return {Verb::MoveGrid, code}; }

// The facts of each state as the window has them: the brush bar shows in 1 to
// 3, the crop button is pushed in 4.
Keys::Facts factsFor(int s) {
    // Facts not set here keep their defaults. The table expects keys to act without hasImage being
    // set, so it relies on that default letting them through.
    Keys::Facts f;
    f.actionState = std::int8_t(s);
    f.brushBarShown = s >= 1 && s <= 3;
    f.cropButtonPushed = s == 4;
    return f;
}

// A typed key carries its text and no name, while the arrows carry a name and empty text. An empty
// string gives neither, which is the "no character" row.
Keys::Key character(const char* c) { return {Keys::Named::None, c}; }

// Gives a failed comparison a readable form, verb number then value, so state(2) ends in "/2".
std::string describe(const Outcome& o) { return std::to_string(int(o.verb)) + "/" + std::to_string(o.value); }

// Runs each row through all five states, with a host's run and background progress set by the row.
TEST(MainWindowKeys, KeyByStateTable) {
    const Keys::Key left{Keys::Named::LeftArrow, ""};
    const Keys::Key right{Keys::Named::RightArrow, ""};
    const struct Row {
        const char* name;
        Keys::Key key;
        bool plugin;
        bool backgroundProgress;
        // The position is the state number, so the order matters. For "x", state 1 expects
        // state(2), state 2 expects state(1), and state 3 expects the key to be consumed with no
        // change.
        std::array<Outcome, 5> byState;  // states 0 .. 4
    } rows[] = {
        {"left arrow", left, false, false, {grid(123), grid(123), grid(123), grid(123), grid(123)}},
        {"right arrow", right, false, false, {grid(124), grid(124), grid(124), grid(124), grid(124)}},
        {"\\", character("\\"), false, false, {kCompareOn, kCompareOn, kCompareOn, kCompareOn, kTaken}},
        // With the brush bar hidden (0 and 4) "x" goes on like any other letter.
        {"x", character("x"), false, false, {kPass, state(2), state(1), kTaken, kPass}},
        {"c", character("c"), false, false, {kTaken, kTaken, kTaken, kTaken, kTaken}},
        {"c in a host's run", character("c"), true, false, {state(4), state(4), state(4), state(4), {Verb::LeaveCrop}}},
        {"c in a host's run, background progress", character("c"), true, true,
         {kTaken, kTaken, kTaken, kTaken, {Verb::LeaveCrop}}},
        {"1", character("1"), false, false, {kPass, opacity(10), opacity(10), kPass, kPass}},
        {"5", character("5"), false, false, {kPass, opacity(50), opacity(50), kPass, kPass}},
        {"9", character("9"), false, false, {kPass, opacity(90), opacity(90), kPass, kPass}},
        {"0", character("0"), false, false, {kPass, opacity(100), opacity(100), kPass, kPass}},
        {"a", character("a"), false, false, {kPass, kPass, kPass, kPass, kPass}},
        {"no character", character(""), false, false, {kPass, kPass, kPass, kPass, kPass}},
    };
    for (const auto& row : rows) {
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE(std::string(row.name) + " in state " + std::to_string(s));
            // Built anew for every pair, so no flag from an earlier row carries over.
            Keys::Facts facts = factsFor(s);
            facts.pluginMode = row.plugin;
            facts.backgroundProgress = row.backgroundProgress;
            const Outcome got = Keys::keyDown(facts, row.key);
            EXPECT_EQ(got, row.byState[std::size_t(s)]) << describe(got);
        }
    }
}

// Each hold is applied alone, to show that any one of them is enough to pass a key on.
TEST(MainWindowKeys, NoPhotographAStrokeAltOrADragSendEveryKeyOn) {
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*apply)(Keys::Facts&);
    } holds[] = {
        {"no photograph", [](Keys::Facts& f) { f.hasImage = false; }},
        {"a stroke under way", [](Keys::Facts& f) { f.maskDrawing = true; }},
        {"Alt held", [](Keys::Facts& f) { f.optionHeld = true; }},
        {"canvas dragged", [](Keys::Facts& f) { f.modifyingCanvas = true; }},
    };
    const Keys::Key keys[] = {{Keys::Named::LeftArrow, ""}, character("\\"), character("x"), character("c"),
                              character("5")};
    for (const auto& hold : holds)
        for (int s : {0, 1, 4})
            for (const auto& key : keys) {
                // An arrow has no text, so its trace ends after the word "key".
                SCOPED_TRACE(std::string(hold.name) + " state " + std::to_string(s) + " key " + key.character);
                Keys::Facts facts = factsFor(s);
                // In a host's run "c" would enter crop, or leave it in state 4. Passing it on here
                // shows that the hold wins over that.
                facts.pluginMode = true;
                hold.apply(facts);
                EXPECT_EQ(Keys::keyDown(facts, key), kPass);
            }
}

// The same key in state 0 turns quick compare on in the table above; moveMode is the only fact
// that differs.
TEST(MainWindowKeys, MoveModeLeavesQuickCompareAlone) {
    Keys::Facts facts = factsFor(0);
    facts.moveMode = true;
    EXPECT_EQ(Keys::keyDown(facts, character("\\")), kPass);
}

// A release is judged without the editing state: only the backslash with a photograph ends quick
// compare, and other releases are passed on.
TEST(MainWindowKeys, ReleasesEndQuickCompareOnlyWithAPhotograph) {
    EXPECT_EQ(Keys::keyUp(true, character("\\")), Outcome{Verb::QuickCompareOff});
    EXPECT_EQ(Keys::keyUp(false, character("\\")), kPass);
    EXPECT_EQ(Keys::keyUp(true, character("x")), kPass);
    EXPECT_EQ(Keys::keyUp(true, {Keys::Named::LeftArrow, ""}), kPass);
}

// Alt being held decides first. Only when it is up does the key that changed choose between hiding
// the view and keeping it as it is.
TEST(MainWindowKeys, AltShowsTheAlternateViewAndEitherAltReleaseEndsIt) {
    using View = Keys::AlternateView;
    const struct {
        bool optionDown, optionKey;
        View expected;
    } cases[] = {
        {true, true, View::Show},    // Alt pressed
        {true, false, View::Show},   // another modifier changed while Alt is held
        {false, true, View::Hide},   // left or right Alt released
        {false, false, View::Keep},  // Shift or Control changed without Alt
    };
    for (const auto& c : cases) {
        // The trace is two digits, held then changed, so "10" is the case of another modifier
        // changing under a held Alt.
        SCOPED_TRACE(std::to_string(c.optionDown) + std::to_string(c.optionKey));
        EXPECT_EQ(Keys::flagsChanged(c.optionDown, c.optionKey), c.expected);
    }
}

TEST(MainWindowKeys, ZoomSegmentsAndPreviewModes) {
    using W = VXMainWindowController;
    // Only an exact 200, 100 or 50 has a segment of its own. Other percentages such as 75 or 400
    // fall to the fit segment, and a fitted view does so even at 200.
    const struct {
        int percent;
        bool fitted;
        unsigned segment;
    } zooms[] = {
        {200, false, W::kZoom200}, {100, false, W::kZoom100}, {50, false, W::kZoom50},
        {75, false, W::kZoomFit},  {400, false, W::kZoomFit}, {200, true, W::kZoomFit},
    };
    for (const auto& z : zooms) {
        SCOPED_TRACE(std::to_string(z.percent) + (z.fitted ? " fitted" : ""));
        EXPECT_EQ(W::zoomSegmentForZoom(z.percent, z.fitted), z.segment);
    }
    // Index 0 gives mode 0, index 1 gives 3 and index 2 gives 1, whatever the current mode. The
    // indexes outside that range, 3 and -1, keep the current mode.
    const struct {
        std::int64_t index;
        std::int8_t current, mode;
    } modes[] = {{0, 3, 0}, {1, 0, 3}, {2, 0, 1}, {3, 3, 3}, {-1, 1, 1}, {2, 2, 1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.index);
        EXPECT_EQ(W::compareModeForPreviewIndex(m.index, m.current), m.mode);
    }
}

}  // namespace
