// The main window's menu rules in four situations: plain viewing, crop,
// gradient and a host's run, for every item the window validates; the
// check marks that follow the window's state; installed applications.
#include "app/window/VXMenuValidation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Context = VXMenuValidation::Context;

// Everything that can be on is on, so each rule shows what turns it off.
Context viewing() {
    // The base for the other three situations and for the single-item cases, so a change here
    // moves expectations in every test below.
    Context c;
    c.canUndo = c.canRedo = true;
    c.canPasteMask = c.canPasteParameters = true;
    c.canAddLayer = true;
    // Index 0 is the bottom layer, where the original source and blend mode items are off, so a
    // layer above it is needed to see them on.
    c.activeLayerIndex = 1;
    c.navigatorButtonEnabled = true;
    return c;
}
Context crop() {
    Context c = viewing();
    // The mode flag and specialState are separate fields, and nothing here derives one from the
    // other. Both must be set together to describe a real crop, and likewise for the gradient.
    c.crop = c.specialState = true;
    c.navigatorButtonEnabled = false;
    return c;
}
Context gradient() {
    Context c = viewing();
    c.gradient = c.specialState = true;
    // With the bar shown, the brush items can only be off because of the gradient itself, not
    // because the bar is hidden.
    c.brushBarShown = true;
    c.navigatorButtonEnabled = false;
    return c;
}
// Differs from plain viewing by one flag, so any item whose two columns differ is turned off by
// the host's run alone.
Context plugin() {
    Context c = viewing();
    c.pluginMode = true;
    return c;
}

// Checks every row against all four situations. Only the enabled state is compared here; check
// marks have a test of their own.
TEST(VXMenuValidation, EveryItemInViewingCropGradientAndPluginMode) {
    struct Row {
        const char* action;
        // Copied into the context for each row, because a host's run treats File menu items
        // differently: export: stays on there while printDocument: goes off.
        bool fileMenu;
        bool viewing, crop, gradient, plugin;
    };
    // None of the four contexts sets isInstalled, so the export rows for other applications also
    // check that an unset lookup leaves those items off.
    const Row rows[] = {
        // File menu: a host's run keeps only its six output items.
        {"export:", true, true, false, false, true},
        {"shareTo:", true, true, false, false, true},
        {"openIn:", true, true, false, false, true},
        {"orderPrints:", true, true, false, false, true},
        {"revertDocument:", true, true, true, true, true},
        {"showPresetsFolder:", true, true, true, true, true},
        {"printDocument:", true, true, true, true, false},
        {"saveDocument:", true, true, true, true, false},
        // Other applications: none of them is installed here.
        {"exportToPhotoshop:", false, false, false, false, false},
        {"exportToLightroom:", false, false, false, false, false},
        // View.
        {"zoomIn:", false, true, false, false, true},
        {"zoomOut:", false, true, false, false, true},
        {"actualSize:", false, true, false, false, true},
        {"fitToScreen:", false, true, false, false, true},
        {"doubleSize:", false, true, false, false, true},
        {"halfSize:", false, true, false, false, true},
        {"showNavigator:", false, true, false, false, true},
        {"showClipping:", false, true, false, false, true},
        {"toggleSingleViewMode:", false, true, true, true, true},
        {"toggleStyles:", false, true, false, true, true},
        {"onShowColorTemperature:", false, true, false, true, true},
        {"onPresetClick:", false, true, true, true, true},
        // Brush: only while the bar shows, never for a gradient.
        {"increaseBrushSize:", false, false, false, false, false},
        {"decreaseBrushSoftness:", false, false, false, false, false},
        // Mask and layer.
        {"invertMask:", false, true, false, false, true},
        {"clearMask:", false, true, false, false, true},
        {"fillMask:", false, true, false, false, true},
        {"showMask:", false, true, false, true, true},
        {"copyLayerMask:", false, true, false, false, true},
        {"pasteLayerMask:", false, true, false, false, true},
        {"copyLayerSettings:", false, true, false, false, true},
        {"pasteLayerSettings:", false, true, true, true, true},
        {"duplicateLayer:", false, true, false, false, true},
        {"useOriginalSource:", false, true, true, true, true},
        {"selectBlendMode:", false, true, true, true, true},
        {"rotateLeft:", false, true, true, true, true},
        // Undo and redo are off in the special modes.
        {"doUndo:", false, true, false, false, true},
        {"doRedo:", false, true, false, false, true},
        // The crop item: off in a host's run.
        {"onCropButton:", false, true, true, true, false},
    };
    const struct {
        const char* name;
        Context context;
        // A pointer to one of the four bool columns of Row, which lets a single loop serve every
        // situation. Each entry must pair a context with its own column, or the rows are compared
        // with the wrong expectations.
        bool Row::*expected;
    } situations[] = {
        {"viewing", viewing(), &Row::viewing},
        {"crop", crop(), &Row::crop},
        {"gradient", gradient(), &Row::gradient},
        {"plugin", plugin(), &Row::plugin},
    };
    for (const auto& s : situations) {
        for (const Row& row : rows) {
            // Copied because the File menu flag is written for each row.
            Context c = s.context;
            c.inFileMenu = row.fileMenu;
            EXPECT_EQ(VXMenuValidation::validateMenuItem(row.action, 0, c).enabled, row.*s.expected)
                << s.name << " " << row.action;
        }
    }
}

// Each case starts from viewing() and makes one change, so the item's answer can be traced to that
// change. The brush size item is the exception to the rest: it starts off, and showing the bar
// turns it on.
TEST(VXMenuValidation, StatesThatTurnSingleItemsOff) {
    struct Case {
        const char* name;
        const char* action;
        // Takes the context by reference and edits the case's own copy; being a plain function
        // pointer, it allows no captures.
        void (*change)(Context&);
        bool enabled;
    };
    // The last case sets a host's run and crop together without marking the item as part of the
    // File menu. The ordinary crop rule then applies and export: is off.
    const Case cases[] = {
        {"brush bar shown", "increaseBrushSize:", [](Context& c) { c.brushBarShown = true; }, true},
        {"brush bar in gradient", "increaseBrushSize:", [](Context& c) { c.brushBarShown = c.gradient = true; }, false},
        {"mask stroke", "doUndo:", [](Context& c) { c.maskStrokeInProgress = true; }, false},
        {"mask stroke", "doRedo:", [](Context& c) { c.maskStrokeInProgress = true; }, false},
        {"nothing to undo", "doUndo:", [](Context& c) { c.canUndo = false; }, false},
        {"nothing to redo", "doRedo:", [](Context& c) { c.canRedo = false; }, false},
        {"no mask copied", "pasteLayerMask:", [](Context& c) { c.canPasteMask = false; }, false},
        {"no settings copied", "pasteLayerSettings:", [](Context& c) { c.canPasteParameters = false; }, false},
        {"eight layers", "duplicateLayer:", [](Context& c) { c.canAddLayer = false; }, false},
        {"bottom layer", "useOriginalSource:", [](Context& c) { c.activeLayerIndex = 0; }, false},
        {"bottom layer", "selectBlendMode:", [](Context& c) { c.activeLayerIndex = 0; }, false},
        {"navigator button off", "showNavigator:", [](Context& c) { c.navigatorButtonEnabled = false; }, false},
        {"plug-in, outside the File menu", "export:", [](Context& c) { c.pluginMode = c.crop = true; }, false},
    };
    for (const Case& k : cases) {
        Context c = viewing();
        k.change(c);
        EXPECT_EQ(VXMenuValidation::validateMenuItem(k.action, 0, c).enabled, k.enabled) << k.name << " " << k.action;
    }
}

// One window state is asked about through several items, so that for the zoom and blend mode
// groups both the checked item and its unchecked neighbours are covered.
TEST(VXMenuValidation, CheckMarksFollowTheWindow) {
    Context c = viewing();
    // Segment 2 is the one halfSize: answers to, so the other three zoom items must come back
    // unchecked.
    c.zoomSegment = 2;
    c.usesOriginalSource = true;
    // Compared with the tag of the menu item: tag 4 is checked and tag 5 is not.
    c.blendMode = 4;
    c.navigatorButtonPushed = true;
    c.singleViewMode = true;
    const struct {
        const char* action;
        std::int64_t tag;
        bool checked;
    } cases[] = {
        {"doubleSize:", 0, false}, {"actualSize:", 0, false}, {"halfSize:", 0, true}, {"fitToScreen:", 0, false},
        {"selectBlendMode:", 4, true}, {"selectBlendMode:", 5, false}, {"useOriginalSource:", 0, true},
        {"showNavigator:", 0, true}, {"toggleSingleViewMode:", 0, true},
    };
    for (const auto& k : cases) {
        auto r = VXMenuValidation::validateMenuItem(k.action, k.tag, c);
        // An empty value means the item has no check mark to manage, which is different from
        // unchecked. The test has to stop here in that case, since the next line dereferences the
        // value.
        ASSERT_TRUE(r.checked.has_value()) << k.action;
        EXPECT_EQ(*r.checked, k.checked) << k.action << " " << k.tag;
    }
    // An item without an on or off state must leave the mark unset rather than report false.
    EXPECT_FALSE(VXMenuValidation::validateMenuItem("invertMask:", 0, c).checked.has_value());
}

TEST(VXMenuValidation, InstalledApplications) {
    std::set<std::string> installed{"com.adobe.Lightroom4", "com.apple.Aperture"};
    Context c = viewing();
    // Holds the set by reference, so later changes to it are seen through the same context. The
    // set must outlive every call made with this context.
    c.isInstalled = [&](const std::string& id) { return installed.count(id) > 0; };
    // The set holds the id ending in 4 but not the one ending in 5, so one installed version is
    // enough to enable the item.
    EXPECT_TRUE(VXMenuValidation::validateMenuItem("exportToLightroom:", 0, c).enabled) << "4 without 5";
    EXPECT_TRUE(VXMenuValidation::validateMenuItem("exportToAperture:", 0, c).enabled);
    EXPECT_FALSE(VXMenuValidation::validateMenuItem("exportToiPhoto:", 0, c).enabled);
    // The id that was found is returned, not just a yes: the first candidate is not in the set, so
    // the second is the answer.
    EXPECT_EQ(VXMenuValidation::findExistingProgramID({"com.adobe.Lightroom5", "com.adobe.Lightroom4", "com.adobe.Lightroom3"},
                                                      c.isInstalled),
              "com.adobe.Lightroom4");
    // Emptying the set is enough to turn the item off again, which shows that the answer is looked
    // up at each validation and not remembered.
    installed.clear();
    EXPECT_FALSE(VXMenuValidation::validateMenuItem("exportToLightroom:", 0, c).enabled);
    // A null lookup must count as nothing installed rather than be called.
    EXPECT_FALSE(VXMenuValidation::findExistingProgramID({"a"}, nullptr).has_value());
}

}  // namespace
